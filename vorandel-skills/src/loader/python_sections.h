#pragma once

// The "python_tools:" and "python_scripts:" sections of a skill body: loose,
// indentation-blind lists of "key: value" lines that declare the Python
// packages and scripts a skill needs.

#include <optional>
#include <string_view>

#include "vorandel_skills/types.h"

namespace vorandel_skills::loader {

// A tool or script still being read; moved into the runtime when its item ends.
using PendingTool = std::optional<types::SkillPythonTool>;
using PendingScript = std::optional<types::SkillPythonScript>;

// Keeps the pending tool when it names a package (the executable defaults to
// the package); the pending tool is empty afterwards either way.
void finish_tool(types::SkillPythonRuntime& runtime, PendingTool& pending);
// Keeps the pending script when it has both a name and a path; the pending
// script is empty afterwards either way.
void finish_script(types::SkillPythonRuntime& runtime, PendingScript& pending);

types::SkillPythonRuntime read_python_runtime(std::string_view body);

}  // namespace vorandel_skills::loader
