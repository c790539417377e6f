// The config.* methods through the real `vorandel stdio`: one request at a time,
// each reply compared byte for byte, the file checked on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "agent/stdio_driver.h"
#include "vorandel_binary.h"
#include "vorandel_config/system_prompt.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_cli_core::testing::kVorandelBinary;
using vorandel_cli_core::testing::StdioDriver;
using vorandel_platform::testing::mode_of;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;

// One request line and the reply line it must get.
using Exchange = std::pair<std::string, std::string>;

// Starts a fresh server for each test and talks to it one line at a time over its standard
// streams. SetUp launches it with a home in a temporary directory, exchange sends a request and
// waits for its reply, and expect_all does so for a whole list in order. The requests of a test
// share one config file, so later replies depend on earlier changes and the order of the lists
// matters. File contents and mode are then read from disk, independently of the replies.
class ConfigEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the home directory is made. The .vorandel directory and the config file are left out,
    // so tests can observe when the server creates them.
    fs::create_directories(home_);
    // HOME decides where the default config file is, and the lock file is placed in the temporary
    // directory too, so each test has its own.
    driver_ = std::make_unique<StdioDriver>(
        std::vector<std::string>{kVorandelBinary, "stdio"},
        std::vector<std::pair<std::string, std::string>>{
            {"HOME", home_.string()},
            {"PATH", "/usr/bin:/bin"},
            {"VORANDEL_LOCK_FILE", (temp_.path() / "stdio.lock").string()}},
        temp_.path() / "stderr.log");
    // A fatal failure in SetUp makes the framework skip the test body, so no test talks to a
    // server that did not start.
    ASSERT_TRUE(driver_->started());
  }

  // Each request is answered before the next is sent, which keeps replies paired with their
  // requests. A missing reply turns into text that equals no expected line. EXPECT is used because
  // ASSERT cannot appear in a function that returns a value.
  std::string exchange(const std::string& request) {
    EXPECT_TRUE(driver_->send(request));
    return driver_->next_line().value_or("(no reply)");
  }

  void expect_all(const std::vector<Exchange>& exchanges) {
    // A mismatch is reported with its request and the loop goes on, so one wrong reply can cause
    // further failures in later exchanges that build on it.
    for (const auto& [request, reply] : exchanges) EXPECT_EQ(exchange(request), reply) << request;
  }

  // Declared first because home_ and config_path_ are initialized from it. Members are destroyed
  // in reverse order, so driver_ goes before the directory it works in.
  vorandel_platform::testing::TempDir temp_{"vorandel-config-e2e"};
  fs::path home_ = temp_.path() / "home";
  // The file the server uses when a request has no config_path, as PathsAndPromptsNeedNoFile
  // confirms.
  fs::path config_path_ = home_ / ".vorandel" / "config.toml";
  std::unique_ptr<StdioDriver> driver_;
};

// A config_path that is not a string, such as 5, counts as not given and yields the default path.
// A relative one is returned as it stands, not made absolute.
TEST_F(ConfigEndToEnd, PathsAndPromptsNeedNoFile) {
  // dump adds the quotes and any escapes, so the path can be spliced into an expected reply as a
  // JSON value.
  const std::string path = json(config_path_.string()).dump();
  expect_all({
      {R"({"id":"1","method":"config.path"})", R"({"id":"1","result":)" + path + "}"},
      {R"({"id":"2","method":"config.path","params":{"config_path":5}})",
       R"({"id":"2","result":)" + path + "}"},
      {R"({"id":"3","method":"config.path","params":{"config_path":"rel/c.toml"}})",
       R"({"id":"3","result":"rel/c.toml"})"},
      {R"({"id":"4","method":"config.get-default-system-prompt"})",
       R"({"id":"4","result":)" +
           json(vorandel_config::system_prompt::kDefaultSystemPrompt).dump() + "}"},
  });
  // Must come before the next batch, whose requests load the configuration and so create the file.
  EXPECT_FALSE(fs::exists(config_path_));

  // Unset text settings read as null one by one but are absent from the full load reply, whereas
  // unset compaction fields appear there as null. An unknown method has code -1, apart from the -2
  // used for bad parameters.
  expect_all({
      {R"({"id":"5","method":"config.get-system-prompt"})", R"({"id":"5","result":null})"},
      {R"({"id":"6","method":"config.get-language","params":null})", R"({"id":"6","result":null})"},
      {R"({"id":"7","method":"config.get-skills-root"})", R"({"id":"7","result":null})"},
      {R"({"id":"8","method":"config.get-default"})",
       R"({"id":"8","result":{"model":"","provider":""}})"},
      {R"({"id":"9","method":"config.load"})",
       R"({"id":"9","result":{"compaction":{"enabled":true,"keep_recent_tokens":null,)"
       R"("model":null,"provider":null,"reserve_tokens":null},)"
       R"("defaults":{"model":"","provider":""},"providers":[]}})"},
      {R"({"id":"10","method":"config.reload"})",
       R"({"id":"10","error":{"code":-1,"message":"unknown config method: config.reload"}})"},
  });
  EXPECT_EQ(mode_of(config_path_), 0600u);  // created from the template on the first load
}

