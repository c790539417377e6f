/*
 * Pins down how raw skill text turns into fields, names and whole skills, mostly through tables of
 * input and expected result. The first tests call parse_frontmatter and its scalar helpers
 * directly. The later ones go through the skill builders, whose expected results follow from the
 * same value typing, so a change in how a scalar is typed can show up in both groups. The case
 * tables stream their input into the checks, so a failure shows which case it came from.
 */
#include "vorandel_skills/loader/frontmatter.h"

#include <gtest/gtest.h>

#include "vorandel_skills/loader/skill_builder.h"

namespace vorandel_skills::loader {
namespace {

using types::SkillSource;

// One input with the body and fields it must give. An empty field map goes either with text that
// has no block or with a block that defines nothing.
struct SplitCase {
  std::string text;
  std::string body;
  std::map<std::string, FrontmatterValue> fields;
};

TEST(ParseFrontmatter, SplitsFieldsFromTheBody) {
  // When a block is found the body comes back trimmed, so "\nBody\n" gives "Body". Without one the
  // text comes back byte for byte. The opening line has to be exactly three hyphens: a fourth
  // hyphen, a trailing space or a byte order mark in front each turn the whole text into body,
  // while a CRLF ending is accepted.
  const std::vector<SplitCase> cases = {
      {"---\nname: a\n---\nBody\n", "Body", {{"name", "a"}}},
      {"---\r\nname: a\r\n---\r\nBody\r\n", "Body", {{"name", "a"}}},
      {"no fence\n", "no fence\n", {}},
      {"---", "---", {}},
      {"----\nname: a\n---\nx", "----\nname: a\n---\nx", {}},
      {"--- \nname: a\n---\nx", "--- \nname: a\n---\nx", {}},
      {"\xEF\xBB\xBF---\nname: a\n---\nx", "\xEF\xBB\xBF---\nname: a\n---\nx", {}},
      // No closing fence: the whole text, untrimmed.
      {"---\nname: a\n  body  \n", "---\nname: a\n  body  \n", {}},
      // Two fences in a row: the search starts after the first line break, so
      // a later rule closes the block instead.
      {"---\n---\nname: a\n---\nrest", "rest", {{"name", "a"}}},
      {"---\n---\nbody only", "---\n---\nbody only", {}},
      {"---\n\n---\nbody", "body", {}},
      // What follows the closing hyphens starts the body.
      {"---\nname: a\n----\nbody", "-\nbody", {{"name", "a"}}},
      {"---\nname: a\n--- word\nbody", "word\nbody", {{"name", "a"}}},
      {"---\nname: a\n---", "", {{"name", "a"}}},
  };
  for (const auto& c : cases) {
    ParsedFrontmatter parsed = parse_frontmatter(c.text);
    EXPECT_EQ(parsed.body, c.body) << c.text;
    EXPECT_EQ(parsed.fields, c.fields) << c.text;
  }
}

// Unquoted true and false in lower case become booleans, and digits with at most one sign become a
// 64-bit integer. Everything else stays a string, including a number one past the largest int64.
// One pair of double quotes is removed and forces a string, so "true" in quotes is text; single
// quotes are kept as part of the value.
TEST(ParseFrontmatter, TypesEachValue) {
  const std::vector<std::pair<std::string, FrontmatterValue>> cases = {
      {"", std::string()},
      {"true", true},
      {"false", false},
      {"True", std::string("True")},
      {"\"true\"", std::string("true")},
      {"+7", std::int64_t{7}},
      {"-0", std::int64_t{0}},
      {"007", std::int64_t{7}},
      {"+", std::string("+")},
      {"-", std::string("-")},
      {"+-5", std::string("+-5")},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"9223372036854775808", std::string("9223372036854775808")},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"1.5", std::string("1.5")},
      {"\"a: b\"", std::string("a: b")},
      {"'x'", std::string("'x'")},
      {"\"", std::string("\"")},
      {"\"\"x\"\"", std::string("\"x\"")},
      {"  spaced out  ", std::string("spaced out")},
  };
  for (const auto& [raw, value] : cases) {
    ParsedFrontmatter parsed = parse_frontmatter("---\nkey: " + raw + "\n---\n");
    // Stops the test when the key is missing, since at() below would throw. The empty raw value
    // matters here: it must still define the key, with an empty string.
    ASSERT_EQ(parsed.fields.count("key"), 1u) << raw;
    EXPECT_EQ(parsed.fields.at("key"), value) << raw;
  }
}

