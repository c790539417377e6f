// The "weixin." methods: the host runs a Weixin bot channel on the iLink service
// call by call. Nine methods compute without the network (settings, parsing, the
// state machine over given answers, batching); four talk to the service. Nothing
// is kept between calls: the host sends the settings and the state with each call
// and stores what comes back.

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handler/reply.h"
#include "handler/routes.h"
#include "handler/weixin/batch.h"
#include "handler/weixin/config.h"
#include "handler/weixin/inbound.h"
#include "handler/weixin/runtime.h"
#include "handler/weixin/send.h"
#include "handler/weixin/transport.h"
#include "handler/weixin/types.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::weixin {
namespace {

using nlohmann::json;
using protocol::Request;
using protocol::Response;
using vorandel_platform::Failure;
using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

constexpr std::string_view kUnknownWeixinMethod = "unknown weixin method: {}";
constexpr std::string_view kMissingResponse = "missing params.response";
constexpr std::string_view kMissingResponses = "missing params.responses";
constexpr std::string_view kMissingMessage = "missing params.message";
constexpr std::string_view kMissingEntry = "missing params.entry";
constexpr std::string_view kMissingSequence = "missing params.sequence";
constexpr std::string_view kMissingTo = "missing params.to";
constexpr std::string_view kMissingText = "missing params.text";
constexpr std::string_view kMissingItem = "missing params.item";
constexpr std::string_view kMissingUpload = "missing params.upload";
// The four patterns from here on take the reader's own message in the placeholder; the "missing"
// texts above have none and are sent as they stand.
constexpr std::string_view kInvalidState = "invalid params.state: {}";
constexpr std::string_view kInvalidCurrent = "invalid params.current: {}";
constexpr std::string_view kInvalidEntry = "invalid params.entry: {}";
constexpr std::string_view kInvalidPolicy = "invalid params.policy: {}";

// Every parameter of the family, read once. Some methods tell a key given as null
// from a missing key, so the records and raw values keep null as present.
struct WeixinParams {
  // The one raw value where null and a missing key end the same: config_of puts a JSON null in
  // place of a missing config.
  std::optional<json> config;
  // A null state counts as given, so it goes to the strict reader in state_of instead of selecting
  // the default state. The same holds for current, entry and policy in cmd_plan_batch.
  std::optional<json> state;
  std::optional<json> current;
  std::optional<json> entry;
  std::optional<json> policy;
  // A null response passes the "missing" check and is left for the parser to judge.
  std::optional<json> response;
  std::optional<json> message;
  std::optional<json> item;
  std::optional<std::string> base_url;         // strings only
  std::optional<std::string> to;               // strings only
  std::optional<std::string> text;             // strings only
  std::optional<std::string> context_token;    // strings only
  std::optional<std::vector<json>> responses;  // arrays only
  std::optional<std::vector<json>> sequence;   // arrays only
  std::optional<json> upload;                  // objects only
};

// Wraps the value in a filled optional even when it is null, so {"message": null} gives an
// optional holding a JSON null. Mapping null to an empty optional would make the commands report a
// key that was sent as missing.
ReadResult<std::optional<json>> read_present(JsonView v) {
  return std::optional<json>(v.to_json());
}

// An empty object passes, so cmd_get_upload_url_live accepts "upload": {} and hands it to the
// request builder.
ReadResult<json> read_object(JsonView v) {
  if (!v.is_object()) return Failure{vorandel_platform::invalid_type(v, "a map")};
  return v.to_json();
}

// Keys are looked up only in an object; any other params leave every key missing.
ReadResult<WeixinParams> read_params(const json& params) {
  using vorandel_platform::defaulted_field;
  using vorandel_platform::lenient_field;
  WeixinParams p;
  // read_struct also takes a positional array, as the [id, method] form of a request shows, so
  // without this check an array would be filled in by position. Null params come this way too:
  // with_params passes null when weixin.normalize-config is called without params.
  if (!params.is_object()) return p;
  auto status = vorandel_platform::read_struct(
      params, "WeixinParams",
      {defaulted_field("config", p.config, read_present),
       defaulted_field("state", p.state, read_present),
       defaulted_field("current", p.current, read_present),
       defaulted_field("entry", p.entry, read_present),
       defaulted_field("policy", p.policy, read_present),
       defaulted_field("response", p.response, read_present),
       defaulted_field("message", p.message, read_present),
       defaulted_field("item", p.item, read_present), lenient_field("base_url", p.base_url),
       lenient_field("to", p.to), lenient_field("text", p.text),
       lenient_field("context_token", p.context_token), lenient_field("responses", p.responses),
       lenient_field("sequence", p.sequence), lenient_field("upload", p.upload, read_object)});
  return vorandel_platform::finish(std::move(status), std::move(p));
}

// What one command gets.
struct Call {
  // All three are references, and the params live in the frame of with_params. A command must
  // finish its work before it returns and must not keep the Call or hand it to something that
  // outlives it.
  const Request& request;
  const WeixinParams& params;
  const vorandel_platform::CancellationToken& cancel;
};

// Failed posts get the same error code as bad parameters, so the host can tell them apart only by
// the message.
Response fail(const Call& call, std::string message) {
  return Response::err(call.request.id, protocol::kInvalidRequest, std::move(message));
}

// Takes the constants above, since a string_view does not turn into a std::string by itself. A
// bare string literal would fit both overloads equally well and not compile, so a new text should
// be a string_view constant.
Response fail(const Call& call, std::string_view message) {
  return fail(call, std::string(message));
}

// Has no error result, so where a command calls it does not change which error the host sees.
types::WeixinConfig config_of(const WeixinParams& params) {
  return config::normalize_config_value(params.config.value_or(json()));
}

// The state the host passed, or the default state when it passed none.
vorandel_platform::Result<types::WeixinRuntimeState, std::string> state_of(
    const WeixinParams& params) {
  // With no state the channel starts as Connecting, with an empty cursor, a 35000 ms time-out and
  // no failures.
  if (!params.state) return types::WeixinRuntimeState{};
  auto state = types::read_runtime_state(*params.state);
  if (!state) return Failure{fmt::format(kInvalidState, state.error().message())};
  return std::move(*state);
}

// Gives an empty string both for a missing value and for one of blanks only, so callers need a
// single empty() test for the two cases.
std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(vorandel_platform::trim(*text)) : std::string();
}

