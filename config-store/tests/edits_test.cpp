/*
 * Exercises the edit calls against a real config file in a temporary directory. Each test makes
 * changes through a ConfigStore, then checks the returned value, the config loaded again, or the
 * raw bytes and mode of the file. Comparing bytes before and after a refused call is how the tests
 * show that nothing was saved. The fixture gives each test its own directory, so no state passes
 * from one test to the next.
 */
#include "vorandel_config/edits.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"

namespace vorandel_config::edits {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using store::ConfigStore;
using testing::mode_of;
using testing::read_bytes;
using testing::write_bytes;
using types::AppConfig;
using types::ModelConfig;
using types::ProviderConfig;
using types::ProviderType;

// Turns success into "(ok)", so comparing with an expected message fails readably when the call
// unexpectedly succeeds, instead of asking a good result for its error.
template <class T>
std::string error_of(const EditResult<T>& result) {
  return result.ok() ? "(ok)" : result.error().message();
}

class ConfigEditsTest : public ::testing::Test {
 protected:
  // Uses EXPECT and falls back to an empty config because the fatal ASSERT macros only work in
  // functions returning void.
  AppConfig reload() {
    auto config = store_.load();
    EXPECT_TRUE(config.ok());
    return config.ok() ? *config : AppConfig{};
  }

  // The order of these members matters: path_ is built from dir_ and store_ from path_, and
  // members are initialised in the order they are declared.
  testing::TempDir dir_;
  fs::path path_ = dir_.path() / "home" / "config.toml";
  ConfigStore store_{path_};
  // Passed to each edit as its cancellation token; no test here cancels it.
  const vorandel_platform::CancellationToken never_;
};

// The file does not exist at first, so the get_text call alone must have put the template there.
TEST_F(ConfigEditsTest, ReadsOnAMissingFileStartFromTheTemplate) {
  auto language = get_text(store_, TextSetting::Language);
  ASSERT_TRUE(language.ok()) << error_of(language);
  EXPECT_EQ(*language, std::nullopt);
  EXPECT_EQ(read_bytes(path_), store::kDefaultTemplate);
  EXPECT_EQ(error_of(get_provider(store_, "none")), "provider not found: none");
  EXPECT_EQ(get_channel(store_, "weixin").value(), std::nullopt);
}

TEST_F(ConfigEditsTest, SettingsArePersistedPrivately) {
  // Loading first puts the commented template on disk, which gives the search for '#' below
  // something to prove.
  ASSERT_TRUE(load(store_).ok());
  auto defaults = set_default(store_, "p", std::nullopt, never_);
  ASSERT_TRUE(defaults.ok()) << error_of(defaults);
  EXPECT_EQ(*defaults, (types::DefaultSettings{"p", ""}));
  EXPECT_EQ(read_bytes(path_).find('#'), std::string::npos);  // rewritten, comments gone
  EXPECT_EQ(mode_of(path_), 0600u);

  // nullopt keeps the stored half and "" clears it: from {"p", ""}, setting only the model gives
  // {"p", "m"}, then an empty provider gives {"", "m"}.
  EXPECT_EQ(set_default(store_, std::nullopt, "m", never_).value(),
            (types::DefaultSettings{"p", "m"}));
  EXPECT_EQ(set_default(store_, "", std::nullopt, never_).value(),
            (types::DefaultSettings{"", "m"}));
  EXPECT_EQ(set_text(store_, TextSetting::Language, "de", never_).value(), "de");
  EXPECT_EQ(set_text(store_, TextSetting::SkillsRoot, "/skills", never_).value(), "/skills");
  // An empty prompt is stored as an empty string, not as unset; the check after reload tells the
  // two apart.
  EXPECT_EQ(set_text(store_, TextSetting::SystemPrompt, "", never_).value(), "");

  AppConfig config = reload();
  EXPECT_EQ(config.defaults, (types::DefaultSettings{"", "m"}));
  EXPECT_EQ(config.language, "de");
  EXPECT_EQ(config.skills_root, "/skills");
  EXPECT_EQ(config.system_prompt, "");
  EXPECT_EQ(get_text(store_, TextSetting::SkillsRoot).value(), "/skills");
  EXPECT_EQ(mode_of(path_), 0600u);
}

TEST_F(ConfigEditsTest, ProvidersAreAddedEditedAndRemovedById) {
  ASSERT_TRUE(
      add_provider(store_, {.id = "a", .type = ProviderType::OpenAi, .api_key = "k1"}, never_)
          .ok());
  ASSERT_TRUE(add_provider(store_, {.id = "b", .type = ProviderType::Google}, never_).ok());
  std::string before = read_bytes(path_);
  // The type differs from the stored provider's, so the refusal rests on the id alone.
  auto duplicate = add_provider(store_, {.id = "a", .type = ProviderType::Anthropic}, never_);
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().kind, EditError::Kind::ProviderExists);
  EXPECT_EQ(duplicate.error().message(), "provider with this id already exists");
  EXPECT_EQ(read_bytes(path_), before);  // a refused change saves nothing

