/*
 * Compares what the cloud profile lets through with what the local one does, at three levels:
 * method names, tool names and single tool calls with their arguments. The calls go through
 * ToolExecutionGuard, over a temporary workspace whose surroundings are laid out to tempt a
 * careless path check. Refusals are compared as whole messages, so the tests also fix their
 * wording and the resolved, lowercased form of the paths in them. The last test covers the path
 * normalizer alone, on paths that do not exist.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "handler/profile_rules.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::handler::profile {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// "agent." passes while "agent" does not, so the dot is part of what is matched.
TEST(RuntimeProfile, MethodAllowList) {
  for (const char* method : {"ping", "version", "tool.list", "tool.execute", "tool.update",
                             "tool.respond", "agent.cancel", "request.cancel",
                             "permission.respond", "agent.chat", "agent.", "session.list",
                             "temporal.resolve"}) {
    EXPECT_TRUE(allows_method(RuntimeProfile::Cloud, method)) << method;
  }
  // Having one allowed method does not open a family: permission.respond passes above,
  // permission.set_hold fails here. Matching is case-sensitive, as "PING" shows, and the local
  // profile accepts even that name.
  for (const char* method : {"config.load", "permission.set_hold", "hooks.list", "agent",
                             "images.save", "backup.begin-turn", "ocr.status", "weixin.x",
                             "python-runtime.status", "skills.discover", "PING"}) {
    EXPECT_FALSE(allows_method(RuntimeProfile::Cloud, method)) << method;
    EXPECT_TRUE(allows_method(RuntimeProfile::Local, method)) << method;
  }
}

TEST(RuntimeProfile, ToolAllowList) {
  for (const char* tool : {"read", "write", "edit", "glob", "grep", "ls", "run_process",
                           "web_search", "web_fetch"}) {
    EXPECT_TRUE(allows_tool(RuntimeProfile::Cloud, tool)) << tool;
  }
  // A name that is not on the list, such as "host_tool", is refused in the cloud and accepted
  // locally.
  for (const char* tool : {"python_execute", "ocr", "render_ui", "preview_media",
                           "tool_search", "host_tool"}) {
    EXPECT_FALSE(allows_tool(RuntimeProfile::Cloud, tool)) << tool;
    EXPECT_TRUE(allows_tool(RuntimeProfile::Local, tool)) << tool;
  }
}

class CloudGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_ = root_ / "Work";
    fs::create_directories(workspace_ / "src");
    // Begins with the same letters as "Work", so a check that compares plain string prefixes would
    // take it for part of the workspace.
    fs::create_directories(root_ / "Workshop");
    fs::create_directories(root_ / "outside");
    std::ofstream(workspace_ / "src" / "a.txt") << "x";
    // A path through this link looks as if it were inside the workspace; only resolving the link
    // shows that it leads out.
    fs::create_symlink(root_ / "outside", workspace_ / "escape");
  }

  ToolExecutionGuard guard() const {
    return ToolExecutionGuard{workspace_, workspace_, RuntimeProfile::Cloud};
  }
  // The guard's messages give paths in lower case, so expected paths are folded the same way. The
  // cast to unsigned char is needed because std::tolower is undefined for negative values.
  std::string lower(const fs::path& path) const {
    std::string text = path.string();
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // Must stay ahead of root_, which is initialized from it; members are set up in the order they
  // are declared.
  vorandel_platform::testing::TempDir temp_{"vorandel-guard"};
  const fs::path& root_ = temp_.path();
  fs::path workspace_;
};

TEST_F(CloudGuardTest, ValidatesToolCalls) {
  struct Case {
    const char* tool;
    json arguments;
    std::string error;  // empty: allowed
  };
  // Resolving the root first matters where the temporary directory itself lies behind a symlink,
  // since the guard reports resolved paths.
  std::string outside = lower(fs::weakly_canonical(root_) / "outside" / "x.txt");
  // Relative paths start at the workspace: "../outside/x.txt" from Work becomes outside/x.txt
  // under the root and is refused. "WORK" passes because paths are compared without regard to
  // case. The limit of 120 s is inclusive: 120 passes, 121 and 150.5 do not. With no program
  // given, the first of the args is judged in its place, hence the refusal of "zsh".
  const Case cases[] = {
      {"read", {{"file_path", "src/new-file.txt"}}, ""},
      {"read", {{"file_path", (workspace_ / "src" / "a.txt").string()}}, ""},
      {"read", {{"file_path", "../outside/x.txt"}}, "path is outside cloud workspace: " + outside},
      {"read", json::object(), "missing params.file_path"},
      {"write", {{"file_path", 5}}, "missing params.file_path"},
      {"edit", {{"file_path", (root_ / "WORK" / "src" / "a.txt").string()}}, ""},
      {"read", {{"file_path", "escape/secret"}}, "path is outside cloud workspace: " +
                                                     lower(fs::canonical(root_) / "outside" /
                                                           "secret")},
      {"read", {{"file_path", (root_ / "Workshop" / "f").string()}},
       "path is outside cloud workspace: " + lower(fs::canonical(root_) / "workshop" / "f")},
      {"ls", json::object(), ""},
      {"grep", {{"path", "/"}}, "path is outside cloud workspace: /"},
      {"glob", {{"pattern", "**/*.rs"}}, ""},
      {"glob", {{"pattern", "/etc/*"}}, "glob pattern must be relative in cloud profile"},
      {"glob", {{"pattern", "src/../../x"}}, "glob pattern must not escape the cloud workspace"},
      {"run_process", {{"program", "git"}, {"args", {"status"}}}, ""},
      {"run_process", {{"program", "/BIN/BASH"}},
       "run_process direct shell wrappers are not allowed in cloud profile"},
      {"run_process", {{"args", {"zsh", "-c", "ls"}}},
       "run_process direct shell wrappers are not allowed in cloud profile"},
      {"run_process", {{"program", "sh.exe"}, {"mode", "direct"}},
       "run_process direct shell wrappers are not allowed in cloud profile"},
      {"run_process", {{"program", "bash"}, {"mode", "other"}}, ""},
      {"run_process", {{"program", "git"}, {"mode", "terminal"}},
       "run_process terminal mode is not allowed in cloud profile"},
      {"run_process", {{"program", "git"}, {"timeout", 121}},
       "timeout exceeds cloud profile limit: 121s > 120s"},
      {"run_process", {{"program", "git"}, {"timeout", 150.5}},
       "timeout exceeds cloud profile limit: 150.5s > 120s"},
      {"run_process", {{"program", "git"}, {"timeout", 120}}, ""},
      {"run_process", {{"program", "git"}, {"timeout", "999"}}, ""},
      {"run_process", {{"program", "git"}, {"cwd", "/"}}, "path is outside cloud workspace: /"},
      {"web_fetch", {{"url", "http://x"}}, ""},
      {"python_execute", json::object(), "tool is not allowed in cloud profile: python_execute"},
      {"my_host_tool", json::object(), "tool is not allowed in cloud profile: my_host_tool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.dump());
    auto status = guard().validate(c.tool, c.arguments);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error();
    } else {
      // Has to stop the case here, because error() may be read only when the result holds an
      // error.
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), c.error);
    }
  }
}

