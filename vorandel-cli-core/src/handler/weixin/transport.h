#pragma once

// How requests reach the iLink service: the transport interface, the HTTP
// transport the live methods use, and the scripted transport that replays a
// host-given sequence of answers and failures.
//
//   HttpWeixinTransport transport(config.base_url);
//   auto answer = transport.post(request, cancel);   // the service's JSON, or the error text
//
// A failed post never ends a poll: apply_transport_error turns it into a retry.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/weixin/types.h"
#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_cli_core::handler::weixin::transport {

// What a post yields: the response body's JSON (any value), or the error text.
using PostResult = vorandel_platform::Result<nlohmann::json, std::string>;

class WeixinTransport {
 public:
  virtual ~WeixinTransport() = default;
  virtual PostResult post(const types::WeixinTransportRequest& request,
                          const vorandel_platform::CancellationToken& cancel) = 0;
};

// ---------------------------------------------------------------------------------------------
// Failures of the connection

// The state after one more retryable failure, and the action that tells the host
// how to retry: "retry" for the first two in a row, then "backoff_retry".
struct FailureStep {
  types::WeixinRuntimeState state;
  std::string_view action;
};
FailureStep record_failure(types::WeixinRuntimeState state);

// A failed post as a poll outcome: reconnecting, one more failure, and one
// retry_scheduled event whose action is "{retry|backoff_retry}:{error}".
types::WeixinPollOnceResult apply_transport_error(const types::WeixinRuntimeState& state,
                                                  std::string_view error);

// ---------------------------------------------------------------------------------------------
// Scripted transport

struct SequenceResponse {
  nlohmann::json value;
};
struct SequenceError {
  std::string text;
};
using SequenceTransportStep = std::variant<SequenceResponse, SequenceError>;

inline constexpr std::string_view kSequenceExhausted = "sequence transport exhausted";

// Answers each post with the next scripted step and records what it was given.
class SequenceTransport : public WeixinTransport {
 public:
  explicit SequenceTransport(std::deque<SequenceTransportStep> steps) : steps_(std::move(steps)) {}

  PostResult post(const types::WeixinTransportRequest& request,
                  const vorandel_platform::CancellationToken& cancel) override;

  std::size_t remaining() const { return steps_.size(); }
  const std::vector<types::WeixinTransportRequest>& requests() const { return requests_; }

 private:
  std::deque<SequenceTransportStep> steps_;
  std::vector<types::WeixinTransportRequest> requests_;
};

inline constexpr std::string_view kStepNotObject = "sequence[{}] must be an object";
inline constexpr std::string_view kStepWithoutOutcome =
    "sequence[{}] must include either response or error";

// Each element {"response": any} or {"error": "text"}; "response" wins when both are there.
vorandel_platform::Result<SequenceTransport, std::string> parse_transport_sequence(
    const std::vector<nlohmann::json>& sequence);

// ---------------------------------------------------------------------------------------------
// HTTP transport

inline constexpr std::string_view kLongPollEndpoint = "ilink/bot/getupdates";
// Added to the long-poll time-out, so that a service holding the poll for exactly
// that long is not taken for a dead connection.
inline constexpr std::chrono::milliseconds kLongPollMargin{5000};

// The time the HTTP client gives one request: its timeout_ms, the default long-poll
// time-out in place of 0 (which would otherwise mean no limit at all), plus the
// margin for long polls.
std::chrono::milliseconds http_timeout(const types::WeixinTransportRequest& request);

// True when a bot token may travel to `url`: https anywhere, plain http only to a
// loopback host (a local test service).
bool may_carry_token(std::string_view url);

inline constexpr std::string_view kPostFailed = "iLink POST {} failed: {}";
inline constexpr std::string_view kReadBodyFailed = "iLink POST {} read body failed: {}";
inline constexpr std::string_view kInvalidJson = "iLink POST {} invalid json: {}";
inline constexpr std::string_view kHttpStatus = "iLink POST {} HTTP {}: {}";
inline constexpr std::string_view kInvalidHeader = "invalid {} header: {}";
inline constexpr std::string_view kControlCharacter = "contains a control character";
inline constexpr std::string_view kTokenNeedsHttps =
    "the bot token is sent only over https (plain http only to a loopback address)";

// Posts JSON to "{base_url}/{endpoint}" with the iLink headers, through an HTTP
// client with the platform's default settings and the request's own time-out; a
// token sent over plain http goes straight to its loopback host, never through a
// proxy. One per call: nothing is reused across calls.
class HttpWeixinTransport : public WeixinTransport {
 public:
  explicit HttpWeixinTransport(std::string base_url) : base_url_(std::move(base_url)) {}

  PostResult post(const types::WeixinTransportRequest& request,
                  const vorandel_platform::CancellationToken& cancel) override;

 private:
  std::string base_url_;
};

}  // namespace vorandel_cli_core::handler::weixin::transport
