// Tombstone records, their file form and the small time and id rules of deletion.

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/time.h"
#include "vorandel_session/deletion.h"

namespace vorandel_session::deletion {

namespace {

using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

// Both bounds belong to next_retry_delay_ms: the wait starts at the first value and doubles until
// the second caps it.
constexpr std::uint64_t kFirstRetryDelayMs = 5000;
constexpr std::uint64_t kMaxRetryDelayMs = 60000;

// The spellings must match those in state_name: tombstone_file_text writes a state through that
// function and read_tombstone_value reads it back through this one.
ReadResult<SessionDeleteState> read_state(JsonView v) {
  return vorandel_platform::read_enum<SessionDeleteState>(
      v, {{"pending", SessionDeleteState::Pending},
          {"primary_deleted", SessionDeleteState::PrimaryDeleted},
          {"secondary_pending", SessionDeleteState::SecondaryPending},
          {"cleanup_failed", SessionDeleteState::CleanupFailed},
          {"purged", SessionDeleteState::Purged}});
}

ReadResult<ChannelPatchSummary> read_channel_patch(JsonView v) {
  ChannelPatchSummary patch;
  auto status = vorandel_platform::read_struct(
      v, "ChannelPatchSummary",
      {vorandel_platform::optional_field("channel", patch.channel),
       vorandel_platform::optional_field("channel_ref", patch.channel_ref)});
  return vorandel_platform::finish(std::move(status), std::move(patch));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Collects the string elements of every "session_ids" array of the root object from a stream
// of parse events, which end at the first fault of the text: a damaged tombstone still names
// the sessions it was deleting, as far as it can be read.
class SessionIdsCollector final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Raw ids in the order of the text, possibly padded or repeated; named_session_ids normalizes
  // them once the parse is over.
  std::vector<std::string> ids;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // Takes only direct elements of the array. In ["a", ["b"], {"k": "c"}] the strings b and c
  // arrive at depth 3 and are passed over; object keys come through key() instead.
  bool string(string_t& value) override {
    if (in_ids_ && depth_ == kIdsDepth) ids.push_back(std::move(value));
    return true;
  }
  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Only keys of the root object count, so a "session_ids" key inside a nested object leaves the
    // flag as the last root key set it.
    if (depth_ == 1) ids_key_ = name == "session_ids";
    return true;
  }
  bool end_object() override {
    --depth_;
    return depth_ > 0;  // the root object is whole: nothing after it counts
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return false;  // an array at the root is no tombstone
    ++depth_;
    if (depth_ == kIdsDepth && ids_key_) in_ids_ = true;
    return true;
  }
  bool end_array() override {
    // Tested before the depth drops, so only the end of the ids array itself clears the flag. A
    // nested array closes at depth 3 and leaves it set: ["a", ["b"], "c"] still yields c.
    if (depth_ == kIdsDepth) in_ids_ = false;
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  static constexpr int kIdsDepth = 2;  // root object, then the array
  // Number of objects and arrays open at this point of the parse; 0 before the root opens.
  int depth_ = 0;
  bool ids_key_ = false;  // the last key of the root object was "session_ids"
  // Stays true inside containers nested in the ids array, which is why string() checks the depth
  // as well.
  bool in_ids_ = false;
};

// A template because to_json builds a sorted object and tombstone_file_text an ordered one. A
// patch with neither field gives {}, which stays distinct from a tombstone without a patch.
template <class Json>
Json channel_patch_json(const ChannelPatchSummary& patch) {
  Json out = Json::object();
  if (patch.channel) out["channel"] = *patch.channel;
  if (patch.channel_ref) out["channel_ref"] = *patch.channel_ref;
  return out;
}

}  // namespace

std::string DeleteError::message() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + detail;
    case Kind::Serialize: return "Serialize error: " + detail;
    case Kind::InvalidIntent: return "invalid delete intent: " + detail;
    case Kind::InvalidId: return "invalid tombstone id: " + detail;
  }
  return detail;
}

std::string_view state_name(SessionDeleteState state) {
  switch (state) {
    case SessionDeleteState::Pending: return "pending";
    case SessionDeleteState::PrimaryDeleted: return "primary_deleted";
    case SessionDeleteState::SecondaryPending: return "secondary_pending";
    case SessionDeleteState::CleanupFailed: return "cleanup_failed";
    case SessionDeleteState::Purged: return "purged";
  }
  // Reached only by a value that is none of the enumerators.
  return "pending";
}

// Values are matched by position, so their order must follow SessionDeleteStatus; swapping two of
// the same type would still compile. The schema version and the scratch fields are not passed on.
SessionDeleteStatus to_status(const SessionDeleteTombstone& t) {
  return SessionDeleteStatus{t.tombstone_id,  t.session_ids, t.linked_session_id, t.state,
                             t.requested_at,  t.retry_count, t.last_error,        t.next_retry_at,
                             t.channel_patch, t.purged_at};
}

// Unset optional fields are left out rather than written as null. nlohmann::json sorts its keys,
// so the order of these assignments does not show in the output.
nlohmann::json to_json(const SessionDeleteStatus& s) {
  nlohmann::json out = nlohmann::json::object();
  out["tombstone_id"] = s.tombstone_id;
  out["session_ids"] = s.session_ids;
  if (s.linked_session_id) out["linked_session_id"] = *s.linked_session_id;
  out["state"] = state_name(s.state);
  out["requested_at"] = s.requested_at;
  out["retry_count"] = s.retry_count;
  if (s.last_error) out["last_error"] = *s.last_error;
  if (s.next_retry_at) out["next_retry_at"] = *s.next_retry_at;
  if (s.channel_patch) out["channel_patch"] = channel_patch_json<nlohmann::json>(*s.channel_patch);
  if (s.purged_at) out["purged_at"] = *s.purged_at;
  return out;
}

