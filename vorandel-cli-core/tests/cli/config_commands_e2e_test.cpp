// `vorandel config …` from the command line: one request per command, its reply
// printed as text or pretty JSON, errors on stderr with status 1.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "agent/stdio_driver.h"
#include "cli/command_runner.h"

namespace {

using namespace vorandel_cli_core::testing;

class ConfigCommands : public CommandLineTest {
 protected:
  const std::string config_ = (work_ / "conf" / "config.toml").string();
};

const std::string kNoDefaults = "{\n  \"model\": \"\",\n  \"provider\": \"\"\n}\n";

const std::string kProviderA =
    "{\n"
    "  \"api_key\": \"sk-a\",\n"
    "  \"base_url\": \"http://127.0.0.1:9/v1\",\n"
    "  \"id\": \"a\",\n"
    "  \"models\": [],\n"
    "  \"type\": \"openai-compatible\"\n"
    "}\n";

TEST_F(ConfigCommands, ProvidersAndDefaultsInANamedFile) {
  std::string provider =
      write_file("provider.json", R"({"id":"a","type":"openai-compatible","api_key":"sk-a",)"
                                  R"("base_url":"http://127.0.0.1:9/v1"})");
  const std::string edited_key =
      "{\n"
      "  \"api_key\": \"k2\",\n"
      "  \"base_url\": \"http://127.0.0.1:9/v1\",\n"
      "  \"id\": \"a\",\n"
      "  \"models\": [],\n"
      "  \"type\": \"openai-compatible\"\n"
      "}\n";
  const std::string a_m1 = "{\n  \"model\": \"m1\",\n  \"provider\": \"a\"\n}\n";
  run_steps({
      {{"config", "path", "--config-path", config_}, printed(config_ + "\n")},
      // A string result is its text as it stands, quotes and line breaks included.
      {{"config", "path", "--config-path", "odd \"name\"\nx.toml"},
       printed("odd \"name\"\nx.toml\n")},
      {{"config", "get-default", "--config-path", config_}, printed(kNoDefaults)},
      {{"config", "get-provider", "a", "--config-path", config_}, failed("provider not found: a")},
      {{"config", "add-provider", "--file", provider, "--config-path", config_}, printed("ok\n")},
      {{"config", "add-provider", "--config-path", config_, "--file", provider},
       failed("provider with this id already exists")},
      {{"config", "get-provider", "--config-path", config_, "a"}, printed(kProviderA)},
      // Only the options given change: no option leaves the provider as it was.
      {{"config", "edit-provider", "a", "--config-path", config_}, printed(kProviderA)},
      {{"config", "edit-provider", "a", "--api-key", "k2", "--config-path", config_},
       printed(edited_key)},
      {{"config", "set-default", "--provider", "a", "--model", "m1", "--config-path", config_},
       printed(a_m1)},
      {{"config", "set-default", "--config-path", config_}, printed(a_m1)},
      {{"config", "get-default", "--config-path", config_}, printed(a_m1)},
      {{"config", "remove-provider", "a", "--config-path", config_}, printed("ok\n")},
      {{"config", "remove-provider", "a", "--config-path", config_},
       failed("provider not found: a")},
      // The default file under the home directory was never touched.
      {{"config", "get-default"}, printed(kNoDefaults)},
  });
}

TEST_F(ConfigCommands, WithoutAPathTheHomeFileIsUsed) {
  const std::string home_file = (home_ / ".vorandel" / "config.toml").string();
  run_steps({
      {{"config", "path"}, printed(home_file + "\n")},
      {{"config", "set-default", "--model", "m2"},
       printed("{\n  \"model\": \"m2\",\n  \"provider\": \"\"\n}\n")},
      {{"config", "get-default", "--config-path", home_file},
       printed("{\n  \"model\": \"m2\",\n  \"provider\": \"\"\n}\n")},
  });
}

TEST_F(ConfigCommands, SaveReplacesTheWholeConfiguration) {
  std::string config = write_file(
      "config.json",
      R"({"providers":[{"id":"g","type":"google","api_key":"","base_url":"","models":[]}],)"
      R"("defaults":{"provider":"g","model":"gem"}})");
  const std::string loaded =
      "{\n"
      "  \"compaction\": {\n"
      "    \"enabled\": true,\n"
      "    \"keep_recent_tokens\": null,\n"
      "    \"model\": null,\n"
      "    \"provider\": null,\n"
      "    \"reserve_tokens\": null\n"
      "  },\n"
      "  \"defaults\": {\n"
      "    \"model\": \"gem\",\n"
      "    \"provider\": \"g\"\n"
      "  },\n"
      "  \"providers\": [\n"
      "    {\n"
      "      \"api_key\": \"\",\n"
      "      \"base_url\": \"\",\n"
      "      \"id\": \"g\",\n"
      "      \"models\": [],\n"
      "      \"type\": \"google\"\n"
      "    }\n"
      "  ]\n"
      "}\n";
  std::string not_a_config = write_file("text.json", " \"text\"\n");
  run_steps({
      {{"config", "save", "--file", config, "--config-path", config_}, printed("ok\n")},
      {{"config", "load", "--config-path", config_}, printed(loaded)},
      // Any JSON value is read from the file and handed over; the handler judges it.
      {{"config", "save", "--file", not_a_config, "--config-path", config_},
       failed(R"(invalid config: invalid type: string "text", expected struct AppConfig)")},
      {{"config", "load", "--config-path", config_}, printed(loaded)},
  });
}

// A host edits the file through `vorandel stdio` while the user runs `vorandel
// config` commands: every change either of them was told succeeded is in the file.
TEST_F(ConfigCommands, ChangesFromTheServerAndTheCommandLineAtOnceAreAllKept) {
  constexpr int kAdds = 20;
  StdioDriver server({kVorandelBinary, "stdio"},
                     {{"HOME", home_.string()},
                      {"PATH", "/usr/bin:/bin"},
                      {"VORANDEL_LOCK_FILE", (temp_.path() / "stdio.lock").string()}},
                     temp_.path() / "stderr.log");
  ASSERT_TRUE(server.started());
  auto ask = [&](const std::string& method, nlohmann::json params) {
    params["config_path"] = config_;
    EXPECT_TRUE(
        server.send(nlohmann::json{{"id", "h"}, {"method", method}, {"params", params}}.dump()));
    return server.next_line().value_or("(no reply)");
  };

  std::atomic<bool> command_line_done = false;
  std::thread command_line([&] {
    for (int i = 0; i < kAdds; ++i) {
      const std::string id = "cli" + std::to_string(i);
      std::string file = write_file(id + ".json", R"({"id":")" + id + R"(","type":"openai"})");
      EXPECT_EQ(run({"config", "add-provider", "--file", file, "--config-path", config_}),
                printed("ok\n"));
    }
    command_line_done = true;
  });
  // The host adds its own providers, and between them keeps saving its other settings
  // (each a whole load and save of the file) for as long as the command line runs.
  for (int i = 0; i < kAdds || !command_line_done; ++i) {
    if (i < kAdds) {
      const std::string id = "host" + std::to_string(i);
      EXPECT_EQ(ask("config.add-provider", {{"provider", {{"id", id}, {"type", "openai"}}}}),
                R"({"id":"h","result":"ok"})");
    } else {
      EXPECT_EQ(ask("config.set-default", nlohmann::json::object()),
                R"({"id":"h","result":{"model":"","provider":""}})");
    }
  }
  command_line.join();

  std::set<std::string> expected;
  for (int i = 0; i < kAdds; ++i) {
    expected.insert("cli" + std::to_string(i));
    expected.insert("host" + std::to_string(i));
  }
  nlohmann::json config = json_of(run({"config", "load", "--config-path", config_}));
  std::set<std::string> stored;
  for (const auto& provider : config.value("providers", nlohmann::json::array())) {
    stored.insert(provider.value("id", ""));
  }
  EXPECT_EQ(stored, expected);
}

}  // namespace
