// The line form of a session record and the reader of lines.

#include <string>

#include "store/record_view.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {

namespace {

using vorandel_platform::ReadResult;

ReadResult<StoredSessionRecord> read_record_value(vorandel_platform::JsonView v) {
  auto view = read_record_view(v);
  if (!view) return vorandel_platform::Failure{std::move(view).error()};
  return StoredSessionRecord{std::move(view->record_id), std::move(view->ts),
                             view->message->to_json()};
}

ReadResult<SessionRecordHeader> read_header_value(vorandel_platform::JsonView v) {
  SessionRecordHeader header;
  auto status = vorandel_platform::read_struct(v, "SessionRecordHeader",
                                               {vorandel_platform::field("ts", header.ts)});
  return vorandel_platform::finish(std::move(status), std::move(header));
}

}  // namespace

ReadResult<RecordView> read_record_view(vorandel_platform::JsonView v) {
  RecordView record;
  // Any value is kept as it is: what a message must be is the message reader's to say.
  auto keep = [](vorandel_platform::JsonView message)
      -> ReadResult<std::optional<vorandel_platform::JsonView>> {
    return std::optional<vorandel_platform::JsonView>(message);
  };
  auto status = vorandel_platform::read_struct(
      v, "StoredSessionRecord",
      {vorandel_platform::optional_field("record_id", record.record_id),
       vorandel_platform::field("ts", record.ts),
       vorandel_platform::field("message", record.message, keep)});
  return vorandel_platform::finish(std::move(status), std::move(record));
}

SessionResult<std::string> stored_record_line(const StoredSessionRecord& record) {
  // Written by hand rather than through an ordered_json copy: the fields keep their order
  // while the message (a generic value) keeps its sorted keys, without copying the message.
  std::string line = "{";
  if (record.record_id) {
    line += "\"record_id\":";
    vorandel_platform::write_json_string_to(line, *record.record_id);
    line += ',';
  }
  line += "\"ts\":";
  vorandel_platform::write_json_string_to(line, record.ts);
  line += ",\"message\":";
  vorandel_platform::write_json_to(line, record.message);
  line += "}\n";
  return line;
}

vorandel_platform::Result<StoredSessionRecord> read_stored_record(std::string_view line) {
  auto record = vorandel_platform::read_json_text(line, read_record_value, kSessionLineMaxDepth);
  if (!record) return vorandel_platform::Failure{record.error().message()};
  return std::move(*record);
}

bool is_torn_final_line(std::string_view line) {
  if (!vorandel_platform::is_valid_utf8(line)) return true;
  line = vorandel_platform::trim(line);
  return !line.empty() && !read_stored_record(line);
}

vorandel_platform::Result<SessionRecordHeader> read_record_header(std::string_view line) {
  auto header = vorandel_platform::read_json_text(line, read_header_value, kSessionLineMaxDepth);
  if (!header) return vorandel_platform::Failure{header.error().message()};
  return std::move(*header);
}

}  // namespace vorandel_session::store
