#include "vorandel_tools/policy/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "policy/glob_pattern.h"
#include "policy/shell_line.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/os.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/policy/defaults.h"
#include "vorandel_tools/policy/path.h"
#include "vorandel_tools/process/target.h"
#include "vorandel_tools/util/one_of.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::policy {
namespace {

constexpr std::string_view kLogTarget = "vorandel_tools::policy";
constexpr std::string_view kYoloApproved = "policy:yolo:auto-approve";

bool is_process_subject(std::string_view subject) {
  return subject == kTerminalSubject || subject == kDirectSubject || subject == kPythonSubject;
}

PolicyEvaluation decided(PolicyDecision decision, std::string reason) {
  return PolicyEvaluation{std::move(reason), std::nullopt, decision};
}

void log_yolo_approval(const SessionId& session_id, std::string_view subject,
                       std::string_view reason) {
  vorandel_platform::log_info(kLogTarget, kYoloApproved,
                              {{"session_id", session_id.value_or("")},
                               {"tool", std::string(subject)},
                               {"reason", std::string(reason)}});
}

// The program /bin/sh runs here: the file it leads to (dash on Debian). On
// macOS /bin/sh is a launcher of the shell that /private/var/select/sh
// leads to: bash, unless the user chose another.
shell_line::Dialect system_sh_dialect() {
  for (const char* sh : {"/private/var/select/sh", "/bin/sh"}) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::canonical(sh, error);
    if (!error) return shell_line::dialect_of_system_sh(program.filename().string());
  }
  return shell_line::Dialect::Posix;
}

// Where a run_process call's line starts: the call's own "cwd" below the
// tool's, with "~" and CDPATH as its shell will see them, the variables the
// call sets for it over the server's own, and the shell that will read it.
shell_line::Start line_start(const ProcessCall& call, const std::filesystem::path& cwd) {
  shell_line::Start start;
  start.directory = call.cwd ? util::path::resolve_path(*call.cwd, cwd) : cwd;
  if (const char* home = std::getenv("HOME")) start.home = std::filesystem::path(home);
  const char* cd_path = std::getenv("CDPATH");
  start.cd_searches = cd_path != nullptr && *cd_path != '\0';
  start.environment = call.environment;
  for (const std::string_view variable : shell_line::locale_variable_names()) {
    if (const char* value = std::getenv(std::string(variable).c_str())) {
      start.server_environment.emplace_back(variable, value);
    }
  }
  start.sh_dialect = system_sh_dialect();
  start.bsd_sed = vorandel_platform::os::system_sed_is_bsd();
  const auto shell = run_process::terminal_shell();
  const auto name = shell ? normalize_program_name(*shell) : std::nullopt;
  start.dialect = name ? shell_line::dialect_of_shell(*name, start.sh_dialect) : std::nullopt;
  // A line that starts with "-" is handed to the shell as its options.
  if (call.line && call.line->starts_with('-')) start.dialect.reset();
  return start;
}

// What a run_process call runs, command by command, and the files its line
// writes; none for Python, and for a call whose command cannot be made out
// (the rules then see only its command text). A direct call is read as the
// argument list the runner will really start, after its rewrites.
std::optional<shell_line::Reading> read_process_call(const ProcessCall& call,
                                                     const std::filesystem::path& cwd) {
  if (call.subject == kPythonSubject) return std::nullopt;
  if (call.mode == CallMode::Terminal) {
    if (!call.line) return std::nullopt;
    return shell_line::read_shell_line(*call.line, line_start(call, cwd));
  }
  auto command = direct_command_as_run(call, run_process::detected_bun);
  if (!command) return std::nullopt;
  std::vector<std::string> words{std::move(command->program)};
  words.insert(words.end(), command->args.begin(), command->args.end());
  return shell_line::read_argument_list(words, line_start(call, cwd));
}

// One of the simple commands a call runs, as the rules judge it: those read
// from a shell line as shell lines are.
struct JudgedCommand {
  std::optional<std::string> text;
  std::string_view subject;
};

// The reading's commands, each once: a line often runs the same command
// again (in a loop, in each of its branches).
std::vector<JudgedCommand> distinct_commands(const shell_line::Reading& reading,
                                             std::string_view subject) {
  std::vector<JudgedCommand> judged;
  std::unordered_set<std::string_view> seen[2];
  for (const shell_line::Command& command : reading.commands) {
    if (!seen[command.in_shell_line ? 1 : 0].insert(command.text).second) continue;
    judged.push_back({command.text, command.in_shell_line ? kTerminalSubject : subject});
  }
  return judged;
}

// Whether the rule speaks of one of the simple commands the call runs.
bool runs_matching_command(const rule::CompiledRule& rule,
                           const std::vector<JudgedCommand>& commands,
                           const std::optional<std::filesystem::path>& workspace) {
  return std::any_of(commands.begin(), commands.end(), [&](const JudgedCommand& command) {
    return rule.matches(command.subject, std::nullopt, command.text, workspace);
  });
}

