#pragma once

// Turns the text of one skill file into a Skill. Pure: the caller reads the
// file and says where it came from. A resolved name that breaks the name rule
// means the file carries no skill.

#include <filesystem>
#include <optional>
#include <string>

#include "vorandel_skills/loader/frontmatter.h"
#include "vorandel_skills/types.h"

namespace vorandel_skills::loader {

// What a builder reads besides the name, description and flag.
struct BuildOptions {
  // Command files also accept "disable-model-invocation" for the flag.
  bool allow_alias = false;
  bool with_body = false;            // keep the body as the skill's content
  bool with_python_runtime = false;  // read the body's python sections
};

// `default_name` is used when the frontmatter gives no text "name": the skill
// directory's name, or a command file's name without its ".md".
std::optional<types::Skill> build_skill_from_parsed(ParsedFrontmatter parsed,
                                                    const std::filesystem::path& file_path,
                                                    std::string default_name,
                                                    types::SkillSource source,
                                                    BuildOptions options);

// A whole file: parsed, then built with the python sections always read.
std::optional<types::Skill> build_skill_from_raw(std::string_view text,
                                                 const std::filesystem::path& file_path,
                                                 std::string default_name,
                                                 types::SkillSource source, bool allow_alias,
                                                 bool with_body);

// A file or its first bytes: parsed, then built with the body and the python
// sections both read or both left out, as `with_body` says.
std::optional<types::Skill> build_skill_from_frontmatter_raw(std::string_view text,
                                                             const std::filesystem::path& file_path,
                                                             std::string default_name,
                                                             types::SkillSource source,
                                                             bool allow_alias, bool with_body);

}  // namespace vorandel_skills::loader
