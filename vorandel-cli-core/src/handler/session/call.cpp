/*
 * Turns the raw JSON params of a session request into SessionParams, opens the store that they
 * point to and builds the short replies that the methods share. Single values of the wrong type
 * are dropped at this stage, while structured ones such as messages or a cursor are carried along
 * as raw JSON for the method to parse. The reply helpers take the request's id from the Call, so
 * each answer is tied to its request.
 */
#include "handler/session/call.h"

#include <utility>

#include "handler/cancelable.h"

namespace vorandel_cli_core::handler::session {

namespace {

using nlohmann::json;
using vorandel_platform::Failure;
using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

// Wraps the value even when it is JSON null, so the optional is filled whenever the key exists. A
// method can then tell {"cursor": null} from a request without a cursor.
ReadResult<std::optional<json>> read_present(JsonView v) {
  return std::optional<json>(v.to_json());
}

// Fails for anything that carries no patch, which the lenient field then leaves absent.
ReadResult<vorandel_session::deletion::ChannelPatchSummary> read_channel_patch(JsonView v) {
  if (!v.is_object()) return Failure{vorandel_platform::invalid_type(v, "a map")};
  vorandel_session::deletion::ChannelPatchSummary patch;
  // Each member is read leniently, so one of the wrong type does not spoil the other: {"channel":
  // 5, "channel_ref": "a"} gives a patch with only channel_ref, while {"channel": 5} alone fails
  // the check below.
  patch.channel = vorandel_platform::lenient_member<std::string>(v, "channel");
  patch.channel_ref = vorandel_platform::lenient_member<std::string>(v, "channel_ref");
  if (!patch.channel && !patch.channel_ref) {
    return Failure{vorandel_platform::ReadError{"no channel or channel_ref"}};
  }
  return patch;
}

}  // namespace

// The readers write straight into the local p, which is moved out only at the end together with
// the status. A new param needs both a member in SessionParams and an entry in this list, or it
// stays absent without any error.
ReadResult<SessionParams> read_session_params(const json& params) {
  using vorandel_platform::defaulted_field;
  using vorandel_platform::lenient_field;
  SessionParams p;
  if (!params.is_object()) return p;
  auto status = vorandel_platform::read_struct(
      params, "SessionParams",
      {lenient_field("sessions_dir", p.sessions_dir),
       lenient_field("images_dir", p.images_dir),
       lenient_field("session_id", p.session_id),
       lenient_field("summary", p.summary),
       lenient_field("linked_session_id", p.linked_session_id),
       lenient_field("scratch_root", p.scratch_root),
       lenient_field("start_session_id", p.start_session_id),
       lenient_field("stop_session_id", p.stop_session_id),
       lenient_field("skip_value", p.skip_value),
       lenient_field("page", p.page),
       lenient_field("per_page", p.per_page),
       lenient_field("offset", p.offset),
       lenient_field("limit", p.limit),
       lenient_field("index", p.index),
       lenient_field("from_index", p.from_index),
       lenient_field("covered_message_count", p.covered_message_count),
       lenient_field("abandon_scratch", p.abandon_scratch),
       lenient_field("channel_patch", p.channel_patch, read_channel_patch),
       defaulted_field("message", p.message, read_present),
       defaulted_field("messages", p.messages, read_present),
       defaulted_field("session_ids", p.session_ids, read_present),
       defaulted_field("direction", p.direction, read_present),
       defaulted_field("cursor", p.cursor, read_present)});
  return vorandel_platform::finish(std::move(status), std::move(p));
}

ReadResult<std::vector<std::string>> read_session_ids(const json& value) {
  return vorandel_platform::read_as<std::vector<std::string>>(value);
}

// An absent directory is passed on as an empty optional, not as an empty path, which leaves the
// choice of default to the store. The methods call this for each request, so two requests may work
// on different stores.
vorandel_session::store::SessionStore resolve_store(const SessionParams& params) {
  std::optional<std::filesystem::path> sessions_dir;
  std::optional<std::filesystem::path> images_dir;
  if (params.sessions_dir) sessions_dir = *params.sessions_dir;
  if (params.images_dir) images_dir = *params.images_dir;
  return vorandel_session::store::SessionStore(std::move(sessions_dir), std::move(images_dir));
}

protocol::Response ok(const Call& call) { return protocol::Response::ok(call.request.id, "ok"); }

protocol::Response invalid(const Call& call, std::string text) {
  return protocol::Response::err(call.request.id, protocol::kInvalidRequest, std::move(text));
}

// Used for errors that come from the store, in contrast to invalid, which answers for params that
// were refused before the store did any work.
protocol::Response failed(const Call& call, const vorandel_session::store::SessionError& error) {
  return protocol::Response::err(call.request.id, protocol::kFailed, error.message());
}

protocol::Response cancelled(const Call& call) {
  return protocol::Response::err(call.request.id, protocol::kFailed,
                                 std::string(kRequestCancelled));
}

}  // namespace vorandel_cli_core::handler::session
