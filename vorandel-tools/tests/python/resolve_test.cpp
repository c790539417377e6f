/*
 * Checks where a resolved Python context comes from: a workspace's own environment, a prewarm, an
 * earlier resolution or a fresh set-up. The tests hold the fake uv so that calls overlap, start
 * the work, and then release it. The number of logged uv calls tells how much was set up, since
 * one full set-up costs two: a lock and a venv. The reason in the context tells which path
 * produced it. The shell lookup is compared alongside, as it falls back to the base environment
 * where a resolution would fail or set up again.
 */
#include "vorandel_tools/python/resolve.h"

#include <gtest/gtest.h>

#include <future>

#include "python_test_support.h"
#include "vorandel_tools/python/setup.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using ErrorKind = PythonRuntimeError::Kind;
using testing::ScopedEnv;

class ResolveTest : public testing::PythonRuntimeTest {
 protected:
  // Leaves the workspace empty, so an automatic resolution settles on the scratch directory.
  PythonRuntimeTarget session_target(const std::string& session) const {
    return {scratch(session), std::nullopt, std::nullopt};
  }

  RuntimeResult<ResolvedPythonExecutionContext> resolve(
      const PythonRuntimeTarget& target, const PythonToolchain& chain,
      const vorandel_platform::CancellationToken& cancel = {},
      std::optional<Deadline> deadline = std::nullopt) const {
    return resolve_python_execution_context_with_runtime_cwd(target, PythonExecutionMode::Automatic,
                                                             chain, cancel, deadline);
  }
  // An overload of its own, since toolchain() is a non-static member and cannot be called in a
  // default argument.
  RuntimeResult<ResolvedPythonExecutionContext> resolve(const PythonRuntimeTarget& target) const {
    return resolve(target, toolchain());
  }

  // What a child process gets when no runtime applies; the shell lookup is expected to fall back
  // to exactly this.
  EnvPairs base_environment() const {
    return build_environment(std::nullopt, std::nullopt, std::nullopt);
  }
};

TEST_F(ResolveTest, ConcurrentResolutionsShareOneSetUp) {
  // Has to come before the threads start, or the first set-up could finish before the second
  // resolution begins.
  hold_uv();
  const auto target = session_target("s1");
  auto first = std::async(std::launch::async, [&] { return resolve(target); });
  auto second = std::async(std::launch::async, [&] { return resolve(target); });
  // Once a call is logged, one resolution is inside its set-up and held there, so the release
  // cannot come too early.
  ASSERT_TRUE(eventually([&] { return !uv_calls().empty(); }));
  release_uv();
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE(b) << b.error().message();
  EXPECT_EQ(a->context.python, (scratch("s1") / ".venv/bin/python").string());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->reason, kReasonAutoNoWorkspaceBinding);
  // One lock and one venv; a full set-up for each resolution would have made four calls.
  EXPECT_EQ(uv_calls().size(), 2u);

  // Cached from now on; the child environment is the context's.
  EXPECT_EQ(*resolve(target), *a);
  EXPECT_EQ(resolve_shell_environment_with_runtime_cwd(target, toolchain()), a->context.env);
  EXPECT_EQ(uv_calls().size(), 2u);
}

TEST_F(ResolveTest, WaitsForARunningPrewarmAndUsesItsContext) {
  hold_uv();
  const auto target = session_target("s1");
  ASSERT_TRUE(
      start_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto, toolchain()));
  auto waiting = std::async(std::launch::async, [&] { return resolve(target); });
  release_uv();
  auto context = waiting.get();
  ASSERT_TRUE(context) << context.error().message();
  // The reason shows whose context this is: a prewarm leaves kReasonForcedManaged, while a
  // resolution that prepares the same target itself reports kReasonAutoNoWorkspaceBinding.
  EXPECT_EQ(context->reason, kReasonForcedManaged);
  EXPECT_EQ(uv_calls().size(), 2u);  // the prewarm's set-up only
  EXPECT_EQ(resolve_shell_environment_with_runtime_cwd(target, toolchain()), context->context.env);
}

TEST_F(ResolveTest, AbandonEndsTheWaitAndTheResolutionPreparesItself) {
  hold_uv();
  const auto target = session_target("s1");
  ASSERT_TRUE(
      start_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto, toolchain()));
  auto waiting = std::async(std::launch::async, [&] { return resolve(target); });
  // It does not matter whether the other thread is already waiting: an abandoned prewarm must
  // neither hold it up nor hand it a context.
  abandon_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto);
  // The resolution now needs uv for its own set-up, so it too would hang without the release.
  release_uv();
  auto context = waiting.get();
  ASSERT_TRUE(context) << context.error().message();
  // With the prewarm's context this would be kReasonForcedManaged.
  EXPECT_EQ(context->reason, kReasonAutoNoWorkspaceBinding);
}

TEST_F(ResolveTest, FailedPrewarmFailsResolutionsUntilTheNextStart) {
  make_uv_fail("index unreachable");
  const auto target = session_target("s1");
  ASSERT_TRUE(
      start_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto, toolchain()));
  auto failed = resolve(target);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().ends_with("failed: index unreachable"));
  // From here uv would succeed again, so the same message below can only come from the remembered
  // failure and not from a new attempt.
  fs::remove(uv_dir() / "fail");
  auto again = resolve(target);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), failed.error().message());

  // A new start replaces the remembered failure, and the resolution then takes the context of this
  // second prewarm.
  ASSERT_TRUE(
      start_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto, toolchain()));
  auto fixed = resolve(target);
  ASSERT_TRUE(fixed) << fixed.error().message();
  EXPECT_EQ(fixed->reason, kReasonForcedManaged);
}

