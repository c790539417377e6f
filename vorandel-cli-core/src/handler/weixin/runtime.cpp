/*
 * Advances the long-poll state one response at a time. parse_updates_response classifies the
 * response, and poll_once applies the result to a copy of the state and lists the events;
 * simulate_runtime chains such steps over given responses. WeixinRuntime does the same through a
 * transport and stores each new state, so a request must be built after the previous poll has been
 * folded in. Service errors go through transport::record_failure, failed posts and unreadable
 * answers through transport::apply_transport_error. parse_poll_result stands apart: it reads a
 * login answer and touches no state.
 */
#include "handler/weixin/runtime.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "handler/weixin/config.h"
#include "handler/weixin/inbound.h"

namespace vorandel_cli_core::handler::weixin::runtime {
namespace {

using nlohmann::json;
using types::RuntimeEventKind;
using types::RuntimeStatus;
using types::UpdatesStatus;
using types::WeixinConfig;
using types::WeixinInboundEnvelope;
using types::WeixinPollOnceResult;
using types::WeixinRuntimeEvent;
using types::WeixinRuntimeState;
using types::WeixinTransportRequest;
using types::WeixinUpdatesResult;
using vorandel_platform::Failure;

constexpr std::string_view kConnected = "connected";
constexpr std::string_view kIdle = "idle";
constexpr std::string_view kEmitMessage = "emit_message";
constexpr std::string_view kWaitForReauth = "wait_for_reauth";
constexpr std::string_view kFetchUpdates = "fetch_updates";

constexpr std::string_view kConfirmed = "confirmed";
// Compared exactly with the status the service sends, so the spelling must stay as it is.
constexpr std::string_view kRedirect = "scaned_but_redirect";

// Every event of one step carries the state after the whole step.
WeixinRuntimeEvent event(RuntimeEventKind kind, std::string_view action,
                         const WeixinRuntimeState& after,
                         std::optional<WeixinInboundEnvelope> message = std::nullopt) {
  return {.kind = kind,
          .status = after.status,
          .action = std::string(action),
          .message = std::move(message),
          .cursor = after.cursor,
          .timeout_ms = after.timeout_ms,
          .consecutive_failures = after.consecutive_failures};
}

}  // namespace

Outcome<WeixinUpdatesResult> parse_updates_response(const json& response,
                                                    const WeixinConfig& config) {
  if (!response.is_object()) return Failure{std::string(kResponseNotObject)};
  // A missing code reads as 0, which means success: an empty object {} is an Ok response without
  // messages.
  const int64_t ret = config::integer_field(response, "ret").value_or(0);
  const int64_t errcode = config::integer_field(response, "errcode").value_or(0);

  WeixinUpdatesResult result;
  // Read before the status is known, so an error response can also bring a new cursor or time-out,
  // and poll_once will take them over.
  result.next_cursor = config::string_field(response, "get_updates_buf");
  result.timeout_ms = config::unsigned_field(response, "longpolling_timeout_ms");
  // The expired code in either field outranks an ordinary error in the other. With ret -14 and
  // errcode 5 the status is SessionExpired, while error_code reports 5, since a non-zero errcode
  // is preferred.
  if (errcode == kSessionExpiredCode) {
    result.status = UpdatesStatus::SessionExpired;
    result.error_code = errcode;
  } else if (ret == kSessionExpiredCode) {
    result.status = UpdatesStatus::SessionExpired;
    result.error_code = errcode != 0 ? errcode : ret;
  } else if (ret != 0 || errcode != 0) {
    result.status = UpdatesStatus::RetryableError;
    result.error_code = errcode != 0 ? errcode : ret;
  } else {
    result.status = UpdatesStatus::Ok;
    if (const json* messages = vorandel_platform::find_member(response, "msgs");
        messages != nullptr && messages->is_array()) {
      for (const json& message : *messages) {
        // Messages that are not allowed are kept here too, in the order received; poll_once is
        // what filters them.
        result.messages.push_back(inbound::normalize_inbound(message, config));
      }
    }
  }
  return result;
}

Outcome<WeixinPollOnceResult> poll_once(const WeixinRuntimeState& state, const json& response,
                                        const WeixinConfig& config) {
  auto parsed = parse_updates_response(response, config);
  if (!parsed) return Failure{std::move(parsed).error()};
  WeixinUpdatesResult& updates = *parsed;

  WeixinRuntimeState next = state;
  // An empty cursor means the response brought none. Overwriting with it would lose the position:
  // state "c1" and a response without "get_updates_buf" must poll again from "c1".
  if (!updates.next_cursor.empty()) next.cursor = updates.next_cursor;
  if (updates.timeout_ms) next.timeout_ms = *updates.timeout_ms;

  WeixinPollOnceResult result;
  switch (updates.status) {
    case UpdatesStatus::RetryableError: {
      // The failure count and the retry action come from record_failure. It takes over the state,
      // which from here on is read from step.state.
      transport::FailureStep step = transport::record_failure(std::move(next));
      result.state = std::move(step.state);
      // Only the state member was moved out of step, so step.action is still valid.
      result.events.push_back(event(RuntimeEventKind::RetryScheduled, step.action, result.state));
      break;
    }
    case UpdatesStatus::SessionExpired:
      next.status = RuntimeStatus::Degraded;
      // An expired session is not counted as a failure and ends a running streak: after three
      // failures the count goes back to 0.
      next.consecutive_failures = 0;
      result.state = std::move(next);
      result.events.push_back(
          event(RuntimeEventKind::SessionExpired, kWaitForReauth, result.state));
      break;
    case UpdatesStatus::Ok: {
      // Must be read before the next line overwrites the status, or the change to connected would
      // go unreported.
      const bool was_connected = next.status == RuntimeStatus::Connected;
      next.status = RuntimeStatus::Connected;
      next.consecutive_failures = 0;
      // next is moved from here on, so the events below are built from result.state.
      result.state = std::move(next);
      if (!was_connected) {
        result.events.push_back(event(RuntimeEventKind::StatusChanged, kConnected, result.state));
      }
      bool emitted = false;
      for (WeixinInboundEnvelope& message : updates.messages) {
        // A message that is not allowed leaves no event, so a poll that brings only such messages
        // ends as idle.
        if (!message.allow) continue;
        result.events.push_back(event(RuntimeEventKind::MessageReceived, kEmitMessage,
                                      result.state, std::move(message)));
        emitted = true;
      }
      // Independent of the connected event: a first successful poll without allowed messages gives
      // two StatusChanged events, "connected" and then "idle".
      if (!emitted) {
        result.events.push_back(event(RuntimeEventKind::StatusChanged, kIdle, result.state));
      }
      break;
    }
  }
  return result;
}

Outcome<types::WeixinRuntimeSimulation> simulate_runtime(const std::vector<json>& responses,
                                                         const WeixinConfig& config) {
  types::WeixinRuntimeSimulation simulation;
  WeixinRuntimeState state = simulation.initial;
  for (std::size_t i = 0; i < responses.size(); ++i) {
    auto polled = poll_once(state, responses[i], config);
    if (!polled) return Failure{std::move(polled).error()};
    // Carries cursor, time-out and failure count into the next response, so the order of the
    // responses matters.
    state = polled->state;
    const auto& events = polled->events;
    // The step's action is that of its last event. A first poll with one allowed message lists
    // "connected" then "emit_message" and reports "emit_message"; a poll without one reports
    // "idle". Only allowed messages are counted, because poll_once creates events for no others.
    simulation.steps.push_back(
        {.index = i,
         .status = state.status,
         .cursor = state.cursor,
         .timeout_ms = state.timeout_ms,
         .consecutive_failures = state.consecutive_failures,
         .emitted_messages = static_cast<uint64_t>(
             std::count_if(events.begin(), events.end(),
                           [](const WeixinRuntimeEvent& e) {
                             return e.kind == RuntimeEventKind::MessageReceived;
                           })),
         .action = events.empty() ? std::string(kIdle) : events.back().action});
  }
  simulation.final_state = std::move(state);
  return simulation;
}

WeixinTransportRequest build_updates_request(const WeixinRuntimeState& state,
                                             const WeixinConfig& config) {
  // The cursor goes back under the same key it was read from, "get_updates_buf", and the time-out
  // is the last one the service gave, or the initial one if it gave none.
  return {.endpoint = std::string(transport::kLongPollEndpoint),
          .timeout_ms = state.timeout_ms,
          .token = config.token,
          .payload = json{{"get_updates_buf", state.cursor}}};
}

Outcome<types::WeixinPollResult> parse_poll_result(const json& response,
                                                   std::string_view fallback_base_url) {
  if (!response.is_object()) return Failure{std::string(kResponseNotObject)};
  types::WeixinPollResult result;
  result.status = config::string_field(response, "status");
  if (result.status == kConfirmed) {
    result.account_id = config::optional_string_field(response, "ilink_bot_id");
    result.token = config::optional_string_field(response, "bot_token");
    // Both values are required, and a blank one counts as missing, so a result with the confirmed
    // status carries a usable account id and token pair. The user id below may be absent.
    if (!result.account_id || !result.token) {
      return Failure{std::string(kConfirmedWithoutCredentials)};
    }
    result.base_url = config::trimmed_url_field(response, "baseurl", fallback_base_url);
    result.user_id = config::optional_string_field(response, "ilink_user_id");
  } else if (result.status == kRedirect) {
    // The host may be missing even with this status; the caller has to test it.
    result.redirect_host = config::optional_string_field(response, "redirect_host");
  } else {
    // The first key with non-blank text wins: "errmsg" of " " and "message" of "busy" give "busy".
    // Any other status comes here, an empty or unknown one included, and is no failure; without
    // such text message stays unset.
    for (std::string_view key : {"errmsg", "error_msg", "message", "desc"}) {
      result.message = config::optional_string_field(response, key);
      if (result.message) break;
    }
  }
  return result;
}

WeixinTransportRequest WeixinRuntime::build_request() const {
  return build_updates_request(state, config);
}

WeixinPollOnceResult WeixinRuntime::poll_once_with_transport_for_request(
    transport::WeixinTransport& transport, const WeixinTransportRequest& request,
    const vorandel_platform::CancellationToken& cancel) {
  auto answer = transport.post(request, cancel);
  if (!answer) {
    // The new state is both stored and returned, so the caller's copy and the runtime agree. No
    // TransportRequested event is added on this path.
    WeixinPollOnceResult failed = transport::apply_transport_error(state, answer.error());
    state = failed.state;
    return failed;
  }
  auto polled = poll_once(state, *answer, config);
  // A failing poll_once has not changed the state, so the error is applied to the same state that
  // a failed post would have started from.
  if (!polled) {
    WeixinPollOnceResult failed = transport::apply_transport_error(state, polled.error());
    state = failed.state;
    return failed;
  }
  // Stored before the event below is built, so TransportRequested carries the state after the poll
  // although it is listed first.
  state = polled->state;
  WeixinPollOnceResult result{state,
                              {event(RuntimeEventKind::TransportRequested, kFetchUpdates, state)}};
  std::move(polled->events.begin(), polled->events.end(), std::back_inserter(result.events));
  return result;
}

types::WeixinRuntimeRunResult WeixinRuntime::run_sequence(
    transport::SequenceTransport& transport, const vorandel_platform::CancellationToken& cancel) {
  types::WeixinRuntimeRunResult run;
  run.initial = state;
  // Read once before the loop, so the number of polls is fixed whatever the posts do to the
  // transport.
  const std::size_t steps = transport.remaining();
  for (std::size_t i = 0; i < steps; ++i) {
    // The request is rebuilt on each turn because the previous poll may have changed the state: a
    // cursor "c1" from the first answer goes out in the second request. A failed poll does not
    // stop the sequence; its retry event is collected and the next turn follows.
    WeixinPollOnceResult polled =
        poll_once_with_transport_for_request(transport, build_request(), cancel);
    std::move(polled.events.begin(), polled.events.end(), std::back_inserter(run.events));
  }
  run.requests = transport.requests();
  run.final_state = state;
  return run;
}

}  // namespace vorandel_cli_core::handler::weixin::runtime
