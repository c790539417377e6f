#pragma once

// The session store: every conversation as a JSON Lines file "{F}.jsonl" in one sessions
// directory (F is the file-name form of the session id), next to "{F}.meta.json" (the
// host's) and "{F}.compaction.json". A `SessionStore` is a cheap handle made per request;
// handles on one directory share the files and the process-wide cache.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"
#include "vorandel_platform/result.h"
#include "vorandel_session/deletion.h"
#include "vorandel_session/image_store.h"
#include "vorandel_session/prompt_history.h"
#include "vorandel_session/session_error.h"
#include "vorandel_session/types.h"

namespace vorandel_session::store {

// One line of "{F}.jsonl". `message` is the Message JSON with image blocks as store refs.
struct StoredSessionRecord {
  std::optional<std::string> record_id;
  std::string ts;
  nlohmann::json message;
};

// The first line of a session file as the listing reads it.
struct SessionRecordHeader {
  std::string ts;
};

// Line format: compact {"record_id","ts","message"} in that order ("record_id" left out when
// absent), every object inside "message" with sorted keys, then "\n".
SessionResult<std::string> stored_record_line(const StoredSessionRecord& record);
// Reads one (trimmed) line: "record_id" missing or null means none, "ts" and "message"
// required, unknown keys ignored, a repeated key is an error. The error is the reader's text.
vorandel_platform::Result<StoredSessionRecord> read_stored_record(std::string_view line);
// Whether the final line of a session file, when it lacks its line feed, is what an append
// cut short by a crash leaves: not blank, and not a record (bytes that are not UTF-8
// included). Such a line is no record: loads skip it and the next append cuts it off.
bool is_torn_final_line(std::string_view line);
vorandel_platform::Result<SessionRecordHeader> read_record_header(std::string_view line);

// The file-name form of a session id (same rule as image conversation directories).
std::string session_file_stem(std::string_view session_id);

// Current UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ.
std::string now_iso();
// A fresh random UUID v4, lower-case and hyphenated.
std::string new_record_id();

// Gives every record whose id is absent or blank a fresh id; returns how many it gave.
std::size_t fill_missing_record_ids(std::vector<StoredSessionRecord>& records);

std::vector<types::SessionMeta> filter_hidden_metas(std::vector<types::SessionMeta> metas,
                                                    const std::set<std::string>& hidden);

// Image blocks between the inline form (towards providers and the host) and the stored form.
SessionResult<nlohmann::json> message_to_storage_value(const vorandel_ai::types::Message& message);
// Every image block whose source has a non-blank "ref" becomes {"type":"file_ref","ref",...}
// without "data"; other source members stay.
void dehydrate_image_refs(nlohmann::json& value);
// JSON Pointers of the image blocks in `value` (parents before children, members in
// ascending key order), appended to `out`.
void collect_image_block_pointers(const nlohmann::json& value, const std::string& pointer,
                                  std::vector<std::string>& out);
// Turns every stored image block of one message value back into inline base64, reading the
// bytes through the image store's strict, link-refusing reader.
SessionResult<void> hydrate_image_refs(nlohmann::json& value,
                                       const image_store::ImageStore& images);

// The process-wide cache shared by the session listing and the prompt-history walk, keyed by
// the sessions directory exactly as a store holds it. Lock `lock` (shared for lookups,
// exclusive for changes) only around map access, never across file I/O.
class SessionListCell {
 public:
  using Metas = std::vector<types::SessionMeta>;
  // The cached list, or the result of `scan` run by exactly one caller at a time until one
  // succeeds; concurrent callers wait for that scan.
  SessionResult<Metas> get_or_try_init(const std::function<SessionResult<Metas>()>& scan);

