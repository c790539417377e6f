// The operations on one conversation: appends, rewrites, cuts and the compaction summary
// (loads are in conversation_load.cpp). Every operation that reads or writes a session runs
// the pending-deletion gate first; appends and whole-file rewrites of one session file hold
// that file's lock.

#include <span>
#include <string>
#include <utility>

#include "store/file_io.h"
#include "store/record_lines.h"
#include "store/session_locks.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

using vorandel_ai::types::Message;
using vorandel_platform::Failure;

// An id whose file-name form is empty would name the hidden file ".jsonl" and, for images,
// the image root itself; no operation accepts it.
constexpr std::string_view kUnusableIdText = "session id has no usable characters";

SessionResult<std::string> records_text(const std::vector<StoredSessionRecord>& records) {
  std::string text;
  for (const auto& record : records) {
    auto line = stored_record_line(record);
    if (!line) return line;
    text += *line;
  }
  return text;
}

SessionResult<std::string> new_record_line(const Message& message, std::string& record_id) {
  auto value = message_to_storage_value(message);
  if (!value) return Failure{std::move(value).error()};
  record_id = new_record_id();
  return stored_record_line(StoredSessionRecord{record_id, now_iso(), std::move(*value)});
}

}  // namespace

SessionResult<void> SessionStore::check_target(std::string_view session_id) const {
  if (auto usable = check_dir(); !usable) return usable;
  if (session_file_stem(session_id).empty()) {
    return Failure{SessionError::io(std::string(kUnusableIdText))};
  }
  return {};
}

SessionResult<nlohmann::json> message_to_storage_value(const Message& message) {
  // The model's writer cannot fail (invalid UTF-8 is replaced when written), so the
  // serialisation error never arises here; the result type keeps it for callers.
  nlohmann::json value = vorandel_ai::types::serialize(message);
  dehydrate_image_refs(value);
  return value;
}

SessionResult<std::string> SessionStore::append(std::string_view session_id,
                                                const Message& message) const {
  auto ids = append_messages(session_id, std::span(&message, 1));
  if (!ids) return Failure{std::move(ids).error()};
  return std::move(ids->front());
}

SessionResult<std::vector<std::string>> SessionStore::append_all(
    std::string_view session_id, const std::vector<Message>& messages) const {
  return append_messages(session_id, messages);
}

SessionResult<std::vector<std::string>> SessionStore::append_messages(
    std::string_view session_id, std::span<const Message> messages) const {
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return Failure{gate.error()};
  if (auto id_ok = check_target(session_id); !id_ok) return Failure{id_ok.error()};
  if (auto dir = ensure_dir(); !dir) return Failure{dir.error()};
  std::vector<std::string> record_ids;
  record_ids.reserve(messages.size());
  std::string text;
  for (const auto& message : messages) {
    std::string record_id;
    auto line = new_record_line(message, record_id);
    if (!line) return Failure{std::move(line).error()};
    // The first line is taken as it is: a huge message is not copied once more.
    if (text.empty()) {
      text = std::move(*line);
    } else {
      text += *line;
    }
    record_ids.push_back(std::move(record_id));
  }
  {
    detail::SessionFileLock lock(file_path(session_id));
    if (auto written = detail::append_to_file(file_path(session_id), text, is_torn_final_line);
        !written) {
      return Failure{SessionError::io(written.error())};
    }
  }
  invalidate_cache();
  return record_ids;
}

SessionResult<void> SessionStore::write_records(
    std::string_view session_id, const std::vector<StoredSessionRecord>& records) const {
  auto text = records_text(records);
  if (!text) return Failure{std::move(text).error()};
  return write_text(session_id, *text);
}

SessionResult<void> SessionStore::write_text(std::string_view session_id,
                                             std::string_view text) const {
  if (auto dir = ensure_dir(); !dir) return dir;
  // A synced temporary file renamed into place: a crash leaves the old or the new
  // conversation, never a truncated one.
  if (auto written = vorandel_platform::atomic_write_file(file_path(session_id), text, 0600);
      !written) {
    return Failure{SessionError::io(written.error().message())};
  }
  return {};
}

SessionResult<void> SessionStore::rewrite(std::string_view session_id,
                                          const std::vector<StoredSessionRecord>& records) const {
  if (auto id_ok = check_target(session_id); !id_ok) return id_ok;
  {
    detail::SessionFileLock lock(file_path(session_id));
    if (auto written = write_records(session_id, records); !written) return written;
  }
  invalidate_cache();
  return {};
}

