/*
 * Tests how a process request is resolved into a program, its arguments and its environment pairs;
 * the assertions look at that result and not at a running child. Direct and terminal requests go
 * through the same resolve_process_target call. Each fixture test first lays out fake shells,
 * virtual environments or project files in a temporary directory and adjusts PATH or SHELL,
 * because resolution depends on both the files and the process environment. The remaining tests
 * cover the helpers for shell candidates, environment pairs and PYTHONPATH.
 */
#include "vorandel_tools/process/target.h"

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "tool_test_support.h"
#include "vorandel_tools/process/direct_command.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/python/environment.h"

namespace vorandel_tools::run_process {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

class ResolveTargetTest : public vorandel_tools::testing::TempDirTest {
 protected:
  void SetUp() override {
    fs::create_directories(path("work"));
    // This folder stays empty until a test adds a shell, so a PATH naming only it means that no
    // shell can be found.
    fs::create_directories(path("bin"));
  }
  void executable(const std::string& relative) {
    write(relative, "#!/bin/sh\n");
    fs::permissions(path(relative), fs::perms(0755));
  }
  // A virtual environment with an interpreter and one site-packages folder.
  void venv(const std::string& root) {
    // A stub script is enough as the interpreter, because the tests compare its path and do not
    // run it.
    executable(root + "/.venv/bin/python");
    write(root + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
    fs::create_directories(path(root + "/.venv/lib/python3.12/site-packages"));
  }
  ProcessTargetRequest direct(std::string program, std::vector<std::string> args) {
    return {.program = std::move(program), .args = std::move(args), .cwd = path("work")};
  }
  // What every child gets outside a managed runtime's directories: PATH with
  // the runtime's tool links and the executable's directory in front.
  static EnvPairs base_environment() {
    // Computed at the time of the call, so a test that changes PATH must do so before building its
    // expected value.
    return python_runtime::build_environment(std::nullopt, infer_bin_dir(), std::nullopt);
  }
  static EnvPairs base_environment_and(const EnvPairs& more) {
    EnvPairs env = base_environment();
    // Pairs are appended and not merged: order matters in the comparisons, and the same key may
    // appear twice.
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  ProcessTargetRequest terminal(std::vector<std::string> args) {
    return {.program = "terminal", .args = std::move(args), .cwd = path("work"), .terminal = true};
  }

  ScopedEnv path_{"PATH", "/usr/bin:/bin"};
  // With SHELL unset the shell search falls to PATH, and with PYTHONPATH unset no value from the
  // machine leaks into the expected pairs.
  ScopedEnv shell_{"SHELL", nullptr};
  ScopedEnv python_path_{"PYTHONPATH", nullptr};
};

TEST_F(ResolveTargetTest, OrdinaryProgramsKeepTheirNameAndGetTheCallersPairs) {
  auto request = direct("git", {"status"});
  request.env = {{"A", "1"}, {"B", "2"}};
  auto target = resolve_process_target(request);
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(*target, (ResolvedProcessTarget{"git", {"status"},
                                            base_environment_and({{"A", "1"}, {"B", "2"}})}));

  // An explicit path to an interpreter resolves even without a virtual environment, whereas the
  // bare name python is refused in the next test.
  auto by_path = resolve_process_target(direct("/usr/bin/python3", {"x.py"}));
  ASSERT_TRUE(by_path);  // left to the interpreter check before the start
  EXPECT_EQ(by_path->program, "/usr/bin/python3");

  auto missing = resolve_process_target({.args = {"status"}, .cwd = path("work")});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kMissingProgramError);
}

TEST_F(ResolveTargetTest, PythonWithoutAnEnvironmentIsRefused) {
  // The first request shows that the name is trimmed and compared without regard to case. The last
  // one is refused because work/skill does not exist here; the same arguments resolve in the skill
  // project test, once SKILL.md and pyproject.toml are in place.
  for (const auto& request :
       {direct(" PYTHON ", {"x.py"}), direct("python", {"x.py"}),
        direct("uv", {"pip", "install", "rich"}), direct("pip3", {"install", "rich"}),
        direct("uv", {"run", "--project", "skill", "python", "x.py"})}) {
    auto target = resolve_process_target(request);
    ASSERT_FALSE(target) << *request.program;
    EXPECT_EQ(target.error(), kNoIsolatedPython);
  }
}

TEST_F(ResolveTargetTest, InterpreterRunsInTheLocalVirtualEnvironment) {
  venv("work");
  ::setenv("PYTHONPATH", "/extra", 1);
  // Words after -c are joined with a space into one piece of code: "print(1)" and "+ 1" become
  // "print(1) + 1".
  auto request = direct("python", {"-c", "print(1)", "+ 1"});
  request.env = {{"PATH", "/caller"}};
  auto target = resolve_process_target(request);
  ASSERT_TRUE(target) << target.error();
  const std::string env_dir = path("work/.venv").string();
  EXPECT_EQ(target->program, env_dir + "/bin/python");
  EXPECT_EQ(target->args, (std::vector<std::string>{"-c", "print(1) + 1"}));
  const std::string base_path = base_environment().at(0).second;
  // The caller's PATH does not replace the computed one but follows it, so the list holds two PATH
  // pairs. The process's /extra comes after the environment's own site-packages, and the runtime
  // root is the folder that holds .venv.
  EXPECT_EQ(target->env, (EnvPairs{{"PATH", env_dir + "/bin:" + base_path},
                                   {"VIRTUAL_ENV", env_dir},
                                   {"VORANDEL_PYTHON_RUNTIME_ROOT", path("work").string()},
                                   {"PYTHONPATH", env_dir + "/lib/python3.12/site-packages:/extra"},
                                   {"PATH", "/caller"}}));
}

TEST_F(ResolveTargetTest, RuntimeDirectoryEnvironmentComesFirst) {
  venv("work");
  venv("runtime");
  // Both folders hold an environment, so only their order of precedence decides the result. The uv
  // call is rewritten to the interpreter itself, which is why "run" is gone from the arguments.
  auto request = direct("uv", {"run", "tool.py"});
  request.runtime_cwd = path("runtime");
  auto target = resolve_process_target(request);
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->program, path("runtime/.venv/bin/python").string());
  EXPECT_EQ(target->args, std::vector<std::string>{"tool.py"});
}

TEST_F(ResolveTargetTest, SkillProjectsRunThroughUvWithoutAForcedEnvironment) {
  write("work/skill/SKILL.md", "# skill\n");
  write("work/skill/pyproject.toml", "[project]\n");
  auto request = direct("uv", {"run", "--project", "skill", "python", "x.py"});
  // The two pairs that would tie uv to a particular environment are dropped, while FOO passes
  // through and the arguments stay as given.
  request.env = {{"VIRTUAL_ENV", "/v"}, {"FOO", "1"}, {"UV_PROJECT_ENVIRONMENT", "/p"}};
  auto target = resolve_process_target(request);
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(*target,
            (ResolvedProcessTarget{"uv", request.args, base_environment_and({{"FOO", "1"}})}));
}

TEST_F(ResolveTargetTest, TerminalLinesGoToTheFirstShellFound) {
  executable("bin/bash");
  ::setenv("PATH", path("bin").c_str(), 1);
  auto request = terminal({"ls | wc -l"});
  request.env = {{"CI", "0"}, {"X", "y"}};
  auto target = resolve_process_target(request);
  ASSERT_TRUE(target) << target.error();
  // The caller's CI=0 is kept, but the fixed CI=1 comes after it, so the order of these pairs is
  // part of what is checked. The pipe stays inside a single argument for the shell to interpret.
  EXPECT_EQ(*target, (ResolvedProcessTarget{"bash",
                                            {"-c", "ls | wc -l"},
                                            base_environment_and({{"CI", "0"},
                                                                  {"X", "y"},
                                                                  {"CI", "1"},
                                                                  {"NONINTERACTIVE", "1"},
                                                                  {"NO_COLOR", "1"},
                                                                  {"TERM", "dumb"}})}));
  // A lone argument that looks like an option goes to bash as it is, without -c in front.
  EXPECT_EQ(resolve_process_target(terminal({"--version"}))->args,
            std::vector<std::string>{"--version"});

  executable("abs/zsh");
  ::setenv("SHELL", path("abs/zsh").c_str(), 1);
  // The abs folder is not on PATH and bin/bash still is, so this shows that $SHELL is preferred
  // and keeps its full path.
  EXPECT_EQ(resolve_process_target(terminal({"ls"}))->program, path("abs/zsh").string());
}

TEST_F(ResolveTargetTest, PowerShellTakesTheLineAsACommand) {
  executable("bin/pwsh");
  ::setenv("PATH", path("bin").c_str(), 1);
  // The same "--version" that bash takes as an option is a command line here, while "-NoProfile"
  // below is passed on as an option.
  EXPECT_EQ(resolve_process_target(terminal({"--version"}))->args,
            (std::vector<std::string>{"-Command", "--version"}));
  EXPECT_EQ(resolve_process_target(terminal({"-NoProfile"}))->args,
            std::vector<std::string>{"-NoProfile"});
}

TEST_F(ResolveTargetTest, TerminalRefusals) {
  ::setenv("PATH", path("bin").c_str(), 1);  // no shell at all
  struct Case {
    std::vector<std::string> args;
    std::string_view error;
  };
  // With no shell available the rows reveal the order of the checks: a Python command is refused
  // before the shell search, but an empty request gets the missing-shell error, not the
  // empty-command one.
  const Case without_shell[] = {
      {{}, kNoSupportedShell},
      {{"ls"}, kNoSupportedShell},
      {{"ls && python3 x.py"}, kTerminalBlocksPython},
      {{"pytest -q"}, kTerminalBlocksPython},
  };
  for (const auto& c : without_shell) {
    auto target = resolve_process_target(terminal(c.args));
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error(), c.error);
  }
  // Now that a shell exists, the checks on the number of arguments are reached: none is an empty
  // command, and two are refused because a terminal request takes a single line.
  executable("bin/sh");
  EXPECT_EQ(resolve_process_target(terminal({})).error(), kTerminalEmptyCommand);
  EXPECT_EQ(resolve_process_target(terminal({"a", "b"})).error(), kTerminalCommandRequired);
}