// ordered_json keeps insertion order, so the order of the lines below is the order of the fields
// in the file. Each key must match its counterpart in read_tombstone_value.
std::string tombstone_file_text(const SessionDeleteTombstone& t) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["schema_version"] = t.schema_version;
  out["tombstone_id"] = t.tombstone_id;
  out["session_ids"] = t.session_ids;
  if (t.linked_session_id) out["linked_session_id"] = *t.linked_session_id;
  out["state"] = state_name(t.state);
  out["requested_at"] = t.requested_at;
  out["retry_count"] = t.retry_count;
  if (t.last_error) out["last_error"] = *t.last_error;
  if (t.next_retry_at) out["next_retry_at"] = *t.next_retry_at;
  out["abandon_scratch"] = t.abandon_scratch;
  if (t.scratch_root) out["scratch_root"] = *t.scratch_root;
  if (t.channel_patch) {
    out["channel_patch"] = channel_patch_json<nlohmann::ordered_json>(*t.channel_patch);
  }
  if (t.purged_at) out["purged_at"] = *t.purged_at;
  return vorandel_platform::write_json_pretty(out);
}

ReadResult<SessionDeleteTombstone> read_tombstone_value(JsonView v) {
  using vorandel_platform::defaulted_field;
  using vorandel_platform::field;
  using vorandel_platform::optional_field;
  SessionDeleteTombstone t;
  auto status = vorandel_platform::read_struct(
      v, "SessionDeleteTombstone",
      {field("schema_version", t.schema_version), field("tombstone_id", t.tombstone_id),
       field("session_ids", t.session_ids),
       optional_field("linked_session_id", t.linked_session_id),
       field("state", t.state, &read_state), field("requested_at", t.requested_at),
       field("retry_count", t.retry_count), optional_field("last_error", t.last_error),
       optional_field("next_retry_at", t.next_retry_at),
       defaulted_field("abandon_scratch", t.abandon_scratch),
       optional_field("scratch_root", t.scratch_root),
       optional_field("channel_patch", t.channel_patch, &read_channel_patch),
       optional_field("purged_at", t.purged_at)});
  return vorandel_platform::finish(std::move(status), std::move(t));
}

// Size, UTF-8 validity and the match between id and file name are not checked here;
// parse_tombstone_file does that around this call.
ReadResult<SessionDeleteTombstone> read_tombstone_text(std::string_view text) {
  return vorandel_platform::read_json_text(text, read_tombstone_value);
}

// The id becomes a file name in tombstone_path, so it may hold no path separator, and no NUL,
// which would cut the path short at c_str().
bool is_valid_tombstone_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  // The length is given because a view built from the bare literal would end before the NUL and
  // never search for it.
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Keeps the first occurrence of each id, in input order: {" a ", "", "b", "a"} gives {"a", "b"}.
std::vector<std::string> normalize_session_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  // The views point into the strings of ids, which stay put during the loop; views into out could
  // dangle when it grows.
  std::set<std::string_view> seen;
  for (const auto& id : ids) {
    std::string_view trimmed = vorandel_platform::trim(id);
    if (trimmed.empty() || !seen.insert(trimmed).second) continue;
    out.emplace_back(trimmed);
  }
  return out;
}

// The text may be cut anywhere, as ids_named_in passes at most kMaxTombstoneBytes of it. From
// {"session_ids":["s1","s2","s the result is s1 and s2, since the unfinished string raises a parse
// error and not a string event.
std::vector<std::string> named_session_ids(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Declared outside the branch because text may view it until the parse is done.
  std::string lossy;
  // The parser stops at ill-formed UTF-8, so bad bytes are replaced first; otherwise one of them
  // would hide all the ids after it.
  if (!vorandel_platform::is_valid_utf8(text)) {
    lossy = vorandel_platform::utf8_lossy(text);
    text = lossy;
  }
  SessionIdsCollector collector;
  // The parse stops at the first fault; what was read before it has been collected.
  (void)nlohmann::json::sax_parse(text.begin(), text.end(), &collector,
                                  nlohmann::json::input_format_t::json, /*strict=*/false);
  return normalize_session_ids(collector.ids);
}

std::uint64_t now_ms() {
  const std::int64_t ms = vorandel_platform::unix_millis_now();
  // A clock set before 1970 gives 0; the bare cast would turn -1 into the largest 64-bit value, a
  // time past every deadline.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Zero or one failure waits 5000 ms, then 10000, 20000 and 40000; the fifth doubles to 80000,
// which is cut to 60000, as is every later one.
std::uint64_t next_retry_delay_ms(std::uint32_t failures) {
  std::uint64_t delay = kFirstRetryDelayMs;
  // Stopping at the cap keeps the doubling from overflowing and the loop at four rounds or fewer,
  // however large the failure count.
  for (std::uint32_t n = 1; n < failures && delay < kMaxRetryDelayMs; ++n) delay *= 2;
  return std::min(delay, kMaxRetryDelayMs);
}

// A tombstone without purged_at never expires, whatever its age. The moment the retention ends
// already counts as expired.
bool is_gc_expired(const SessionDeleteTombstone& tombstone, std::uint64_t now) {
  if (!tombstone.purged_at) return false;
  const std::uint64_t purged = *tombstone.purged_at;
  // The sum saturates: a huge purged_at read from a file would otherwise wrap to a small due time
  // and make the tombstone look expired at once.
  const std::uint64_t due =
      purged > UINT64_MAX - kPurgedRetentionMs ? UINT64_MAX : purged + kPurgedRetentionMs;
  return now >= due;
}

}  // namespace vorandel_session::deletion
