#pragma once

// The data of permission decisions: what a rule or a remembered approval
// decides, how a rule matches, and the rules and approvals themselves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorandel_tools::policy {

enum class PolicyDecision : std::uint8_t {
  Allow = 0,
  Deny = 1,
  Ask = 2,
  // Ask, marking the call as dangerous. Only an evaluation produces it; no
  // rule stores it.
  AskDangerous = 3,
};

// Matches the call's normalised file path. "~" at the start stands for the
// home directory, "${workspace}" for the workspace.
struct GlobMatcher {
  std::string pattern;
};
// Matches the call's command line (a search, not a whole-line match).
struct RegexMatcher {
  std::string pattern;
};
// The subject alone decides.
struct AnyMatcher {};
using RuleMatcher = std::variant<GlobMatcher, RegexMatcher, AnyMatcher>;

// A rule as stored in the built-in table.
struct PolicyRule {
  RuleMatcher matcher;
  std::vector<std::string> subjects;
  std::string reason;  // shown to the user
  PolicyDecision decision = PolicyDecision::Ask;
};

// An approval remembered for the rest of a session.
struct SessionGrant {
  std::string subject;
  // "*" for anything, else a file path glob or an exact command line.
  std::string pattern;
  PolicyDecision decision = PolicyDecision::Allow;

  // A grant covers a call of its subject: every call for "*", else the call's
  // file path when it has one (glob match), else its exact command line.
  bool matches(std::string_view subject, const std::optional<std::filesystem::path>& file_path,
               const std::optional<std::string>& command) const;
};

}  // namespace vorandel_tools::policy
