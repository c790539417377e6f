/*
 * Drives the background preparation of Python environments. A start returns a snapshot at once
 * while a thread runs uv; the snapshot for the same target and scope later shows ready or failed,
 * unless the preparation was abandoned. A generation number ties these together: in these tests a
 * new preparation or an abandonment raises it, and the outcome of an overtaken one is not shown.
 * Tests that need the preparing state hold uv before starting, because a free uv could finish
 * before that state is seen.
 */
#include "vorandel_tools/python/prewarm.h"

#include <gtest/gtest.h>

#include "python_test_support.h"
#include "vorandel_tools/python/setup.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using Status = PythonRuntimePrewarmStatus;

class PrewarmTest : public testing::PythonRuntimeTest {
 protected:
  // With no workspace given, the Auto scope falls back to the session's scratch directory.
  PythonRuntimeTarget session_target(const std::string& session) const {
    return {scratch(session), std::nullopt, std::nullopt};
  }

  // ASSERT macros cannot be used in a function that returns a value, so a refused start is
  // recorded by EXPECT and a default snapshot goes back instead of a dereferenced error.
  PythonRuntimePrewarmSnapshot start(const PythonRuntimeTarget& target,
                                     PythonRuntimeScope scope = PythonRuntimeScope::Auto) const {
    auto snapshot = start_python_runtime_prewarm_with_runtime_cwd(target, scope, toolchain());
    EXPECT_TRUE(snapshot) << snapshot.error();
    return snapshot ? *snapshot : PythonRuntimePrewarmSnapshot{};
  }

  std::optional<PythonRuntimePrewarmSnapshot> snapshot(
      const PythonRuntimeTarget& target,
      PythonRuntimeScope scope = PythonRuntimeScope::Auto) const {
    return get_python_runtime_prewarm_snapshot_with_runtime_cwd(target, scope);
  }

  // The snapshot once the status is no longer "preparing".
  PythonRuntimePrewarmSnapshot settled(const PythonRuntimeTarget& target) const {
    // Only for a target already started or abandoned: without an entry the snapshot is empty and
    // may not be dereferenced.
    EXPECT_TRUE(eventually([&] { return snapshot(target)->status != Status::Preparing; }));
    return *snapshot(target);
  }
};

TEST_F(PrewarmTest, SecondStartWhilePreparingStartsNothing) {
  hold_uv();
  const auto target = session_target("s1");
  const auto first = start(target);
  EXPECT_EQ(first.status, Status::Preparing);
  EXPECT_EQ(first.generation, 1u);
  const auto second = start(target);
  // The whole snapshot is equal, generation 1 included, so the second caller joins the running
  // preparation.
  EXPECT_EQ(second, first);
  release_uv();

  const auto ready = settled(target);
  EXPECT_EQ(ready.status, Status::Ready);
  EXPECT_EQ(ready.generation, 1u);
  EXPECT_EQ(ready.command, (scratch("s1") / ".venv/bin/python").string());
  EXPECT_EQ(ready.reason, kReasonForcedManaged);
  EXPECT_EQ(ready.last_error, std::nullopt);
  EXPECT_EQ(uv_calls().size(), 2u);  // one lock, one venv: a single preparation

  // A valid result is kept: starting again costs a check and no thread.
  EXPECT_EQ(start(target), ready);
  EXPECT_EQ(uv_calls().size(), 2u);
}

TEST_F(PrewarmTest, FailedPreparationIsReportedAndRetriedByTheNextStart) {
  make_uv_fail("no network");
  const auto target = session_target("s1");
  start(target);
  const auto failed = settled(target);
  EXPECT_EQ(failed.status, Status::Failed);
  EXPECT_EQ(failed.command, std::nullopt);
  EXPECT_EQ(failed.reason, std::nullopt);
  ASSERT_TRUE(failed.last_error);
  EXPECT_TRUE(failed.last_error->ends_with("failed: no network")) << *failed.last_error;

  fs::remove(uv_dir() / "fail");
  // A failed result is not kept as a valid one is: this start opens generation 2 and runs uv
  // again, now that the file that made it fail is gone.
  EXPECT_EQ(start(target).generation, 2u);
  EXPECT_EQ(settled(target).status, Status::Ready);
}

