// The "tool." methods end to end over `vorandel stdio`: the built-in tools the host can
// list, and single calls run under the permission policy.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "handler/stdio_host.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;

// Every built-in tool a local server lists, by name.
const std::vector<std::string> kLocalTools = {
    "edit",      "glob",        "grep",        "ls",        "preview_media", "read",
    "render_ui", "run_process", "tool_search", "web_fetch", "web_search",    "write"};

class ToolMethods : public StdioHost {
 protected:
  void SetUp() override {
    StdioHost::SetUp();
    fs::create_directories(dir() / "ws");
    workspace_ = fs::canonical(dir() / "ws");
    write_bytes(workspace_ / "notes.txt", "alpha\nbeta\n");
  }

  std::string ws() const { return workspace_.string(); }

  // A "tool.execute" of `name` in the workspace; its whole reply line.
  std::string execute(const std::string& name, const json& arguments, json extra = json::object()) {
    json params = {{"name", name}, {"params", arguments}, {"cwd", ws()}, {"workspace", ws()}};
    params.update(extra);
    return reply("tool.execute", params);
  }

  // The reply line of a call that ran, or was refused, with this result.
  static std::string tool_reply(const std::string& text, bool is_error) {
    return json{
        {"id", "t"},
        {"result", {{"content", {{{"text", text}, {"type", "text"}}}}, {"is_error", is_error}}}}
        .dump();
  }

  static std::vector<std::string> names(const json& schemas) {
    std::vector<std::string> out;
    for (const auto& schema : schemas) out.push_back(schema["name"]);
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path workspace_;
};

TEST_F(ToolMethods, ListsTheBuiltInToolsOfEachKind) {
  struct Case {
    const char* name;
    json params;
    std::string kind;
    std::vector<std::string> tools;
  };
  const std::vector<Case> cases = {
      {"no params", nullptr, "all", kLocalTools},
      {"all", {{"kind", "all"}}, "all", kLocalTools},
      {"static", {{"kind", "static"}}, "static", kLocalTools},
      {"deferred", {{"kind", "deferred"}}, "deferred", {}},
      {"a kind that is no string", {{"kind", 5}}, "all", kLocalTools},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json listing = result("tool.list", c.params);
    EXPECT_EQ(listing["kind"], c.kind);
    EXPECT_EQ(names(listing["tools"]), c.tools);
    EXPECT_EQ(listing["total"], c.tools.size());
  }

  json listing = result("tool.list", {{"cwd", ws()}});
  for (const auto& schema : listing["tools"]) {
    SCOPED_TRACE(schema.dump().substr(0, 80));
    EXPECT_TRUE(schema["description"].is_string());
    EXPECT_TRUE(schema["input_schema"].is_object());
    EXPECT_EQ(schema["deferred"], false);
    EXPECT_TRUE(schema["tags"].is_array());
  }
  EXPECT_EQ(reply("tool.list", {{"kind", "Static"}}),
            error_line(-2, R"(invalid kind: "Static" (expected "static" | "deferred" | "all"))"));
  EXPECT_EQ(reply("tool.lists"), error_line(-1, "unknown tool method: tool.lists"));
}

TEST_F(ToolMethods, FaultsOfTheRequestAreErrorReplies) {
  EXPECT_EQ(reply("tool.execute"), error_line(-2, "missing params"));
  EXPECT_EQ(reply("tool.execute", json::object()), error_line(-2, "missing params.name"));
  EXPECT_EQ(reply("tool.execute", {{"name", 5}}), error_line(-2, "missing params.name"));
  EXPECT_EQ(execute("nope", json::object()), error_line(-2, "unknown tool: nope"));
  EXPECT_EQ(execute("Read", json::object()), error_line(-2, "unknown tool: Read"));
}

TEST_F(ToolMethods, AnAllowedCallRunsTheTool) {
  EXPECT_EQ(execute("read", {{"file_path", (workspace_ / "notes.txt").string()}}),
            tool_reply("     1\talpha\n     2\tbeta", false));

  // Writes inside the workspace are allowed; the tool's own result comes back.
  std::string line = execute("write", {{"file_path", "new.txt"}, {"content", "fresh"}});
  json written = json::parse(line);
  EXPECT_EQ(written["result"]["is_error"], false) << line;
  EXPECT_EQ(read_bytes(workspace_ / "new.txt"), "fresh");

  // A tool error is a successful reply carrying the error result.
  line = execute("read", {{"file_path", (workspace_ / "missing.txt").string()}});
  EXPECT_EQ(json::parse(line)["result"]["is_error"], true) << line;

  // Without "params" the tool gets an empty object.
  line = reply("tool.execute", {{"name", "ls"}, {"cwd", ws()}});
  EXPECT_NE(line.find("notes.txt"), std::string::npos) << line;
  EXPECT_NE(stderr_text().find("tool.execute start"), std::string::npos);
}

TEST_F(ToolMethods, ARefusingRuleDeniesTheCall) {
  fs::create_directories(home() / ".ssh");
  const std::string config = (home() / ".ssh" / "config").string();
  EXPECT_EQ(execute("write", {{"file_path", config}, {"content", "Host *"}}),
            tool_reply("Permission denied: Protect SSH keys and config", true));
  EXPECT_FALSE(fs::exists(config));
}

}  // namespace
}  // namespace vorandel_cli_core::testing