// Covers partial updates: set-default with a provider of anth and a model of 7 stores the provider
// and ignores the number, and a later request with just a model keeps anth.
TEST_F(ConfigEndToEnd, DefaultsAndTextSettings) {
  // An empty params object is accepted by set-default while absent params are refused. The text
  // setters instead name the field they lack, whether params is absent, has the wrong key or type,
  // or is an array.
  expect_all({
      {R"({"id":"1","method":"config.set-default"})",
       R"({"id":"1","error":{"code":-2,"message":"missing params"}})"},
      {R"({"id":"2","method":"config.set-default","params":{}})",
       R"({"id":"2","result":{"model":"","provider":""}})"},
      {R"({"id":"3","method":"config.set-default","params":{"provider":"anth","model":7}})",
       R"({"id":"3","result":{"model":"","provider":"anth"}})"},
      {R"({"id":"4","method":"config.set-default","params":{"model":"m1"}})",
       R"({"id":"4","result":{"model":"m1","provider":"anth"}})"},
      {R"({"id":"5","method":"config.get-default"})",
       R"({"id":"5","result":{"model":"m1","provider":"anth"}})"},

      {R"({"id":"6","method":"config.set-language"})",
       R"({"id":"6","error":{"code":-2,"message":"missing params.language"}})"},
      {R"({"id":"7","method":"config.set-language","params":{"language":1}})",
       R"({"id":"7","error":{"code":-2,"message":"missing params.language"}})"},
      {R"({"id":"8","method":"config.set-language","params":{"language":"de"}})",
       R"({"id":"8","result":"de"})"},
      {R"({"id":"9","method":"config.set-skills-root","params":{"root":"/s"}})",
       R"({"id":"9","error":{"code":-2,"message":"missing params.path"}})"},
      {R"({"id":"10","method":"config.set-skills-root","params":{"path":"/srv/skills"}})",
       R"({"id":"10","result":"/srv/skills"})"},
      {R"({"id":"11","method":"config.set-system-prompt","params":[]})",
       R"({"id":"11","error":{"code":-2,"message":"missing params.prompt"}})"},
      {R"({"id":"12","method":"config.set-system-prompt","params":{"prompt":""}})",
       R"({"id":"12","result":""})"},
      {R"({"id":"13","method":"config.get-language"})", R"({"id":"13","result":"de"})"},
      {R"({"id":"14","method":"config.get-skills-root"})", R"({"id":"14","result":"/srv/skills"})"},
      {R"({"id":"15","method":"config.get-system-prompt"})", R"({"id":"15","result":""})"},
  });
  // Read straight from disk, so the setting is shown to have reached the file and not just the
  // server's memory.
  const std::string file = read_bytes(config_path_);
  EXPECT_NE(file.find("language = \"de\""), std::string::npos) << file;
  // Mode 0600 gives read and write to the owner alone. It is checked again here because the
  // setters have rewritten the file since it was created.
  EXPECT_EQ(mode_of(config_path_), 0600u);
}