SessionResult<void> SessionStore::cut_at(std::string_view session_id, std::size_t index,
                                         const Message* replacement) const {
  invalidate_cache();
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return gate;
  if (auto id_ok = check_target(session_id); !id_ok) return id_ok;
  {
    // Held from the read to the rewrite so that no append in between is lost.
    detail::SessionFileLock lock(file_path(session_id));
    if (auto gate = ensure_session_not_deleted(session_id); !gate) return gate;
    const std::filesystem::path file = file_path(session_id);
    auto bytes = detail::read_file_bytes(file);
    if (!bytes) return Failure{SessionError::io(bytes.error().message())};
    const std::string_view text = *bytes ? std::string_view(**bytes) : std::string_view();
    // Every record is read, so that a damaged file fails the cut as it fails a load.
    std::size_t count = 0;
    std::size_t cut = 0;  // where the line of the record at the index starts
    std::optional<std::string> id_at_index;
    auto read = detail::read_record_lines(
        file,
        [&](const detail::LineVisitor& on_line) {
          return detail::for_each_line_of_text(text, on_line);
        },
        [&](StoredSessionRecord record, std::string_view line) {
          if (count++ != index) return;
          const std::size_t line_end_before = text.rfind('\n', line.data() - text.data());
          cut = line_end_before == std::string_view::npos ? 0 : line_end_before + 1;
          id_at_index = std::move(record.record_id);
        });
    if (!read) return read;
    if (index >= count) return Failure{SessionError::index_out_of_bounds(index, count)};
    // The records before the index stay exactly as they are on disk: what the user did not
    // touch is not rewritten, not even to give it an id.
    std::string kept(text.substr(0, cut));
    if (replacement) {
      auto value = message_to_storage_value(*replacement);
      if (!value) return Failure{std::move(value).error()};
      // The edited record keeps its id; a missing or blank one is filled.
      std::vector<StoredSessionRecord> edited{
          StoredSessionRecord{std::move(id_at_index), now_iso(), std::move(*value)}};
      fill_missing_record_ids(edited);
      auto line = records_text(edited);
      if (!line) return Failure{std::move(line).error()};
      kept += *line;
    }
    if (auto written = write_text(session_id, kept); !written) return written;
  }
  invalidate_cache();
  return {};
}

SessionResult<void> SessionStore::edit_message(std::string_view session_id, std::size_t index,
                                               const Message& message) const {
  return cut_at(session_id, index, &message);
}

SessionResult<void> SessionStore::delete_message(std::string_view session_id,
                                                 std::size_t index) const {
  return cut_at(session_id, index, nullptr);
}

SessionResult<std::size_t> SessionStore::backfill_record_ids(std::string_view session_id) const {
  invalidate_cache();
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return Failure{gate.error()};
  if (auto id_ok = check_target(session_id); !id_ok) return Failure{id_ok.error()};
  std::size_t filled = 0;
  {
    detail::SessionFileLock lock(file_path(session_id));
    auto records = read_stored_records(session_id);
    if (!records) return Failure{std::move(records).error()};
    filled = fill_missing_record_ids(*records);
    if (filled == 0) return filled;
    if (auto written = write_records(session_id, *records); !written) {
      return Failure{written.error()};
    }
  }
  invalidate_cache();
  return filled;
}

SessionResult<void> SessionStore::save_compaction(std::string_view session_id,
                                                  const types::CompactionData& data) const {
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return gate;
  if (auto id_ok = check_target(session_id); !id_ok) return id_ok;
  if (auto dir = ensure_dir(); !dir) return dir;
  types::CompactionData saved = data;
  saved.updated_at = now_iso();
  if (auto written = vorandel_platform::atomic_write_file(
          compaction_path(session_id), types::compaction_file_text(saved), 0600);
      !written) {
    return Failure{SessionError::io(written.error().message())};
  }
  return {};
}

SessionResult<std::optional<types::CompactionData>> SessionStore::load_compaction(
    std::string_view session_id) const {
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return Failure{gate.error()};
  if (auto id_ok = check_target(session_id); !id_ok) return Failure{id_ok.error()};
  auto text = detail::read_text_file(compaction_path(session_id));
  if (!text) return Failure{SessionError::io(text.error().message())};
  if (!*text) return std::optional<types::CompactionData>();
  auto data = types::read_compaction_data(**text);
  if (!data) return Failure{SessionError::deserialize(data.error())};
  if (vorandel_platform::trim(data->summary).empty()) {
    return std::optional<types::CompactionData>();
  }
  return std::optional<types::CompactionData>(std::move(*data));
}

bool SessionStore::exists(std::string_view session_id) const {
  if (!ensure_session_not_deleted(session_id)) return false;
  if (!check_target(session_id)) return false;
  std::error_code ec;
  return std::filesystem::exists(file_path(session_id), ec) && !ec;
}

}  // namespace vorandel_session::store