 private:
  std::mutex mutex_;
  std::optional<Metas> value_;
};

struct SessionListCache {
  std::chrono::steady_clock::time_point made;
  std::shared_ptr<SessionListCell> cell;
};

struct PromptHistoryList {
  std::vector<PromptHistorySession> sessions;  // walk order, hidden sessions left out
  std::chrono::steady_clock::time_point made;
};

inline constexpr std::chrono::seconds kSessionListTtl{30};
inline constexpr std::chrono::seconds kPromptHistoryTtl{5};

struct GlobalStoreCache {
  std::shared_mutex lock;
  std::map<std::string, PromptHistoryList> prompt_history;
  std::map<std::string, SessionListCache> session_lists;
};

GlobalStoreCache& global_cache();

class SessionStore {
 public:
  // An absent sessions directory becomes {home}/.vorandel/sessions; without a usable home
  // every operation fails with the IO error that says why. The images directory goes to
  // `ImageStore`. Starts a background sweep of the directory's pending deletions (so that
  // deletions interrupted by a restart resume) and does no file I/O itself.
  explicit SessionStore(std::optional<std::filesystem::path> sessions_dir = std::nullopt,
                        std::optional<std::filesystem::path> images_dir = std::nullopt);

  const std::filesystem::path& sessions_dir() const { return sessions_dir_; }
  const image_store::ImageStore& image_store() const { return images_; }

  std::filesystem::path file_path(std::string_view session_id) const;
  std::filesystem::path meta_path(std::string_view session_id) const;
  std::filesystem::path compaction_path(std::string_view session_id) const;

  // Creates the sessions directory (0700) and its missing parents.
  SessionResult<void> ensure_dir() const;

  // The deletion controller of this store's sessions directory and image store.
  deletion::SessionDeleteController delete_controller() const;

  // Writes (or finds) the tombstone that covers the intent and starts its worker; the status
  // shows the tombstone as committed, before the worker has done anything.
  SessionResult<deletion::SessionDeleteStatus> delete_intent(
      const deletion::SessionDeleteIntentInput& intent) const;
  // Sweeps the pending deletions, then lists them newest first; with ids, only the tombstones
  // that name one of them.
  SessionResult<std::vector<deletion::SessionDeleteStatus>> list_delete_states(
      const std::optional<std::vector<std::string>>& session_ids) const;
  // Every session id that a tombstone names, whatever its state; a tombstone that cannot be
  // read hides the ids its text names.
  SessionResult<std::set<std::string>> hidden_session_ids() const;

  // Fails with "Session '{}' is pending deletion" when a deletion tombstone names the id
  // exactly, and with the deletion error when the tombstones directory cannot be listed or a
  // tombstone that names the id cannot be read.
  SessionResult<void> ensure_session_not_deleted(std::string_view session_id) const;

  // Drops this directory's session-list and prompt-history cache entries.
  void invalidate_cache() const;

  SessionResult<std::string> append(std::string_view session_id,
                                    const vorandel_ai::types::Message& message) const;
  // All lines in one write; record ids in message order. An empty list creates an empty file.
  SessionResult<std::vector<std::string>> append_all(
      std::string_view session_id, const std::vector<vorandel_ai::types::Message>& messages) const;

  SessionResult<std::vector<vorandel_ai::types::Message>> load(std::string_view session_id) const;
  SessionResult<std::vector<types::SessionRecord>> load_ui_records(
      std::string_view session_id) const;
  SessionResult<std::vector<StoredSessionRecord>> load_stored_records(
      std::string_view session_id) const;

  // Replaces the session file (no deletion gate) through a synced temporary file.
  SessionResult<void> rewrite(std::string_view session_id,
                              const std::vector<StoredSessionRecord>& records) const;

  // Both cut the conversation at `index`: the record there and every later one go, while the
  // lines of the records before it stay on disk byte for byte. An edit puts a record of the
  // new message in place of the one at the index, under that record's id (a fresh one when it
  // had none).
  SessionResult<void> edit_message(std::string_view session_id, std::size_t index,
                                   const vorandel_ai::types::Message& message) const;
  SessionResult<void> delete_message(std::string_view session_id, std::size_t index) const;