// Whether a rule's pattern may match some file at or below a place (both
// caseless): the place itself or a file in it, or the pattern's fixed start
// lies below the place ("/etc/**" below "/").
bool may_match_below(const std::string& pattern, const std::string& place) {
  if (glob_matches(pattern, place) || glob_matches(pattern, place + "/0")) return true;
  const std::string fixed = pattern.substr(0, pattern.find_first_of("*?[{\\!"));
  const std::string folder = place.ends_with('/') ? place : place + "/";
  return fixed.starts_with(folder);
}

}  // namespace

PolicyEvaluation PolicyEngine::evaluate_for_session(
    std::string_view tool_name, const nlohmann::json& arguments, const SessionId& session_id,
    const std::optional<std::filesystem::path>& workspace, const std::filesystem::path& cwd) const {
  return evaluate(read_tool_call(tool_name, arguments),
                  extract_file_path(tool_name, arguments, cwd), session_id, workspace, cwd, true);
}

PolicyEvaluation PolicyEngine::evaluate(const ProcessCall& call,
                                        const std::optional<std::filesystem::path>& file_path,
                                        const SessionId& session_id,
                                        const std::optional<std::filesystem::path>& workspace,
                                        const std::filesystem::path& cwd,
                                        bool log_yolo_approvals) const {
  const std::string& subject = call.subject;
  const bool yolo = is_yolo_mode(session_id);
  if (!yolo && !workspace && (call.tool == "write" || call.tool == "edit")) {
    return decided(PolicyDecision::Ask, std::string(kNoWorkspaceReason));
  }

  const std::optional<std::string>& command = call.command;
  // Each command of the line is judged, not only the line's start: a
  // destructive command may hide after "&&", behind "env" or in "sh -c".
  const auto reading = read_process_call(call, cwd);
  const std::vector<JudgedCommand> commands =
      reading ? distinct_commands(*reading, subject) : std::vector<JudgedCommand>{};

  // Compiled by the first call judged in the process, not when the engine is made: a server
  // answers its first request without paying for rules it may never need.
  const std::vector<rule::CompiledRule>& rules = defaults::compiled_builtin_rules();
  for (const auto& rule : rules) {
    if (rule.decision != PolicyDecision::Deny) continue;
    if (rule.matches(subject, file_path, command, workspace)) {
      // A process call is still put to the user, marked as dangerous.
      const bool ask = command && is_process_subject(subject);
      return decided(ask ? PolicyDecision::AskDangerous : PolicyDecision::Deny, rule.reason);
    }
    if (runs_matching_command(rule, commands, workspace)) {
      return decided(PolicyDecision::AskDangerous, rule.reason);
    }
  }
  std::optional<PolicyEvaluation> writes_asked;
  if (reading) {
    // What cannot be read may be destructive: asked like a destructive call.
    if (reading->opaque) {
      return decided(PolicyDecision::AskDangerous, std::string(kUnreadableLineReason));
    }
    writes_asked = judge_writes(reading->written, reading->link_places, reading->written_below,
                                session_id, workspace, cwd);
    if (writes_asked && writes_asked->decision == PolicyDecision::AskDangerous) {
      return std::move(*writes_asked);
    }
  }

  if (auto grant = granted(session_id, subject, file_path, command)) return std::move(*grant);
  // A write the write rules only ask about is asked like the call itself:
  // the session's grant for the call covers it.
  if (writes_asked) return std::move(*writes_asked);

  for (const auto& rule : rules) {
    if (rule.decision == PolicyDecision::Deny) continue;
    if (!rule.matches(subject, file_path, command, workspace)) continue;
    if (rule.decision == PolicyDecision::Ask && yolo) {
      if (log_yolo_approvals) log_yolo_approval(session_id, subject, rule.reason);
      return decided(PolicyDecision::Allow, rule.reason + std::string(kYoloSuffix));
    }
    return decided(rule.decision, rule.reason);
  }

  if (yolo) {
    if (log_yolo_approvals) log_yolo_approval(session_id, subject, kNoRuleReason);
    return decided(PolicyDecision::Allow, std::string(kYoloNoRuleReason));
  }
  return decided(PolicyDecision::Ask, std::string(kNoRuleReason));
}

