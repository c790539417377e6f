/*
 * Asks the host for permission and blocks the asking thread until an answer, a time-out or a
 * cancellation. request_permission puts a Pending into a map under a new id, sends the event with
 * that id and sleeps in wait; resolve and set_hold, called from other threads, find the Pending by
 * the id and wake the sleeper. Whoever removes the entry from the map settles the outcome: resolve
 * by taking it, or the waiter by giving up. No method holds two of the broker's locks at once.
 */
#include "handler/permission/broker.h"

#include <fmt/format.h>

#include <condition_variable>

#include "vorandel_platform/ids.h"
#include "vorandel_platform/logging.h"
#include "vorandel_tools/policy/call.h"

namespace vorandel_cli_core::handler::permission {
namespace {

using Json = nlohmann::json;
using vorandel_platform::CancellationToken;

constexpr std::string_view kLogTarget = "vorandel_cli_core::handler::permission";

constexpr std::string_view kRequestIdFormat = "perm-{}";
constexpr std::string_view kAllow = "allow";
constexpr std::string_view kDeny = "deny";
constexpr std::string_view kOnce = "once";
constexpr std::string_view kSession = "session";

constexpr std::string_view kUnknownDecision = "unknown permission decision, defaulting to deny";
constexpr std::string_view kEmitFailed = "failed to emit permission_request event: {}";
constexpr std::string_view kChannelClosed = "channel closed";
constexpr std::string_view kEmitted = "permission_request emitted, waiting for response";
constexpr std::string_view kTimedOut = "permission request timed out after {}s — denying";
constexpr std::string_view kCancelled = "permission request cancelled — denying";
constexpr std::string_view kReceived = "permission response received";
constexpr std::string_view kNoPending = "no pending permission request found (may have timed out)";
constexpr std::string_view kNoPendingForHold =
    "no pending permission request found for hold update";

std::string_view decision_text(PolicyDecision decision) {
  return decision == PolicyDecision::Allow ? kAllow : kDeny;
}

std::string scope_text(const std::optional<PermissionScope>& scope) {
  if (!scope) return "none";
  return std::string(*scope == PermissionScope::Session ? kSession : kOnce);
}

// Writes an absent value as null, so that the key is still present in the event.
Json optional_json(const auto& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

// One waiting prompt, shared by its waiter and whoever answers or holds it.
struct PermissionBroker::Pending {
  // Guards answer and held; the map that leads here has its own mutex.
  std::mutex mutex;
  std::condition_variable_any changed;
  // Set at most once, by resolve, after the prompt has left the map.
  std::optional<PermissionAnswer> answer;
  bool held = false;
};

// The match is exact and case-sensitive: "Allow" is logged as unknown and denied.
PolicyDecision parse_decision(std::string_view text) {
  if (text == kAllow) return PolicyDecision::Allow;
  if (text == kDeny) return PolicyDecision::Deny;
  vorandel_platform::log_warn(kLogTarget, kUnknownDecision, {{"decision", std::string(text)}});
  return PolicyDecision::Deny;
}

// Unknown text gives no scope and, unlike an unknown decision, is not logged.
std::optional<PermissionScope> parse_scope(std::string_view text) {
  if (text == kOnce) return PermissionScope::Once;
  if (text == kSession) return PermissionScope::Session;
  return std::nullopt;
}

PermissionBroker::PermissionBroker(Clock::duration budget) : budget_(budget) {}

PermissionBroker::~PermissionBroker() = default;

PermissionAnswer PermissionBroker::request_permission(const protocol::LineSender& lines,
                                                      const PermissionAsk& ask,
                                                      const CancellationToken& cancel) {
  const std::string request_id = fmt::format(kRequestIdFormat, vorandel_platform::new_uuid_v4());
  auto pending = std::make_shared<Pending>();
  {
    // The entry must be in the map before the event goes out, or a quick answer would find no
    // pending prompt and be lost.
    std::lock_guard lock(pending_mutex_);
    pending_.insert_or_assign(request_id, pending);
  }

  const std::string subject =
      vorandel_tools::policy::permission_prompt_subject(ask.tool, ask.params);
  // Counted before sending, so a prompt whose event cannot be sent still adds to the count.
  const std::uint32_t count = count_prompt(ask.session_id, subject);

  Json data = {
      {"request_id", request_id},
      {"tool", ask.tool},
      {"params", ask.params},
      {"reason", ask.reason},
      {"dangerous", ask.dangerous},
      {"countdown_seconds", optional_json(ask.countdown_seconds)},
      {"allow_session_scope", ask.allow_session_scope},
      {"session_id", optional_json(ask.session_id)},
      {"request_count_for_session", count},
      {"grant_subject", ask.allow_session_scope ? Json(subject) : Json(nullptr)},
      {"grant_pattern", nullptr},
  };
  // The event carries the prompt's own id, not the id of the request that asks.
  if (!lines.send(protocol::event_line(request_id, kPermissionRequestEvent, std::move(data)))) {
    vorandel_platform::log_warn(kLogTarget, fmt::format(kEmitFailed, kChannelClosed));
    // No answer can be expected for an event that was not sent, so the entry is removed and the
    // default answer, a denial, is returned at once.
    remove_if_owned(request_id, pending);
    return {};
  }
  vorandel_platform::log_debug(kLogTarget, kEmitted,
                               {{"request_id", request_id}, {"tool", ask.tool}});
  return wait(request_id, pending, cancel);
}

// Sleeps until an answer, the end of the budget or a cancellation, then settles who owns the
// outcome. The budget counts only time spent while not held: with 60 s, a prompt held after 20 s
// for five minutes has 40 s left once released.
PermissionAnswer PermissionBroker::wait(const std::string& request_id,
                                        const std::shared_ptr<Pending>& pending,
                                        const CancellationToken& cancel) {
  Clock::duration remaining = budget_;
  {
    std::unique_lock lock(pending->mutex);
    while (!pending->answer && !cancel.is_cancelled()) {
      // Tested before the remaining time, so a hold that arrives just as the budget ends still
      // keeps the prompt open; it then times out on release if no answer has come.
      if (pending->held) {
        // No clock runs while the host shows the prompt.
        cancel.wait(pending->changed, lock, [&] { return pending->answer || !pending->held; });
        continue;
      }
      // A late wake-up can take the remainder below zero, so the test is not for equality.
      if (remaining <= Clock::duration::zero()) break;
      const auto started = Clock::now();
      cancel.wait_until(pending->changed, lock, started + remaining,
                        [&] { return pending->answer || pending->held; });
      // Charged after every timed sleep, whatever ended it, so repeated holds cannot win back time
      // already used.
      remaining -= Clock::now() - started;
    }
    if (pending->answer) {
      vorandel_platform::log_debug(
          kLogTarget, kReceived,
          {{"request_id", request_id},
           {"decision", std::string(decision_text(pending->answer->decision))},
           {"scope", scope_text(pending->answer->scope)}});
      return *pending->answer;
    }
  }

  // Read once, so that the log text and the answer returned at the end follow the same view of the
  // cancellation.
  const bool cancelled = cancel.is_cancelled();
  // Done with the prompt's mutex released. True means that resolve can no longer find the prompt,
  // so denying here cannot contradict an answer reported as delivered.
  if (remove_if_owned(request_id, pending)) {
    if (cancelled) {
      vorandel_platform::log_info(kLogTarget, kCancelled, {{"request_id", request_id}});
    } else {
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(budget_).count();
      vorandel_platform::log_warn(kLogTarget, fmt::format(kTimedOut, seconds),
                                  {{"request_id", request_id}});
    }
    return {};
  }
  // An answer took the prompt out of the map first and is being handed over:
  // after the time-out it still counts; a cancelled request denies whatever it says.
  std::unique_lock lock(pending->mutex);
  // Has neither time limit nor cancellation: resolve has already taken the entry and stores the
  // answer as its next step. Code put between those two steps in resolve would lengthen this wait.
  pending->changed.wait(lock, [&] { return pending->answer.has_value(); });
  return cancelled ? PermissionAnswer{} : *pending->answer;
}

bool PermissionBroker::resolve(std::string_view request_id, PermissionAnswer answer) {
  // Taking the entry out, not just finding it, lets one answer through: a second one for the same
  // id gets false.
  std::shared_ptr<Pending> pending = take(request_id);
  if (!pending) {
    vorandel_platform::log_warn(kLogTarget, kNoPending, {{"request_id", std::string(request_id)}});
    return false;
  }
  {
    std::lock_guard lock(pending->mutex);
    pending->answer = std::move(answer);
  }
  pending->changed.notify_all();
  return true;
}

bool PermissionBroker::set_hold(std::string_view request_id, bool held) {
  // Leaves the entry in the map, since a held prompt still needs its answer.
  std::shared_ptr<Pending> pending = find(request_id);
  if (!pending) {
    vorandel_platform::log_warn(
        kLogTarget, kNoPendingForHold,
        {{"request_id", std::string(request_id)}, {"held", held ? "true" : "false"}});
    return false;
  }
  {
    std::lock_guard lock(pending->mutex);
    pending->held = held;
  }
  // Wakes the waiter in both directions: a hold stops its clock, a release starts it again with
  // what remained.
  pending->changed.notify_all();
  return true;
}

std::uint32_t PermissionBroker::count_prompt(const std::optional<std::string>& session_id,
                                             const std::string& subject) {
  std::lock_guard lock(counts_mutex_);
  // A new key starts at zero, so the first prompt reports 1. Prompts without a session are counted
  // together by subject.
  return ++prompt_counts_[PromptKey(session_id, subject)];
}

std::shared_ptr<PermissionBroker::Pending> PermissionBroker::find(
    std::string_view request_id) const {
  std::lock_guard lock(pending_mutex_);
  auto it = pending_.find(request_id);
  return it == pending_.end() ? nullptr : it->second;
}

std::shared_ptr<PermissionBroker::Pending> PermissionBroker::take(std::string_view request_id) {
  std::lock_guard lock(pending_mutex_);
  auto it = pending_.find(request_id);
  if (it == pending_.end()) return nullptr;
  // Moved out before the erase, which would destroy the map's own pointer.
  std::shared_ptr<Pending> pending = std::move(it->second);
  pending_.erase(it);
  return pending;
}

// Tells the waiter whether it was first. False means that the id is gone, or stands for another
// prompt, which is left alone.
bool PermissionBroker::remove_if_owned(const std::string& request_id,
                                       const std::shared_ptr<Pending>& pending) {
  std::lock_guard lock(pending_mutex_);
  auto it = pending_.find(request_id);
  if (it == pending_.end() || it->second != pending) return false;
  pending_.erase(it);
  return true;
}

}  // namespace vorandel_cli_core::handler::permission
