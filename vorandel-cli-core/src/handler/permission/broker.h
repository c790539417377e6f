#pragma once

// Asking the user, through the host, whether one tool call may run.
//
//   PermissionAnswer answer =
//       broker.request_permission(context.server.lines, ask, context.cancel);
//   if (answer.decision == PolicyDecision::Allow && answer.scope == PermissionScope::Session)
//     remember_grant(...);
//
// A "permission_request" event goes out on the output channel and the calling
// thread waits for the host's "permission.respond" (`resolve`). The wait has a
// budget that runs only while the host is not holding the prompt
// ("permission.set_hold"); it also ends when the caller's request is cancelled.
// Every way of ending without an answer denies, and removes the prompt so that
// a late answer finds nothing.
//
// Safe to use from any thread. The pending prompts and the prompt counts each
// sit behind their own mutex, held for one lookup, insertion or removal and
// never across a wait; removing a prompt from the pending map is the one point
// that decides whether an answer reaches its waiter.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_tools/policy/types.h"

namespace vorandel_cli_core::handler::permission {

using vorandel_tools::policy::PolicyDecision;

// How long a prompt waits for the host, counting only the time it is not held.
inline constexpr std::chrono::seconds kPermissionBudget{60};

inline constexpr std::string_view kPermissionRequestEvent = "permission_request";

// How long an allowed answer holds: this call only, or the rest of the session.
enum class PermissionScope { Once, Session };

// What the caller asks the user about.
struct PermissionAsk {
  std::string tool;
  nlohmann::json params;  // the tool arguments exactly as the host gave them
  std::string reason;     // why the user is asked
  bool dangerous = false;
  std::optional<std::uint32_t> countdown_seconds;  // shown by the host only
  // Whether the host may offer an answer for the rest of the session; the
  // event then names the subject such an answer grants.
  bool allow_session_scope = false;
  std::optional<std::string> session_id;
};

// The user's answer: Allow or Deny, and for how long.
struct PermissionAnswer {
  PolicyDecision decision = PolicyDecision::Deny;
  std::optional<PermissionScope> scope;

  bool operator==(const PermissionAnswer&) const = default;
};

// "allow" and "deny" exactly; any other text denies, with a warning.
PolicyDecision parse_decision(std::string_view text);

// "once" and "session" exactly; any other text is no scope.
std::optional<PermissionScope> parse_scope(std::string_view text);

class PermissionBroker {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PermissionBroker(Clock::duration budget = kPermissionBudget);
  ~PermissionBroker();

  PermissionBroker(const PermissionBroker&) = delete;
  PermissionBroker& operator=(const PermissionBroker&) = delete;

  // Sends the "permission_request" event on `lines` (the output channel) and
  // blocks until the answer, the end of the budget (Deny), the cancellation of
  // `cancel` (Deny) or a closed output channel (Deny at once).
  PermissionAnswer request_permission(const protocol::LineSender& lines, const PermissionAsk& ask,
                                      const vorandel_platform::CancellationToken& cancel);

  // Hands the answer to the prompt `request_id`; false when no such prompt is
  // waiting (never made, already answered, timed out or cancelled).
  bool resolve(std::string_view request_id, PermissionAnswer answer);

  // Pauses (`held`) or resumes the prompt's clock; false when no such prompt
  // is waiting.
  bool set_hold(std::string_view request_id, bool held);

 private:
  struct Pending;
  using PromptKey = std::pair<std::optional<std::string>, std::string>;

  std::uint32_t count_prompt(const std::optional<std::string>& session_id,
                             const std::string& subject);
  std::shared_ptr<Pending> find(std::string_view request_id) const;
  std::shared_ptr<Pending> take(std::string_view request_id);
  bool remove_if_owned(const std::string& request_id, const std::shared_ptr<Pending>& pending);
  PermissionAnswer wait(const std::string& request_id, const std::shared_ptr<Pending>& pending,
                        const vorandel_platform::CancellationToken& cancel);

  Clock::duration budget_;

  mutable std::mutex pending_mutex_;
  std::map<std::string, std::shared_ptr<Pending>, std::less<>> pending_;

  std::mutex counts_mutex_;
  // Prompts made per (session, subject); only ever grows.
  std::map<PromptKey, std::uint32_t> prompt_counts_;
};

}  // namespace vorandel_cli_core::handler::permission