// Adds one provider of each accepted type, then reads, edits and removes them. Ids are unique
// across types: adding o as google is refused because an openai provider already has that id. They
// are also case-sensitive, so A is not found although a exists.
TEST_F(ConfigEndToEnd, ProvidersOfEveryType) {
  // Fields left out are filled in, as the model claude comes back enabled and with a null
  // max_output_tokens, and unknown ones such as extra are dropped. An edit cannot change the type:
  // request 16 asks for google and o stays openai. In request 18 the model has no name, so the
  // whole list is ignored and gpt remains. Removing g does not clear the default that refers to
  // it, as request 22 shows.
  expect_all({
      {R"({"id":"1","method":"config.add-provider"})",
       R"({"id":"1","error":{"code":-2,"message":"missing params"}})"},
      {R"({"id":"2","method":"config.add-provider","params":{}})",
       R"({"id":"2","error":{"code":-2,"message":"missing params.provider"}})"},
      {R"({"id":"3","method":"config.add-provider","params":{"provider":{"id":"x","type":"Gemini"}}})",
       R"({"id":"3","error":{"code":-2,"message":"invalid provider: unknown variant `Gemini`, )"
       R"(expected one of `anthropic`, `openai`, `google`, `openai-compatible`"}})"},
      {R"({"id":"4","method":"config.add-provider","params":{"provider":{"type":"openai"}}})",
       R"({"id":"4","error":{"code":-2,"message":"invalid provider: missing field `id`"}})"},
      {R"({"id":"5","method":"config.add-provider","params":{"provider":{"id":"a","type":"anthropic",)"
       R"("api_key":"sk-a","models":[{"name":"claude","display_name":"Claude",)"
       R"("context_window":200000,"capabilities":["vision"]}]}}})",
       R"({"id":"5","result":"ok"})"},
      {R"({"id":"6","method":"config.add-provider","params":{"provider":{"id":"o","type":"openai"}}})",
       R"({"id":"6","result":"ok"})"},
      {R"({"id":"7","method":"config.add-provider","params":{"provider":{"id":"g","type":"google"}}})",
       R"({"id":"7","result":"ok"})"},
      {R"({"id":"8","method":"config.add-provider","params":{"provider":{"id":"c",)"
       R"("type":"openai-compatible","base_url":"http://127.0.0.1:9/v1","extra":true}}})",
       R"({"id":"8","result":"ok"})"},
      {R"({"id":"9","method":"config.add-provider","params":{"provider":{"id":"o","type":"google"}}})",
       R"({"id":"9","error":{"code":-2,"message":"provider with this id already exists"}})"},

      {R"({"id":"10","method":"config.get-provider"})",
       R"({"id":"10","error":{"code":-2,"message":"missing params.id"}})"},
      {R"({"id":"11","method":"config.get-provider","params":{"id":"A"}})",
       R"({"id":"11","error":{"code":-2,"message":"provider not found: A"}})"},
      {R"({"id":"12","method":"config.get-provider","params":{"id":"a"}})",
       R"({"id":"12","result":{"api_key":"sk-a","base_url":"","id":"a","models":[{"capabilities":)"
       R"(["vision"],"context_window":200000,"display_name":"Claude","enabled":true,)"
       R"("max_output_tokens":null,"name":"claude"}],"type":"anthropic"}})"},
      {R"({"id":"13","method":"config.get-provider","params":{"id":"c"}})",
       R"({"id":"13","result":{"api_key":"","base_url":"http://127.0.0.1:9/v1","id":"c",)"
       R"("models":[],"type":"openai-compatible"}})"},

      {R"({"id":"14","method":"config.edit-provider","params":{"api_key":"k"}})",
       R"({"id":"14","error":{"code":-2,"message":"missing params.id"}})"},
      {R"({"id":"15","method":"config.edit-provider","params":{"id":"zz","api_key":"k"}})",
       R"({"id":"15","error":{"code":-2,"message":"provider not found: zz"}})"},
      {R"({"id":"16","method":"config.edit-provider","params":{"id":"o","api_key":"k1",)"
       R"("base_url":"http://127.0.0.1:8","models":[{"name":"gpt","enabled":true,)"
       R"("max_output_tokens":4096}],"type":"google"}})",
       R"({"id":"16","result":{"api_key":"k1","base_url":"http://127.0.0.1:8","id":"o",)"
       R"("models":[{"capabilities":[],"context_window":null,"enabled":true,)"
       R"("max_output_tokens":4096,"name":"gpt"}],"type":"openai"}})"},
      // Models that are not a list of models are ignored; the key still changes.
      {R"({"id":"17","method":"config.edit-provider","params":{"id":"o","api_key":"k2",)"
       R"("models":"none"}})",
       R"({"id":"17","result":{"api_key":"k2","base_url":"http://127.0.0.1:8","id":"o",)"
       R"("models":[{"capabilities":[],"context_window":null,"enabled":true,)"
       R"("max_output_tokens":4096,"name":"gpt"}],"type":"openai"}})"},
      {R"({"id":"18","method":"config.edit-provider","params":{"id":"o","models":[{"enabled":true}]}})",
       R"({"id":"18","result":{"api_key":"k2","base_url":"http://127.0.0.1:8","id":"o",)"
       R"("models":[{"capabilities":[],"context_window":null,"enabled":true,)"
       R"("max_output_tokens":4096,"name":"gpt"}],"type":"openai"}})"},

      {R"({"id":"19","method":"config.set-default","params":{"provider":"g"}})",
       R"({"id":"19","result":{"model":"","provider":"g"}})"},
      {R"({"id":"20","method":"config.remove-provider","params":{"id":"g"}})",
       R"({"id":"20","result":"ok"})"},
      {R"({"id":"21","method":"config.remove-provider","params":{"id":"g"}})",
       R"({"id":"21","error":{"code":-2,"message":"provider not found: g"}})"},
      {R"({"id":"22","method":"config.get-default"})",
       R"({"id":"22","result":{"model":"","provider":"g"}})"},
  });
  // The adds, edits and the removal above each changed the file, and its mode must have survived
  // them.
  EXPECT_EQ(mode_of(config_path_), 0600u);
}