// " abc " gives "abc", while a blank token gives nullopt, so the request builders see no token
// rather than an empty one.
std::optional<std::string> context_token_of(const WeixinParams& params) {
  std::string token = trimmed(params.context_token);
  if (token.empty()) return std::nullopt;
  return token;
}

Response cmd_normalize_config(const Call& call) {
  return Response::ok(call.request.id, config_of(call.params));
}

Response cmd_parse_poll_result(const Call& call) {
  if (!call.params.response) return fail(call, kMissingResponse);
  // The fallback is the top-level params.base_url, not the one inside params.config, which this
  // command does not read. The default replaces only a missing value; an empty string is passed on
  // as given.
  std::string fallback = call.params.base_url.value_or(std::string(types::kDefaultBaseUrl));
  auto result = runtime::parse_poll_result(*call.params.response, fallback);
  if (!result) return fail(call, std::move(result).error());
  return Response::ok(call.request.id, *result);
}

Response cmd_build_updates_request(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  auto state = state_of(call.params);
  if (!state) return fail(call, std::move(state).error());
  return Response::ok(call.request.id, runtime::build_updates_request(*state, config));
}

Response cmd_parse_updates_response(const Call& call) {
  if (!call.params.response) return fail(call, kMissingResponse);
  auto result = runtime::parse_updates_response(*call.params.response, config_of(call.params));
  if (!result) return fail(call, std::move(result).error());
  return Response::ok(call.request.id, *result);
}

Response cmd_poll_once(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  if (!call.params.response) return fail(call, kMissingResponse);
  // Read after the response check, so a call with no response and a bad state is answered with the
  // missing response. The result holds the next state, which the host must store and send with its
  // next call.
  auto state = state_of(call.params);
  if (!state) return fail(call, std::move(state).error());
  auto result = runtime::poll_once(*state, *call.params.response, config);
  if (!result) return fail(call, std::move(result).error());
  return Response::ok(call.request.id, *result);
}

