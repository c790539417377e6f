#pragma once

// The process-wide permission decision for a tool call the host asks to run:
// allow it, refuse it, or ask the user (marking it dangerous when a refusing
// rule matched a process call). Besides the built-in rules it keeps, per
// session and in memory only, the approvals the user granted and whether the
// session is in YOLO mode (what would be asked is allowed). Calls without a
// session id share one key of their own.
//
// Safe to call from any thread. The rules never change; grants and YOLO
// sessions each sit behind their own reader-writer lock, held for one short
// step and never together.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_tools/policy/rule.h"
#include "vorandel_tools/policy/types.h"

namespace vorandel_tools::policy {

struct ProcessCall;

namespace shell_line {
struct LinkPlace;
}  // namespace shell_line

inline constexpr std::string_view kNoWorkspaceReason =
    "No workspace specified — write operations require confirmation";
inline constexpr std::string_view kSessionGrantReason = "Allowed by session grant";
inline constexpr std::string_view kNoRuleReason = "No matching rule — defaulting to ask";
inline constexpr std::string_view kYoloNoRuleReason =
    "Auto-approved by YOLO mode (no matching rule)";
// A process call whose command line hides what it runs or writes (a program
// named by an expansion, an unclosed quote, a write to a place named by a
// variable) is asked about as a dangerous one.
inline constexpr std::string_view kUnreadableLineReason =
    "Command line cannot be fully checked — confirm before running";
// Appended to the reason of an asking rule that YOLO mode approves.
inline constexpr std::string_view kYoloSuffix = " (Auto-approved by YOLO mode)";

struct PolicyEvaluation {
  std::optional<std::string> reason;  // always set by this engine
  // Arguments to run the call with instead; this engine never replaces them.
  std::optional<nlohmann::json> replacement_input;
  PolicyDecision decision = PolicyDecision::Ask;
};

using SessionId = std::optional<std::string>;

class PolicyEngine {
 public:
  // Judges by the built-in rules, compiled once for the process when the first call is judged
  // (see defaults::compiled_builtin_rules): making an engine costs next to nothing.
  PolicyEngine() = default;

  // In order: a write or edit without a workspace is asked (unless in YOLO
  // mode); a refusing rule refuses (a process call is asked as dangerous
  // instead), whatever the grants or YOLO mode. A run_process line is judged
  // command by command (a direct call as the argument list the runner will
  // start): a refusing rule matching any of its simple commands, a line that
  // cannot be fully read, or a file its redirections or tee write (or a
  // link it makes) where the write tool is refused, in any case or Unicode
  // form of that place's name, asks as dangerous, whatever the grants or YOLO
  // mode. Then a matching grant of the session allows; then a file the line
  // writes where the write tool would be asked about asks; then the first
  // other matching rule decides (YOLO mode allows what it would ask); with no
  // rule, ask (YOLO: allow). `workspace` is taken exactly as given; relative
  // file paths are resolved against `cwd`.
  PolicyEvaluation evaluate_for_session(std::string_view tool_name, const nlohmann::json& arguments,
                                        const SessionId& session_id,
                                        const std::optional<std::filesystem::path>& workspace,
                                        const std::filesystem::path& cwd) const;

  // Remembers a grant; one with the same subject and pattern is kept as it is.
  void grant_session(const SessionId& session_id, std::string subject, std::string pattern,
                     PolicyDecision decision);

  // What to store in a grant for this call: its policy subject, and as
  // pattern "*" for process calls (every later call of that subject), else
  // the call's normalised path written as a glob matching only that path,
  // else its command line, else "*".
  std::string session_grant_subject(std::string_view tool_name,
                                    const nlohmann::json& arguments) const;
  std::string session_grant_pattern(std::string_view tool_name, const nlohmann::json& arguments,
                                    const std::filesystem::path& cwd) const;

  bool is_yolo_mode(const SessionId& session_id) const;
  void set_yolo_mode(const SessionId& session_id, bool enabled);

  void clear_session_grants(const SessionId& session_id);
  // The session's grants and its YOLO mode (when the session is deleted).
  void clear_session_state(const SessionId& session_id);

 private:
  // evaluate_for_session of a call already read, with its normalised path
  // (if it has one), logging what YOLO mode approves only when asked to.
  PolicyEvaluation evaluate(const ProcessCall& call,
                            const std::optional<std::filesystem::path>& file_path,
                            const SessionId& session_id,
                            const std::optional<std::filesystem::path>& workspace,
                            const std::filesystem::path& cwd, bool log_yolo_approvals) const;
  // The files a process call's line writes, the places it makes links at,
  // and the places below which it writes files it does not name, each
  // judged as a write there: a place the write tool may not touch (or one
  // such a rule names in any case or Unicode form, or one below a place
  // written below) asks as dangerous, else one it would be asked about
  // asks. None when every write would be allowed.
  std::optional<PolicyEvaluation> judge_writes(
      const std::vector<std::filesystem::path>& written,
      const std::vector<shell_line::LinkPlace>& link_places,
      const std::vector<std::filesystem::path>& written_below, const SessionId& session_id,
      const std::optional<std::filesystem::path>& workspace,
      const std::filesystem::path& cwd) const;
  std::optional<PolicyEvaluation> granted(const SessionId& session_id, std::string_view subject,
                                          const std::optional<std::filesystem::path>& file_path,
                                          const std::optional<std::string>& command) const;

  mutable std::shared_mutex grants_mutex_;
  std::map<SessionId, std::vector<SessionGrant>> grants_;
  mutable std::shared_mutex yolo_mutex_;
  std::set<SessionId> yolo_sessions_;
};

}  // namespace vorandel_tools::policy
