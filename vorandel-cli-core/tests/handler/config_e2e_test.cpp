// The "config." methods end to end over `vorandel stdio`.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>

#include "handler/stdio_host.h"
#include "vorandel_config/store.h"
#include "vorandel_platform/testing/open_pause.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ConfigMethods : public StdioHost {};

// The ids of the providers a configuration holds.
std::set<std::string> provider_ids(const json& config) {
  std::set<std::string> ids;
  for (const auto& provider : config.value("providers", json::array())) {
    ids.insert(provider.value("id", ""));
  }
  return ids;
}

// A channel value is stored as the host sent it; every number that a save accepts must
// read back, or the whole configuration, keys included, becomes unreadable.
TEST_F(ConfigMethods, ChannelNumbersOfAnySizeReadBack) {
  const json numbers =
      json::array({0.5, -0.0, 3.0, 1e21, 1.5e300, -1.7976931348623157e308, 1e-300,
                   4.9406564584124654e-324, 1.2345678901234567e-100, 1e125, 123456.789});
  ASSERT_EQ(result("config.add-provider",
                   {{"provider", {{"id", "p1"}, {"type", "openai"}, {"api_key", "k1"}}}}),
            "ok");
  ASSERT_EQ(reply("config.set-channel", {{"name", "weixin"}, {"config", {{"values", numbers}}}}),
            R"({"id":"t","result":"ok"})");

  const json stored = result("config.get-channel", {{"name", "weixin"}});
  ASSERT_TRUE(stored.contains("values")) << stored.dump();
  ASSERT_EQ(stored["values"].size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(stored["values"][i].get<double>(), numbers[i].get<double>()) << numbers[i].dump();
  }
  EXPECT_EQ(result("config.get-provider", {{"id", "p1"}})["api_key"], "k1");
}

// The reader refuses a file larger than its cap: a change that would leave one is
// refused before anything is written, and every later call still reads the file.
TEST_F(ConfigMethods, AChangeThatWouldMakeTheFileUnreadableIsRefused) {
  const std::filesystem::path file = home() / ".vorandel" / "config.toml";
  ASSERT_EQ(result("config.set-system-prompt", {{"prompt", "short"}}), "short");
  const std::string before = vorandel_platform::testing::read_bytes(file);
  // A prompt that makes the file one byte longer than the reader takes.
  const std::size_t file_size = vorandel_config::store::kMaxConfigBytes + 1;
  const std::string prompt(file_size - (before.size() - 5), 'p');

  // Only the head of a reply is compared: an acknowledgement would echo the whole prompt.
  // The request is written out by hand (the prompt needs no escaping): each copy of the
  // 64 MiB costs, under the sanitizers, and the server's own copies are most of this test.
  EXPECT_EQ(exchange(R"({"id":"t","method":"config.set-system-prompt","params":{"prompt":")" +
                     prompt + R"("}})")
                .substr(0, 200),
            error_line(-3, fmt::format("IO error: refused to write {} bytes: the file may hold "
                                       "at most 67108864 bytes",
                                       file_size)));
  EXPECT_TRUE(vorandel_platform::testing::read_bytes(file) == before);
  EXPECT_EQ(result("config.get-system-prompt"), "short");
  ASSERT_EQ(result("config.set-language", {{"language", "de"}}), "de");
}