Response cmd_simulate_runtime(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  if (!call.params.responses) return fail(call, kMissingResponses);
  // Only the answers and the settings go in: a params.state sent along has no effect, and the
  // state the run started from comes back as "initial" in the result.
  auto result = runtime::simulate_runtime(*call.params.responses, config);
  if (!result) return fail(call, std::move(result).error());
  return Response::ok(call.request.id, *result);
}

Response cmd_normalize_inbound(const Call& call) {
  if (!call.params.message) return fail(call, kMissingMessage);
  // A message that is not admitted is still a successful reply; the host must look at allow and
  // skip_reason in the envelope.
  return Response::ok(call.request.id,
                      inbound::normalize_inbound(*call.params.message, config_of(call.params)));
}

Response cmd_plan_batch(const Call& call) {
  // Stays empty when the host sends no current batch, so the entry is planned as the first of a
  // new one.
  types::WeixinBatchState current;
  if (call.params.current) {
    auto read = types::read_batch_state(*call.params.current);
    if (!read) return fail(call, fmt::format(kInvalidCurrent, read.error().message()));
    current = std::move(*read);
  }
  if (!call.params.entry) return fail(call, kMissingEntry);
  auto entry = types::read_batch_entry(*call.params.entry);
  if (!entry) return fail(call, fmt::format(kInvalidEntry, entry.error().message()));
  // The defaults (600 ms delay, 60000 ms media hold, no media-only flush) apply only as a whole.
  // The strict reader wants every key, so a policy of just {"delay_ms": 200} is an error, not a
  // change to one default.
  types::WeixinBatchPolicy policy;
  if (call.params.policy) {
    auto read = types::read_batch_policy(*call.params.policy);
    if (!read) return fail(call, fmt::format(kInvalidPolicy, read.error().message()));
    policy = *read;
  }
  return Response::ok(call.request.id, batch::plan_batch(std::move(current), *entry, policy));
}

Response cmd_run_transport_sequence(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  auto state = state_of(call.params);
  if (!state) return fail(call, std::move(state).error());
  if (!call.params.sequence) return fail(call, kMissingSequence);
  // The answers come from the sequence the host sent, which stands in for the HTTP transport of
  // cmd_poll_live_once.
  auto transport = transport::parse_transport_sequence(*call.params.sequence);
  if (!transport) return fail(call, std::move(transport).error());
  runtime::WeixinRuntime runtime{std::move(*state), std::move(config)};
  return Response::ok(call.request.id, runtime.run_sequence(*transport, call.cancel));
}

Response cmd_poll_live_once(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  auto state = state_of(call.params);
  if (!state) return fail(call, std::move(state).error());
  runtime::WeixinRuntime runtime{std::move(*state), std::move(config)};
  // Built from the state the host sent, before the poll, and kept here so that the reply shows the
  // same request that was given to the transport.
  types::WeixinTransportRequest request = runtime.build_request();
  // The base URL must come from runtime.config, because the local config was moved from on the
  // line before last.
  transport::HttpWeixinTransport transport(runtime.config.base_url);
  // The result type has no error branch, so a failed poll does not become an error reply; what
  // there is to tell stands in the returned state and events.
  types::WeixinPollOnceResult polled =
      runtime.poll_once_with_transport_for_request(transport, request, call.cancel);
  return Response::ok(call.request.id,
                      types::WeixinLivePollOnceResult{std::move(request), std::move(polled.state),
                                                      std::move(polled.events)});
}

// Posts a message request and replies with its id, the request and the answer.
Response post_message(const Call& call, const types::WeixinConfig& config, std::string message_id,
                      types::WeixinTransportRequest request) {
  transport::HttpWeixinTransport transport(config.base_url);
  // The post only borrows the request; it is moved into the reply afterwards, so these steps must
  // keep their order.
  auto answer = transport.post(request, call.cancel);
  if (!answer) return fail(call, std::move(answer).error());
  return Response::ok(
      call.request.id,
      types::WeixinSendTextResult{std::move(message_id), std::move(request), std::move(*answer)});
}

