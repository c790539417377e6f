/*
 * Checks how the directories and variables of a Python runtime are worked out from a workspace, a
 * working directory and the process environment. First a host directory is found, either a
 * session's scratch directory or the workspace, depending on the scope and on whether the
 * workspace has a virtual environment. Then the variables for that host are built, such as PATH
 * and the cache directory. Most tests create real directories, because the lookups depend on what
 * exists on disk, and change variables through ScopedEnv objects that live as long as the setting
 * is needed.
 */
#include "vorandel_tools/python/layout.h"

#include <gtest/gtest.h>

#include "python_test_support.h"
#include "vorandel_tools/python/environment.h"

namespace vorandel_tools::python_runtime {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

class LayoutTest : public testing::PythonRuntimeTest {
 protected:
  // Creates the directory before returning it, since a path that does not exist is no session
  // directory.
  fs::path dir(const std::string& relative) const {
    fs::create_directories(path(relative));
    return path(relative);
  }
  // A workspace with an environment (".venv/bin/python" and "pyvenv.cfg").
  fs::path workspace_with_venv(const std::string& relative) const {
    write(relative + "/.venv/bin/python", "");
    write(relative + "/.venv/pyvenv.cfg", "version = 3.11.2\n");
    return path(relative);
  }
};

TEST_F(LayoutTest, SessionScratchDirectoryIsTheChildOfTheNearestScratchAncestor) {
  const fs::path root = scratch_root();
  const fs::path deep = dir("home/.vorandel/scratch/s1/work/out");
  const fs::path nested = dir("home/.vorandel/scratch/x/scratch/y/z");
  // The answer is the directory right below the closest ancestor named "scratch". For
  // x/scratch/y/z that is the inner one, so the result ends in x/scratch/y and not in x. The
  // trailing slash that / "" adds does not count as a further level.
  const std::pair<fs::path, std::optional<fs::path>> cases[] = {
      {deep, root / "s1"},
      {root / "s1", root / "s1"},
      {nested, root / "x" / "scratch" / "y"},
      {root, std::nullopt},              // the root itself is no session
      {root / "missing", std::nullopt},  // must exist
      // The host keeps its scratch tree where it likes.
      {dir("data/scratch/s1/work/out"), path("data/scratch/s1")},
      {dir("data/scratch/s2") / "", path("data/scratch/s2")},
      {dir("data/Scratch/s1"), std::nullopt},  // the name is matched exactly
      {dir("plain/dir"), std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(normalize_session_scratch_dir(input), expected) << input;
  }
}

TEST_F(LayoutTest, ScratchDirectoryGivenThroughALinkIsKeyedByItsTarget) {
  // The link lies outside the scratch tree, so the session is found only if links are resolved
  // first. Every way to reach a session then gives the same key.
  const fs::path target = scratch("s2");
  fs::create_directory_symlink(target, path("link"));
  EXPECT_EQ(normalize_session_scratch_dir(path("link")), target);
}

TEST_F(LayoutTest, AScratchTreeNeedsNoUserDirectory) {
  // With both variables gone there is no user directory to compare with, so the match must rest on
  // the path alone.
  ScopedEnv no_profile("USERPROFILE", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  EXPECT_EQ(normalize_session_scratch_dir(dir("data/scratch/s1/out")), path("data/scratch/s1"));
}

TEST_F(LayoutTest, HostDirectoryByScope) {
  const fs::path session = scratch("s1");
  fs::create_directories(session / "sub");
  const fs::path other_session = scratch("s2");
  const fs::path plain = dir("ws");
  const fs::path with_venv = workspace_with_venv("venv-ws");
  write("half-ws/.venv/bin/python", "");  // no pyvenv.cfg: no environment
  write("file-ws", "");
  struct Case {
    std::optional<fs::path> workspace;
    std::optional<fs::path> runtime_cwd;
    PythonRuntimeScope scope;
    std::optional<fs::path> expected;
  };
  using S = PythonRuntimeScope;
  // The working directory is session / "sub" in each case, so a result of session means the
  // fallback to it. The workspace scope takes an existing directory or nothing and never falls
  // back. The scratch scope prefers runtime_cwd, and the unknown scope 7 acts like it. The
  // automatic scope takes the workspace only if its environment is complete.
  const Case cases[] = {
      {plain, std::nullopt, S::Workspace, plain},
      {std::nullopt, std::nullopt, S::Workspace, std::nullopt},
      {path("missing"), std::nullopt, S::Workspace, std::nullopt},
      {path("file-ws"), std::nullopt, S::Workspace, std::nullopt},
      {plain, other_session, S::SessionScratch, other_session},
      {plain, plain, S::SessionScratch, session},  // runtime_cwd without scratch: cwd's
      {plain, std::nullopt, static_cast<S>(7), session},
      {with_venv, other_session, S::Auto, with_venv},
      {plain, other_session, S::Auto, other_session},
      {path("half-ws"), std::nullopt, S::Auto, session},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_runtime_host_dir(session / "sub", c.workspace, c.runtime_cwd, c.scope),
              c.expected)
        << (c.workspace ? *c.workspace : fs::path("-")) << " " << static_cast<int>(c.scope);
  }
  // Neither path lies in a scratch tree, and the existing workspace does not step in for this
  // scope.
  EXPECT_EQ(resolve_runtime_host_dir(plain, plain, std::nullopt, S::SessionScratch), std::nullopt);
}

TEST_F(LayoutTest, ExistingWorkspaceEnvironmentNeedsInterpreterAndConfiguration) {
  // The result is the workspace itself, not its ".venv" directory.
  EXPECT_EQ(workspace_existing_venv(workspace_with_venv("a")), path("a"));
  write("b/.venv/bin/python", "");
  EXPECT_EQ(workspace_existing_venv(path("b")), std::nullopt);
  write("c/.venv/pyvenv.cfg", "");
  EXPECT_EQ(workspace_existing_venv(path("c")), std::nullopt);
  EXPECT_EQ(workspace_existing_venv(std::nullopt), std::nullopt);
  // This signal is weaker than the check above: an interpreter without pyvenv.cfg is enough, the
  // reverse is not.
  EXPECT_EQ(auto_managed_signal_reason(path("b")), kReasonAutoExistingRuntime);
  EXPECT_EQ(auto_managed_signal_reason(path("c")), std::nullopt);
}

TEST_F(LayoutTest, RecognisesInterpretersOfVirtualEnvironments) {
  // No interpreter is created, so a program is recognised by its name and by the pyvenv.cfg two
  // levels above it.
  write("env/pyvenv.cfg", "");
  // Outer spaces and the case of the name are ignored, but the name must match as a whole, so
  // "python3.11" and "pythonw" are refused even inside an environment.
  const std::pair<std::string, bool> cases[] = {
      {(dir_ / "env/bin/python").string(), true},
      {" " + (dir_ / "env/bin/PYTHON3").string() + " ", true},
      {(dir_ / "env/Scripts/python.exe").string(), true},
      {"env/bin/python", true},  // relative to cwd
      {(dir_ / "env/bin/python3.11").string(), false},
      {(dir_ / "env/bin/pythonw").string(), false},
      {(dir_ / "other/bin/python").string(), false},
      {"/usr/bin/python3", false},
      {"python", false},
  };
  for (const auto& [program, expected] : cases) {
    EXPECT_EQ(is_venv_python_path(program, dir_), expected) << program;
  }
}

TEST_F(LayoutTest, PackageCacheAndToolDirectories) {
  EXPECT_EQ(workspace_uv_cache_dir(path("h")), home() / ".vorandel" / "uv-cache");
  {
    ScopedEnv cache("UV_CACHE_DIR", "/var/cache/uv");
    // The variable is taken as it is, without ".vorandel" added.
    EXPECT_EQ(workspace_uv_cache_dir(path("h")), "/var/cache/uv");
  }
  auto tools = persistent_python_tool_directories();
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->envs, home() / ".vorandel" / "python-tools" / "envs");
  EXPECT_EQ(tools->bin, home() / ".vorandel" / "python-tools" / "bin");
  EXPECT_EQ(tools->cache, home() / ".vorandel" / "uv-cache");

  ScopedEnv no_profile("USERPROFILE", nullptr);
  ScopedEnv no_home("HOME", nullptr);
  // The host directory is the last resort, used when neither UV_CACHE_DIR nor a user directory is
  // set.
  EXPECT_EQ(workspace_uv_cache_dir(path("h")), path("h") / ".vorandel" / "uv-cache");
}

TEST_F(LayoutTest, PathKeepsEveryEntryThatFitsAndPutsTheEnvironmentFirst) {
  // The byte ff cannot occur in UTF-8 text. That entry is dropped alone, and its neighbours keep
  // their order.
  ScopedEnv path_env("PATH", "/usr/bin:/odd\xff:/bin");
  const auto env = build_environment(fs::path("/h/.venv"), fs::path("/opt/v"), fs::path("/c"));
  const std::string tools = (home() / ".vorandel" / "python-tools" / "bin").string();
  // The order decides which program is found first: the environment, the persistent tools, the
  // given directory, then the inherited entries.
  const EnvPairs expected = {{"PATH", "/h/.venv/bin:" + tools + ":/opt/v:/usr/bin:/bin"},
                             {"VIRTUAL_ENV", "/h/.venv"},
                             {"UV_CACHE_DIR", "/c"}};
  EXPECT_EQ(env, expected);

  // A directory that holds the separator cannot go into PATH; the rest stays.
  const auto odd = build_environment(fs::path("/h:x/.venv"), std::nullopt, std::nullopt);
  EXPECT_EQ(odd.at(0).second, tools + ":/usr/bin:/bin");
}

TEST_F(LayoutTest, ManagedEnvironmentNamesRootAndMode) {
  ScopedEnv path_env("PATH", "/bin");
  const auto env =
      managed_python_environment(fs::path("/h"), fs::path("/h/.venv"), std::nullopt, false);
  // Three variables come from the plain environment and two name the root and mode. The check is
  // fatal because the lines below index up to 4.
  ASSERT_EQ(env.size(), 5u);
  EXPECT_EQ(env[2], (std::pair<std::string, std::string>{
                        "UV_CACHE_DIR", (home() / ".vorandel" / "uv-cache").string()}));
  EXPECT_EQ(env[3], (std::pair<std::string, std::string>{"VORANDEL_PYTHON_RUNTIME_ROOT", "/h"}));
  EXPECT_EQ(env[4], (std::pair<std::string, std::string>{"VORANDEL_PYTHON_RUNTIME_MODE",
                                                         "session-scratch"}));
  // The last argument alone picks the mode: true gives "workspace", false "session-scratch".
  EXPECT_EQ(managed_python_environment("/h", "/h/.venv", std::nullopt, true).back().second,
            "workspace");
}

}  // namespace
}  // namespace vorandel_tools::python_runtime
