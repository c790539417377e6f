#pragma once

// A session line read without copying its message: the record's fields, and the message as a
// view into the parsed line, for loaders that turn it straight into what they keep.

#include <optional>
#include <string>

#include "vorandel_platform/json_reader.h"

namespace vorandel_session::store {

struct RecordView {
  std::optional<std::string> record_id;
  std::string ts;
  std::optional<vorandel_platform::JsonView> message;  // always set once read
};

// The record of a parsed line, with the same rules and error texts as read_stored_record().
vorandel_platform::ReadResult<RecordView> read_record_view(vorandel_platform::JsonView line);

}  // namespace vorandel_session::store
