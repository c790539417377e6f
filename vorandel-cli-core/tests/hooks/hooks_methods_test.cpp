// The "hooks." methods' params, replies and failures.

#include <gtest/gtest.h>

#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_cli_core::handler::hooks {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using protocol::Request;
using protocol::Response;

// Calls the hooks handler directly, with no server process, and checks whole replies. Bad params
// give code -2 and a config that cannot be loaded gives -3, while a listing drops a param it
// cannot use and still answers. Tests that reach the configuration pass a config_path inside their
// own temp dir, and that path also decides where the user's hooks file is looked for.
Response call(const std::string& method, std::optional<json> params) {
  return handle(Request{"r", method, std::move(params)});
}

TEST(HooksMethods, ParamsThatDoNotFit) {
  struct Case {
    std::string method;
    std::optional<json> params;
    std::string message;
  };
  // A value of the wrong type counts as missing: the string "false" is no boolean and the number 1
  // is no key. An array has no named fields, so it fails on the key, the first one checked.
  const Case cases[] = {
      {"hooks.set-enabled", std::nullopt, "missing params"},
      {"hooks.set-enabled", json{{"enabled", true}}, "missing params.key"},
      {"hooks.set-enabled", json::array({"k", true}), "missing params.key"},
      {"hooks.set-enabled", json{{"key", "k"}, {"enabled", "false"}}, "missing params.enabled"},
      {"hooks.trust", std::nullopt, "missing params"},
      {"hooks.trust", json{{"key", 1}, {"current_hash", "h"}}, "missing params.key"},
      {"hooks.trust", json{{"key", "k"}}, "missing params.current_hash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + (c.params ? c.params->dump() : "none"));
    Response reply = call(c.method, c.params);
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(reply.error->code, -2);
    EXPECT_EQ(reply.error->message, c.message);
  }
}

TEST(HooksMethods, StateIsStoredUnderAnyKey) {
  vorandel_platform::testing::TempDir temp("vorandel-hooks-methods");
  const std::string config = (temp.path() / "config.toml").string();
  // No hooks file exists here, so the reply shows that a key is stored without being looked up
  // among the hooks.
  EXPECT_EQ(call("hooks.set-enabled",
                 json{{"key", "no:such:hook"}, {"enabled", false}, {"config_path", config}})
                .result,
            (json{{"enabled", false}, {"key", "no:such:hook"}, {"ok", true}}));
  EXPECT_EQ(call("hooks.trust",
                 json{{"key", "no:such:hook"}, {"current_hash", "abc"}, {"config_path", config}})
                .result,
            (json{{"key", "no:such:hook"}, {"ok", true}, {"trusted_hash", "abc"}}));
  std::string saved = vorandel_platform::testing::read_bytes(config);
  // TOML needs quotes around this key because a bare key cannot hold colons.
  EXPECT_NE(saved.find("[hooks.state.\"no:such:hook\"]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("trusted_hash = \"abc\""), std::string::npos) << saved;
}

TEST(HooksMethods, AConfigurationThatCannotBeLoadedIsAFailure) {
  vorandel_platform::testing::TempDir temp("vorandel-hooks-methods");
  const fs::path config = temp.path() / "config.toml";
  // A directory in the file's place makes reading fail with EISDIR, number 21 on Linux, whichever
  // user runs the test.
  fs::create_directory(config);
  Response reply = call(
      "hooks.trust", json{{"key", "k"}, {"current_hash", "h"}, {"config_path", config.string()}});
  ASSERT_TRUE(reply.error);
  EXPECT_EQ(reply.error->code, -3);
  EXPECT_EQ(reply.error->message, "failed to load config: IO error: Is a directory (os error 21)");
}

TEST(HooksMethods, ListingIgnoresParamsItCannotUse) {
  vorandel_platform::testing::TempDir temp("vorandel-hooks-methods");
  const std::string config = (temp.path() / "config.toml").string();
  Response reply = call("hooks.list", json{{"config_path", config}, {"cwd", 5}});
  ASSERT_TRUE(reply.result);
  // The whole object is compared, so it also shows that no project_hooks_path is given when cwd is
  // not a string. The user's path is hooks.json beside the config file.
  EXPECT_EQ(*reply.result, (json{{"errors", json::array()},
                                 {"hooks", json::array()},
                                 {"user_hooks_path", (temp.path() / "hooks.json").string()},
                                 {"warnings", json::array()}}));
}

}  // namespace
}  // namespace vorandel_cli_core::handler::hooks
