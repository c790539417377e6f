#pragma once

// Deleting conversations as a persisted, resumable operation. Before anything is removed a
// tombstone is written to "{sessions dir}/.delete-tombstones/{tombstone id}.json"; it names the
// conversations, records how far their removal has got and survives crashes. While a tombstone
// names a conversation, the store refuses every operation on it and hides it from listings.
//
//   pending --primary files removed--> primary_deleted --> secondary_pending
//     --metadata, images, scratch removed--> purged --60 s later--> file removed
//
// A failed step is retried after 5 s and 10 s; the third failure parks the tombstone as
// "cleanup_failed" until a new delete intent for one of its conversations resets it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/result.h"
#include "vorandel_session/image_store.h"

namespace vorandel_session::deletion {

inline constexpr std::string_view kTombstonesDirName = ".delete-tombstones";
// How long a purged tombstone still blocks its ids before its file is removed.
inline constexpr std::uint64_t kPurgedRetentionMs = 60000;
// Failed attempts after which a tombstone is parked as "cleanup_failed".
inline constexpr std::uint32_t kMaxAttempts = 3;
// The most a tombstone file may hold. Tombstones hold session ids and a few short fields (1 MiB
// is over 20,000 UUID ids), and every store request reads them all: a larger file is read no
// further, and a tombstone that would be larger is never written.
inline constexpr std::size_t kMaxTombstoneBytes = 1024 * 1024;

struct DeleteError {
  enum class Kind { Io, Serialize, InvalidIntent, InvalidId };
  Kind kind;
  // The system error text, the JSON reader's description, or what is wrong.
  std::string detail;

  // "IO error: {}", "Serialize error: {}", "invalid delete intent: {}",
  // "invalid tombstone id: {}".
  std::string message() const;

