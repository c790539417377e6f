/*
 * Checks how a package command is tried on one index after another and how its outcome is
 * remembered. The fixture stores a health state that ranks the four built-in indexes, then plays
 * scripted answers through the callback that is called once per attempt. The tests compare the
 * returned result, the index named in each attempt's environment, and the health and policy files
 * left behind.
 */
#include "vorandel_tools/python/package_command.h"

#include <gtest/gtest.h>

#include "python_test_support.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using Kind = PythonPackageCommandKind;
using types::ToolResult;

// Stands in for the runner: answers each attempt from a script and keeps the
// environment it was given.
class PackageCommandTest : public testing::PythonRuntimeTest {
 protected:
  // This override hides the base version, which therefore has to be called by hand, before
  // health_file() is used. If the write fails, the test body does not run.
  void SetUp() override {
    PythonRuntimeTest::SetUp();
    ASSERT_TRUE(write_json_file(health_file(),
                                testing::healthy_index_state({"tuna", "ustc", "aliyun", "pypi"})));
  }

  // Attempts beyond the script answer "ok", so an empty script means success at the first try.
  ToolResult run(Kind kind, std::vector<ToolResult> answers, EnvPairs caller_env = {}) {
    PackageCommandCall call{
        "uv", {"pip", "install", "x"}, scratch("s1"), std::nullopt, std::move(caller_env)};
    std::size_t next = 0;
    return run_python_package_command(call, kind,
                                      [&](const EnvPairs& env) {
                                        seen.push_back(env);
                                        return next < answers.size() ? answers[next++]
                                                                     : ToolResult::text("ok");
                                      },
                                      {});
  }

  // Gives one entry per attempt, in order, with "-" for an attempt that had no index set.
  std::vector<std::string> indexes_used() const {
    std::vector<std::string> urls;
    for (const auto& env : seen) {
      const std::string* url = nullptr;
      for (const auto& [name, value] : env) {
        if (name == kEnvUvDefaultIndex) url = &value;  // the last pair wins
      }
      urls.push_back(url ? *url : "-");
    }
    return urls;
  }
  std::string url_of(const std::string& id) const {
    return find_candidate(default_public_index_candidates(), id)->index_url;
  }
  // The health file must exist and be readable. An unknown id gives an empty record, so the
  // comparison fails instead of the lookup.
  SourceHealthRecord health_of(const std::string& id) const {
    const auto health = read_json_file(health_file());
    for (const auto& record : health->sources) {
      if (record.id == id) return record;
    }
    return {};
  }

  // Grows by one for each attempt and is not reset by run, so a test that runs twice clears it in
  // between.
  std::vector<EnvPairs> seen;
};

TEST_F(PackageCommandTest, InstallMovesToTheNextIndexOnANetworkFailure) {
  auto result = run(Kind::Install, {ToolResult::error("error: dns error: failed to lookup address"),
                                    ToolResult::text("Installed 1 package")});
  EXPECT_EQ(result, ToolResult::text("Installed 1 package"));
  EXPECT_EQ(indexes_used(), (std::vector<std::string>{url_of("tuna"), url_of("ustc")}));
  EXPECT_EQ(health_of("tuna").consecutive_failures, 1u);
  EXPECT_EQ(health_of("tuna").last_failure_class, "dns");
  EXPECT_EQ(health_of("ustc").last_probe_status, "success");
  auto policy = read_workspace_index_policy(workspace_index_policy_path(scratch("s1")));
  // The index that worked becomes the selected one, although the attempts began with "tuna".
  EXPECT_EQ(policy->selected_source_id, "ustc");
  EXPECT_EQ(policy->selection_reason, kReasonSuccessfulInstall);
}

TEST_F(PackageCommandTest, OtherFailuresEndTheAttempts) {
  const ToolResult unsolvable = ToolResult::error("No solution found when resolving: x");
  EXPECT_EQ(run(Kind::Install, {unsolvable}), unsolvable);
  EXPECT_EQ(seen.size(), 1u);
  // A failure to resolve says nothing about the index: its class is stored, but the count stays at
  // 0.
  EXPECT_EQ(health_of("tuna").consecutive_failures, 0u);
  EXPECT_EQ(health_of("tuna").last_failure_class, "semantic");

  seen.clear();
  const ToolResult cancelled = ToolResult::error("Command cancelled");
  EXPECT_EQ(run(Kind::Install, {cancelled}), cancelled);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(PackageCommandTest, ProjectOperationsRunOnceAgainstTheCanonicalIndex) {
  // For an install this failure would lead to the next index; a lock has no fallbacks and returns
  // it at once.
  const ToolResult late = ToolResult::error("Command timed out after 120s");
  EXPECT_EQ(run(Kind::Lock, {late}), late);
  EXPECT_EQ(indexes_used(), std::vector<std::string>{url_of("tuna")});
  EXPECT_EQ(health_of("tuna").consecutive_failures, 1u);  // a time-out counts
}

TEST_F(PackageCommandTest, EveryIndexFailingReturnsTheLastFailure) {
  const ToolResult down = ToolResult::error("HTTP 503 Service Unavailable");
  // Three answers of 502 and a final 503 cover the four indexes, and the different texts show
  // which failure is returned.
  std::vector<ToolResult> answers(3, ToolResult::error("502 Bad Gateway"));
  answers.push_back(down);
  EXPECT_EQ(run(Kind::Install, answers), down);
  EXPECT_EQ(indexes_used(), (std::vector<std::string>{url_of("tuna"), url_of("ustc"),
                                                      url_of("aliyun"), url_of("pypi")}));
}

TEST_F(PackageCommandTest, ChosenIndexWinsOverTheCallers) {
  EnvPairs caller = {{"UV_DEFAULT_INDEX", "https://mine.example/simple"}, {"A", "1"}};
  run(Kind::Install, {}, caller);
  ASSERT_EQ(seen.size(), 1u);
  // The caller's two pairs stay and the chosen index is added behind them, where it overrides the
  // earlier value.
  EXPECT_EQ(seen[0].size(), 3u);
  EXPECT_EQ(seen[0].back(),
            (std::pair<std::string, std::string>{"UV_DEFAULT_INDEX", url_of("tuna")}));
}

TEST_F(PackageCommandTest, RuntimeCommandsRunOnceWithTheCallersEnvironment) {
  const fs::path policy_file = workspace_index_policy_path(scratch("s1"));
  // The reset below would count against an index if this were an install, so an equal health state
  // shows that nothing was recorded.
  const auto before = read_json_file(health_file());
  EnvPairs caller = {{"A", "1"}};
  const ToolResult failed = ToolResult::error("Connection reset by peer");
  EXPECT_EQ(run(Kind::RuntimeExec, {failed}, caller), failed);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], caller);
  EXPECT_EQ(read_json_file(health_file()), before);
  EXPECT_FALSE(fs::exists(policy_file));
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
