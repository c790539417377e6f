#include "vorandel_tools/policy/engine.h"

#include <fmt/format.h>

#include <mutex>

#include "policy/glob_pattern.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/policy/defaults.h"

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

}  // namespace

PolicyEngine::PolicyEngine() {
  for (const PolicyRule& rule : defaults::builtin_rules()) {
    if (auto compiled = rule::compile(rule)) rules_.push_back(std::move(*compiled));
  }
}

PolicyEvaluation PolicyEngine::evaluate_for_session(
    std::string_view tool_name, const nlohmann::json& arguments, const SessionId& session_id,
    const std::optional<std::filesystem::path>& workspace, const std::filesystem::path& cwd) const {
  const std::string subject = derive_policy_subject(tool_name, arguments);
  const bool yolo = is_yolo_mode(session_id);
  if (!yolo && !workspace && (tool_name == "write" || tool_name == "edit")) {
    return decided(PolicyDecision::Ask, std::string(kNoWorkspaceReason));
  }

  const auto file_path = extract_file_path(tool_name, arguments, cwd);
  const auto command = extract_command(tool_name, arguments);

  for (const auto& rule : rules_) {
    if (rule.decision != PolicyDecision::Deny) continue;
    if (!rule.matches(subject, file_path, command, workspace)) continue;
    // A process call is still put to the user, marked as dangerous.
    const bool ask = command && is_process_subject(subject);
    return decided(ask ? PolicyDecision::AskDangerous : PolicyDecision::Deny, rule.reason);
  }

  if (auto grant = granted(session_id, subject, file_path, command)) return std::move(*grant);

  for (const auto& rule : rules_) {
    if (rule.decision == PolicyDecision::Deny) continue;
    if (!rule.matches(subject, file_path, command, workspace)) continue;
    if (rule.decision == PolicyDecision::Ask && yolo) {
      log_yolo_approval(session_id, subject, rule.reason);
      return decided(PolicyDecision::Allow, rule.reason + std::string(kYoloSuffix));
    }
    return decided(rule.decision, rule.reason);
  }

  if (yolo) {
    log_yolo_approval(session_id, subject, kNoRuleReason);
    return decided(PolicyDecision::Allow, std::string(kYoloNoRuleReason));
  }
  return decided(PolicyDecision::Ask, std::string(kNoRuleReason));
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
  if (tool_name == "run_process" || tool_name == "python_execute") return "*";
  if (const auto file_path = extract_file_path(tool_name, arguments, cwd)) {
    // Escaped, so that a path holding "*", "[" or "{" grants only itself.
    return escape_glob(vorandel_platform::utf8_lossy(file_path->string()));
  }
  return extract_command(tool_name, arguments).value_or("*");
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
