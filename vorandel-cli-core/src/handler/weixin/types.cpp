/*
 * Writes the handler's enumerations and records as JSON and reads four of the records back. Each
 * enumeration has one table of names; the one for RuntimeStatus serves both directions, so its
 * written and accepted spellings stay the same. nlohmann's json finds the to_json overloads by
 * argument type, so nested records and list elements are converted by their own overloads. An
 * optional value that is not set is written as null, so a record has the same keys every time.
 */
#include "handler/weixin/types.h"

#include <array>
#include <utility>

namespace vorandel_cli_core::handler::weixin::types {
namespace {

using nlohmann::json;
using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

// N must match the number of rows. Too many rows do not compile, but a spare slot would be filled
// with an empty name and the enumerator of value 0, and a reader of that table would then accept
// an empty string.
template <class E, std::size_t N>
using NameTable = std::array<std::pair<std::string_view, E>, N>;

// The outer braces are for std::array, the next for the array inside it, and the third for each
// row. A new enumerator needs a row here and a larger N.
constexpr NameTable<DmPolicy, 4> kDmPolicyNames = {{{"open", DmPolicy::Open},
                                                    {"allowlist", DmPolicy::Allowlist},
                                                    {"disabled", DmPolicy::Disabled},
                                                    {"pairing", DmPolicy::Pairing}}};
constexpr NameTable<GroupPolicy, 3> kGroupPolicyNames = {{{"open", GroupPolicy::Open},
                                                          {"allowlist", GroupPolicy::Allowlist},
                                                          {"disabled", GroupPolicy::Disabled}}};
constexpr NameTable<ChatType, 2> kChatTypeNames = {{{"dm", ChatType::Dm},
                                                    {"group", ChatType::Group}}};
constexpr NameTable<RuntimeStatus, 4> kRuntimeStatusNames = {
    {{"connecting", RuntimeStatus::Connecting},
     {"connected", RuntimeStatus::Connected},
     {"reconnecting", RuntimeStatus::Reconnecting},
     {"degraded", RuntimeStatus::Degraded}}};
constexpr NameTable<RuntimeEventKind, 5> kRuntimeEventKindNames = {
    {{"status_changed", RuntimeEventKind::StatusChanged},
     {"message_received", RuntimeEventKind::MessageReceived},
     {"session_expired", RuntimeEventKind::SessionExpired},
     {"retry_scheduled", RuntimeEventKind::RetryScheduled},
     {"transport_requested", RuntimeEventKind::TransportRequested}}};
constexpr NameTable<UpdatesStatus, 3> kUpdatesStatusNames = {
    {{"ok", UpdatesStatus::Ok},
     {"session_expired", UpdatesStatus::SessionExpired},
     {"retryable_error", UpdatesStatus::RetryableError}}};
constexpr NameTable<WeixinBatchAction, 3> kBatchActionNames = {
    {{"hold_media_only", WeixinBatchAction::HoldMediaOnly},
     {"schedule_flush", WeixinBatchAction::ScheduleFlush},
     {"schedule_expire", WeixinBatchAction::ScheduleExpire}}};

template <class E, std::size_t N>
std::string_view lookup(const NameTable<E, N>& table, E value) {
  // The views returned point to string literals, so they stay valid after the call.
  for (const auto& [name, entry] : table) {
    if (entry == value) return name;
  }
  // Reached for a value that has no row. The empty name is then written to JSON as "", with no
  // error raised.
  return {};
}

json optional_text(const std::optional<std::string>& value) {
  // Both branches have to be json for the conditional to have one type. A string that is set but
  // empty stays "" and is not turned into null.
  return value ? json(*value) : json(nullptr);
}

template <class T>
json list(const std::vector<T>& values) {
  // Starting from an explicit array makes an empty vector come out as []; a default json would
  // stay null.
  json out = json::array();
  // Parentheses matter here: json{value} could wrap the value in an array of one.
  for (const auto& value : values) out.push_back(json(value));
  return out;
}

// A string naming one entry of `table`, worded as the platform's enumeration reader words it.
template <class E, std::size_t N>
ReadResult<E> read_named(JsonView v, const NameTable<E, N>& table) {
  if (!v.is_string()) {
    return vorandel_platform::Failure{vorandel_platform::invalid_type(v, "string or map")};
  }
  const std::string_view text = v.as_string();
  // Filled during the search, so when no name matches it holds all of them in table order for the
  // error text. The comparison is exact: "Connected" does not match "connected".
  std::vector<std::string_view> expected;
  for (const auto& [name, value] : table) {
    if (name == text) return value;
    expected.push_back(name);
  }
  return vorandel_platform::Failure{vorandel_platform::unknown_variant(v, text, expected)};
}

// Binds the table, so that what is left takes just a JsonView and can be handed to field() as a
// reader.
ReadResult<RuntimeStatus> read_runtime_status(JsonView v) {
  return read_named(v, kRuntimeStatusNames);
}

}  // namespace

// These names are what the host sees, so a changed string in a table changes the JSON.
std::string_view name_of(DmPolicy value) { return lookup(kDmPolicyNames, value); }
std::string_view name_of(GroupPolicy value) { return lookup(kGroupPolicyNames, value); }
std::string_view name_of(ChatType value) { return lookup(kChatTypeNames, value); }
std::string_view name_of(RuntimeStatus value) { return lookup(kRuntimeStatusNames, value); }
std::string_view name_of(RuntimeEventKind value) { return lookup(kRuntimeEventKindNames, value); }
std::string_view name_of(UpdatesStatus value) { return lookup(kUpdatesStatusNames, value); }
std::string_view name_of(WeixinBatchAction value) { return lookup(kBatchActionNames, value); }

// Without these overloads nlohmann would write an enumeration as its underlying number.
void to_json(json& out, DmPolicy value) { out = name_of(value); }
void to_json(json& out, GroupPolicy value) { out = name_of(value); }
void to_json(json& out, ChatType value) { out = name_of(value); }
void to_json(json& out, RuntimeStatus value) { out = name_of(value); }
void to_json(json& out, RuntimeEventKind value) { out = name_of(value); }
void to_json(json& out, UpdatesStatus value) { out = name_of(value); }
void to_json(json& out, WeixinBatchAction value) { out = name_of(value); }

void to_json(json& out, const WeixinConfig& value) {
  // nlohmann builds an object here because each entry is a pair that starts with a string. One
  // entry of another shape would turn the whole value into an array. The records below rely on the
  // same rule.
  out = json{{"account_id", value.account_id},
             {"token", value.token},
             {"base_url", value.base_url},
             {"cdn_base_url", value.cdn_base_url},
             {"dm_policy", value.dm_policy},
             {"group_policy", value.group_policy},
             {"allow_from", list(value.allow_from)},
             {"group_allow_from", list(value.group_allow_from)},
             {"split_multiline_messages", value.split_multiline_messages},
             {"enabled", value.enabled},
             {"default_agent_id", value.default_agent_id}};
}

// For the context token and the skip reason, null means there is none, which a reader can tell
// apart from an empty string.
void to_json(json& out, const WeixinInboundEnvelope& value) {
  out = json{{"sender_id", value.sender_id},
             {"message_id", value.message_id},
             {"chat_type", value.chat_type},
             {"effective_chat_id", value.effective_chat_id},
             {"conversation_key", value.conversation_key},
             {"channel_ref", value.channel_ref},
             {"context_token", optional_text(value.context_token)},
             {"text", value.text},
             {"has_media_items", value.has_media_items},
             {"allow", value.allow},
             {"skip_reason", optional_text(value.skip_reason)},
             {"raw_message", value.raw_message}};
}

// These are the four keys that read_runtime_state reads, so a state written here can be given back
// later. Rename a key in both places or not at all.
void to_json(json& out, const WeixinRuntimeState& value) {
  out = json{{"status", value.status},
             {"cursor", value.cursor},
             {"timeout_ms", value.timeout_ms},
             {"consecutive_failures", value.consecutive_failures}};
}

// The message is null for an event without one, such as the retry event that follows a failed
// post.
void to_json(json& out, const WeixinRuntimeEvent& value) {
  out = json{{"kind", value.kind},
             {"status", value.status},
             {"action", value.action},
             {"message", value.message ? json(*value.message) : json(nullptr)},
             {"cursor", value.cursor},
             {"timeout_ms", value.timeout_ms},
             {"consecutive_failures", value.consecutive_failures}};
}

// Null for timeout_ms or error_code means that no value is held, while 0 is written as the number
// 0.
void to_json(json& out, const WeixinUpdatesResult& value) {
  out = json{{"status", value.status},
             {"next_cursor", value.next_cursor},
             {"timeout_ms", value.timeout_ms ? json(*value.timeout_ms) : json(nullptr)},
             {"messages", list(value.messages)},
             {"error_code", value.error_code ? json(*value.error_code) : json(nullptr)}};
}

void to_json(json& out, const WeixinPollOnceResult& value) {
  out = json{{"state", value.state}, {"events", list(value.events)}};
}

// Status, cursor, time-out and failure count stand directly beside the index, not in a nested
// state object.
void to_json(json& out, const WeixinRuntimeStep& value) {
  out = json{{"index", value.index},
             {"status", value.status},
             {"cursor", value.cursor},
             {"timeout_ms", value.timeout_ms},
             {"consecutive_failures", value.consecutive_failures},
             {"emitted_messages", value.emitted_messages},
             {"action", value.action}};
}

// The steps keep the order of the vector, and a run without steps gives an empty array.
void to_json(json& out, const WeixinRuntimeSimulation& value) {
  out = json{{"initial", value.initial},
             {"steps", list(value.steps)},
             {"final_state", value.final_state}};
}

// Shows the record as it was built. The headers and the "base_info" that the HTTP transport adds
// while posting are not part of it.
void to_json(json& out, const WeixinTransportRequest& value) {
  out = json{{"endpoint", value.endpoint},
             {"timeout_ms", value.timeout_ms},
             {"token", value.token},
             {"payload", value.payload}};
}

void to_json(json& out, const WeixinRuntimeRunResult& value) {
  out = json{{"initial", value.initial},
             {"requests", list(value.requests)},
             {"events", list(value.events)},
             {"final_state", value.final_state}};
}

// The poll's state and events stand at the top level beside the request, under the same keys that
// WeixinPollOnceResult uses.
void to_json(json& out, const WeixinLivePollOnceResult& value) {
  out = json{{"request", value.request}, {"state", value.state}, {"events", list(value.events)}};
}

void to_json(json& out, const WeixinTransportResponse& value) {
  out = json{{"request", value.request}, {"response", value.response}};
}

// The id is given at the top level so that a reader need not dig it out of the request's payload,
// where a message carries it as "client_id".
void to_json(json& out, const WeixinSendTextResult& value) {
  out = json{{"message_id", value.message_id},
             {"request", value.request},
             {"response", value.response}};
}

// Only the status is sure to have a value; each of the other six keys can be null.
void to_json(json& out, const WeixinPollResult& value) {
  out = json{{"status", value.status},
             {"account_id", optional_text(value.account_id)},
             {"token", optional_text(value.token)},
             {"base_url", optional_text(value.base_url)},
             {"user_id", optional_text(value.user_id)},
             {"redirect_host", optional_text(value.redirect_host)},
             {"message", optional_text(value.message)}};
}

// Writes the keys that read_batch_state reads, so the two have to change together.
void to_json(json& out, const WeixinBatchState& value) {
  out = json{{"text", value.text},
             {"has_media", value.has_media},
             {"message_ids", list(value.message_ids)},
             {"is_new_conv", value.is_new_conv}};
}

// The state is nested whole under "state", so that part alone can be passed back to
// read_batch_state for the next entry.
void to_json(json& out, const WeixinBatchPlan& value) {
  out = json{{"state", value.state},
             {"action", value.action},
             {"delay_ms", value.delay_ms},
             {"emit_pending_media", value.emit_pending_media}};
}

ReadResult<WeixinRuntimeState> read_runtime_state(JsonView v) {
  using vorandel_platform::field;
  WeixinRuntimeState state;
  // The fields are tied to the local state, which read_struct fills in place, and finish joins the
  // outcome and the state into one result. Only the status needs a reader of its own, because it
  // arrives as a name from a table; the rest are read by their member types.
  auto status = vorandel_platform::read_struct(
      v, "WeixinRuntimeState",
      {field("status", state.status, read_runtime_status), field("cursor", state.cursor),
       field("timeout_ms", state.timeout_ms),
       field("consecutive_failures", state.consecutive_failures)});
  return vorandel_platform::finish(std::move(status), std::move(state));
}

ReadResult<WeixinBatchState> read_batch_state(JsonView v) {
  using vorandel_platform::field;
  WeixinBatchState state;
  // Message ids are a list here, since a batch can stand for several messages.
  auto status = vorandel_platform::read_struct(
      v, "WeixinBatchState",
      {field("text", state.text), field("has_media", state.has_media),
       field("message_ids", state.message_ids), field("is_new_conv", state.is_new_conv)});
  return vorandel_platform::finish(std::move(status), std::move(state));
}

ReadResult<WeixinBatchEntry> read_batch_entry(JsonView v) {
  using vorandel_platform::field;
  WeixinBatchEntry entry;
  // An entry is a single message, hence one "message_id" where the batch state has a list.
  auto status = vorandel_platform::read_struct(
      v, "WeixinBatchEntry",
      {field("text", entry.text), field("has_media", entry.has_media),
       field("message_id", entry.message_id), field("is_new_conv", entry.is_new_conv)});
  return vorandel_platform::finish(std::move(status), std::move(entry));
}

ReadResult<WeixinBatchPolicy> read_batch_policy(JsonView v) {
  using vorandel_platform::field;
  WeixinBatchPolicy policy;
  // The quoted keys are what the host must send. They are separate from the member names, so
  // renaming a member leaves the accepted JSON unchanged as long as the literal stays.
  auto status = vorandel_platform::read_struct(
      v, "WeixinBatchPolicy",
      {field("delay_ms", policy.delay_ms), field("media_only_hold_ms", policy.media_only_hold_ms),
       field("flush_media_only", policy.flush_media_only)});
  return vorandel_platform::finish(std::move(status), std::move(policy));
}

}  // namespace vorandel_cli_core::handler::weixin::types
