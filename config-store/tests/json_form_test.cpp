/*
 * Pins the JSON shape of the configuration in both directions: what to_json writes is compared as
 * dumped text, and what the readers make of parsed JSON is compared by value or by error text. The
 * first tests fix which unset fields disappear and which stay as null; the later ones fix how
 * absent, null and mistyped input are told apart. Each test builds its own values and shares no
 * state with the others.
 */
#include "vorandel_config/json_form.h"

#include <gtest/gtest.h>

namespace vorandel_config::json_form {
namespace {

using nlohmann::json;
using namespace types;

TEST(JsonForm, EmptyConfigurationHasOnlyTheThreeAlwaysPresentKeys) {
  // nlohmann::json keeps object keys sorted, so the dump is one exact string whatever order
  // to_json sets the keys in.
  EXPECT_EQ(to_json(AppConfig{}).dump(),
            R"({"compaction":{"enabled":true,"keep_recent_tokens":null,"model":null,)"
            R"("provider":null,"reserve_tokens":null},"defaults":{"model":"","provider":""},)"
            R"("providers":[]})");
}

TEST(JsonForm, UnsetFieldsAreLeftOutOrNullAsTheHostExpects) {
  AppConfig config;
  config.language = "en";
  config.skills_root = "/s";
  // Nested braces holding a string and a value make nlohmann::json build an object, here
  // {"token":"t"}, and not an array.
  config.channels = ChannelsConfig{.weixin = json{{"token", "t"}}};
  config.hooks.state["k"] = {.enabled = true};
  config.providers = {{.id = "p", .type = ProviderType::OpenAiCompatible, .base_url = "u",
                       .models = {{.name = "m", .capabilities = {"text"}}}}};
  // A model's unset context_window and max_output_tokens stay as null, while its unset
  // display_name is dropped, as is a hook's unset trusted_hash. An empty api_key is still written
  // as "".
  EXPECT_EQ(to_json(config).dump(),
            R"({"channels":{"weixin":{"token":"t"}},)"
            R"("compaction":{"enabled":true,"keep_recent_tokens":null,"model":null,)"
            R"("provider":null,"reserve_tokens":null},"defaults":{"model":"","provider":""},)"
            R"("hooks":{"state":{"k":{"enabled":true}}},"language":"en",)"
            R"("providers":[{"api_key":"","base_url":"u","id":"p","models":[{"capabilities":)"
            R"(["text"],"context_window":null,"enabled":true,"max_output_tokens":null,)"
            R"("name":"m"}],"type":"openai-compatible"}],"skills_root":"/s"})");
}

TEST(JsonForm, RoundTripsEveryField) {
  AppConfig config;
  config.language = "zh";
  config.system_prompt = "a\nb";
  config.system_prompt_extra = "x";
  // 4294967295 is the largest u32, so the upper end of the range has to survive both directions.
  config.providers = {{.id = "p", .type = ProviderType::Google, .api_key = "k",
                       .models = {{.name = "m", .display_name = "M", .enabled = false,
                                   .context_window = 1, .max_output_tokens = 4294967295u}}}};
  config.defaults = {"p", "m"};
  // In field order: enabled, provider, model, reserve_tokens, keep_recent_tokens. The two numbers
  // differ so that mixing up those fields in one direction would show.
  config.compaction = {false, "p", "m", 3, 4};
  config.channels = ChannelsConfig{.fiveg = json::array({1.5, "x"}), .wecom = json(true)};
  config.skills_root = "/r";
  config.hooks.state["a:b"] = {false, "h"};
  auto back = app_config_from_value(to_json(config));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, config);
}

TEST(JsonForm, ReadersApplyDefaultsAndTreatNullAsUnset) {
  auto config = app_config_from_value(json::object());
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(*config, AppConfig{});

  // The expected value below names no type, so this also fixes Anthropic as the default of
  // ProviderConfig::type.
  auto provider = provider_config_from_value(json::parse(
      R"({"id": "p", "type": "anthropic", "unknown": 1,
          "models": [{"name": "m", "context_window": null, "display_name": null}]})"));
  ASSERT_TRUE(provider.ok()) << provider.error();
  EXPECT_EQ(*provider, (ProviderConfig{.id = "p", .models = {{.name = "m"}}}));

  auto with_nulls = app_config_from_value(
      json::parse(R"({"language": null, "channels": {"weixin": null}, "hooks": {"state": {}}})"));
  ASSERT_TRUE(with_nulls.ok()) << with_nulls.error();
  EXPECT_FALSE(with_nulls->language.has_value());
  // Equality with a value needs the optional to be set: a channels object whose only entry is null
  // still counts as present, with no channel in it.
  EXPECT_EQ(with_nulls->channels, ChannelsConfig{});
}

TEST(JsonForm, ReaderMessages) {
  struct Case {
    json value;
    // Empty when the value is expected to read.
    std::string message;
  };
  // A missing api_key takes its default, but an explicit null is refused because the field is a
  // plain string. 4294967296 is one past the u32 range, hence "invalid value" and not "invalid
  // type". An array gives the fields in order: ["p"] ends before the required type, while ["p",
  // "openai"] is enough and the other three fields take their defaults.
  const std::vector<Case> provider_cases = {
      {json::parse(R"({"type": "openai"})"), "missing field `id`"},
      {json::parse(R"({"id": "p"})"), "missing field `type`"},
      {json::parse(R"({"id": "p", "type": "openrouter"})"),
       "unknown variant `openrouter`, expected one of `anthropic`, `openai`, `google`, "
       "`openai-compatible`"},
      {json::parse(R"({"id": null, "type": "openai"})"),
       "invalid type: null, expected a string"},
      {json::parse(R"({"id": "p", "type": "openai", "api_key": null})"),
       "invalid type: null, expected a string"},
      {json::parse(R"({"id": "p", "type": "openai", "models": {}})"),
       "invalid type: map, expected a sequence"},
      {json::parse(R"({"id": "p", "type": "openai", "models": [{"name": "m", "enabled": 1}]})"),
       "invalid type: integer `1`, expected a boolean"},
      {json::parse(R"({"id": "p", "type": "openai", "models": [{"name": "m",
                       "context_window": 4294967296}]})"),
       "invalid value: integer `4294967296`, expected u32"},
      {json::parse(R"(["p"])"), "invalid length 1, expected struct ProviderConfig with 5 elements"},
      {json::parse(R"(["p", "openai"])"), ""},
      {json("p"), "invalid type: string \"p\", expected struct ProviderConfig"},
  };
  for (const auto& c : provider_cases) {
    SCOPED_TRACE(c.value.dump());
    auto provider = provider_config_from_value(c.value);
    EXPECT_EQ(provider.ok() ? "" : provider.error(), c.message);
  }

  // The second model is positional: name, display_name, enabled. The null leaves display_name
  // unset, and the fields after the array's end take their defaults.
  auto models = models_from_value(json::parse(R"([{"name": "a"}, ["b", null, false]])"));
  ASSERT_TRUE(models.ok()) << models.error();
  EXPECT_EQ(*models, (std::vector<ModelConfig>{{.name = "a"}, {.name = "b", .enabled = false}}));
  auto not_models = models_from_value(json("x"));
  ASSERT_FALSE(not_models.ok());
  EXPECT_EQ(not_models.error(), "invalid type: string \"x\", expected a sequence");

  // The default of enabled covers a missing key, not a null one. The message comes out of the
  // nested record as it is, with no path in front.
  auto config = app_config_from_value(json::parse(R"({"compaction": {"enabled": null}})"));
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(), "invalid type: null, expected a boolean");
}

}  // namespace
}  // namespace vorandel_config::json_form
