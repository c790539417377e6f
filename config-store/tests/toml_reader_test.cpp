/*
 * Feeds TOML text to read_app_config and checks the configuration or the error report that comes
 * back. Texts expected to read mostly go through read_config, which fails the test by itself;
 * texts expected to fail call read_app_config directly so the report can be inspected. A report
 * opens with the line and column, and the cases here end it with the reason on a line of its own.
 * The nesting test also runs the writer, because the depth limit has to suit both directions.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "vorandel_config/store.h"
#include "vorandel_config/toml_form.h"

namespace vorandel_config::toml_form {
namespace {

using nlohmann::json;
using namespace types;

using testing::read_config;

TEST(TomlReader, EmptyTextAndTheTemplateReadAsTheDefaults) {
  const AppConfig defaults;
  EXPECT_TRUE(defaults.compaction.enabled);
  EXPECT_EQ(read_config(""), defaults);
  // The store writes this template on a first load and returns the defaults, so a template that
  // set anything else would make the second load differ from the first.
  EXPECT_EQ(read_config(store::kDefaultTemplate), defaults);
  // A [compaction] table that is present but lacks enabled must still read as enabled.
  EXPECT_EQ(read_config("[compaction]\nreserve_tokens = 16384\n").compaction,
            (CompactionSettings{.enabled = true, .reserve_tokens = 16384}));
}

TEST(TomlReader, MissingKeysTakeTheirDefaults) {
  AppConfig config = read_config(
      "[[providers]]\nid = \"p\"\ntype = \"openai\"\n"
      "[[providers.models]]\nname = \"m\"\n");
  ASSERT_EQ(config.providers.size(), 1u);
  const ProviderConfig& p = config.providers[0];
  EXPECT_EQ(p.type, ProviderType::OpenAi);
  EXPECT_EQ(p.api_key, "");
  EXPECT_EQ(p.base_url, "");
  ASSERT_EQ(p.models.size(), 1u);
  EXPECT_EQ(p.models[0], (ModelConfig{.name = "m"}));
  EXPECT_TRUE(p.models[0].enabled);
  // An explicit false has to win over the default of true.
  EXPECT_FALSE(read_config("[[providers]]\nid = \"p\"\ntype = \"google\"\n"
                           "[[providers.models]]\nname = \"m\"\nenabled = false\n")
                   .providers[0]
                   .models[0]
                   .enabled);
}

// Places an unknown key at the root, in a provider, in a model, in [defaults] and in [hooks]. The
// whole configuration is compared, so a stray key must neither fail the read nor disturb its
// neighbours.
TEST(TomlReader, UnknownKeysAreSkippedAtEveryLevel) {
  AppConfig config = read_config(
      "future = { a = [1, 2] }\n"
      "[[providers]]\nid = \"p\"\ntype = \"anthropic\"\nextra = 1\n"
      "[[providers.models]]\nname = \"m\"\nnew_field = \"x\"\n"
      "[defaults]\nprovider = \"p\"\ncolour = \"blue\"\n"
      "[hooks]\nother = true\n");
  AppConfig expected;
  expected.providers = {{.id = "p", .type = ProviderType::Anthropic, .models = {{.name = "m"}}}};
  expected.defaults.provider = "p";
  EXPECT_EQ(config, expected);
}

// Arrays fill the fields in declaration order and may stop early, the rest taking their defaults.
// In [["m", "M", false, 7]] the outer array is the model list and the inner one a model: name,
// display_name, enabled, context_window. The hooks record has state as its first field, so its
// array holds a single map. Reordering the fields of these types would change what such files
// mean.
TEST(TomlReader, RecordsMayBeGivenAsPositionalArrays) {
  AppConfig config = read_config(
      "providers = [[\"p\", \"openai-compatible\", \"k\"],"
      " [\"q\", \"google\", \"\", \"https://x\", [[\"m\", \"M\", false, 7]]]]\n"
      "defaults = [\"q\"]\n"
      "compaction = [false]\n"
      "hooks = [{ b = [true], a = [false, \"h\"] }]\n");
  ASSERT_EQ(config.providers.size(), 2u);
  EXPECT_EQ(config.providers[0],
            (ProviderConfig{.id = "p", .type = ProviderType::OpenAiCompatible, .api_key = "k"}));
  EXPECT_EQ(config.providers[1].base_url, "https://x");
  EXPECT_EQ(config.providers[1].models,
            (std::vector<ModelConfig>{
                {.name = "m", .display_name = "M", .enabled = false, .context_window = 7}}));
  EXPECT_EQ(config.defaults, (DefaultSettings{"q", ""}));
  EXPECT_FALSE(config.compaction.enabled);
  ASSERT_EQ(config.hooks.state.size(), 2u);
  EXPECT_EQ(config.hooks.state.begin()->first, "a");  // kept in key order
  EXPECT_EQ(config.hooks.state.at("a"), (HookStateConfig{false, "h"}));
  EXPECT_EQ(config.hooks.state.at("b"), (HookStateConfig{true, std::nullopt}));
}

TEST(TomlReader, ChannelValuesBecomeJson) {
  AppConfig config = read_config(
      "[channels]\nfiveg = 5\n"
      "[channels.weixin]\nz = \"s\"\nf = 1.5\ninf_value = inf\n"
      "when = 1979-05-27T07:32:00Z\nlist = [1, { a = true }]\n"
      "[channels.weixin.inner]\nb = 1\n");
  ASSERT_TRUE(config.channels.has_value());
  EXPECT_EQ(config.channels->fiveg, json(5));
  EXPECT_FALSE(config.channels->whatsapp.has_value());
  // JSON has no infinity and no date type, so inf becomes null and the datetime becomes its text.
  // Comparing parsed objects ignores the order in which the keys were written.
  EXPECT_EQ(*config.channels->weixin,
            json::parse(R"({"f": 1.5, "inf_value": null, "inner": {"b": 1},
                            "list": [1, {"a": true}], "when": "1979-05-27T07:32:00Z", "z": "s"})"));
  // No [channels] header leaves the optional unset, while a bare header gives a present but empty
  // value. The writer keeps the same distinction.
  EXPECT_FALSE(read_config("").channels.has_value());
  EXPECT_EQ(read_config("[channels]\n").channels, ChannelsConfig{});
}

// Each .toml file in the directory is a case, and the .report file of the same name holds the
// exact text expected, excerpt and carets included. A new case needs both files and no change
// here. The ASSERT ends the test at the first file that reads without error, so later files then
// go unchecked.
TEST(TomlReader, ReportsPointAtTheOffendingText) {
  const std::filesystem::path dir = std::filesystem::path(VORANDEL_TEST_DATA_DIR) / "reader_errors";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".toml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto config = read_app_config(testing::read_bytes(entry.path()));
    ASSERT_FALSE(config.ok());
    auto report_path = entry.path();
    EXPECT_EQ(config.error(), testing::read_bytes(report_path.replace_extension(".report")));
  }
}

// Letters from U+00A1 to U+0499 where TOML looks for white space or a bare key: the
// parsing library stumbled over them (an assertion, an "unreachable" branch).
TEST(TomlReader, NonAsciiLettersOutsideStringsAreRefusedAndInsideThemKept) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // In the last case the backslash at the line's end makes TOML drop the line feed and the white
  // space after it. That trimming has to stop at U+0100, which is content and not white space.
  const Case cases[] = {
      {"[\u021c]\n", false},
      {"[\u021c\n \n= \"p\"\nt\n0= a\n", false},
      {"\u00e9 = 1\n", false},
      {"[defaults]\nprovider = \"p\" \u0100\n", false},
      {"[defaults]\nprovider = \"\"\"\\\n  \u0100x\"\"\"\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto config = read_app_config(c.text);
    EXPECT_EQ(config.ok(), c.valid) << (config.ok() ? "" : config.error());
  }
  EXPECT_EQ(read_config("[defaults]\nprovider = \"\"\"\\\n  \u0100x\"\"\"\n").defaults.provider,
            "\u0100x");
}

TEST(TomlReader, TypeErrorsNameWhatWasFoundAndWanted) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // A number of the wrong kind, such as 1.0 for a u32, is an "invalid type", while -1 is an
  // integer out of range and so an "invalid value". An array is refused for hooks.state because
  // that is a map and not a record. In the case with id = 1 the type is unknown as well, but id is
  // written first and is the one reported.
  const std::vector<Case> cases = {
      {"defaults = 1", "invalid type: integer `1`, expected struct DefaultSettings"},
      {"compaction = { enabled = 1.5 }", "invalid type: floating point `1.5`, expected a boolean"},
      {"channels = \"x\"", "invalid type: string \"x\", expected struct ChannelsConfig"},
      {"hooks = { state = [] }", "invalid type: sequence, expected a map"},
      {"hooks.state.k = 1", "invalid type: integer `1`, expected struct HookStateConfig"},
      {"language = 1979-05-27", "invalid type: datetime, expected a string"},
      {"[compaction]\nkeep_recent_tokens = -1", "invalid value: integer `-1`, expected u32"},
      {"[compaction]\nreserve_tokens = 1.0", "invalid type: floating point `1.0`, expected u32"},
      {"[[providers]]\nid = 1\ntype = \"x\"", "invalid type: integer `1`, expected a string"},
      {"[[providers]]\nid = \"p\"", "missing field `type`"},
      {"[[providers]]\nid = \"p\"\ntype = \"openai\"\n[[providers.models]]\ncapabilities = []",
       "missing field `name`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto config = read_app_config(c.text);
    ASSERT_FALSE(config.ok());
    EXPECT_TRUE(config.error().starts_with("TOML parse error at line ")) << config.error();
    // The line feed in front ties the reason to the whole last line, so extra words before it
    // would fail too.
    EXPECT_TRUE(config.error().ends_with(std::string("\n") + c.reason + "\n")) << config.error();
  }
}

// enabled comes first both in the struct and in the alphabet, so only reading in text order
// reports reserve_tokens. The key and " = " take 14 + 3 characters, which puts the value at column
// 18, and the three carets cover "x" with its quotes.
TEST(TomlReader, OfTwoFaultsTheOneWrittenFirstIsReported) {
  auto config = read_app_config("[compaction]\nreserve_tokens = \"x\"\nenabled = 1\n");
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(),
            "TOML parse error at line 2, column 18\n"
            "  |\n"
            "2 | reserve_tokens = \"x\"\n"
            "  |                  ^^^\n"
            "invalid type: string \"x\", expected u32\n");
}

// A channel value "x" holding `tables` inline tables inside one array: with the root, [channels],
// [channels.weixin] and the array, the innermost table is nested `tables` + 4 levels deep.
std::string nested_channel_value(int tables, bool dotted) {
  std::string value = "1";
  // Both spellings give the same tree. For two tables the dotted form is { a.a = 1 } and the other
  // { a = { a = 1 } }, so any difference in outcome comes from the spelling alone.
  if (dotted) {
    std::string key = "a";
    for (int i = 1; i < tables; ++i) key += ".a";
    value = "{ " + key + " = 1 }";
  } else {
    for (int i = 0; i < tables; ++i) value = "{ a = " + value + " }";
  }
  return "[channels.weixin]\nx = [" + value + "]\n";
}

// 123 tables plus the 4 outer levels make 127, the deepest allowed; 124 make 128, the first depth
// refused. 200 checks that a value far past the limit gets the same report and not some other
// failure.
TEST(TomlReader, ValuesNestedDeeperThanJsonAllowsAreRefused) {
  for (bool dotted : {false, true}) {
    SCOPED_TRACE(dotted ? "dotted keys" : "inline tables");
    // The deepest value that reads is written back in a form that reads again: the writer
    // spells it with braces, which toml++ reads only so deep, though dotted keys of any length.
    AppConfig deepest = read_config(nested_channel_value(123, dotted));
    auto written = write_app_config(deepest);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(read_config(*written), deepest);

    for (int tables : {124, 200}) {
      auto refused = read_app_config(nested_channel_value(tables, dotted));
      ASSERT_FALSE(refused.ok()) << tables;
      EXPECT_TRUE(refused.error().starts_with("TOML parse error at line 2, column "))
          << refused.error();
      EXPECT_TRUE(refused.error().ends_with("\nvalues are nested more than 127 levels deep\n"))
          << refused.error();
    }
  }
}

}  // namespace
}  // namespace vorandel_config::toml_form