Response cmd_send_text_live(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  std::string to = trimmed(call.params.to);
  // The trimmed text is what gets sent: "  hi " goes out as "hi", and a text of blanks only is
  // refused as missing.
  std::string text = trimmed(call.params.text);
  if (to.empty()) return fail(call, kMissingTo);
  if (text.empty()) return fail(call, kMissingText);
  // Made before the request, so that the id built into the message and the id in the reply are the
  // same. Each call asks for a new one, also when the host repeats a text.
  std::string message_id = send::new_message_id();
  auto request =
      send::build_text_message_request(config, to, text, context_token_of(call.params), message_id);
  return post_message(call, config, std::move(message_id), std::move(request));
}

Response cmd_send_media_live(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  std::string to = trimmed(call.params.to);
  // Tested before the recipient, so a call that lacks both is told about the item. A null item
  // counts as given and goes to the builder as it is.
  if (!call.params.item) return fail(call, kMissingItem);
  if (to.empty()) return fail(call, kMissingTo);
  std::string message_id = send::new_message_id();
  auto request = send::build_media_message_request(config, to, *call.params.item,
                                                   context_token_of(call.params), message_id);
  return post_message(call, config, std::move(message_id), std::move(request));
}

Response cmd_get_upload_url_live(const Call& call) {
  types::WeixinConfig config = config_of(call.params);
  if (!call.params.upload) return fail(call, kMissingUpload);
  types::WeixinTransportRequest request =
      send::build_upload_url_request(config, *call.params.upload);
  // Does not go through post_message, because there is no message id to report: the reply holds
  // just the request and the answer.
  transport::HttpWeixinTransport transport(config.base_url);
  auto answer = transport.post(request, call.cancel);
  if (!answer) return fail(call, std::move(answer).error());
  return Response::ok(call.request.id,
                      types::WeixinTransportResponse{std::move(request), std::move(*answer)});
}

Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownWeixinMethod);
}

// Reads the family's params once, then runs `command` on them.
template <Response (*command)(const Call&), bool needs_params = true>
Response with_params(const RequestContext& context) {
  const Request& request = context.request;
  // Params sent as null count as missing here, since the protocol layer keeps no value for them,
  // while an empty object passes and leaves it to the command to name what it lacks.
  if (needs_params && !request.params) {
    return Response::err(request.id, protocol::kInvalidRequest, std::string(kMissingParams));
  }
  // This is the first use of the params' content, so a request that came in as a line has them
  // parsed here. value_or returns a copy that ends with this statement; that is fine because
  // WeixinParams holds its own values.
  auto params = read_params(request.params.value_or(json()));
  if (!params) {
    return Response::err(request.id, protocol::kInvalidRequest, params.error().message());
  }
  return command(Call{request, *params, context.cancel});
}

// Each with_params instance is a plain function, which lets the table be constexpr. Raise the
// count when adding a route: too many entries do not compile, but too few would leave empty routes
// at the end. Pass false only for a command that can work with no params at all.
constexpr std::array<Route<MethodHandler>, 13> kRoutes = {{
    {"weixin.normalize-config", with_params<cmd_normalize_config, false>},
    {"weixin.parse-poll-result", with_params<cmd_parse_poll_result>},
    {"weixin.build-updates-request", with_params<cmd_build_updates_request>},
    {"weixin.parse-updates-response", with_params<cmd_parse_updates_response>},
    {"weixin.poll-once", with_params<cmd_poll_once>},
    {"weixin.simulate-runtime", with_params<cmd_simulate_runtime>},
    {"weixin.normalize-inbound", with_params<cmd_normalize_inbound>},
    {"weixin.plan-batch", with_params<cmd_plan_batch>},
    {"weixin.run-transport-sequence", with_params<cmd_run_transport_sequence>},
    {"weixin.poll-live-once", with_params<cmd_poll_live_once>},
    {"weixin.send-text-live", with_params<cmd_send_text_live>},
    {"weixin.send-media-live", with_params<cmd_send_media_live>},
    {"weixin.get-upload-url-live", with_params<cmd_get_upload_url_live>},
}};

// The routes carry their full names, so the prefix is repeated in every entry and must match the
// one given here.
constexpr MethodRoutes kTable{"weixin.", kRoutes, unknown};

}  // namespace

// The table has static storage, so callers may keep the reference.
const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::weixin
