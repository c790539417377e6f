/*
 * Finds skills on disk, either all of them as summaries or one by name. Both searches walk the
 * sources in the same order: user directory, project directory, extra directories, then command
 * directories. Listing reads a bounded prefix of a file and lets SkillList drop names already
 * taken; lookup reads files whole and returns the first match. A change of order in one search has
 * to be made in the other too, or they can disagree on which skill owns a name. Directories and
 * files that cannot be read are passed over without an error.
 */
#include "vorandel_skills/loader/discovery.h"

#include <set>
#include <string>

#include "skill_files.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_skills/loader/skill_builder.h"

namespace vorandel_skills::loader {

namespace {

namespace fs = std::filesystem;
using types::Skill;
using types::SkillSource;

constexpr std::string_view kSkillFileName = "SKILL.md";
constexpr std::string_view kSkillsDirName = "skills";
constexpr std::string_view kCommandExtension = "md";
constexpr std::string_view kCommandSuffix = ".md";

// The text after the last dot, in any letter case; a name whose only dot is
// its first character (".md") has no extension.
bool is_command_file(const DirEntry& entry) {
  if (entry.is_dir) return false;
  std::size_t dot = entry.name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return vorandel_platform::to_lower_ascii(entry.name.substr(dot + 1)) == kCommandExtension;
}

// "deploy.md.md" gives "deploy"; only the lower-case ending is removed, so
// "NOTES.MD" keeps it (and fails the name rule).
std::string command_default_name(std::string name) {
  while (name.ends_with(kCommandSuffix)) name.resize(name.size() - kCommandSuffix.size());
  return name;
}

fs::path user_dir(const SkillDiscoveryOptions& options) {
  if (options.user_dir) return *options.user_dir;
  return default_user_skills_dir().value_or(fs::path());  // an empty path lists nothing
}

// The skills found so far and their names: the first skill of a name wins.
class SkillList {
 public:
  void add(Skill skill) {
    // insert copies the name into the set before the skill is moved, and its second result is
    // false for a name already there, which drops the later skill.
    if (names_.insert(skill.name).second) skills_.push_back(std::move(skill));
  }
  // Callable only on an rvalue, because it empties the list.
  std::vector<Skill> take() && { return std::move(skills_); }

 private:
  std::vector<Skill> skills_;
  std::set<std::string> names_;
};

void collect_skills_from_dir(const fs::path& dir, SkillSource source, SkillList& list) {
  auto listing = read_sorted_entries(dir);
  if (!listing) return;
  for (const DirEntry& entry : listing->entries) {
    if (!entry.is_dir) continue;
    // The path needs the bytes on disk. The text form in entry.name may hold U+FFFD replacements
    // that match no real file, so it serves only as the default name.
    fs::path file = dir / entry.file_name / kSkillFileName;
    auto text = read_frontmatter_prefix(file, *listing);
    if (!text) continue;
    // Without the body the Python runtime is not read either, so both stay empty in a summary.
    auto skill = build_skill_from_frontmatter_raw(*text, file, entry.name, source,
                                                  /*allow_alias=*/false, /*with_body=*/false);
    if (skill) list.add(std::move(*skill));
  }
}

void collect_commands_from_dir(const CommandsDir& commands, SkillList& list) {
  auto listing = read_sorted_entries(commands.dir);
  if (!listing) return;
  for (const DirEntry& entry : listing->entries) {
    if (!is_command_file(entry)) continue;
    // Checked before the name is moved into the builder below; "deploy.md" passes as "deploy",
    // while "Upper.MD" keeps its ending and is skipped even if its frontmatter names it.
    std::string default_name = command_default_name(entry.name);
    // Without a valid default name the file is not opened at all.
    if (!types::is_valid_skill_name(default_name)) continue;
    fs::path file = commands.dir / entry.file_name;
    auto text = read_frontmatter_prefix(file, *listing);
    if (!text) continue;
    auto skill = build_skill_from_frontmatter_raw(*text, file, std::move(default_name),
                                                  commands.source, /*allow_alias=*/true,
                                                  /*with_body=*/false);
    if (skill) list.add(std::move(*skill));
  }
}

std::optional<Skill> find_skill_in_dir(const fs::path& dir, std::string_view name,
                                       SkillSource source) {
  auto listing = read_sorted_entries(dir);
  if (!listing) return std::nullopt;
  for (const DirEntry& entry : listing->entries) {
    if (!entry.is_dir) continue;
    fs::path file = dir / entry.file_name / kSkillFileName;
    auto text = read_skill_file(file, *listing);
    if (!text) continue;
    auto skill = build_skill_from_raw(*text, file, entry.name, source, /*allow_alias=*/false,
                                      /*with_body=*/true);
    // The name can be compared only after the file is built, since frontmatter may rename it:
    // directory "b-dir" with "name: twin" answers to "twin", not to "b-dir". A lookup therefore
    // reads the files ahead of the match, and the whole directory when there is none.
    if (skill && skill->name == name) return skill;
  }
  return std::nullopt;
}

// Unlike discovery, a file whose own name is not a valid skill name is still
// read: its frontmatter may give it one.
std::optional<Skill> find_command_in_dir(const CommandsDir& commands, std::string_view name) {
  auto listing = read_sorted_entries(commands.dir);
  if (!listing) return std::nullopt;
  for (const DirEntry& entry : listing->entries) {
    if (!is_command_file(entry)) continue;
    fs::path file = commands.dir / entry.file_name;
    auto text = read_skill_file(file, *listing);
    if (!text) continue;
    auto skill = build_skill_from_raw(*text, file, command_default_name(entry.name),
                                      commands.source, /*allow_alias=*/true, /*with_body=*/true);
    if (skill && skill->name == name) return skill;
  }
  return std::nullopt;
}

}  // namespace

// None when no home directory is known; user_dir then falls back to an empty path.
std::optional<fs::path> default_user_skills_dir() {
  auto home = vorandel_platform::vorandel_home();
  if (!home) return std::nullopt;
  return *home / kSkillsDirName;
}

std::vector<Skill> discover_skill_summaries(const SkillDiscoveryOptions& options) {
  SkillList list;
  collect_skills_from_dir(user_dir(options), SkillSource::User, list);
  if (options.project_dir)
    collect_skills_from_dir(*options.project_dir, SkillSource::Project, list);
  for (const fs::path& dir : options.extra_dirs) {
    collect_skills_from_dir(dir, SkillSource::Agent, list);
  }
  // Command directories come last, so a skill directory of the same name takes precedence over a
  // command file.
  for (const CommandsDir& commands : options.commands_dirs) {
    collect_commands_from_dir(commands, list);
  }
  return std::move(list).take();
}

std::optional<Skill> get_skill(const SkillDiscoveryOptions& options, std::string_view name) {
  // Returning here ends the search, so a match in an earlier source hides the later ones, as
  // SkillList does for the listing.
  if (auto skill = find_skill_in_dir(user_dir(options), name, SkillSource::User)) return skill;
  if (options.project_dir) {
    if (auto skill = find_skill_in_dir(*options.project_dir, name, SkillSource::Project)) {
      return skill;
    }
  }
  for (const fs::path& dir : options.extra_dirs) {
    if (auto skill = find_skill_in_dir(dir, name, SkillSource::Agent)) return skill;
  }
  for (const CommandsDir& commands : options.commands_dirs) {
    if (auto skill = find_command_in_dir(commands, name)) return skill;
  }
  return std::nullopt;
}

}  // namespace vorandel_skills::loader
