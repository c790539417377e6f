/*
 * Converts session types to JSON and reads compaction data and prompt history cursors back. Both
 * readers fill a local value through read_struct() and let finish() join status and value into one
 * result. Optional fields without a value are left out rather than written as null.
 */
#include "vorandel_session/types.h"

#include "vorandel_ai/types_json.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_session::types {

namespace {

vorandel_platform::ReadResult<CompactionData> read_compaction_value(vorandel_platform::JsonView v) {
  CompactionData data;
  auto status = vorandel_platform::read_struct(
      v, "CompactionData",
      {vorandel_platform::field("summary", data.summary),
       vorandel_platform::field("covered_message_count", data.covered_message_count),
       vorandel_platform::optional_field("updated_at", data.updated_at)});
  return vorandel_platform::finish(std::move(status), std::move(data));
}

}  // namespace

// A plain json object sorts its keys, so the output order is message, record_id, ts, whatever the
// order of the assignments.
nlohmann::json to_json(const SessionRecord& record) {
  nlohmann::json out = nlohmann::json::object();
  out["message"] = vorandel_ai::types::serialize(record.message);
  if (record.record_id) out["record_id"] = *record.record_id;
  out["ts"] = record.ts;
  return out;
}

// The cursor is nested as an object with the same two fields that read_prompt_history_cursor()
// requires.
nlohmann::json to_json(const PromptHistoryEntry& entry) {
  return nlohmann::json{
      {"value", entry.value},
      {"cursor", {{"session_id", entry.cursor.session_id}, {"offset", entry.cursor.offset}}}};
}

nlohmann::json to_json(const CompactionData& data) {
  nlohmann::json out = nlohmann::json::object();
  out["summary"] = data.summary;
  out["covered_message_count"] = data.covered_message_count;
  if (data.updated_at) out["updated_at"] = *data.updated_at;
  return out;
}

nlohmann::json to_json(const SessionMeta& meta) {
  return nlohmann::json{{"session_id", meta.session_id},
                        {"created_at", meta.created_at},
                        {"updated_at", meta.updated_at},
                        {"message_count", meta.message_count}};
}

// ordered_json keeps the order of insertion, so the file starts with the summary. A plain json
// object would put covered_message_count first.
std::string compaction_file_text(const CompactionData& data) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["summary"] = data.summary;
  out["covered_message_count"] = data.covered_message_count;
  if (data.updated_at) out["updated_at"] = *data.updated_at;
  return vorandel_platform::write_json_pretty(out);
}

// A text without summary or covered_message_count fails, and the caller gets only the message of
// the reader's error; updated_at may be missing.
vorandel_platform::Result<CompactionData> read_compaction_data(std::string_view text) {
  auto data = vorandel_platform::read_json_text(text, read_compaction_value);
  if (!data) return vorandel_platform::Failure{data.error().message()};
  return std::move(*data);
}

vorandel_platform::ReadResult<PromptHistoryCursor> read_prompt_history_cursor(
    vorandel_platform::JsonView v) {
  PromptHistoryCursor cursor;
  auto status = vorandel_platform::read_struct(
      v, "PromptHistoryCursor",
      {vorandel_platform::field("session_id", cursor.session_id),
       vorandel_platform::field("offset", cursor.offset)});
  return vorandel_platform::finish(std::move(status), std::move(cursor));
}

}  // namespace vorandel_session::types
