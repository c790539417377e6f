/*
 * Checks the exact TOML text that write_app_config produces, and in most tests reads it back to
 * show that nothing was lost. The text comparison pins layout, order and quoting, which reading
 * back cannot see; the round trip shows that the chosen spelling means the same to the reader.
 * Channel values and strings get the closest attention, since there the writer has to pick between
 * several TOML forms.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "vorandel_config/toml_form.h"

namespace vorandel_config::toml_form {
namespace {

using nlohmann::json;
using namespace types;

// A configuration that cannot be written fails the test and gives "", so callers go on without an
// error branch. It uses EXPECT because gtest's ASSERT macros work only in functions returning
// void. Tests that want a failure call write_app_config themselves.
std::string write(const AppConfig& config) {
  auto text = write_app_config(config);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
  return text.ok() ? *text : "";
}

using testing::read_config;

TEST(TomlWriter, WritesTheDocumentedExampleByteForByte) {
  AppConfig config;
  ProviderConfig first{.id = "my-provider", .type = ProviderType::OpenAiCompatible};
  first.models.push_back({.name = "model-name", .context_window = 128000,
                          .capabilities = {"text", "vision"}});
  config.providers = {first, ProviderConfig{.id = "anthropic", .type = ProviderType::Anthropic}};
  config.defaults = {"my-provider", "model-name"};

  std::string text = write(config);
  EXPECT_EQ(text, testing::data_file("two_providers.toml"));
  EXPECT_EQ(read_config(text), config);
}

// TOML has no null, so unset optional fields get no line at all, unlike in the JSON form, where
// some appear as null. Empty strings and the empty provider list are values and are written.
TEST(TomlWriter, EmptyConfigurationKeepsEmptyListsAndBothTables) {
  EXPECT_EQ(write(AppConfig{}),
            "providers = []\n"
            "\n"
            "[defaults]\n"
            "provider = \"\"\n"
            "model = \"\"\n"
            "\n"
            "[compaction]\n"
            "enabled = true\n");
}

// In TOML a key below a header belongs to that header's table, so a root field written after
// [[providers]] would be read as part of the provider. The fields are set here in another order
// than they are written, and the unset context_window leaves no gap.
TEST(TomlWriter, RootLinesComeBeforeEveryHeaderInFieldOrder) {
  AppConfig config;
  config.skills_root = "/skills";
  config.language = "zh";
  config.system_prompt_extra = "extra";
  config.compaction = {false, "p", "m", 16384, 20000};
  config.providers.push_back({.id = "p", .type = ProviderType::Google, .api_key = "k",
                              .models = {{.name = "m", .display_name = "M", .enabled = false,
                                          .max_output_tokens = 8192, .capabilities = {"text"}}}});
  std::string text = write(config);
  EXPECT_EQ(text,
            "language = \"zh\"\n"
            "system_prompt_extra = \"extra\"\n"
            "skills_root = \"/skills\"\n"
            "\n"
            "[[providers]]\n"
            "id = \"p\"\n"
            "type = \"google\"\n"
            "api_key = \"k\"\n"
            "base_url = \"\"\n"
            "\n"
            "[[providers.models]]\n"
            "name = \"m\"\n"
            "display_name = \"M\"\n"
            "enabled = false\n"
            "max_output_tokens = 8192\n"
            "capabilities = [\"text\"]\n"
            "\n"
            "[defaults]\n"
            "provider = \"\"\n"
            "model = \"\"\n"
            "\n"
            "[compaction]\n"
            "enabled = false\n"
            "provider = \"p\"\n"
            "model = \"m\"\n"
            "reserve_tokens = 16384\n"
            "keep_recent_tokens = 20000\n");
  EXPECT_EQ(read_config(text), config);
}

// Bare TOML keys hold only letters, digits, "-" and "_", so the colon and slash force quotes. The
// key a"b takes single quotes, where the double quote needs no escape.
TEST(TomlWriter, HookStatesGetOneTableEachWithQuotedKeysWhereNeeded) {
  AppConfig config;
  config.hooks.state["user:PreToolUse/0"] = {true, "abc"};
  config.hooks.state["plain-key_1"] = {};
  config.hooks.state["a\"b"] = {false, std::nullopt};
  std::string text = write(config);
  EXPECT_NE(text.find("\n[hooks.state.'a\"b']\nenabled = false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[hooks.state.plain-key_1]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[hooks.state.\"user:PreToolUse/0\"]\nenabled = true\n"
                      "trusted_hash = \"abc\"\n"),
            std::string::npos)
      << text;
  // [hooks.state.x] creates its parent tables by itself, so headers for them would be empty lines
  // of noise.
  EXPECT_EQ(text.find("[hooks]"), std::string::npos);
  EXPECT_EQ(text.find("[hooks.state]"), std::string::npos);
  EXPECT_EQ(read_config(text), config);
}

TEST(TomlWriter, ChannelValuesBecomeLinesTablesAndListsOfTables) {
  AppConfig config;
  config.channels = ChannelsConfig{};
  config.channels->fiveg = "token";
  config.channels->feishu = json::array({1, "two"});
  // Scalars become lines, objects become headers, and a list whose elements are objects becomes
  // [[...]] blocks. The list "mixed" also holds a number, so it stays an array with its object in
  // braces. Lines must precede the sub-tables, or they would fall into the last one opened; within
  // each group the keys are sorted.
  config.channels->weixin = json::parse(R"({
    "token": "t", "nested": {"deep": {"x": 1}, "b": true}, "accounts": [{"id": "a"}, {"id": "b"}],
    "ratio": 0.5, "whole": 3.0, "negzero": -0.0, "mixed": [{"k": 1}, 2], "empty": [],
    "big": 1e21, "obj_in_list": [[1, 2], []]
  })");
  std::string text = write(config);
  // nlohmann::json counts 3 and 3.0 as equal, and 0.0 equals -0.0, so the read-back at the end
  // could miss a lost fraction or sign. This text comparison is what holds 3.0, -0.0 and the ".0"
  // after 1e21 in place.
  EXPECT_EQ(text.substr(text.find("[channels]")),
            "[channels]\n"
            "fiveg = \"token\"\n"
            "feishu = [\n"
            "    1,\n"
            "    \"two\",\n"
            "]\n"
            "\n"
            "[channels.weixin]\n"
            "big = 1000000000000000000000.0\n"
            "empty = []\n"
            "mixed = [\n"
            "    { k = 1 },\n"
            "    2,\n"
            "]\n"
            "negzero = -0.0\n"
            "obj_in_list = [\n"
            "    [1, 2],\n"
            "    [],\n"
            "]\n"
            "ratio = 0.5\n"
            "token = \"t\"\n"
            "whole = 3.0\n"
            "\n"
            "[[channels.weixin.accounts]]\n"
            "id = \"a\"\n"
            "\n"
            "[[channels.weixin.accounts]]\n"
            "id = \"b\"\n"
            "\n"
            "[channels.weixin.nested]\n"
            "b = true\n"
            "\n"
            "[channels.weixin.nested.deep]\n"
            "x = 1\n");
  EXPECT_EQ(read_config(text), config);
}

// A header such as [channels.weixin.accounts.inner] attaches to the latest accounts element. If
// the second [[channels.weixin.accounts]] were left out for having no lines, its inner table would
// define the first element's table twice, which TOML forbids.
TEST(TomlWriter, ListElementsWithOnlySubTablesKeepTheirHeaders) {
  AppConfig config;
  config.channels = ChannelsConfig{};
  config.channels->weixin =
      json::parse(R"({"accounts": [{"inner": {"x": 1}}, {"inner": {"x": 2}}]})");
  std::string text = write(config);
  EXPECT_EQ(text.substr(text.find("[[channels")),
            "[[channels.weixin.accounts]]\n"
            "\n"
            "[channels.weixin.accounts.inner]\n"
            "x = 1\n"
            "\n"
            "[[channels.weixin.accounts]]\n"
            "\n"
            "[channels.weixin.accounts.inner]\n"
            "x = 2\n");
  EXPECT_EQ(read_config(text), config);
}

TEST(TomlWriter, ChannelsWithoutLinesAreLeftOutOrWrittenBare) {
  AppConfig config;
  config.channels = ChannelsConfig{};
  // The bare header is the only trace of a channels value that is present but empty; without it
  // the text would read back as unset.
  EXPECT_NE(write(config).find("\n[channels]\n"), std::string::npos);
  config.channels->weixin = json::object();
  std::string text = write(config);
  EXPECT_EQ(text.find("[channels]"), std::string::npos) << text;
  // An empty object keeps its header for the same reason, and that header already implies
  // [channels].
  EXPECT_TRUE(text.ends_with("\n\n[channels.weixin]\n")) << text;
  EXPECT_EQ(read_config(text), config);
}

TEST(TomlWriter, NullInsideAChannelCannotBeWritten) {
  // The null sits at the top, inside nested objects and inside an array, since each goes through a
  // different spelling. One null anywhere makes the whole write fail, so no partial text comes
  // back.
  for (json value : {json(nullptr), json::parse(R"({"a": {"b": null}})"),
                     json::parse(R"([1, null])")}) {
    AppConfig config;
    config.channels = ChannelsConfig{.weixin = value};
    auto text = write_app_config(config);
    ASSERT_FALSE(text.ok()) << value;
    EXPECT_EQ(text.error(), "unsupported unit type");
  }
}

TEST(TomlWriter, StringsTakeTheFirstFormThatHoldsThemAndReadBack) {
  struct Case {
    std::string value;
    std::string written;
  };
  // The plain "..." form is preferred, then '...' when that avoids escaping a quote or backslash,
  // then the triple forms for line feeds or for apostrophes mixed with quotes. Control characters
  // force escapes, so a tab with a backslash stays in "...". Where neither triple form holds the
  // value as it is, only what must be is escaped: of """ just the third quote.
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"tab\there", "\"tab\\there\""},
      {"C:\\path", "'C:\\path'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"line one\nline two", "\"\"\"\nline one\nline two\"\"\""},
      {"\nstarts with a line feed", "\"\"\"\n\nstarts with a line feed\"\"\""},
      {"it's \"quoted\"", "\"\"\"it's \"quoted\"\"\"\""},
      {"ends with \"", "'ends with \"'"},
      {"it's a \"\"\" run", "'''it's a \"\"\" run'''"},
      {"it's C:\\ \"x\"", "'''it's C:\\ \"x\"'''"},
      {"it's\n\\", "'''\nit's\n\\'''"},
      {"it's \"x\"\n", "\"\"\"\nit's \"x\"\n\"\"\""},
      {"'''\"\"\"\\\n", "\"\"\"\n'''\"\"\\\"\\\\\n\"\"\""},
      {"bell\a", "\"bell\\u0007\""},
      {"cr\r\nlf", "\"\"\"\ncr\\r\nlf\"\"\""},
      {"tab\tand\\", "\"tab\\tand\\\\\""},
      {"del\x7f", "\"del\\u007F\""},
      {"日本語 ✓", "\"日本語 ✓\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    AppConfig config;
    config.system_prompt = c.value;
    std::string text = write(config);
    // No other root field is set, so the text up to the providers line is this one entry, even
    // when the string spans several lines. TOML drops a line feed right after an opening """ or
    // ''', so a value that begins with one is written with two.
    EXPECT_EQ(text.substr(0, text.find("\nproviders = []")), "system_prompt = " + c.written);
    EXPECT_EQ(read_config(text).system_prompt, c.value);
  }
}

}  // namespace
}  // namespace vorandel_config::toml_form
