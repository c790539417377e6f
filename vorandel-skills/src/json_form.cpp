/*
 * Turns skills and the Python tools and scripts they declare into JSON objects, in a summary form
 * and in a full form that adds the body text.
 */
#include "vorandel_skills/json_form.h"

namespace vorandel_skills::json_form {

using nlohmann::json;

json to_json(const types::SkillPythonRuntime& runtime) {
  // Starting from json::array() keeps a skill without scripts at [] where a default json value
  // would give null.
  json scripts = json::array();
  for (const auto& script : runtime.scripts) {
    scripts.push_back(
        json{{"name", script.name}, {"path", script.path}, {"requirements", script.requirements}});
  }
  json tools = json::array();
  for (const auto& tool : runtime.tools) {
    tools.push_back(json{{"executable", tool.executable}, {"package", tool.package}});
  }
  return {{"scripts", std::move(scripts)}, {"tools", std::move(tools)}};
}

json summary_json(const types::Skill& skill) {
  return {
      {"description", skill.description},
      {"disable_auto_invocation", skill.disable_auto_invocation},
      {"file_path", skill.file_path},
      {"name", skill.name},
      {"python_runtime", to_json(skill.python_runtime)},
      {"source", types::source_name(skill.source)},
  };
}

json full_json(const types::Skill& skill) {
  json out = summary_json(skill);
  // Assigning through the key adds to the summary object, so a field added to summary_json shows
  // up here as well.
  out["content"] = skill.content;
  return out;
}

}  // namespace vorandel_skills::json_form