  static DeleteError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static DeleteError serialize(std::string text) { return {Kind::Serialize, std::move(text)}; }
  static DeleteError invalid_intent(std::string text) {
    return {Kind::InvalidIntent, std::move(text)};
  }
  static DeleteError invalid_id(std::string text) { return {Kind::InvalidId, std::move(text)}; }
};

template <class T>
using DeleteResult = vorandel_platform::Result<T, DeleteError>;

enum class SessionDeleteState { Pending, PrimaryDeleted, SecondaryPending, CleanupFailed, Purged };

// "pending", "primary_deleted", "secondary_pending", "cleanup_failed", "purged".
std::string_view state_name(SessionDeleteState state);

// Host data carried from the intent into every status of its tombstone; never interpreted.
struct ChannelPatchSummary {
  std::optional<std::string> channel;
  std::optional<std::string> channel_ref;
};

struct SessionDeleteTombstone {
  std::uint32_t schema_version = 1;
  std::string tombstone_id;
  std::vector<std::string> session_ids;
  std::optional<std::string> linked_session_id;
  SessionDeleteState state = SessionDeleteState::Pending;
  std::uint64_t requested_at = 0;
  std::uint32_t retry_count = 0;
  std::optional<std::string> last_error;
  std::optional<std::uint64_t> next_retry_at;
  bool abandon_scratch = false;
  std::optional<std::string> scratch_root;
  std::optional<ChannelPatchSummary> channel_patch;
  std::optional<std::uint64_t> purged_at;
};

// A tombstone as callers and the host see it.
struct SessionDeleteStatus {
  std::string tombstone_id;
  std::vector<std::string> session_ids;
  std::optional<std::string> linked_session_id;
  SessionDeleteState state = SessionDeleteState::Pending;
  std::uint64_t requested_at = 0;
  std::uint32_t retry_count = 0;
  std::optional<std::string> last_error;
  std::optional<std::uint64_t> next_retry_at;
  std::optional<ChannelPatchSummary> channel_patch;
  std::optional<std::uint64_t> purged_at;
};

SessionDeleteStatus to_status(const SessionDeleteTombstone& tombstone);
// Keys ascending; absent optional fields left out (inside "channel_patch" too).
nlohmann::json to_json(const SessionDeleteStatus& status);

// The file form: pretty-printed, two-space indent, keys in field order, optional fields only
// when present, no final line break.
std::string tombstone_file_text(const SessionDeleteTombstone& tombstone);
// Reads the file form: optional keys may be absent or null, "abandon_scratch" may be absent,
// unknown keys are ignored; a repeated key, a wrong type, an out-of-range number or an unknown
// state fails with the reader's positioned description.
vorandel_platform::ReadResult<SessionDeleteTombstone> read_tombstone_value(
    vorandel_platform::JsonView value);
vorandel_platform::ReadResult<SessionDeleteTombstone> read_tombstone_text(std::string_view text);

// A tombstone id names a file in the tombstones directory, so it must be one plain file-name
// component: not empty, not "." or "..", without "/", "\\" or NUL.
bool is_valid_tombstone_id(std::string_view id);

// Trims each id (Unicode white space), drops the empty ones, keeps the first occurrence of
// each, in order.
std::vector<std::string> normalize_session_ids(const std::vector<std::string>& ids);

// The normalised session ids that the "session_ids" array of a tombstone text names, for a
// tombstone that does not read whole, read leniently: a byte-order mark is skipped, bytes that
// are not UTF-8 read as U+FFFD, every "session_ids" key of the root object counts, and each
// array is taken as far as the text reads (a text cut short keeps the ids before the cut).
// Nothing when the text does not begin as a JSON object.
std::vector<std::string> named_session_ids(std::string_view text);

// Milliseconds since the Unix epoch; 0 for a clock before it.
std::uint64_t now_ms();
// The pause after the n-th failure: 5000 ms for n <= 1, doubling per failure, at most 60000.
std::uint64_t next_retry_delay_ms(std::uint32_t failures);
// True once `now` has reached purged_at + 60000 (saturating); false without purged_at.
bool is_gc_expired(const SessionDeleteTombstone& tombstone, std::uint64_t now);

// Removes one file (never a directory, never what a link points to); a missing one is success.
DeleteResult<void> remove_file_if_exists(const std::filesystem::path& path);
// Removes a directory with everything below it without following symbolic links (a link in
// its place is removed itself); a missing one is success.
DeleteResult<void> remove_dir_if_exists(const std::filesystem::path& path);

// A "*.json" file of the tombstones directory that is no tombstone that can be driven: it cannot
// be read, is no regular file, is larger than kMaxTombstoneBytes, is not UTF-8, does not parse,
// or its "tombstone_id" is not its file name. It is left as it is and affects only the sessions
// it names, as far as its text (its first kMaxTombstoneBytes bytes) tells: they stay hidden and
// refused, and a request about one of them gets `error`. One whose text cannot be read at all
// names none. Every other deletion and every other session goes on.
struct UnreadableTombstone {
  std::filesystem::path path;
  std::vector<std::string> session_ids;  // normalised; empty when none can be read
  DeleteError error;
};

// The files of the tombstones directory, in directory order.
struct TombstoneScan {
  std::vector<SessionDeleteTombstone> tombstones;
  std::vector<UnreadableTombstone> unreadable;
};

// What the session handlers pass to a delete intent.
struct SessionDeleteIntentInput {
  std::vector<std::string> session_ids;
  std::optional<std::string> linked_session_id;
  std::optional<ChannelPatchSummary> channel_patch;
  bool abandon_scratch = false;
  std::optional<std::string> scratch_root;
};

// The result of one advance that did not fail.
struct AdvanceOutcome {
  enum class Kind {
    Busy,     // another task of this process is advancing it; nothing was read or changed
    Done,     // it reached "purged" now, or its file was removed after the retention window
    Missing,  // there is no tombstone file with this id
    RetryAt,  // not to be attempted before `retry_at`
    Idle,     // "cleanup_failed", or "purged" inside the retention window
  };
  Kind kind;
  std::uint64_t retry_at = 0;  // RetryAt only
};

// Proof that the current thread advances one tombstone file. The process-wide set behind it
// holds the files being advanced; a second acquire of the same file gets nothing until the
// guard is dropped.
class ProcessingGuard {
 public:
  static std::optional<ProcessingGuard> acquire(const std::filesystem::path& tombstone_file);
  ProcessingGuard(ProcessingGuard&& other) noexcept;
  ProcessingGuard& operator=(ProcessingGuard&&) = delete;
  ProcessingGuard(const ProcessingGuard&) = delete;
  ~ProcessingGuard();

 private:
  explicit ProcessingGuard(std::string key) : key_(std::move(key)) {}
  std::string key_;  // empty once moved from
};

namespace detail {
struct TombstoneFile;
}  // namespace detail

// The deletion work on one sessions directory and its image store. Cheap to copy; every
// operation looks at the files it needs again (a tombstone file is read again only once it has
// changed: what it held is kept for the process, by its state).
class SessionDeleteController {
 public:
  // Milliseconds since the Unix epoch; tests pass their own clock.
  using Clock = std::function<std::uint64_t()>;

  SessionDeleteController(std::filesystem::path sessions_dir, image_store::ImageStore images,
                          Clock clock = now_ms);

  const std::filesystem::path& sessions_dir() const { return sessions_dir_; }
  std::uint64_t now() const { return clock_(); }

