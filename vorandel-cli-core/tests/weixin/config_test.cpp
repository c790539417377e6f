/*
 * Pins how loosely typed channel settings become a complete WeixinConfig, and how the field
 * readers beneath treat single values. Normalisation reports no failure in these cases: a value of
 * the wrong type or an unknown policy word leaves the default in place. Input keys are camelCase
 * while the JSON form of the result is snake_case, so the output is not meant to be fed back in.
 * The reader tests then fix the trimming and number rules directly.
 */
#include <gtest/gtest.h>

#include "handler/weixin/config.h"

namespace vorandel_cli_core::handler::weixin::config {
namespace {

using nlohmann::json;
using types::DmPolicy;
using types::GroupPolicy;
using types::WeixinConfig;

TEST(WeixinConfigNormalisation, AnythingButAnObjectGivesTheDefaults) {
  const WeixinConfig defaults;
  EXPECT_EQ(defaults.base_url, "https://ilinkai.weixin.qq.com");
  EXPECT_EQ(defaults.cdn_base_url, "https://novac2c.cdn.weixin.qq.com/c2c");
  EXPECT_EQ(defaults.dm_policy, DmPolicy::Open);
  EXPECT_EQ(defaults.group_policy, GroupPolicy::Disabled);
  // Null, text, an array and a number are treated like an empty object, so a caller gets usable
  // settings when none were given.
  for (const json& value : {json(), json("x"), json::array(), json(5), json::object()}) {
    EXPECT_EQ(normalize_config_value(value), defaults) << value.dump();
  }
}

TEST(WeixinConfigNormalisation, ReadsEachKeyOrFallsBack) {
  struct Case {
    const char* name;
    json input;
    WeixinConfig expected;
  };
  // Builds an expected config from the defaults plus one change. Since whole configs are compared,
  // a row also fails when a key disturbs a field it should not touch.
  auto with = [](auto change) {
    WeixinConfig config;
    change(config);
    return config;
  };
  // Policy words must match exactly, in case and spacing, while urls, ids and list entries are
  // trimmed first. A blank url falls back to the default, but "///" is not blank: stripping its
  // slashes leaves an empty url that is kept. Lists come as comma-separated text or as an array; "
  // u1 ,, u2, ," gives u1 and u2, and non-string or blank members are dropped.
  const Case cases[] = {
      {"base url trimmed, every trailing slash removed",
       {{"baseUrl", "  https://example.test/api//  "}},
       with([](WeixinConfig& c) { c.base_url = "https://example.test/api"; })},
      {"blank base url", {{"baseUrl", "   "}}, WeixinConfig{}},
      {"base url of another type", {{"baseUrl", 5}}, WeixinConfig{}},
      {"base url of slashes only", {{"baseUrl", "///"}},
       with([](WeixinConfig& c) { c.base_url = ""; })},
      {"cdn url", {{"cdnBaseUrl", " https://cdn.test/c2c/ "}},
       with([](WeixinConfig& c) { c.cdn_base_url = "https://cdn.test/c2c"; })},
      {"dm policy pairing", {{"dmPolicy", "pairing"}},
       with([](WeixinConfig& c) { c.dm_policy = DmPolicy::Pairing; })},
      {"dm policy disabled", {{"dmPolicy", "disabled"}},
       with([](WeixinConfig& c) { c.dm_policy = DmPolicy::Disabled; })},
      {"dm policy allowlist", {{"dmPolicy", "allowlist"}},
       with([](WeixinConfig& c) { c.dm_policy = DmPolicy::Allowlist; })},
      {"dm policy in other case", {{"dmPolicy", "Allowlist"}}, WeixinConfig{}},
      {"group policy open", {{"groupPolicy", "open"}},
       with([](WeixinConfig& c) { c.group_policy = GroupPolicy::Open; })},
      {"group policy allowlist", {{"groupPolicy", "allowlist"}},
       with([](WeixinConfig& c) { c.group_policy = GroupPolicy::Allowlist; })},
      {"group policy in other case", {{"groupPolicy", "Open"}}, WeixinConfig{}},
      {"group policy with a space", {{"groupPolicy", " open"}}, WeixinConfig{}},
      {"allow list as text", {{"allowFrom", " u1 ,, u2, ,"}},
       with([](WeixinConfig& c) { c.allow_from = {"u1", "u2"}; })},
      {"allow list as array", {{"allowFrom", json::array({"u1", 7, "  ", " u2 "})}},
       with([](WeixinConfig& c) { c.allow_from = {"u1", "u2"}; })},
      {"allow list as object", {{"allowFrom", {{"a", "b"}}}}, WeixinConfig{}},
      {"group allow list keeps duplicates and case", {{"groupAllowFrom", "G1,g1,G1"}},
       with([](WeixinConfig& c) { c.group_allow_from = {"G1", "g1", "G1"}; })},
      {"flags", {{"enabled", true}, {"splitMultilineMessages", true}},
       with([](WeixinConfig& c) {
         c.enabled = true;
         c.split_multiline_messages = true;
       })},
      {"flag given as text", {{"enabled", "true"}}, WeixinConfig{}},
      {"account, token and agent trimmed",
       {{"accountId", "\u3000bot\u00a0"}, {"token", " t "}, {"defaultAgentId", " a "}},
       with([](WeixinConfig& c) {
         // The input pads this id with an ideographic space and a no-break space, so trimming has
         // to cover Unicode spaces and not just ASCII ones.
         c.account_id = "bot";
         c.token = "t";
         c.default_agent_id = "a";
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_config_value(c.input), c.expected) << c.name;
  }
}

TEST(WeixinConfigNormalisation, ItsOwnOutputKeepsOnlyTheKeysSpelledAlike) {
  WeixinConfig config = normalize_config_value(
      {{"accountId", "bot"}, {"token", "t"}, {"enabled", true}, {"dmPolicy", "pairing"},
       {"baseUrl", "https://example.test"}, {"allowFrom", "u1"}});
  // The second pass sees keys such as account_id, dm_policy and base_url, which it does not read.
  // Only token and enabled are spelled alike in both forms and survive, so settings must be
  // normalised once, from the raw input.
  WeixinConfig again = normalize_config_value(json(config));
  WeixinConfig expected;
  expected.token = "t";
  expected.enabled = true;
  EXPECT_EQ(again, expected);
}

// Empty strings and empty lists are written out too, so a reader of the JSON can count on each key
// being present.
TEST(WeixinConfigNormalisation, JsonFormHasEveryField) {
  EXPECT_EQ(json(WeixinConfig{}),
            json({{"account_id", ""},
                  {"token", ""},
                  {"base_url", "https://ilinkai.weixin.qq.com"},
                  {"cdn_base_url", "https://novac2c.cdn.weixin.qq.com/c2c"},
                  {"dm_policy", "open"},
                  {"group_policy", "disabled"},
                  {"allow_from", json::array()},
                  {"group_allow_from", json::array()},
                  {"split_multiline_messages", false},
                  {"enabled", false},
                  {"default_agent_id", ""}}));
}

TEST(WeixinFieldReaders, ReadStringsAndIntegersStrictly) {
  // The last number is the largest unsigned 64-bit value, one that a signed 64-bit integer cannot
  // hold.
  const json object = {{"s", "  x "},     {"blank", " \t"}, {"n", 5},
                       {"neg", -3},       {"f", 1.0},       {"text", "1"},
                       {"big", 18446744073709551615ULL}};
  EXPECT_EQ(string_field(object, "s"), "x");
  // string_field gives an empty string for blank, wrongly typed and non-object input alike, so its
  // caller cannot tell these apart. optional_string_field turns blank into no value.
  EXPECT_EQ(string_field(object, "blank"), "");
  EXPECT_EQ(string_field(object, "n"), "");
  EXPECT_EQ(string_field(json("s"), "s"), "");
  EXPECT_EQ(optional_string_field(object, "s"), "x");
  EXPECT_EQ(optional_string_field(object, "blank"), std::nullopt);
  EXPECT_EQ(optional_string_field(object, "missing"), std::nullopt);
  EXPECT_EQ(trimmed_url_field(object, "missing", "d"), "d");

  EXPECT_EQ(integer_field(object, "n"), 5);
  EXPECT_EQ(integer_field(object, "neg"), -3);
  // A number stored as floating point is refused even when it is whole, as 1.0 is here, and digits
  // in a string are not parsed.
  EXPECT_EQ(integer_field(object, "f"), std::nullopt);
  EXPECT_EQ(integer_field(object, "text"), std::nullopt);
  // A value beyond the signed range gives no value instead of wrapping to a negative one;
  // unsigned_field reads the same number in full, and in turn refuses -3.
  EXPECT_EQ(integer_field(object, "big"), std::nullopt);
  EXPECT_EQ(unsigned_field(object, "big"), 18446744073709551615ULL);
  EXPECT_EQ(unsigned_field(object, "neg"), std::nullopt);
  EXPECT_EQ(unsigned_field(object, "f"), std::nullopt);
}

}  // namespace
}  // namespace vorandel_cli_core::handler::weixin::config
