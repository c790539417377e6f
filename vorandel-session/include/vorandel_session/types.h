#pragma once

// Session records as the host receives them, and the small records stored beside a session.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/result.h"

namespace vorandel_session::types {

// One conversation record with its images back in inline base64 form.
struct SessionRecord {
  std::optional<std::string> record_id;
  std::string ts;
  vorandel_ai::types::Message message;
};

// A stored summary of the leading part of a conversation.
struct CompactionData {
  std::string summary;
  std::uint64_t covered_message_count = 0;
  std::optional<std::string> updated_at;
};

// One item of the session listing.
struct SessionMeta {
  std::string session_id;
  std::string created_at;
  std::string updated_at;
  std::uint64_t message_count = 0;
};

// Where a prompt of the history walk was found: its session (the session file's name without
// ".jsonl") and the byte offset of the first byte of its record's line.
struct PromptHistoryCursor {
  std::string session_id;
  std::uint64_t offset = 0;
};

// One step of the history walk: the prompt as shown, and the cursor for the next step.
struct PromptHistoryEntry {
  std::string value;
  PromptHistoryCursor cursor;
};

// Host forms: generic JSON values, keys ascending; absent optionals left out.
nlohmann::json to_json(const SessionRecord& record);
nlohmann::json to_json(const PromptHistoryEntry& entry);
nlohmann::json to_json(const CompactionData& data);
nlohmann::json to_json(const SessionMeta& meta);

// The file form of a compaction summary: pretty-printed, two-space indent, fields in order,
// no final line break.
std::string compaction_file_text(const CompactionData& data);
// Reads the file form: "summary" and "covered_message_count" required, "updated_at" may be
// missing or null, unknown keys ignored, a repeated key is an error. The error is the
// reader's message.
vorandel_platform::Result<CompactionData> read_compaction_data(std::string_view text);

// A cursor as the host sends it back: an object with both keys (unknown keys ignored) or the
// array of the two values; the offset a non-negative integer.
vorandel_platform::ReadResult<PromptHistoryCursor> read_prompt_history_cursor(
    vorandel_platform::JsonView value);

}  // namespace vorandel_session::types