std::optional<PolicyEvaluation> PolicyEngine::judge_writes(
    const std::vector<std::filesystem::path>& written,
    const std::vector<shell_line::LinkPlace>& link_places,
    const std::vector<std::filesystem::path>& written_below, const SessionId& session_id,
    const std::optional<std::filesystem::path>& workspace, const std::filesystem::path& cwd) const {
  // Each place as the rules match it: a file written through whatever
  // stands there, a link made anew in the place of what stood there.
  std::vector<std::filesystem::path> places;
  for (const auto& place : written) places.push_back(path::normalize_for_matching(place, cwd));
  for (const auto& made : link_places) {
    if (auto place =
            path::normalize_new_name_for_matching(made.place, cwd, made.folder_not_followed)) {
      places.push_back(std::move(*place));
    }
  }
  // Below a place, any file: one there stands for those the rules name no
  // other way, and the refusing rules are matched against all of them.
  std::vector<std::string> below;
  for (const auto& place : written_below) {
    const std::filesystem::path normal = path::normalize_for_matching(place, cwd);
    below.push_back(vorandel_platform::caseless_form(normal.string()));
    places.push_back(normal / "0");
  }
  if (places.empty()) return std::nullopt;
  // A disk that folds names (macOS's, by default) reaches a protected place
  // by every name it joins with it ("~/.SSH/k", "/ETC/x"): such a write is
  // asked about as dangerous, here as there. Only the refusing rules fold:
  // the workspace does not take in a name that differs from it in case on
  // a disk that does not fold.
  std::vector<std::pair<std::string, const rule::CompiledRule*>> refused;
  for (const auto& rule : defaults::compiled_builtin_rules()) {
    if (rule.decision != PolicyDecision::Deny) continue;
    if (auto pattern = rule.caseless_pattern("write", workspace)) {
      refused.emplace_back(std::move(*pattern), &rule);
    }
  }
  for (const std::string& place : below) {
    for (const auto& [pattern, rule] : refused) {
      if (may_match_below(pattern, place))
        return decided(PolicyDecision::AskDangerous, rule->reason);
    }
  }
  const ProcessCall write_call = read_tool_call("write", nlohmann::json::object());
  std::optional<PolicyEvaluation> asked;
  for (const auto& place : places) {
    const std::string caseless = vorandel_platform::caseless_form(place.string());
    for (const auto& [pattern, rule] : refused) {
      if (glob_matches(pattern, caseless)) {
        return decided(PolicyDecision::AskDangerous, rule->reason);
      }
    }
    // The call as a whole is what is approved: nothing is logged per place.
    const PolicyEvaluation as_write =
        evaluate(write_call, place, session_id, workspace, cwd, false);
    const std::string reason = as_write.reason.value_or("");
    // A place the write tool may not touch: the call is put to the user,
    // marked as dangerous, as process calls a refusing rule matches are.
    if (as_write.decision == PolicyDecision::Deny) {
      return decided(PolicyDecision::AskDangerous, reason);
    }
    if (as_write.decision != PolicyDecision::Allow && !asked) {
      asked = decided(PolicyDecision::Ask, reason);
    }
  }
  return asked;
}

std::optional<PolicyEvaluation> PolicyEngine::granted(
    const SessionId& session_id, std::string_view subject,
    const std::optional<std::filesystem::path>& file_path,
    const std::optional<std::string>& command) const {
  std::shared_lock lock(grants_mutex_);
  const auto session = grants_.find(session_id);
  if (session == grants_.end()) return std::nullopt;
  for (const SessionGrant& grant : session->second) {
    if (grant.matches(subject, file_path, command)) {
      return decided(grant.decision, std::string(kSessionGrantReason));
    }
  }
  return std::nullopt;
}

void PolicyEngine::grant_session(const SessionId& session_id, std::string subject,
                                 std::string pattern, PolicyDecision decision) {
  std::unique_lock lock(grants_mutex_);
  std::vector<SessionGrant>& grants = grants_[session_id];
  for (const SessionGrant& grant : grants) {
    if (grant.subject == subject && grant.pattern == pattern) return;
  }
  grants.push_back(SessionGrant{std::move(subject), std::move(pattern), decision});
}

std::string PolicyEngine::session_grant_subject(std::string_view tool_name,
                                                const nlohmann::json& arguments) const {
  return derive_policy_subject(tool_name, arguments);
}

std::string PolicyEngine::session_grant_pattern(std::string_view tool_name,
                                                const nlohmann::json& arguments,
                                                const std::filesystem::path& cwd) const {
  ProcessCall call = read_tool_call(tool_name, arguments);
  if (call.mode != CallMode::NotProcess) return "*";
  if (const auto file_path = extract_file_path(tool_name, arguments, cwd)) {
    // Escaped, so that a path holding "*", "[" or "{" grants only itself.
    return escape_glob(vorandel_platform::utf8_lossy(file_path->string()));
  }
  return std::move(call.command).value_or("*");
}

bool PolicyEngine::is_yolo_mode(const SessionId& session_id) const {
  std::shared_lock lock(yolo_mutex_);
  return yolo_sessions_.contains(session_id);
}

void PolicyEngine::set_yolo_mode(const SessionId& session_id, bool enabled) {
  std::unique_lock lock(yolo_mutex_);
  if (enabled) {
    yolo_sessions_.insert(session_id);
  } else {
    yolo_sessions_.erase(session_id);
  }
}

void PolicyEngine::clear_session_grants(const SessionId& session_id) {
  std::unique_lock lock(grants_mutex_);
  grants_.erase(session_id);
}

void PolicyEngine::clear_session_state(const SessionId& session_id) {
  clear_session_grants(session_id);
  set_yolo_mode(session_id, false);
}

}  // namespace vorandel_tools::policy
