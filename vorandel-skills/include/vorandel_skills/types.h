#pragma once

// What a skill is once its file has been read: plain records, the text form of
// where it was found, and the rule every skill name follows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_skills::types {

// Where a skill was found, in the order sources are searched.
enum class SkillSource { User, Project, Agent };

// "user", "project" or "agent": the form hosts see.
std::string_view source_name(SkillSource source);
// The source with exactly this text form, or none.
std::optional<SkillSource> source_from_name(std::string_view name);

// A Python package a skill needs on PATH, and the command it provides.
struct SkillPythonTool {
  std::string package{};
  std::string executable{};  // the package name when the file names none

  bool operator==(const SkillPythonTool&) const = default;
};

// A script shipped with a skill, run in an environment holding `requirements`.
struct SkillPythonScript {
  std::string name{};
  std::string path{};
  std::vector<std::string> requirements{};

  bool operator==(const SkillPythonScript&) const = default;
};

struct SkillPythonRuntime {
  std::vector<SkillPythonTool> tools{};
  std::vector<SkillPythonScript> scripts{};

  bool operator==(const SkillPythonRuntime&) const = default;
};

struct Skill {
  std::string name{};  // always passes is_valid_skill_name
  std::string description{};
  std::string file_path{};  // as text: bytes that are not UTF-8 became U+FFFD
  std::string content{};    // the body after the frontmatter, when it was asked for
  SkillSource source = SkillSource::User;
  bool disable_auto_invocation = false;
  SkillPythonRuntime python_runtime{};

  bool operator==(const Skill&) const = default;
};

// Non-empty; only a-z, 0-9 and "-"; starting and ending with a letter or digit;
// no "--". Such names are safe as file names and command words.
bool is_valid_skill_name(std::string_view name);

}  // namespace vorandel_skills::types