TEST_F(PrewarmTest, AbandonWhilePreparingDropsTheOutcome) {
  hold_uv();
  const auto target = session_target("s1");
  write("home/.vorandel/scratch/s1/notes.txt", "mine");
  start(target);
  abandon_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto);
  auto abandoned = snapshot(target);
  ASSERT_TRUE(abandoned);
  EXPECT_EQ(abandoned->status, Status::Abandoned);
  // The start took generation 1 and the abandonment takes 2, so the thread still waiting on uv now
  // belongs to an older number.
  EXPECT_EQ(abandoned->generation, 2u);
  release_uv();
  // The old preparation finishes (its venv appears) and stores nothing.
  ASSERT_TRUE(eventually([&] { return fs::exists(scratch("s1") / ".venv/bin/python"); }));
  // The venv can appear before the thread has reported, and a store that must not happen cannot be
  // waited for; the pause gives a wrong one time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto after = snapshot(target);
  EXPECT_EQ(after->status, Status::Abandoned);
  EXPECT_EQ(after->command, std::nullopt);
  EXPECT_EQ(after->reason, std::nullopt);
  EXPECT_EQ(after->last_error, std::nullopt);
  EXPECT_EQ(read("home/.vorandel/scratch/s1/notes.txt"), "mine");  // nothing removed

  EXPECT_EQ(start(target).generation, 3u);
  EXPECT_EQ(settled(target).status, Status::Ready);
}

TEST_F(PrewarmTest, AbandonWithoutAPrewarmCreatesAnAbandonedEntry) {
  const auto target = session_target("s1");
  EXPECT_EQ(snapshot(target), std::nullopt);  // asking creates nothing
  abandon_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto);
  const auto abandoned = snapshot(target);
  ASSERT_TRUE(abandoned);
  EXPECT_EQ(abandoned->status, Status::Abandoned);
  EXPECT_EQ(abandoned->generation, 1u);
  EXPECT_EQ(abandoned->runtime_host_dir, scratch("s1").string());
}

TEST_F(PrewarmTest, AutoScopeWithAWorkspacePreparesTheWorkspace) {
  const PythonRuntimeTarget target{scratch("s1"), path("ws"), std::nullopt};
  fs::create_directories(path("ws"));
  // The workspace wins over the scratch directory, and preparing it also writes the project file
  // checked below.
  const auto started = start(target);
  EXPECT_EQ(started.runtime_host_dir, path("ws").string());
  EXPECT_TRUE(started.has_workspace_binding);
  EXPECT_EQ(settled(target).status, Status::Ready);
  EXPECT_TRUE(fs::exists(path("ws/.venv/bin/python")));
  EXPECT_EQ(read("ws/pyproject.toml"), kProjectFile);
}

TEST_F(PrewarmTest, StartNeedsAHostDirectoryAndABasePython) {
  auto no_host = start_python_runtime_prewarm_with_runtime_cwd(
      {path(""), std::nullopt, {}}, PythonRuntimeScope::Auto, toolchain());
  ASSERT_FALSE(no_host);
  EXPECT_EQ(no_host.error(), kNoIsolatedPython);
  auto chain = toolchain();
  chain.base_python.reset();
  auto no_base = start_python_runtime_prewarm_with_runtime_cwd(session_target("s1"),
                                                               PythonRuntimeScope::Auto, chain);
  ASSERT_FALSE(no_base);
  EXPECT_EQ(no_base.error(), kNoBasePython);
  // Both refusals come straight from the start call, and the one for the missing base Python
  // leaves no entry behind, so it does not show up later as a failed preparation.
  EXPECT_EQ(snapshot(session_target("s1")), std::nullopt);
}

TEST_F(PrewarmTest, KeepsTheEightNewestCompletedResults) {
  PythonRuntimePrewarmState state;
  for (std::uint64_t generation = 1; generation <= 9; ++generation) {
    state.completed_results[generation] = std::string("failure");
  }
  prune_prewarm_completed_results(state);
  ASSERT_EQ(state.completed_results.size(), 8u);
  // Nine results go in, generations 1 to 9; the lowest is dropped, so the first key left is 2. At
  // eight, a second pass removes nothing.
  EXPECT_EQ(state.completed_results.begin()->first, 2u);
  prune_prewarm_completed_results(state);
  EXPECT_EQ(state.completed_results.size(), 8u);
}

TEST_F(PrewarmTest, SnapshotJsonHasEveryKeyInOrder) {
  PythonRuntimePrewarmSnapshot snapshot{"/s/1",       3,     Status::Failed, false, std::nullopt,
                                        std::nullopt, "boom"};
  // nlohmann's default object sorts its keys, so this order is alphabetical and not that of the
  // fields. Empty optionals are written as null, not left out.
  EXPECT_EQ(to_json(snapshot).dump(),
            R"({"command":null,"generation":3,"has_workspace_binding":false,)"
            R"("last_error":"boom","reason":null,"runtime_host_dir":"/s/1","status":"failed"})");
  const std::pair<Status, std::string_view> names[] = {{Status::Idle, "idle"},
                                                       {Status::Preparing, "preparing"},
                                                       {Status::Ready, "ready"},
                                                       {Status::Failed, "failed"},
                                                       {Status::Abandoned, "abandoned"}};
  for (const auto& [status, name] : names) EXPECT_EQ(prewarm_status_name(status), name);
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