// A channel's config can be any JSON value that TOML can hold, including a bare string such as
// plain, but the name must be a known one in exact case: weixin is accepted, Weixin is not.
TEST_F(ConfigEndToEnd, ChannelValuesAreStoredAsGiven) {
  // Request 11 shows that types survive storage, with 3 still an integer, 0.5 still a fraction and
  // nested objects intact. Failing to serialize has code -3, unlike the -2 for bad parameters, and
  // request 13 confirms that the refused wecom value left nothing behind.
  expect_all({
      {R"({"id":"1","method":"config.get-channel"})",
       R"({"id":"1","error":{"code":-2,"message":"missing params.name"}})"},
      {R"({"id":"2","method":"config.get-channel","params":{"name":"weixin"}})",
       R"({"id":"2","result":null})"},
      {R"({"id":"3","method":"config.get-channel","params":{"name":"sms"}})",
       R"({"id":"3","error":{"code":-2,"message":"unknown channel: sms"}})"},
      {R"({"id":"4","method":"config.set-channel"})",
       R"({"id":"4","error":{"code":-2,"message":"missing params"}})"},
      {R"({"id":"5","method":"config.set-channel","params":{"config":{}}})",
       R"({"id":"5","error":{"code":-2,"message":"missing params.name"}})"},
      {R"({"id":"6","method":"config.set-channel","params":{"name":"weixin"}})",
       R"({"id":"6","error":{"code":-2,"message":"missing params.config"}})"},
      {R"({"id":"7","method":"config.set-channel","params":{"name":"Weixin","config":1}})",
       R"({"id":"7","error":{"code":-2,"message":"unknown channel: Weixin"}})"},
      {R"({"id":"8","method":"config.set-channel","params":{"name":"weixin","config":)"
       R"({"enabled":true,"token":"t","allow_from":["a","b"],"limits":{"per_minute":3,"ratio":0.5}}}})",
       R"({"id":"8","result":"ok"})"},
      {R"({"id":"9","method":"config.set-channel","params":{"name":"fiveg","config":"plain"}})",
       R"({"id":"9","result":"ok"})"},
      // TOML has no null, so a null value cannot be stored; nothing is written.
      {R"({"id":"10","method":"config.set-channel","params":{"name":"wecom","config":null}})",
       R"({"id":"10","error":{"code":-3,"message":"Serialize error: unsupported unit type"}})"},
      {R"({"id":"11","method":"config.get-channel","params":{"name":"weixin"}})",
       R"({"id":"11","result":{"allow_from":["a","b"],"enabled":true,)"
       R"("limits":{"per_minute":3,"ratio":0.5},"token":"t"}})"},
      {R"({"id":"12","method":"config.get-channel","params":{"name":"fiveg"}})",
       R"({"id":"12","result":"plain"})"},
      {R"({"id":"13","method":"config.get-channel","params":{"name":"wecom"}})",
       R"({"id":"13","result":null})"},
  });
}