  // Only base_url is given; the key and type set when "a" was added must survive.
  auto edited = edit_provider(store_, "a", {.base_url = "http://127.0.0.1:9"}, never_);
  ASSERT_TRUE(edited.ok()) << error_of(edited);
  EXPECT_EQ(edited->api_key, "k1");
  EXPECT_EQ(edited->base_url, "http://127.0.0.1:9");
  EXPECT_EQ(edited->type, ProviderType::OpenAi);
  ModelConfig model{.name = "m", .enabled = false};
  edited = edit_provider(store_, "a", {.api_key = "k2", .models = std::vector{model}}, never_);
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(edited->models, std::vector{model});
  EXPECT_EQ(get_provider(store_, "a").value(), *edited);

  // Ids are case-sensitive, so "A" does not find "a".
  auto missing = edit_provider(store_, "A", {.api_key = "x"}, never_);
  EXPECT_EQ(missing.error().kind, EditError::Kind::ProviderNotFound);
  EXPECT_EQ(missing.error().message(), "provider not found: A");

  ASSERT_TRUE(set_default(store_, "b", "x", never_).ok());
  ASSERT_TRUE(remove_provider(store_, "b", never_).ok());
  EXPECT_EQ(error_of(remove_provider(store_, "b", never_)), "provider not found: b");
  AppConfig config = reload();
  ASSERT_EQ(config.providers.size(), 1u);
  EXPECT_EQ(config.defaults.provider, "b");  // left pointing at the removed provider
}

// add_provider refuses a second "d", so the duplicates are brought in with replace. The second
// entry's base_url staying empty shows that the edit reached only the first, while the removal
// takes both.
TEST_F(ConfigEditsTest, DuplicateIdsActOnTheFirstAndRemoveAll) {
  AppConfig config;
  config.providers = {{.id = "d", .api_key = "first"}, {.id = "d", .api_key = "second"}};
  ASSERT_TRUE(replace(store_, config, never_).ok());
  EXPECT_EQ(get_provider(store_, "d")->api_key, "first");
  ASSERT_TRUE(edit_provider(store_, "d", {.base_url = "u"}, never_).ok());
  EXPECT_EQ(reload().providers[1].base_url, "");
  ASSERT_TRUE(remove_provider(store_, "d", never_).ok());
  EXPECT_TRUE(reload().providers.empty());
}

