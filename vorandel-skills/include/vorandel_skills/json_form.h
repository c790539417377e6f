#pragma once

// The JSON forms hosts receive (keys ascending, as nlohmann::json keeps them).

#include <nlohmann/json.hpp>

#include "vorandel_skills/types.h"

namespace vorandel_skills::json_form {

// {"scripts": [{"name", "path", "requirements"}], "tools": [{"executable", "package"}]}
nlohmann::json to_json(const types::SkillPythonRuntime& runtime);
// A listed skill: "description", "disable_auto_invocation", "file_path", "name",
// "python_runtime", "source".
nlohmann::json summary_json(const types::Skill& skill);
// The summary with the skill's "content".
nlohmann::json full_json(const types::Skill& skill);

}  // namespace vorandel_skills::json_form