// Saving does not merge: the language set in request 1 is gone after an empty config is saved in
// request 4, so a caller must send every setting it wants to keep.
TEST_F(ConfigEndToEnd, SaveReplacesTheWholeFile) {
  // A missing config is an error while an empty one is valid and takes defaults for all its
  // fields. The last load shows the saved values beside the filled-in ones, such as compaction
  // being enabled.
  expect_all({
      {R"({"id":"1","method":"config.set-language","params":{"language":"de"}})",
       R"({"id":"1","result":"de"})"},
      {R"({"id":"2","method":"config.save","params":{}})",
       R"({"id":"2","error":{"code":-2,"message":"missing params.config"}})"},
      {R"({"id":"3","method":"config.save","params":{"config":{"providers":5}}})",
       R"({"id":"3","error":{"code":-2,"message":"invalid config: invalid type: integer `5`, )"
       R"(expected a sequence"}})"},
      {R"({"id":"4","method":"config.save","params":{"config":{}}})",
       R"({"id":"4","result":"ok"})"},
      {R"({"id":"5","method":"config.get-language"})", R"({"id":"5","result":null})"},
      {R"({"id":"6","method":"config.save","params":{"config":{"skills_root":"/k",)"
       R"("providers":[{"id":"x","type":"google"}],"defaults":{"provider":"x","model":"m"},)"
       R"("channels":{"weixin":{"a":1}}}}})",
       R"({"id":"6","result":"ok"})"},
      {R"({"id":"7","method":"config.load"})",
       R"({"id":"7","result":{"channels":{"weixin":{"a":1}},"compaction":{"enabled":true,)"
       R"("keep_recent_tokens":null,"model":null,"provider":null,"reserve_tokens":null},)"
       R"("defaults":{"model":"m","provider":"x"},"providers":[{"api_key":"","base_url":"",)"
       R"("id":"x","models":[],"type":"google"}],"skills_root":"/k"}})"},
  });
  EXPECT_EQ(mode_of(config_path_), 0600u);
}

// Fixes the order of checks: mistakes that can be seen in the params alone are reported first,
// then a file that cannot be parsed, and only then lookups that need the file's contents.
TEST_F(ConfigEndToEnd, AnUnreadableFileIsReportedAfterTheParamsAreChecked) {
  const fs::path broken = temp_.path() / "broken.toml";
  // The array is never closed, so this is not valid TOML.
  write_bytes(broken, "providers = [");
  // A bare JSON member without braces, to be spliced into the params of each request below.
  const std::string at = R"("config_path":)" + json(broken.string()).dump();
  // The reply to a plain load serves as the reference for the other methods, so the parser's full
  // wording need not be repeated here.
  const std::string parse_error =
      exchange(R"({"id":"0","method":"config.load","params":{)" + at + "}}");
  // The loop below cuts this reply at fixed positions, which is valid only if it begins exactly
  // like this.
  ASSERT_TRUE(parse_error.starts_with(R"({"id":"0","error":{"code":-3,"message":"Parse error: )"))
      << parse_error;
  // Both requests name the broken file, yet they get code -2 and not the parse error with -3.
  expect_all({
      {R"({"id":"1","method":"config.add-provider","params":{)" + at + R"(,"provider":{}}})",
       R"({"id":"1","error":{"code":-2,"message":"invalid provider: missing field `id`"}})"},
      {R"({"id":"2","method":"config.set-language","params":{)" + at + "}}",
       R"({"id":"2","error":{"code":-2,"message":"missing params.language"}})"},
  });
  // One params object serves all four methods. The id nope and the channel sms would be refused by
  // a lookup, so getting the parse error instead shows that the file is read before those are
  // judged.
  for (const std::string method :
       {"config.edit-provider", "config.get-channel", "config.set-channel", "config.set-default"}) {
    const std::string reply = exchange(R"({"id":"3","method":")" + method + R"(","params":{)" + at +
                                       R"(,"id":"nope","name":"sms","config":1}})");
    // The id's digit is at position 7, after the seven characters that open the reply, so swapping
    // 0 for 3 there gives the same error addressed to request 3.
    EXPECT_EQ(reply, parse_error.substr(0, 7) + "3" + parse_error.substr(8)) << method;
  }
  // The failed requests, setters among them, must leave the broken file byte for byte as it was
  // and not replace it with a fresh configuration.
  EXPECT_EQ(read_bytes(broken), "providers = [");
  // Each request named its own file, so the default one must not have been created on the side.
  EXPECT_FALSE(fs::exists(config_path_));
}

}  // namespace