// The key is whatever stands before the first colon, with no YAML meaning: comment marks, list
// hyphens and quotes stay in it, and it may be empty. The url line shows that later colons belong
// to the value.
TEST(ParseFrontmatter, ReadsKeysAsWritten) {
  ParsedFrontmatter parsed = parse_frontmatter(
      "---\nName: A\n: empty key\nno colon here\n# note: x\n  - item: y\n'q': z\nurl: http://h\n"
      "dup: 1\ndup: 2\n---\n");
  // Comparing the whole map also proves that the line without a colon left nothing behind and that
  // the second dup replaced the first.
  const std::map<std::string, FrontmatterValue> expected = {
      {"Name", "A"}, {"", "empty key"},   {"# note", "x"},         {"- item", "y"},
      {"'q'", "z"},  {"url", "http://h"}, {"dup", std::int64_t{2}}};
  EXPECT_EQ(parsed.fields, expected);
}

// The text is trimmed, then double quotes are stripped from the ends, then single quotes. The
// order shows in the mixed cases: "'x'" loses both kinds, but '"x"' keeps its double quotes
// because they only reach the ends after their turn has passed. Quotes need not be paired, and
// spaces inside them survive.
TEST(CleanScalar, StripsSurroundingQuotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  plain ", "plain"}, {"\"x\"", "x"}, {"'x'", "x"},   {"\"'x'\"", "x"}, {"'\"x\"'", "\"x\""},
      {"\"\"\"", ""},        {"''", ""},     {"a'b", "a'b"}, {"\"x", "x"},     {" \" x \" ", " x "},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_scalar(in), out) << in;
}

// Only the value goes through quote stripping. The key is trimmed but keeps its quotes, as the
// second check shows.
TEST(ParseKeyValue, SplitsAtTheFirstColon) {
  EXPECT_EQ(parse_key_value(" path : 'a:b' "),
            (std::pair<std::string, std::string>{"path", "a:b"}));
  EXPECT_EQ(parse_key_value("\"k\": v"), (std::pair<std::string, std::string>{"\"k\"", "v"}));
  EXPECT_EQ(parse_key_value("no colon"), std::nullopt);
}

// A valid name is made of lower-case ASCII letters and digits, in groups joined by single hyphens.
// A hyphen at either end or two in a row breaks it.
TEST(SkillName, FollowsTheNameRule) {
  for (std::string_view name : {"a", "7", "a-b-c", "x1", "deploy"}) {
    EXPECT_TRUE(types::is_valid_skill_name(name)) << name;
  }
  for (std::string_view name : {"", "-a", "a-", "a--b", "A", "a_b", "a.b", "a b", "é"}) {
    EXPECT_FALSE(types::is_valid_skill_name(name)) << name;
  }
}

// One frontmatter block with the skill it must give. When name is empty, description and disabled
// are not compared.
struct BuildCase {
  std::string frontmatter;  // the lines between the fences
  bool allow_alias;
  std::optional<std::string> name;  // none: no skill
  std::string description;
  bool disabled;
};

// A string name is used and must pass the name rule, so an empty or single-quoted one gives no
// skill instead of falling back. A name typed as a number or boolean counts as absent, and the
// directory name is used. The flag needs a real boolean true. The alias key counts only when it is
// allowed and the main key is missing: a main key holding 1 disables nothing yet still hides the
// alias.
TEST(BuildSkill, ResolvesNameDescriptionAndFlag) {
  const std::vector<BuildCase> cases = {
      {"name: my-skill", false, "my-skill", "", false},
      {"name: \"my-skill\"", false, "my-skill", "", false},
      {"name: 'my-skill'", false, std::nullopt, "", false},
      {"name:", false, std::nullopt, "", false},
      {"name: 123", false, "my-dir", "", false},
      {"name: true", false, "my-dir", "", false},
      {"name: My Skill", false, std::nullopt, "", false},
      {"description: 42", false, "my-dir", "", false},
      {"description: \"a: b\"", false, "my-dir", "a: b", false},
      {"disable-auto-invocation: true", false, "my-dir", "", true},
      {"disable-auto-invocation: \"true\"", false, "my-dir", "", false},
      {"disable-auto-invocation: yes", false, "my-dir", "", false},
      {"disable-auto-invocation: 1", false, "my-dir", "", false},
      {"disable-model-invocation: true", true, "my-dir", "", true},
      {"disable-model-invocation: true", false, "my-dir", "", false},
      {"disable-auto-invocation: false\ndisable-model-invocation: true", true, "my-dir", "", false},
      {"disable-auto-invocation: 1\ndisable-model-invocation: true", true, "my-dir", "", false},
      {"name: a\nname: b", false, "b", "", false},
  };
  for (const auto& c : cases) {
    auto skill = build_skill_from_raw("---\n" + c.frontmatter + "\n---\nbody", "/s/my-dir/SKILL.md",
                                      "my-dir", SkillSource::Project, c.allow_alias, true);
    // Once both sides agree on presence, the skip on the next line leaves just the cases where
    // c.name holds a value to dereference.
    ASSERT_EQ(skill.has_value(), c.name.has_value()) << c.frontmatter;
    if (!skill) continue;
    EXPECT_EQ(skill->name, *c.name) << c.frontmatter;
    EXPECT_EQ(skill->description, c.description) << c.frontmatter;
    EXPECT_EQ(skill->disable_auto_invocation, c.disabled) << c.frontmatter;
  }
}

