/*
 * Decides whether a grant covers a call: the subject must be equal, then a lone "*" covers
 * everything, a file path is matched as a glob, and a command only without a path.
 */
#include "policy/glob_pattern.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/path.h"
#include "vorandel_tools/policy/types.h"

namespace vorandel_tools::policy {

bool SessionGrant::matches(std::string_view call_subject,
                           const std::optional<std::filesystem::path>& file_path,
                           const std::optional<std::string>& command) const {
  if (call_subject != subject) return false;
  if (pattern == "*") return true;
  if (file_path) {
    return glob_matches(path::fold_case(pattern),
                        path::fold_case(vorandel_platform::utf8_lossy(file_path->string())));
  }
  // No wildcards here: "git *" does not cover "git status".
  if (command) return *command == pattern;
  return false;
}

}  // namespace vorandel_tools::policy