  // Fills missing record ids and rewrites the file when any was filled; returns how many.
  SessionResult<std::size_t> backfill_record_ids(std::string_view session_id) const;

  SessionResult<void> save_compaction(std::string_view session_id,
                                      const types::CompactionData& data) const;
  SessionResult<std::optional<types::CompactionData>> load_compaction(
      std::string_view session_id) const;

  // True when the id is not pending deletion and its file exists; never fails.
  bool exists(std::string_view session_id) const;

  // Every session not pending deletion, most recently modified first. The scan behind it is
  // shared by every handle on this directory path for 30 seconds (or until a write through
  // the store), and one scan runs at a time; the hidden sessions are left out on every call.
  SessionResult<std::vector<types::SessionMeta>> list() const;
  // Reads every "*.jsonl" file of the directory in full: its line count, the "ts" of its first
  // line and its modification time. One file that cannot be read fails the whole scan; files
  // that disappear while it runs are left out.
  SessionResult<std::vector<types::SessionMeta>> scan_session_metas_from_fs() const;

  // Copies the first `from_index` records (all when there are fewer) into a new session whose
  // id is a fresh UUID, filling missing record ids, and returns that id. The images of the
  // source's own conversation directory that the copied records show are copied into the new
  // session's directory and the records point there, so that deleting the source leaves the
  // copy whole; an image whose file does not exist keeps its ref. The source is not changed;
  // its summary and metadata are not copied.
  SessionResult<std::string> fork(std::string_view session_id, std::uint64_t from_index) const;

  // One step of the prompt-history walk; nothing when the walk has no prompt further in that
  // direction. A cursor whose session is no longer walked starts an older walk at the newest
  // session (its offset belongs to another file) and ends a newer walk.
  SessionResult<std::optional<types::PromptHistoryEntry>> prompt_history_step(
      const PromptHistoryQuery& query) const;
  // The walked sessions, newest session file first, without hidden sessions; cached for
  // 5 seconds per sessions directory.
  SessionResult<std::vector<PromptHistorySession>> list_prompt_history_sessions() const;
  // Every "*.jsonl" file of the directory by modification time, latest first (files with
  // equal times in listing order); hidden sessions not yet removed.
  SessionResult<std::vector<PromptHistorySession>> scan_prompt_history_sessions_from_fs() const;
  // The host's display texts of one session; empty when its metadata file is missing,
  // unreadable or malformed.
  PromptHistorySupplements read_prompt_history_meta(std::string_view session_id) const;
  SessionResult<std::optional<FoundPrompt>> find_older_prompt_in_session(
      const PromptHistorySession& session, std::optional<std::uint64_t> start) const;
  SessionResult<std::optional<FoundPrompt>> find_newer_prompt_in_session(
      const PromptHistorySession& session, std::optional<std::uint64_t> start) const;

 private:
  // The IO error of a sessions directory that could not be worked out, if any.
  SessionResult<void> check_dir() const;
  // check_dir(), then the session id's file-name form must not be empty.
  SessionResult<void> check_target(std::string_view session_id) const;
  SessionResult<std::vector<StoredSessionRecord>> read_stored_records(
      std::string_view session_id) const;
  SessionResult<void> write_records(std::string_view session_id,
                                    const std::vector<StoredSessionRecord>& records) const;
  // Replaces the session file with `text` through a synced temporary file.
  SessionResult<void> write_text(std::string_view session_id, std::string_view text) const;
  SessionResult<void> cut_at(std::string_view session_id, std::size_t index,
                             const vorandel_ai::types::Message* replacement) const;
  // append and append_all: the messages are read where they are, so that a huge one is not
  // copied before it is written.
  SessionResult<std::vector<std::string>> append_messages(
      std::string_view session_id, std::span<const vorandel_ai::types::Message> messages) const;

  std::filesystem::path sessions_dir_;
  std::string sessions_dir_error_;  // set when there is no sessions directory
  image_store::ImageStore images_;
};

}  // namespace vorandel_session::store
