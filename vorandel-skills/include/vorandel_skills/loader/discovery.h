#pragma once

// Finding skills on disk. Sources are searched in a fixed order: the user
// skills directory, the project directory, the extra directories (each holding
// one sub-directory per skill, with its SKILL.md), then the command directories
// (each holding NAME.md files). When two skills share a name the first one
// found wins. Nothing is cached: every call walks the directories again, and a
// directory or file that cannot be read contributes nothing.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "vorandel_skills/types.h"

namespace vorandel_skills::loader {

// A directory of command files and the source its skills are reported under.
struct CommandsDir {
  std::filesystem::path dir{};
  types::SkillSource source = types::SkillSource::Project;
};

// Where to look. Paths are used exactly as given (relative ones against the
// working directory).
struct SkillDiscoveryOptions {
  std::vector<std::filesystem::path> extra_dirs{};
  std::vector<CommandsDir> commands_dirs{};
  std::optional<std::filesystem::path> user_dir{};  // none: default_user_skills_dir()
  std::optional<std::filesystem::path> project_dir{};
};

// {home}/.vorandel/skills; none when there is no usable home directory.
std::optional<std::filesystem::path> default_user_skills_dir();

// Every skill of every source, in source order and then by entry name. Only
// the frontmatter of each file is read, so contents and python runtimes are
// empty.
std::vector<types::Skill> discover_skill_summaries(const SkillDiscoveryOptions& options);

// The first skill named exactly `name` in source order, with its content and
// python runtime. Whole files are read until one yields the name, because a
// frontmatter may rename a skill.
std::optional<types::Skill> get_skill(const SkillDiscoveryOptions& options, std::string_view name);

}  // namespace vorandel_skills::loader
