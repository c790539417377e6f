/*
 * Pins how a configuration finds its providers and models and how the system prompt is put
 * together. The tests build small AppConfig values with the two helpers below, then check returned
 * values and, where a call changes the configuration, the stored providers too. Ids match exactly,
 * and the first of two equal ids wins. The prompt tests hold the built-in text to a data file,
 * then use it as the base for the extra text.
 */
#include "vorandel_config/types.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "vorandel_config/system_prompt.h"

namespace vorandel_config::types {
namespace {

ModelConfig model(std::string name, bool enabled = true) {
  ModelConfig m;
  m.name = std::move(name);
  m.enabled = enabled;
  return m;
}

ProviderConfig provider(std::string id, std::vector<ModelConfig> models = {}) {
  ProviderConfig p;
  p.id = std::move(id);
  p.models = std::move(models);
  return p;
}

TEST(ProviderLookups, AddRefusesAnExistingIdAndAppendsANewOne) {
  AppConfig config;
  EXPECT_TRUE(config.add_provider(provider("a")));
  ProviderConfig duplicate = provider("a");
  // The differing key shows which entry survives: after the refusal providers[0] must still have
  // its empty key, so adding neither replaces nor merges.
  duplicate.api_key = "other";
  EXPECT_FALSE(config.add_provider(duplicate));
  EXPECT_TRUE(config.add_provider(provider("b")));
  ASSERT_EQ(config.providers.size(), 2u);
  EXPECT_EQ(config.providers[0].api_key, "");
  EXPECT_EQ(config.providers[1].id, "b");
}

TEST(ProviderLookups, RemoveDeletesEveryMatchAndKeepsOrder) {
  AppConfig config;
  // The two "a" entries are not adjacent, so a removal that stopped at the first match would leave
  // three providers.
  config.providers = {provider("a"), provider("b"), provider("a"), provider("c")};
  EXPECT_FALSE(config.remove_provider("missing"));
  EXPECT_TRUE(config.remove_provider("a"));
  ASSERT_EQ(config.providers.size(), 2u);
  EXPECT_EQ(config.providers[0].id, "b");
  EXPECT_EQ(config.providers[1].id, "c");
}

TEST(ProviderLookups, GetTakesTheFirstExactMatch) {
  AppConfig config;
  config.providers = {provider("a", {model("first")}), provider("a", {model("second")})};
  ASSERT_NE(config.get_provider("a"), nullptr);
  EXPECT_EQ(config.get_provider("a")->models[0].name, "first");
  EXPECT_EQ(config.get_provider("A"), nullptr);
  // The write must land in the first stored entry, not in a copy.
  config.get_provider_mut("a")->api_key = "k";
  EXPECT_EQ(config.providers[0].api_key, "k");
}

TEST(ProviderLookups, FirstEnabledModelSkipsDisabledOnes) {
  EXPECT_EQ(provider("p").first_enabled_model(), nullptr);
  EXPECT_EQ(provider("p", {model("x", false)}).first_enabled_model(), nullptr);
  auto p = provider("p", {model("x", false), model("y"), model("z")});
  ASSERT_NE(p.first_enabled_model(), nullptr);
  EXPECT_EQ(*p.first_enabled_model(), "y");
}

TEST(DefaultModel, ChoosesByTheDefaultsWithoutFallback) {
  struct Case {
    const char* name;
    DefaultSettings defaults;
    std::optional<std::pair<std::string, std::string>> expected;  // provider id, model name
  };
  // An empty default means choose, a filled one means exactly this. {"", "m1"} takes p1 and
  // returns m1 although it is disabled, since the enabled filter applies when no model is named.
  // {"p1", "n1"} gives nothing although p2 has n1: the search stays within the chosen provider.
  const std::vector<Case> cases = {
      {"empty defaults: first provider, first enabled model", {"", ""}, {{"p1", "m2"}}},
      {"named provider, first enabled model", {"p2", ""}, {{"p2", "n1"}}},
      {"named provider that does not exist", {"nope", ""}, std::nullopt},
      {"named model that is disabled", {"", "m1"}, {{"p1", "m1"}}},
      {"named model that does not exist", {"p1", "n1"}, std::nullopt},
      {"provider whose models are all disabled", {"p3", ""}, std::nullopt},
      {"case matters", {"P1", ""}, std::nullopt},
  };
  AppConfig config;
  config.providers = {provider("p1", {model("m1", false), model("m2"), model("m3")}),
                      provider("p2", {model("n1")}), provider("p3", {model("o1", false)})};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config.defaults = c.defaults;
    auto choice = config.default_model();
    // Ends the test on a mismatch, so neither optional is dereferenced empty below.
    ASSERT_EQ(choice.has_value(), c.expected.has_value());
    if (!choice) continue;
    EXPECT_EQ(choice->provider->id, c.expected->first);
    EXPECT_EQ(choice->model->name, c.expected->second);
  }
  EXPECT_FALSE(AppConfig{}.default_model().has_value());
}

TEST(SystemPrompt, BuiltInTextIsExact) {
  std::string golden = testing::data_file("default_system_prompt.txt");
  EXPECT_EQ(system_prompt::kDefaultSystemPrompt, golden);
  // Size and line feed count are fixed apart from the file, so changing constant and file together
  // still fails here.
  EXPECT_EQ(system_prompt::kDefaultSystemPrompt.size(), 2201u);
  EXPECT_EQ(std::count(golden.begin(), golden.end(), '\n'), 37);
  EXPECT_TRUE(system_prompt::kDefaultSystemPrompt.ends_with("the user writes in."));
}

TEST(SystemPrompt, AppendsTheExtraTextAfterTwoLineFeeds) {
  const std::string base(system_prompt::kDefaultSystemPrompt);
  struct Case {
    std::optional<std::string> extra;
    std::string expected;
  };
  // An absent or empty extra adds no separator either. Whitespace counts as text and is not
  // trimmed, so "\nindented" follows three line feeds.
  const std::vector<Case> cases = {
      {std::nullopt, base},
      {"", base},
      {"Answer in French.", base + "\n\nAnswer in French."},
      {"  ", base + "\n\n  "},
      {"\nindented", base + "\n\n\nindented"},
  };
  for (const auto& c : cases) {
    AppConfig config;
    config.system_prompt = "stored for the host, never used here";
    config.system_prompt_extra = c.extra;
    EXPECT_EQ(system_prompt(config), c.expected);
  }
}

}  // namespace
}  // namespace vorandel_config::types