TEST_F(ResolveTest, WaitingIsBoundedByTheCallersTokenAndDeadline) {
  hold_uv();
  const auto target = session_target("s1");
  ASSERT_TRUE(
      start_python_runtime_prewarm_with_runtime_cwd(target, PythonRuntimeScope::Auto, toolchain()));
  vorandel_platform::CancellationToken cancel;
  auto cancelled =
      std::async(std::launch::async, [&] { return resolve(target, toolchain(), cancel); });
  // Whether this comes before or during the wait, the held uv leaves cancellation as the only way
  // for the call to end.
  cancel.cancel();
  auto stopped = cancelled.get();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, ErrorKind::Cancelled);

  // The prewarm is still held, so the 20 ms run out while the call waits.
  auto late = resolve(target, toolchain(), {},
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ErrorKind::TimedOut);
  release_uv();
  // The limits ended just the callers' waits: with uv released, a call without limits gets its
  // context.
  EXPECT_TRUE(resolve(target));
}

TEST_F(ResolveTest, PreparationIsBoundedByTheCallersLimitsToo) {
  hold_uv();
  const auto target = session_target("s1");
  // No prewarm was started here, so the deadline cuts off the resolution's own set-up instead of a
  // wait.
  auto late = resolve(target, toolchain(), {},
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ErrorKind::TimedOut);
  release_uv();
  auto context = resolve(target);  // a failed preparation is not cached
  EXPECT_TRUE(context) << context.error().message();
}

TEST_F(ResolveTest, WorkspaceEnvironmentIsUsedAsItIs) {
  // A fixed PATH makes the whole expected environment below predictable.
  ScopedEnv path_env("PATH", "/bin");
  write("ws/.venv/bin/python", "");
  // The recorded version equals that of the base interpreter. The interpreter can stay an empty
  // file, as this test does not run it.
  write("ws/.venv/pyvenv.cfg", "version = " + testing::base_python_version() + "\n");
  const PythonRuntimeTarget target{scratch("s1"), path("ws"), std::nullopt};
  auto context = resolve(target);
  ASSERT_TRUE(context) << context.error().message();
  EXPECT_EQ(context->reason, kReasonAutoExistingRuntime);
  EXPECT_EQ(context->context.workspace_binding, 1);
  const std::string tools = (home() / ".vorandel/python-tools/bin").string();
  // The workspace's programs come before the shared tools, and the inherited PATH comes last.
  const EnvPairs expected = {{"PATH", path("ws/.venv/bin").string() + ":" + tools + ":/bin"},
                             {"VIRTUAL_ENV", path("ws/.venv").string()}};
  EXPECT_EQ(context->context.env, expected);
  // Neither a project file nor a state directory may appear in a workspace that brings its own
  // environment.
  EXPECT_FALSE(fs::exists(path("ws/pyproject.toml")));
  EXPECT_FALSE(fs::exists(path("ws/.vorandel")));
  EXPECT_TRUE(uv_calls().empty());
}

TEST_F(ResolveTest, LostEnvironmentIsSetUpAgain) {
  const auto target = session_target("s1");
  ASSERT_TRUE(resolve(target));
  fs::remove_all(scratch("s1") / ".venv");
  // The shell lookup notices that the environment is gone but does not rebuild it; that is left to
  // the next resolution.
  EXPECT_EQ(resolve_shell_environment_with_runtime_cwd(target, toolchain()), base_environment());
  ASSERT_TRUE(resolve(target));
  EXPECT_EQ(uv_calls().size(), 4u);  // a rebuilt environment gets a new lock too
  EXPECT_TRUE(fs::exists(scratch("s1") / ".venv/bin/python"));
}

TEST_F(ResolveTest, ChildEnvironmentFromAHealthyEnvironmentOnDisk) {
  const fs::path host = scratch("s1");
  // Sets up the directory without going through a resolution, so the lookup has to recognise the
  // environment from what is on disk.
  ASSERT_TRUE(
      ensure_python_environment(host, *toolchain().base_python, toolchain(), 0, {}, std::nullopt));
  const auto env = resolve_shell_environment_with_runtime_cwd(session_target("s1"), toolchain());
  EXPECT_EQ(env, managed_python_environment(host, host / ".venv", std::nullopt, false));
  EXPECT_EQ(env.back().second, "session-scratch");
  // Outside any runtime host directory: the base environment.
  fs::create_directories(path("plain"));
  EXPECT_EQ(
      resolve_shell_environment_with_runtime_cwd({path("plain"), std::nullopt, {}}, toolchain()),
      base_environment());
}

TEST_F(ResolveTest, RefusalsWithoutBasePythonHostOrManagedMode) {
  auto chain = toolchain();
  // Without a base interpreter a resolution is an error, while the shell lookup still answers with
  // the base environment.
  chain.base_python.reset();
  auto no_base = resolve(session_target("s1"), chain);
  ASSERT_FALSE(no_base);
  EXPECT_EQ(no_base.error().message(), kNoBasePython);
  EXPECT_EQ(resolve_shell_environment_with_runtime_cwd(session_target("s1"), chain),
            base_environment());

  // This directory lies outside the scratch root and no workspace is given, so there is no place
  // for a runtime.
  fs::create_directories(path("plain"));
  auto no_host = resolve({path("plain"), std::nullopt, {}});
  ASSERT_FALSE(no_host);
  EXPECT_EQ(no_host.error().message(), kNoIsolatedPython);

  // The same target resolves in automatic mode, so it is the mode alone that is refused here.
  auto direct = resolve_python_execution_context_with_runtime_cwd(
      session_target("s1"), PythonExecutionMode::ForcedDirect, toolchain(), {}, std::nullopt);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message(), kNoIsolatedPython);
  EXPECT_TRUE(uv_calls().empty());
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