TEST_F(ConfigEditsTest, ChannelsAreOpaqueAndCheckedByName) {
  ASSERT_TRUE(load(store_).ok());
  // Mixes a boolean, a nested table and a list of integer, string and float, so the value must
  // come back from TOML with its types intact. The writer puts "list" on several lines under its
  // own table header, as it has more than one element.
  const json weixin = {{"enabled", true}, {"nested", {{"list", {1, "two", 3.5}}}}};
  ASSERT_TRUE(set_channel(store_, "weixin", weixin, never_).ok());
  EXPECT_EQ(get_channel(store_, "weixin").value(), weixin);
  EXPECT_EQ(get_channel(store_, "feishu").value(), std::nullopt);
  AppConfig config = reload();
  ASSERT_TRUE(config.channels);
  // (the optional spelt out: from nlohmann-json 3.12 on, a json converts to an optional
  // itself, and that competes with the optional's own constructor)
  EXPECT_EQ(*config.channels, (types::ChannelsConfig{.weixin = std::optional<json>(weixin)}));

  // A channel value need not be an object: this one becomes the line fiveg = "plain text" under
  // [channels], and weixin must be unaffected.
  ASSERT_TRUE(set_channel(store_, "fiveg", "plain text", never_).ok());
  EXPECT_EQ(get_channel(store_, "weixin").value(), weixin);
  EXPECT_EQ(get_channel(store_, "fiveg").value(), json("plain text"));

  std::string before = read_bytes(path_);
  // TOML has no null: such a value cannot be stored, and nothing is written.
  EXPECT_EQ(error_of(set_channel(store_, "wecom", json::object({{"a", nullptr}}), never_)),
            "Serialize error: unsupported unit type");
  // An unknown name, a known name in the wrong case and an empty name; channel_slot finds no slot
  // for any of them.
  for (std::string_view name : {"sms", "Weixin", ""}) {
    auto set = set_channel(store_, name, 1, never_);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().kind, EditError::Kind::UnknownChannel);
    EXPECT_EQ(set.error().message(), "unknown channel: " + std::string(name));
    EXPECT_EQ(error_of(get_channel(store_, name)), "unknown channel: " + std::string(name));
  }
  EXPECT_EQ(read_bytes(path_), before);
}

TEST_F(ConfigEditsTest, AnUnreadableFileFailsEveryCallAndIsLeftAlone) {
  fs::create_directories(path_.parent_path());
  // The array is never closed, so parsing fails.
  write_bytes(path_, "providers = [");
  const std::string broken = read_bytes(path_);

  // The two "sms" calls must also report a parse error, not an unknown channel: the file is loaded
  // before the name is judged.
  std::vector<std::string> errors = {
      error_of(load(store_)),
      error_of(set_default(store_, "p", "m", never_)),
      error_of(get_provider(store_, "p")),
      error_of(add_provider(store_, {.id = "p"}, never_)),
      error_of(edit_provider(store_, "p", {}, never_)),
      error_of(remove_provider(store_, "p", never_)),
      error_of(get_text(store_, TextSetting::Language)),
      error_of(set_text(store_, TextSetting::SystemPrompt, "x", never_)),
      error_of(get_channel(store_, "sms")),
      error_of(set_channel(store_, "sms", 1, never_)),
  };
  for (const std::string& error : errors) EXPECT_TRUE(error.starts_with("Parse error: ")) << error;
  EXPECT_EQ(read_bytes(path_), broken);

  // A whole replacement does not read the old file.
  ASSERT_TRUE(replace(store_, AppConfig{.language = "fr"}, never_).ok());
  EXPECT_EQ(reload().language, "fr");
}

// Each edit reads the whole file and writes it back, so two overlapping edits without mutual
// exclusion could lose one of the changes. Even threads add providers p0, p2, p4 and p6; odd
// threads 1, 3, 5 and 7 set channels 1, 3, 0 and 2. No two threads touch the same entry, so all
// eight changes must be present at the end.
TEST_F(ConfigEditsTest, ConcurrentChangesAreAllKept) {
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    writers.emplace_back([&, i] {
      ConfigStore mine(path_);  // each request makes its own store
      if (i % 2 == 0) {
        EXPECT_TRUE(add_provider(mine, {.id = "p" + std::to_string(i)}, never_).ok());
      } else {
        EXPECT_TRUE(set_channel(mine, types::kChannelNames[i % 5], i, never_).ok());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  AppConfig config = reload();
  EXPECT_EQ(config.providers.size(), 4u);
  ASSERT_TRUE(config.channels);
  // Repeats the writers' i % 5 mapping, so each slot must hold the number of the thread that set
  // it; a change to one formula needs the same change in the other.
  for (int i = 1; i < kWriters; i += 2) {
    EXPECT_EQ(*types::channel_slot(*config.channels, types::kChannelNames[i % 5]), json(i)) << i;
  }
}

}  // namespace
}  // namespace vorandel_config::edits
