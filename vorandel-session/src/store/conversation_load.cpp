// Loading a conversation. The file is read line by line and each message is made as its line
// is read, so that a load holds the messages it returns and one buffer of the file, never the
// whole file beside them; the time it takes grows with the file and nothing else.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>

#include "store/file_io.h"
#include "store/log_target.h"
#include "store/record_lines.h"
#include "store/record_view.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

using vorandel_ai::types::Message;
using vorandel_platform::Failure;
using vorandel_platform::JsonKind;
using vorandel_platform::JsonView;

constexpr std::string_view kTornLineSkipped =
    "{}: skipped a final line of {} bytes that an interrupted append left";

// A last line without its line feed that does not read as a record is what a crash during an
// append leaves: it is skipped with a warning (the next append cuts it off). Lines that end
// in a line feed are read strictly.
bool skips_torn_line(const std::filesystem::path& file, std::string_view line,
                     bool unterminated) {
  if (!unterminated || !is_torn_final_line(line)) return false;
  vorandel_platform::warn_once_per_file_state(
      kLogTarget, file, fmt::format(kTornLineSkipped, file.filename().string(), line.size()));
  return true;
}

// Whether the value holds the string "file_ref" anywhere: only then can it hold an image
// stored as a ref, to be read back from the image store.
bool mentions_file_ref(JsonView v) {
  switch (v.kind()) {
    case JsonKind::String:
      return v.as_string() == "file_ref";
    case JsonKind::Array:
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (mentions_file_ref(v.element(i))) return true;
      }
      return false;
    case JsonKind::Object:
      for (const auto& member : v.members()) {
        if (mentions_file_ref(member.value)) return true;
      }
      return false;
    default:
      return false;
  }
}

// The message of a stored message value, its stored images inline again.
SessionResult<Message> stored_message(JsonView stored, const image_store::ImageStore& images) {
  if (!mentions_file_ref(stored)) {
    // Most messages are read straight from the parsed line. One that fails is read again
    // below, which gives the error exactly as the general path words it.
    if (auto message = vorandel_ai::types::deserialize_message(stored.without_positions())) {
      return std::move(*message);
    }
  }
  nlohmann::json value = stored.to_json();
  if (auto hydrated = hydrate_image_refs(value, images); !hydrated) {
    return Failure{hydrated.error()};
  }
  auto message = vorandel_ai::types::deserialize_message(value);
  if (!message) return Failure{SessionError::deserialize(message.error().message())};
  return std::move(*message);
}

using OnRecord = std::function<void(RecordView& record, Message message)>;

// Every record of a session file, in order. A file with faults fails as if it were read whole
// before any message is made: a byte that is not UTF-8 anywhere comes first, then the first
// line that is not a record, then the first message that cannot be made (its images
// included).
SessionResult<void> read_messages(const std::filesystem::path& file,
                                  const image_store::ImageStore& images,
                                  const OnRecord& on_record) {
  std::optional<SessionError> record_fault;
  std::optional<SessionError> message_fault;
  auto read = detail::for_each_line(file, [&](std::string_view line, bool unterminated) {
    if (skips_torn_line(file, line, unterminated)) return false;
    auto document = vorandel_platform::parse_json(line);
    if (!document) {
      record_fault = SessionError::deserialize(document.error().message());
      return false;
    }
    auto record = read_record_view(document->root());
    if (!record) {
      record_fault = SessionError::deserialize(record.error().message());
      return false;
    }
    if (message_fault) return true;  // later lines are only checked
    auto message = stored_message(*record->message, images);
    if (!message) {
      message_fault = std::move(message).error();
      return true;
    }
    on_record(*record, std::move(*message));
    return true;
  });
  if (!read) return Failure{SessionError::io(read.error())};
  if (record_fault) return Failure{std::move(*record_fault)};
  if (message_fault) return Failure{std::move(*message_fault)};
  return {};
}

}  // namespace

SessionResult<void> detail::read_record_lines(const std::filesystem::path& file,
                                              const LineWalk& walk,
                                              const OnStoredRecord& on_record) {
  std::optional<std::string> fault;
  auto read = walk([&](std::string_view line, bool unterminated) {
    if (skips_torn_line(file, line, unterminated)) return false;
    auto record = read_stored_record(line);
    if (!record) {
      fault = std::move(record).error();
      return false;
    }
    on_record(std::move(*record), line);
    return true;
  });
  if (!read) return Failure{SessionError::io(read.error())};
  if (fault) return Failure{SessionError::deserialize(std::move(*fault))};
  return {};
}

SessionResult<std::vector<StoredSessionRecord>> SessionStore::read_stored_records(
    std::string_view session_id) const {
  std::vector<StoredSessionRecord> records;
  const std::filesystem::path file = file_path(session_id);
  auto read = detail::read_record_lines(
      file,
      [&](const detail::LineVisitor& on_line) { return detail::for_each_line(file, on_line); },
      [&](StoredSessionRecord record, std::string_view) { records.push_back(std::move(record)); });
  if (!read) return Failure{std::move(read).error()};
  return records;
}

SessionResult<std::vector<StoredSessionRecord>> SessionStore::load_stored_records(
    std::string_view session_id) const {
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return Failure{gate.error()};
  if (auto id_ok = check_target(session_id); !id_ok) return Failure{id_ok.error()};
  return read_stored_records(session_id);
}

SessionResult<std::vector<types::SessionRecord>> SessionStore::load_ui_records(
    std::string_view session_id) const {
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return Failure{gate.error()};
  if (auto id_ok = check_target(session_id); !id_ok) return Failure{id_ok.error()};
  std::vector<types::SessionRecord> records;
  auto read =
      read_messages(file_path(session_id), images_, [&](RecordView& record, Message message) {
        records.push_back(types::SessionRecord{std::move(record.record_id), std::move(record.ts),
                                               std::move(message)});
      });
  if (!read) return Failure{std::move(read).error()};
  return records;
}

SessionResult<std::vector<Message>> SessionStore::load(std::string_view session_id) const {
  if (auto gate = ensure_session_not_deleted(session_id); !gate) return Failure{gate.error()};
  if (auto id_ok = check_target(session_id); !id_ok) return Failure{id_ok.error()};
  std::vector<Message> messages;
  auto read = read_messages(file_path(session_id), images_, [&](RecordView&, Message message) {
    messages.push_back(std::move(message));
  });
  if (!read) return Failure{std::move(read).error()};
  return messages;
}

}  // namespace vorandel_session::store