// The same "ls" call passes in the table above, so the absent workspace alone causes this refusal.
TEST_F(CloudGuardTest, NeedsAWorkspace) {
  ToolExecutionGuard no_workspace{workspace_, std::nullopt, RuntimeProfile::Cloud};
  auto status = no_workspace.validate("ls", json::object());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "cloud profile requires params.workspace or params.cwd");
}

// The cloud guard refuses each of these calls, including the "read" without a file_path; the local
// guard does not look at the arguments that closely.
TEST(LocalGuard, AllowsEverything) {
  ToolExecutionGuard local{"/", std::nullopt, RuntimeProfile::Local};
  EXPECT_TRUE(local.validate("python_execute", json::object()));
  EXPECT_TRUE(local.validate("run_process", {{"program", "bash"}, {"mode", "terminal"}}));
  EXPECT_TRUE(local.validate("read", json::object()));
}

// In the first path "." vanishes, "b/.." cancels out and the rest is lowercased, giving
// /no-such-dir/a/c. Going up from "/" stays at "/". A relative path is joined to the base, and "Ü"
// becomes "ü", so folding reaches beyond ASCII.
TEST(NormalizeForMatching, CleansMissingPathsLexically) {
  EXPECT_EQ(normalize_for_matching("/no-such-dir/A/./b/../C", "/"), "/no-such-dir/a/c");
  EXPECT_EQ(normalize_for_matching("/../../no-such-x", "/"), "/no-such-x");
  EXPECT_EQ(normalize_for_matching("Sub/Ü", "/no-such-base"), "/no-such-base/sub/ü");
}

}  // namespace
}  // namespace vorandel_cli_core::handler::profile