  std::filesystem::path tombstones_dir() const;
  // Refuses an id that is not one plain file-name component.
  DeleteResult<std::filesystem::path> tombstone_path(std::string_view tombstone_id) const;
  std::filesystem::path session_file_path(std::string_view session_id) const;
  std::filesystem::path compaction_path(std::string_view session_id) const;
  std::filesystem::path meta_path(std::string_view session_id) const;

  // Atomic: a synced temporary file renamed over the old one, then the directory synced.
  DeleteResult<void> write_tombstone(const SessionDeleteTombstone& tombstone) const;
  // Every "*.json" file of the tombstones directory, in directory order. One that cannot be
  // driven (see UnreadableTombstone; the file name is what every later step goes by) is set
  // apart from the others; only a failure to list the directory fails the read.
  DeleteResult<TombstoneScan> read_tombstones() const;
  DeleteResult<std::optional<SessionDeleteTombstone>> load_tombstone(
      std::string_view tombstone_id) const;
  DeleteResult<void> remove_tombstone_file(std::string_view tombstone_id) const;

  // Creates the tombstone of an intent, resets a "cleanup_failed" one that shares an id, or
  // returns the one that already covers an id unchanged.
  DeleteResult<SessionDeleteTombstone> commit_intent(const SessionDeleteIntentInput& intent) const;
  // The first tombstone, in directory order and in any state, that names one of the ids; the
  // error of an unreadable tombstone that names one of them.
  DeleteResult<std::optional<SessionDeleteTombstone>> find_existing_tombstone(
      const std::vector<std::string>& ids) const;

  // Moves one tombstone forward as far as it can go now; the only function that changes a
  // tombstone's state (through drive()). Each step is written before the next begins.
  DeleteResult<AdvanceOutcome> advance_tombstone_by_id(std::string_view tombstone_id) const;
  // Conversation and compaction files of every named session.
  DeleteResult<void> cleanup_primary(const SessionDeleteTombstone& tombstone) const;
  // Metadata file, image directory and (when asked) scratch directory of every named session.
  DeleteResult<void> cleanup_secondary(const SessionDeleteTombstone& tombstone) const;
  // Counts a failure: a retry time after the first two, "cleanup_failed" after the third.
  DeleteResult<AdvanceOutcome> schedule_retry(SessionDeleteTombstone& tombstone, std::string error,
                                              SessionDeleteState keep) const;

  // Advances every tombstone once, passing over the unreadable ones with a warning; stops early
  // when `token` is cancelled.
  DeleteResult<void> reconcile_all(const vorandel_platform::CancellationToken& token = {}) const;
  // The sweep, then the statuses newest first (purged ones past their window left out). With
  // an id list only tombstones that share a normalised id with it, and the error of an
  // unreadable tombstone that shares one; an empty list keeps none. Without a list the
  // unreadable ones are left out.
  DeleteResult<std::vector<SessionDeleteStatus>> list_states(
      const std::optional<std::vector<std::string>>& ids) const;
  // The sweep, then every session id that a tombstone names, whatever its state (purged ones
  // past their window left out), an unreadable tombstone's as far as they can be read.
  DeleteResult<std::set<std::string>> hidden_session_ids() const;

  // Starts the background worker of one tombstone: it advances the tombstone, sleeps until
  // each scheduled retry and tries again, and ends on anything else. Returns at once.
  void start_processing(std::string tombstone_id) const;
  // Starts reconcile_all() in the background; its result is dropped.
  void start_reconcile() const;

 private:
  DeleteResult<bool> any_primary_file_left(const SessionDeleteTombstone& tombstone) const;
  // The steps of an advance of `tombstone`, what its file holds now, whose guard the caller
  // holds; `tombstone` becomes what the file holds after them.
  DeleteResult<AdvanceOutcome> drive(SessionDeleteTombstone& tombstone) const;
  // Advances every tombstone once, passing over the unreadable ones with a warning, and returns
  // what each file holds afterwards; each file is read at most once (and not at all while the
  // cache knows its state), unless it changes meanwhile.
  DeleteResult<std::vector<detail::TombstoneFile>> sweep(
      const vorandel_platform::CancellationToken& token) const;
  // The sweep, then the tombstones that are still in force.
  DeleteResult<std::vector<detail::TombstoneFile>> swept_tombstones() const;
  std::optional<std::filesystem::path> scratch_dir_path(const SessionDeleteTombstone& tombstone,
                                                        std::string_view session_id) const;

  std::filesystem::path sessions_dir_;
  image_store::ImageStore images_;
  Clock clock_;
};

}  // namespace vorandel_session::deletion