// An opening line that is not a proper fence means that the name inside the text is not read:
// "----\nname: x" yields my-dir, not x, and the content is the whole text, untrimmed.
TEST(BuildSkill, TextWithoutFrontmatterTakesTheDefaultName) {
  for (std::string text : {"---", "----\nname: x\n---\n", "just text"}) {
    auto skill =
        build_skill_from_raw(text, "/s/my-dir/SKILL.md", "my-dir", SkillSource::User, false, true);
    ASSERT_TRUE(skill) << text;
    EXPECT_EQ(skill->name, "my-dir");
    EXPECT_EQ(skill->description, "");
    EXPECT_FALSE(skill->disable_auto_invocation);
    EXPECT_EQ(skill->content, text);
  }
  // The default name has to pass the same name rule. With nothing else to fall back on, a
  // directory called My-Dir yields no skill.
  for (std::string default_name : {"My-Dir", "my dir", "my.dir", "my_dir", ""}) {
    EXPECT_FALSE(build_skill_from_raw("body", "/f", default_name, SkillSource::User, false, true))
        << default_name;
  }
}

TEST(BuildSkill, KeepsBodyAndRuntimeOnlyWhenAsked) {
  const std::string text =
      "---\nname: pdf\ndescription: Reads PDFs\n---\n\nUse it.\npython_tools:\n- package: x\n";
  const std::filesystem::path path("/skills/pdf/SKILL.md");

  auto full = build_skill_from_raw(text, path, "pdf", SkillSource::Agent, false, true);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->content, "Use it.\npython_tools:\n- package: x");
  EXPECT_EQ(full->file_path, "/skills/pdf/SKILL.md");
  EXPECT_EQ(full->source, SkillSource::Agent);
  ASSERT_EQ(full->python_runtime.tools.size(), 1u);

  // Dropping the body empties only the content. The tools are still read from it, so the runtime
  // must be parsed whether or not the body is kept.
  auto raw_without_body = build_skill_from_raw(text, path, "pdf", SkillSource::Agent, false, false);
  ASSERT_TRUE(raw_without_body);
  EXPECT_EQ(raw_without_body->content, "");
  EXPECT_EQ(raw_without_body->python_runtime.tools.size(), 1u);

  // The frontmatter builder gets the same text, python_tools section included, yet reports an
  // empty runtime, because that section lies in the body.
  auto summary =
      build_skill_from_frontmatter_raw(text, path, "pdf", SkillSource::Agent, false, false);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->content, "");
  EXPECT_EQ(summary->python_runtime, types::SkillPythonRuntime{});
  EXPECT_EQ(summary->description, "Reads PDFs");
}

// The byte 0xFF cannot occur in UTF-8, so it becomes U+FFFD, which is the three bytes EF BF BD.
// The empty text also shows that a skill can be built from its default name alone.
TEST(BuildSkill, FilePathBytesThatAreNotUtf8BecomeReplacementCharacters) {
  auto skill = build_skill_from_raw("", "/s/\xFF/SKILL.md", "a", SkillSource::User, false, false);
  ASSERT_TRUE(skill);
  EXPECT_EQ(skill->file_path, "/s/\xEF\xBF\xBD/SKILL.md");
}

}  // namespace
}  // namespace vorandel_skills::loader
