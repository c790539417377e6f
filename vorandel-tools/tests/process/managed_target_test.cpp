#include <gtest/gtest.h>

#include "python/python_test_support.h"
#include "vorandel_tools/process/run_once.h"
#include "vorandel_tools/process/target.h"
#include "vorandel_tools/python/environment.h"

namespace vorandel_tools::run_process {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Python routed into the managed runtime of a session's scratch directory,
// prepared with the fake uv.
class ManagedTargetTest : public testing::PythonRuntimeTest {
 protected:
  ProcessTargetRequest direct(std::string program, Strings args) const {
    return {.program = std::move(program), .args = std::move(args), .cwd = scratch("s1")};
  }
  std::string venv() const { return (scratch("s1") / ".venv").string(); }
  std::string uv() const { return *toolchain().uv; }

  python_runtime::ScopedPythonToolchain uv_{toolchain()};
};

TEST_F(ManagedTargetTest, PipRunsThroughUvInTheManagedEnvironment) {
  auto request = direct("uv", {"pip", "install", "x"});
  request.env = {{"UV_PYTHON", "/mine"}, {"A", "1"}};
  auto target = resolve_process_target(request);
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->program, uv());
  EXPECT_EQ(target->args, (Strings{"pip", "install", "--python", venv(), "x"}));
  const auto& env = target->env;
  ASSERT_GE(env.size(), 4u);
  // The caller's pairs, then the two that bind uv to the environment.
  EXPECT_EQ(env[env.size() - 4], (std::pair<std::string, std::string>{"UV_PYTHON", "/mine"}));
  EXPECT_EQ(env[env.size() - 2], (std::pair<std::string, std::string>{"UV_PYTHON", venv()}));
  EXPECT_EQ(env.back(), (std::pair<std::string, std::string>{"UV_PROJECT_ENVIRONMENT", venv()}));
  EXPECT_EQ(*python_runtime::find_env(env, "VIRTUAL_ENV"), venv());

  const std::pair<Strings, Strings> cases[] = {
      {{"pip", "install", "-p", "/x", "y"}, {"pip", "install", "-p", "/x", "y"}},
      {{"pip", "install", "--python=/x"}, {"pip", "install", "--python=/x"}},
      {{"pip"}, {"pip", "--python", venv()}},
  };
  for (const auto& [args, expected] : cases) {
    EXPECT_EQ(resolve_process_target(direct("uv", args))->args, expected) << args.size();
  }
  EXPECT_EQ(resolve_process_target(direct("pip", {}))->args, (Strings{"pip", "--python", venv()}));
}

TEST_F(ManagedTargetTest, InterpreterNamesRunTheManagedInterpreter) {
  auto padded = resolve_process_target(direct(" PYTHON ", {"x.py", "a b"}));
  ASSERT_TRUE(padded) << padded.error();
  EXPECT_EQ(padded->program, venv() + "/bin/python");
  EXPECT_EQ(padded->args, (Strings{"x.py", "a b"}));

  auto joined = resolve_process_target(direct("python", {"-c", "print(1)", "+ 1"}));
  EXPECT_EQ(joined->args, (Strings{"-c", "print(1) + 1"}));
  auto request = direct("python", {"-c", "'print(1)'", "+ 1"});
  request.verbatim_python_args = true;
  EXPECT_EQ(resolve_process_target(request)->args, (Strings{"-c", "'print(1)'", "+ 1"}));
}

TEST_F(ManagedTargetTest, EveryChildGetsAHealthyRuntimesEnvironment) {
  auto before = resolve_process_target(direct("git", {"status"}));
  EXPECT_EQ(python_runtime::find_env(before->env, "VIRTUAL_ENV"), nullptr);
  ASSERT_TRUE(resolve_process_target(direct("python", {"-V"})));  // prepares the runtime
  auto after = resolve_process_target(direct("git", {"status"}));
  ASSERT_TRUE(after);
  EXPECT_EQ(*python_runtime::find_env(after->env, "VIRTUAL_ENV"), venv());
  EXPECT_EQ(*python_runtime::find_env(after->env, "VORANDEL_PYTHON_RUNTIME_ROOT"),
            scratch("s1").string());
}

TEST_F(ManagedTargetTest, PreparationEndsWithTheCallsLimits) {
  hold_uv();
  RunProcessRequest request{.command = direct("python", {"-V"}), .timeout_seconds = 0.05};
  EXPECT_EQ(execute_run_process_once(request, {}, nullptr),
            types::ToolResult::error("Command timed out after 0.05s"));

  vorandel_platform::CancellationToken cancel;
  cancel.cancel();
  request.timeout_seconds = 120;
  EXPECT_EQ(execute_run_process_once(request, cancel, nullptr),
            types::ToolResult::error(std::string(kCommandCancelled)));
  release_uv();
  EXPECT_FALSE(execute_run_process_once(request, {}, nullptr).is_error);
}

}  // namespace
}  // namespace vorandel_tools::run_process
