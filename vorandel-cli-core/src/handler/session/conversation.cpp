// The methods on one conversation: whether it exists, appending, editing and cutting its
// messages, forking it, and its compaction summary.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handler/cancelable.h"
#include "handler/session/call.h"
#include "vorandel_ai/types_json.h"

namespace vorandel_cli_core::handler::session {

namespace {

using nlohmann::json;
using protocol::Response;
using vorandel_ai::types::Message;

constexpr std::string_view kMissingMessage = "missing params.message";
constexpr std::string_view kInvalidMessage = "invalid message: {}";
constexpr std::string_view kMissingMessages = "missing params.messages";
constexpr std::string_view kInvalidMessages = "invalid messages: {}";
constexpr std::string_view kMissingIndex = "missing params.index";
constexpr std::string_view kMissingFromIndex = "missing params.from_index";
constexpr std::string_view kMissingSummary = "missing params.summary";
constexpr std::string_view kMissingCoveredCount = "missing params.covered_message_count";
}  // namespace

// A request without any params gets the missing session_id reply here, since there is no separate
// check for them. An unknown session is not an error: the reply is the plain boolean from the
// store.
Response cmd_exists(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  return Response::ok(call.request.id, json(store.exists(*call.params.session_id)));
}

// Everything is checked and parsed before the store is asked to write, so a refused request
// appends nothing. The order of the checks decides which error a request with several gaps gets:
// params first, then session_id, then message.
Response cmd_append(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  if (!call.params.message) return invalid(call, std::string(kMissingMessage));
  // A message given as null has passed the check above, because the param is kept as present, and
  // it is this parser that judges it.
  auto message = vorandel_ai::types::deserialize_message(*call.params.message);
  if (!message) return invalid(call, fmt::format(kInvalidMessage, message.error().message()));
  // The closure holds its own store, id and message rather than references into the call, so the
  // work does not depend on the lifetime of the request's data. The parsed message is moved in and
  // must not be used afterwards.
  auto done = run_cancelable(call.cancel,
                             [store, id = *call.params.session_id, message = std::move(*message)] {
                               return store.append(id, message);
                             });
  // This lambda runs only when the append succeeded; raced_reply itself answers a cancellation or
  // a store error.
  return raced_reply(call, std::move(done), [&](std::string record_id) {
    return Response::ok(call.request.id, json{{"record_id", std::move(record_id)}});
  });
}

// Works like cmd_append, but parses the whole list first and gives it to the store in a single
// call. If the list is rejected, none of its messages is written.
Response cmd_append_all(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  if (!call.params.messages) return invalid(call, std::string(kMissingMessages));
  auto messages =
      vorandel_platform::read_list(*call.params.messages, vorandel_ai::types::deserialize_message);
  if (!messages) return invalid(call, fmt::format(kInvalidMessages, messages.error().message()));
  // Counted before the list is moved into the closure below, since its size cannot be relied on
  // after that. A list of three messages that is stored gives "appended": 3 next to the record
  // ids.
  const std::size_t appended = messages->size();
  auto done = run_cancelable(
      call.cancel, [store, id = *call.params.session_id, messages = std::move(*messages)] {
        return store.append_all(id, messages);
      });
  // Capturing by reference is enough here, because raced_reply calls the lambda before it returns,
  // while appended and call are still alive.
  return raced_reply(call, std::move(done), [&](std::vector<std::string> record_ids) {
    return Response::ok(call.request.id,
                        json{{"appended", appended}, {"record_ids", std::move(record_ids)}});
  });
}

// Replaces the message at an index with one parsed from the request. Whether the index lies inside
// the session is not checked here; a store error comes back through raced_reply.
Response cmd_edit_message(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  // Tests for presence, not for the value, so index 0 is accepted. An index of -1 or "2" was
  // already dropped when the params were read and is reported as missing.
  if (!call.params.index) return invalid(call, std::string(kMissingIndex));
  if (!call.params.message) return invalid(call, std::string(kMissingMessage));
  auto message = vorandel_ai::types::deserialize_message(*call.params.message);
  if (!message) return invalid(call, fmt::format(kInvalidMessage, message.error().message()));
  auto done = run_cancelable(
      call.cancel,
      [store, id = *call.params.session_id, index = *call.params.index,
       message = std::move(*message)] { return store.edit_message(id, index, message); });
  return raced_reply(call, std::move(done), [&] { return ok(call); });
}

Response cmd_delete_message(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  if (!call.params.index) return invalid(call, std::string(kMissingIndex));
  auto done = run_cancelable(call.cancel,
                             [store, id = *call.params.session_id, index = *call.params.index] {
                               return store.delete_message(id, index);
                             });
  // The store gives no value back for a deletion, so the reply lambda takes no argument and
  // answers a bare "ok".
  return raced_reply(call, std::move(done), [&] { return ok(call); });
}

// Calls the store directly instead of through run_cancelable, so this method does not look at the
// cancel token and never answers "request cancelled".
Response cmd_fork(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  if (!call.params.from_index) return invalid(call, std::string(kMissingFromIndex));
  auto forked = store.fork(*call.params.session_id, *call.params.from_index);
  if (!forked) return failed(call, forked.error());
  return Response::ok(call.request.id, json{{"new_session_id", std::move(*forked)}});
}

Response cmd_load_compaction(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  auto data = store.load_compaction(*call.params.session_id);
  if (!data) return failed(call, data.error());
  // Two levels are unwrapped: the outer result tells whether loading failed, the inner optional
  // whether there is a summary. A session without one gets a successful null reply, not an error.
  if (!*data) return Response::ok(call.request.id, json(nullptr));
  return Response::ok(call.request.id, vorandel_session::types::to_json(**data));
}

Response cmd_save_compaction(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.request.params) return invalid(call, std::string(kMissingParams));
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  if (!call.params.summary) return invalid(call, std::string(kMissingSummary));
  // Only a missing count is refused; 0 counts as given and goes to the store.
  if (!call.params.covered_message_count) return invalid(call, std::string(kMissingCoveredCount));
  // The last member is left empty because the request has no param for it. The data is built
  // before the closure so that it can be moved in whole.
  vorandel_session::types::CompactionData data{*call.params.summary,
                                               *call.params.covered_message_count, std::nullopt};
  auto done =
      run_cancelable(call.cancel, [store, id = *call.params.session_id, data = std::move(data)] {
        return store.save_compaction(id, data);
      });
  return raced_reply(call, std::move(done), [&] { return ok(call); });
}

}  // namespace vorandel_cli_core::handler::session
