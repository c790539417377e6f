/*
 * Builds a Skill from the text of one skill file, or nothing when the file yields no valid name.
 * Two entry points take raw text, parse its frontmatter and hand the result with a set of options
 * to build_skill_from_parsed, which assembles the skill. One of them reads the Python runtime
 * whatever with_body says, the other only together with the body.
 */
#include "vorandel_skills/loader/skill_builder.h"

#include "python_sections.h"
#include "vorandel_platform/text.h"

namespace vorandel_skills::loader {

namespace {

using types::Skill;

constexpr std::string_view kNameKey = "name";
constexpr std::string_view kDescriptionKey = "description";
constexpr std::string_view kDisableKey = "disable-auto-invocation";
constexpr std::string_view kDisableAliasKey = "disable-model-invocation";

// The pointer refers into `parsed`, so it must not be used after the fields change or go away.
const FrontmatterValue* field(const ParsedFrontmatter& parsed, std::string_view key) {
  auto it = parsed.fields.find(std::string(key));
  return it == parsed.fields.end() ? nullptr : &it->second;
}

// A value typed as a number or boolean counts as absent: "name: 123" falls back to the default
// name, while a double-quoted "123" is text and is used.
const std::string* text_field(const ParsedFrontmatter& parsed, std::string_view key) {
  const FrontmatterValue* value = field(parsed, key);
  return value ? std::get_if<std::string>(value) : nullptr;
}

// A present key decides on its own: only a real true disables, so a quoted
// "true" or "yes" does not.
bool disable_auto_invocation(const ParsedFrontmatter& parsed, bool allow_alias) {
  const FrontmatterValue* value = field(parsed, kDisableKey);
  // The alias is looked up only when the main key is missing, so a main key of false wins over an
  // alias of true.
  if (value == nullptr && allow_alias) value = field(parsed, kDisableAliasKey);
  if (value == nullptr) return false;
  const bool* flag = std::get_if<bool>(value);
  return flag != nullptr && *flag;
}

}  // namespace

std::optional<Skill> build_skill_from_parsed(ParsedFrontmatter parsed,
                                             const std::filesystem::path& file_path,
                                             std::string default_name, types::SkillSource source,
                                             BuildOptions options) {
  const std::string* given_name = text_field(parsed, kNameKey);
  std::string name = given_name ? *given_name : std::move(default_name);
  // A frontmatter name that fails the rule rejects the file, with no second try at the default
  // name. Single quotes are not stripped there, so "name: 'quoted'" fails.
  if (!types::is_valid_skill_name(name)) return std::nullopt;

  Skill skill{
      .name = std::move(name),
      .file_path = vorandel_platform::utf8_lossy(file_path.native()),
      .source = source,
      .disable_auto_invocation = disable_auto_invocation(parsed, options.allow_alias),
  };
  if (const std::string* description = text_field(parsed, kDescriptionKey)) {
    skill.description = *description;
  }
  // This has to run before the next line moves the body away.
  if (options.with_python_runtime) skill.python_runtime = read_python_runtime(parsed.body);
  if (options.with_body) skill.content = std::move(parsed.body);
  return skill;
}

std::optional<Skill> build_skill_from_raw(std::string_view text,
                                          const std::filesystem::path& file_path,
                                          std::string default_name, types::SkillSource source,
                                          bool allow_alias, bool with_body) {
  return build_skill_from_parsed(
      parse_frontmatter(text), file_path, std::move(default_name), source,
      {.allow_alias = allow_alias, .with_body = with_body, .with_python_runtime = true});
}

std::optional<Skill> build_skill_from_frontmatter_raw(std::string_view text,
                                                      const std::filesystem::path& file_path,
                                                      std::string default_name,
                                                      types::SkillSource source, bool allow_alias,
                                                      bool with_body) {
  // The runtime is declared in the body, which may be cut short in text read only for its
  // frontmatter, so it is read only when the body is wanted.
  return build_skill_from_parsed(
      parse_frontmatter(text), file_path, std::move(default_name), source,
      {.allow_alias = allow_alias, .with_body = with_body, .with_python_runtime = with_body});
}

}  // namespace vorandel_skills::loader