TEST(ShellCandidates, BlankAndRepeatedKeysAreDropped) {
  std::vector<std::string> candidates;
  std::set<std::string> keys;
  // Keys are trimmed and lowercased, so "ZSH " repeats "zsh". The key is the whole string, not the
  // file name, so "/bin/zsh" and "zsh" both stay. Seven inputs leave three candidates, in order of
  // first appearance.
  for (const char* candidate : {"/bin/zsh", "zsh", " ", "ZSH ", "nu", "zsh", "/bin/zsh"}) {
    push_shell_candidate(candidates, keys, candidate);
  }
  EXPECT_EQ(candidates, (std::vector<std::string>{"/bin/zsh", "zsh", "nu"}));
}

TEST(UpsertEnv, ReplacesTheFirstOrAppends) {
  // The key A appears twice to show that only its first pair changes and A=3 remains. Keys are
  // compared with case, so "a" is appended as a new pair.
  EnvPairs env = {{"A", "1"}, {"B", "2"}, {"A", "3"}};
  upsert_env(env, "A", "x");
  upsert_env(env, "a", "y");
  EXPECT_EQ(env, (EnvPairs{{"A", "x"}, {"B", "2"}, {"A", "3"}, {"a", "y"}}));
}

class SitePackagesTest : public vorandel_tools::testing::TempDirTest {};

