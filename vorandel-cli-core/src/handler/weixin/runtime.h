#pragma once

// The connection state machine around the iLink long poll. It reads one poll
// response, moves the channel state (connecting, connected, reconnecting,
// degraded), keeps the service's cursor and long-poll time-out, counts failures
// in a row, and says in events what happened and what the host should do next.
// It keeps nothing between calls: the host hands the state in and stores the
// state that comes out.
//
//   auto polled = poll_once(state, response, config);   // a response the host holds
//   WeixinRuntime runtime{state, config};               // or one fetched through a transport
//   auto request = runtime.build_request();
//   auto result = runtime.poll_once_with_transport_for_request(transport, request, cancel);

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/weixin/transport.h"
#include "handler/weixin/types.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_cli_core::handler::weixin::runtime {

inline constexpr std::string_view kResponseNotObject = "params.response must be an object";
inline constexpr std::string_view kConfirmedWithoutCredentials =
    "confirmed poll result missing ilink_bot_id or bot_token";

// The service's "session expired" code, in "ret" or "errcode".
inline constexpr int64_t kSessionExpiredCode = -14;

template <class T>
using Outcome = vorandel_platform::Result<T, std::string>;

// One poll response read: its status, cursor, time-out and every message normalised.
Outcome<types::WeixinUpdatesResult> parse_updates_response(const nlohmann::json& response,
                                                           const types::WeixinConfig& config);

// The state after one poll response, and its events. A response that is no object
// fails and leaves the state as it was.
Outcome<types::WeixinPollOnceResult> poll_once(const types::WeixinRuntimeState& state,
                                               const nlohmann::json& response,
                                               const types::WeixinConfig& config);

// Runs the responses one after the other from the default state; the first
// response that cannot be read fails the whole run.
Outcome<types::WeixinRuntimeSimulation> simulate_runtime(
    const std::vector<nlohmann::json>& responses, const types::WeixinConfig& config);

// The "ilink/bot/getupdates" request for the next poll.
types::WeixinTransportRequest build_updates_request(const types::WeixinRuntimeState& state,
                                                    const types::WeixinConfig& config);

// The QR-login poll answer read; `fallback_base_url` stands for a missing "baseurl".
Outcome<types::WeixinPollResult> parse_poll_result(const nlohmann::json& response,
                                                   std::string_view fallback_base_url);

// The state and settings of polls that go through a transport.
struct WeixinRuntime {
  types::WeixinRuntimeState state;
  types::WeixinConfig config;

  types::WeixinTransportRequest build_request() const;

  // Posts `request` and folds the outcome into `state`. Never fails: a failed post
  // or an unreadable answer becomes a retry event.
  types::WeixinPollOnceResult poll_once_with_transport_for_request(
      transport::WeixinTransport& transport, const types::WeixinTransportRequest& request,
      const vorandel_platform::CancellationToken& cancel);

  // One poll per scripted step.
  types::WeixinRuntimeRunResult run_sequence(transport::SequenceTransport& transport,
                                             const vorandel_platform::CancellationToken& cancel);
};

}  // namespace vorandel_cli_core::handler::weixin::runtime