// Users keep config.toml in a dotfiles checkout and link it into place. While this host
// edits it through the link (the default path), another server edits the file the link
// names: every provider either of them was told it added is in the file.
TEST_F(ConfigMethods, EditsThroughALinkAndThroughTheFileItNamesAreAllKept) {
  const fs::path real = dir() / "dotfiles" / "vorandel" / "config.toml";
  const fs::path link = home() / ".vorandel" / "config.toml";
  fs::create_directories(real.parent_path());
  fs::create_directories(link.parent_path());
  vorandel_platform::testing::write_bytes(real, "");
  fs::create_symlink("../../dotfiles/vorandel/config.toml", link);
  StdioDriver other({kVorandelBinary, "stdio"},
                    {{"HOME", (dir() / "other-home").string()},
                     {"PATH", "/usr/bin:/bin"},
                     {"VORANDEL_LOCK_FILE", (dir() / "other.lock").string()}},
                    dir() / "other-stderr.log");
  ASSERT_TRUE(other.started());

  // Every add is sent at once, so that the two servers' changes overlap.
  constexpr int kAdds = 30;
  std::set<std::string> added;
  for (int i = 0; i < kAdds; ++i) {
    const std::string mine = "link" + std::to_string(i);
    const std::string theirs = "file" + std::to_string(i);
    json provider = {{"id", mine}, {"type", "openai"}};
    ASSERT_TRUE(driver_->send(
        json{{"id", mine}, {"method", "config.add-provider"}, {"params", {{"provider", provider}}}}
            .dump()));
    provider["id"] = theirs;
    ASSERT_TRUE(
        other.send(json{{"id", theirs},
                        {"method", "config.add-provider"},
                        {"params", {{"provider", provider}, {"config_path", real.string()}}}}
                       .dump()));
    added.insert({mine, theirs});
  }
  std::set<std::string> acknowledged;
  for (StdioDriver* server : {driver_.get(), &other}) {
    for (int i = 0; i < kAdds; ++i) {
      const json reply = json::parse(server->next_line().value_or("null"));
      EXPECT_EQ(reply.value("result", json()), "ok") << reply.dump();
      if (reply.value("result", json()) == "ok")
        acknowledged.insert(reply["id"].get<std::string>());
    }
  }
  ASSERT_EQ(acknowledged, added);

  EXPECT_EQ(provider_ids(result("config.load")), added);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(real.parent_path() / "config.toml.lock"));
  EXPECT_FALSE(fs::exists(link.parent_path() / "config.toml.lock"));
}

// The server stops right after it first opens the file the link names, in the middle of a
// change made through the link.
class ConfigLinkRepointed : public ConfigMethods {
 protected:
  ConfigLinkRepointed() { extra_env_ = pause_.env(); }
  void SetUp() override {
    VORANDEL_SKIP_WITHOUT_PRELOAD();
    ConfigMethods::SetUp();
  }

  const fs::path first_ = dir() / "dotfiles" / "first.toml";
  const fs::path second_ = dir() / "dotfiles" / "second.toml";
  vorandel_platform::testing::OpenPause pause_{first_, dir() / "pause"};
};

// While a change through the link is under way, the link is pointed at another file: the
// change goes to the file the link named when it began, whose lock it holds, the other file
// keeps its own text, and the log says where the change went.
TEST_F(ConfigLinkRepointed, AChangeGoesToTheFileTheLinkNamedWhenItBegan) {
  const fs::path link = home() / ".vorandel" / "config.toml";
  fs::create_directories(first_.parent_path());
  fs::create_directories(link.parent_path());
  const auto provider_text = [](const std::string& id) {
    return "[[providers]]\nid = \"" + id + "\"\ntype = \"openai\"\napi_key = \"sk-" + id + "\"\n";
  };
  vorandel_platform::testing::write_bytes(first_, provider_text("first"));
  vorandel_platform::testing::write_bytes(second_, provider_text("second"));
  fs::create_symlink("../../dotfiles/first.toml", link);

  ASSERT_TRUE(driver_->send(json{{"id", "t"},
                                 {"method", "config.add-provider"},
                                 {"params", {{"provider", {{"id", "new"}, {"type", "openai"}}}}}}
                                .dump()));
  ASSERT_TRUE(pause_.wait_stopped());
  const fs::path relinked = link.parent_path() / "relinked";
  fs::create_symlink("../../dotfiles/second.toml", relinked);
  fs::rename(relinked, link);
  pause_.resume();
  EXPECT_EQ(driver_->next_line(), R"({"id":"t","result":"ok"})");

  EXPECT_EQ(provider_ids(result("config.load", {{"config_path", first_.string()}})),
            (std::set<std::string>{"first", "new"}));
  EXPECT_EQ(provider_ids(result("config.load", {{"config_path", second_.string()}})),
            std::set<std::string>{"second"});
  const std::string log = stderr_text();
  EXPECT_NE(log.find("WARN the configuration link was pointed elsewhere during a change"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("sk-"), std::string::npos) << log;
}

}  // namespace
}  // namespace vorandel_cli_core::testing
