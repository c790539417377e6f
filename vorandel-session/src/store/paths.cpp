/*
 * Settles where a session store keeps its files and how they are named. The constructor ends with
 * either a sessions directory or the text of the error that denied it one, and check_dir turns
 * that text into a failure before the disk is touched. A session's files share one stem and differ
 * by suffix: the stem "abc" gives abc.jsonl, abc.meta.json and abc.compaction.json. The free
 * functions fill in record ids and drop hidden sessions.
 */
#include <string>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/ids.h"
#include "vorandel_platform/time.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

std::string session_file_stem(std::string_view session_id) {
  return vorandel_platform::file_name_form(session_id);
}

std::string now_iso() { return vorandel_platform::now_rfc3339_millis(); }

std::string new_record_id() { return vorandel_platform::new_uuid_v4(); }

// An id that is blank after trimming counts as missing; other ids stay as they are. The count
// returned lets a caller tell whether the records changed.
std::size_t fill_missing_record_ids(std::vector<StoredSessionRecord>& records) {
  std::size_t filled = 0;
  for (auto& record : records) {
    if (!record.record_id || vorandel_platform::trim(*record.record_id).empty()) {
      record.record_id = new_record_id();
      ++filled;
    }
  }
  return filled;
}

std::vector<types::SessionMeta> filter_hidden_metas(std::vector<types::SessionMeta> metas,
                                                    const std::set<std::string>& hidden) {
  std::erase_if(metas, [&](const types::SessionMeta& m) { return hidden.count(m.session_id); });
  return metas;
}

SessionStore::SessionStore(std::optional<std::filesystem::path> sessions_dir,
                           std::optional<std::filesystem::path> images_dir)
    : images_(std::move(images_dir)) {
  if (sessions_dir) {
    sessions_dir_ = std::move(*sessions_dir);
  } else if (auto home = vorandel_platform::vorandel_home()) {
    sessions_dir_ = *home / "sessions";
  } else {
    // No usable home: every operation reports why, rather than keeping sessions in a
    // directory other users could read or plant files in.
    sessions_dir_error_ = home.error().message();
  }
  // Without a directory there is nothing to reconcile, so the delete controller is not started.
  if (sessions_dir_error_.empty()) delete_controller().start_reconcile();
}

std::filesystem::path SessionStore::file_path(std::string_view session_id) const {
  return sessions_dir_ / (session_file_stem(session_id) + ".jsonl");
}

std::filesystem::path SessionStore::meta_path(std::string_view session_id) const {
  return sessions_dir_ / (session_file_stem(session_id) + ".meta.json");
}

std::filesystem::path SessionStore::compaction_path(std::string_view session_id) const {
  return sessions_dir_ / (session_file_stem(session_id) + ".compaction.json");
}

SessionResult<void> SessionStore::check_dir() const {
  if (!sessions_dir_error_.empty()) {
    return vorandel_platform::Failure{SessionError::io(sessions_dir_error_)};
  }
  return {};
}

// The check comes first because sessions_dir_ is not set when the home lookup failed.
SessionResult<void> SessionStore::ensure_dir() const {
  if (auto usable = check_dir(); !usable) return usable;
  if (auto made = vorandel_platform::ensure_private_dir(sessions_dir_); !made) {
    return vorandel_platform::Failure{SessionError::io(made.error().message())};
  }
  return {};
}

}  // namespace vorandel_session::store
