#pragma once

// What every "session." method shares: the params of the family read once, the store the
// request works on, and the replies the methods give in the same words.
//
// Params are lenient: a string param that is not a JSON string, or a count that is not an
// integer from 0 to 2^64 - 1, counts as missing, and optional params of the wrong type take
// their default. The params that hold a message, messages, ids, a direction, a cursor or a
// delete's channel patch are kept as given (null included) and read by the method, which
// tells "missing" from "invalid".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/context.h"
#include "handler/reply.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_session/deletion.h"
#include "vorandel_session/store.h"

namespace vorandel_tools::policy {
class PolicyEngine;
}

namespace vorandel_cli_core::handler::session {

struct SessionParams {
  // Where the request's store lives; absent: the store's defaults.
  std::optional<std::string> sessions_dir;
  std::optional<std::string> images_dir;

  std::optional<std::string> session_id;
  std::optional<std::string> summary;
  std::optional<std::string> linked_session_id;
  std::optional<std::string> scratch_root;
  std::optional<std::string> start_session_id;
  std::optional<std::string> stop_session_id;
  std::optional<std::string> skip_value;

  std::optional<std::uint64_t> page;
  std::optional<std::uint64_t> per_page;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> limit;
  std::optional<std::uint64_t> index;
  std::optional<std::uint64_t> from_index;
  std::optional<std::uint64_t> covered_message_count;

  std::optional<bool> abandon_scratch;
  // An object with a string "channel" or "channel_ref"; anything else is no patch.
  std::optional<vorandel_session::deletion::ChannelPatchSummary> channel_patch;

  // Present whenever the key is, null included.
  std::optional<nlohmann::json> message;
  std::optional<nlohmann::json> messages;
  std::optional<nlohmann::json> session_ids;
  std::optional<nlohmann::json> direction;
  std::optional<nlohmann::json> cursor;
};

// Keys are looked up only in an object; any other params leave every key missing.
vorandel_platform::ReadResult<SessionParams> read_session_params(const nlohmann::json& params);

// What one method gets.
struct Call {
  const protocol::Request& request;
  const SessionParams& params;
  const vorandel_platform::CancellationToken& cancel;
  // The engine whose per-session grants a deletion clears; none on the command line.
  vorandel_tools::policy::PolicyEngine* policy = nullptr;
};

// The request's store, from "sessions_dir" and "images_dir" taken exactly as given.
vorandel_session::store::SessionStore resolve_store(const SessionParams& params);

// "ok": the reply of a method that has nothing else to give back.
protocol::Response ok(const Call& call);
// -2 with `text`.
protocol::Response invalid(const Call& call, std::string text);
// -3 with the store's error text.
protocol::Response failed(const Call& call, const vorandel_session::store::SessionError& error);
// -3 "request cancelled".
protocol::Response cancelled(const Call& call);

inline constexpr std::string_view kInvalidParams = "invalid params: {}";
inline constexpr std::string_view kMissingSessionId = "missing params.session_id";
inline constexpr std::string_view kMissingSessionIds = "missing params.session_ids";
inline constexpr std::string_view kInvalidSessionIds = "invalid params.session_ids: {}";

// The reply of raced store work (see run_cancelable): -3 "request cancelled", -3 with the
// store's error, or `reply` of the value (of nothing for void work).
template <class Value, class Reply>
protocol::Response raced_reply(const Call& call,
                               std::optional<vorandel_session::store::SessionResult<Value>> done,
                               Reply reply) {
  if (!done) return cancelled(call);
  if (!*done) return failed(call, done->error());
  if constexpr (std::is_void_v<Value>) {
    return reply();
  } else {
    return reply(std::move(**done));
  }
}

// The "session_ids" param as a list of strings; the error is the reader's text.
vorandel_platform::ReadResult<std::vector<std::string>> read_session_ids(
    const nlohmann::json& value);

// The methods, one per name; each file holds one group.
// clang-format off
protocol::Response cmd_list(const Call& call);
protocol::Response cmd_load(const Call& call);
protocol::Response cmd_load_records(const Call& call);
protocol::Response cmd_prompt_history_step(const Call& call);
protocol::Response cmd_exists(const Call& call);
protocol::Response cmd_append(const Call& call);
protocol::Response cmd_append_all(const Call& call);
protocol::Response cmd_edit_message(const Call& call);
protocol::Response cmd_delete_message(const Call& call);
protocol::Response cmd_fork(const Call& call);
protocol::Response cmd_load_compaction(const Call& call);
protocol::Response cmd_save_compaction(const Call& call);
protocol::Response cmd_delete(const Call& call);
protocol::Response cmd_delete_intent(const Call& call);
protocol::Response cmd_list_delete_states(const Call& call);
protocol::Response cmd_backfill_record_ids(const Call& call);
protocol::Response cmd_migrate_legacy_store(const Call& call);
// clang-format on

}  // namespace vorandel_cli_core::handler::session
