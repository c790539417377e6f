#pragma once

// Rules ready for matching, and how they match a call.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorandel_platform/regex.h"
#include "vorandel_tools/policy/types.h"

namespace vorandel_tools::policy::rule {

// A rule's matcher with its regular expression compiled (\s \S \w \b in their
// Unicode meaning). Glob patterns stay text: their placeholders are filled in
// at each match.
using CompiledMatcher = std::variant<GlobMatcher, vorandel_platform::UnicodeSearch, AnyMatcher>;

struct CompiledRule {
  CompiledMatcher matcher;
  std::vector<std::string> subjects;
  std::string reason;
  PolicyDecision decision = PolicyDecision::Ask;

  // Whether the rule speaks of this call. `file_path` is the call's
  // normalised path, `command` its command line, `workspace` the workspace
  // exactly as the caller gives it. A rule needing what the call lacks (a
  // path, a command, the home directory, a workspace) does not match.
  //
  // A glob rule for reading also speaks of an ls, glob or grep call whose
  // searched location (passed as `file_path`) lies in the place the rule
  // protects: the pattern's directory ("~/.ssh" for "~/.ssh/id_*") or below,
  // so listing or searching there asks like reading there does.
  bool matches(std::string_view subject, const std::optional<std::filesystem::path>& file_path,
               const std::optional<std::string>& command,
               const std::optional<std::filesystem::path>& workspace) const;

  // The rule's glob pattern for this subject, its placeholders filled in,
  // in its canonical caseless form (vorandel_platform::caseless_form): it
  // matches a path in that form as a disk that folds names compares them.
  // None for a rule of another matcher or subject, or one needing what
  // there is not. Only for a rule that asks or refuses: a name such a disk
  // joins with another is not the other everywhere.
  std::optional<std::string> caseless_pattern(
      std::string_view subject, const std::optional<std::filesystem::path>& workspace) const;
};

// The rule with its regular expression compiled. A pattern that does not
// compile is logged ("policy rule regex failed to compile: {}") and gives
// none; the other matchers are taken over as they are.
std::optional<CompiledRule> compile(const PolicyRule& rule);

}  // namespace vorandel_tools::policy::rule
