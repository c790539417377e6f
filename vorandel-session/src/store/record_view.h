#pragma once

// A session line read without copying its message: the record's fields, and the message as a
// view into the parsed line, for loaders that turn it straight into what they keep.

#include <optional>
#include <string>

#include "vorandel_ai/types.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_session::store {

// Whatever the system writes to a session file it must read back. A line nests a few levels
// around its message, and messages were read (from the host) or are limited (tool input from
// a model) well within the reader's usual depth; this reader has room to spare on top, which
// also reads lines written before tool input was limited.
inline constexpr int kSessionLineMaxDepth = 2 * vorandel_platform::kMaxJsonDepth;
static_assert(vorandel_ai::types::kMaxToolInputDepth + 8 < kSessionLineMaxDepth);

struct RecordView {
  std::optional<std::string> record_id;
  std::string ts;
  std::optional<vorandel_platform::JsonView> message;  // always set once read
};

// The record of a parsed line, with the same rules and error texts as read_stored_record().
vorandel_platform::ReadResult<RecordView> read_record_view(vorandel_platform::JsonView line);

}  // namespace vorandel_session::store