TEST_F(SitePackagesTest, PrependsTheEnvironmentsSitePackages) {
  // The process value serves only as a fallback: it must not appear while env has a PYTHONPATH of
  // its own, and it does appear for the empty list further down.
  ScopedEnv python_path("PYTHONPATH", "/process");
  EnvPairs env = {{"PYTHONPATH", "/given"}};
  add_venv_site_packages_to_pythonpath(env, path("venv"));  // no lib folder: nothing
  EXPECT_EQ(env, (EnvPairs{{"PYTHONPATH", "/given"}}));

  std::filesystem::create_directories(path("venv/lib/python3.12/site-packages"));
  // A folder under lib without site-packages must add no entry to the result.
  std::filesystem::create_directories(path("venv/lib/other"));
  add_venv_site_packages_to_pythonpath(env, path("venv"));
  EXPECT_EQ(
      env,
      (EnvPairs{{"PYTHONPATH", path("venv/lib/python3.12/site-packages").string() + ":/given"}}));
  EnvPairs fresh;
  add_venv_site_packages_to_pythonpath(fresh, path("venv"));
  EXPECT_EQ(
      fresh,
      (EnvPairs{{"PYTHONPATH", path("venv/lib/python3.12/site-packages").string() + ":/process"}}));
  // Without an environment the call leaves the list at its one pair.
  add_venv_site_packages_to_pythonpath(fresh, std::nullopt);
  EXPECT_EQ(fresh.size(), 1u);
}

}  // namespace
}  // namespace vorandel_tools::run_process
