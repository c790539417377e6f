// The methods that read without changing anything: the paged listing, a window of one
// session's messages or records, and one step of the prompt history.

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "handler/session/call.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_session/prompt_history.h"

namespace vorandel_cli_core::handler::session {

namespace {

using nlohmann::json;
using protocol::Response;

// Used only when per_page is absent or unreadable; an explicit 0 is kept. With it, page 3 skips (3
// - 1) * 20 = 40 items.
constexpr std::uint64_t kDefaultPerPage = 20;
constexpr std::string_view kMissingDirection = "missing params.direction";
constexpr std::string_view kInvalidDirection = "invalid params.direction: {}";
constexpr std::string_view kInvalidCursor = "invalid params.cursor: {}";

// The items after `skip` of them, at most `take`; empty when `skip` is at or past the end.
template <class Item>
std::vector<Item> window(std::vector<Item> items, std::uint64_t skip, std::uint64_t take) {
  // Has to come before the cast below: once skip is known to be less than the size, it fits the
  // signed iterator offset. A saturated value from items_before also ends here.
  if (skip >= items.size()) return {};
  auto first = items.begin() + static_cast<std::ptrdiff_t>(skip);
  // Compares take with what is left instead of adding skip and take, a sum that could wrap for
  // huge values. With 5 items, skip 3 and take 10, 2 are left, so the window runs to the end; with
  // take 1 it holds just the fourth item.
  auto last = take >= static_cast<std::uint64_t>(items.end() - first)
                  ? items.end()
                  : first + static_cast<std::ptrdiff_t>(take);
  // The items are moved, not copied, which is fine because the function owns the vector it was
  // given.
  return std::vector<Item>(std::make_move_iterator(first), std::make_move_iterator(last));
}

// (page - 1) * per_page, saturating: a page too far to count is simply past the end.
std::uint64_t items_before(std::uint64_t page, std::uint64_t per_page) {
  // Needs page to be at least 1, since 0 would wrap to the largest value; cmd_list raises it
  // before the call.
  const std::uint64_t pages_before = page - 1;
  // Dividing the maximum tests for overflow without causing it, and the check for 0 keeps the
  // division valid. With per_page 20, any pages_before above max / 20 saturates.
  if (per_page != 0 && pages_before > std::numeric_limits<std::uint64_t>::max() / per_page) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return pages_before * per_page;
}

}  // namespace

// Loads the complete listing and cuts the page out of it, so total counts every visible session
// and not just those on the page. A page past the end is a successful reply with no items.
Response cmd_list(const Call& call) {
  auto store = resolve_store(call.params);
  // Page 0 is treated as page 1, and the reply carries the corrected number. For per_page 0 the
  // items are empty but total is still right.
  const std::uint64_t page = std::max<std::uint64_t>(call.params.page.value_or(1), 1);
  const std::uint64_t per_page = call.params.per_page.value_or(kDefaultPerPage);
  auto visible = store.list();
  if (!visible) return failed(call, visible.error());
  // Read before the loop moves the list into window.
  const std::size_t total = visible->size();
  json items = json::array();
  for (const auto& meta : window(std::move(*visible), items_before(page, per_page), per_page)) {
    items.push_back(vorandel_session::types::to_json(meta));
  }
  return Response::ok(
      call.request.id,
      json{{"items", std::move(items)}, {"page", page}, {"per_page", per_page}, {"total", total}});
}

// Offset and limit count messages from the start of the session. The whole session is loaded
// first, so a narrow window shortens the reply but not the loading.
Response cmd_load(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  const std::uint64_t offset = call.params.offset.value_or(0);
  auto messages = store.load(*call.params.session_id);
  if (!messages) return failed(call, messages.error());
  const std::size_t total = messages->size();
  // Without a limit the total is used, which reaches the end from any offset. For 5 messages and
  // offset 3 the reply shows 2 messages and reports a limit of 5, not 2.
  const std::uint64_t limit = call.params.limit.value_or(total);
  json shown = json::array();
  for (const auto& message : window(std::move(*messages), offset, limit)) {
    shown.push_back(vorandel_ai::types::serialize(message));
  }
  return Response::ok(
      call.request.id,
      json{{"limit", limit}, {"messages", std::move(shown)}, {"offset", offset}, {"total", total}});
}

// Same windowing as cmd_load, but over the records from load_ui_records, so offset, limit and
// total count records here and need not match message positions.
Response cmd_load_records(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.params.session_id) return invalid(call, std::string(kMissingSessionId));
  const std::uint64_t offset = call.params.offset.value_or(0);
  auto records = store.load_ui_records(*call.params.session_id);
  if (!records) return failed(call, records.error());
  const std::size_t total = records->size();
  const std::uint64_t limit = call.params.limit.value_or(total);
  json shown = json::array();
  for (const auto& record : window(std::move(*records), offset, limit)) {
    shown.push_back(vorandel_session::types::to_json(record));
  }
  return Response::ok(
      call.request.id,
      json{{"limit", limit}, {"offset", offset}, {"records", std::move(shown)}, {"total", total}});
}

// Finds one entry by direction, with the session bounds, the cursor and the skip value as optional
// extras. Direction and cursor are parsed before the store is queried, so a malformed one is
// answered as an invalid request and not as a store failure.
Response cmd_prompt_history_step(const Call& call) {
  auto store = resolve_store(call.params);
  if (!call.params.direction) return invalid(call, std::string(kMissingDirection));
  auto direction = vorandel_session::store::read_prompt_history_direction(*call.params.direction);
  if (!direction) {
    return invalid(call, fmt::format(kInvalidDirection, direction.error().message()));
  }
  vorandel_session::store::PromptHistoryQuery query;
  query.direction = *direction;
  query.start_session_id = call.params.start_session_id;
  query.stop_session_id = call.params.stop_session_id;
  // Entered for a null cursor too, since the param is kept whenever its key exists; the cursor
  // reader decides what null means. Without the key, query.cursor keeps its default.
  if (call.params.cursor) {
    auto cursor = vorandel_session::types::read_prompt_history_cursor(*call.params.cursor);
    if (!cursor) return invalid(call, fmt::format(kInvalidCursor, cursor.error().message()));
    query.cursor = std::move(*cursor);
  }
  query.skip = call.params.skip_value;
  auto entry = store.prompt_history_step(query);
  if (!entry) return failed(call, entry.error());
  // No entry to step to is a normal outcome: the reply is {"item": null}, which the caller can
  // tell from the error reply above.
  json item = *entry ? vorandel_session::types::to_json(**entry) : json(nullptr);
  return Response::ok(call.request.id, json{{"item", std::move(item)}});
}

}  // namespace vorandel_cli_core::handler::session
