#pragma once

// The records of a session file's lines, read the way every load reads them, whether the
// lines are streamed from the file or cut from its bytes already in memory.

#include <filesystem>
#include <functional>
#include <string_view>

#include "store/file_io.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store::detail {

// Hands every line of one session file to a visitor: for_each_line() or
// for_each_line_of_text().
using LineWalk = std::function<vorandel_platform::Status(const LineVisitor& on_line)>;
// Gets each record with the trimmed line it was read from.
using OnStoredRecord = std::function<void(StoredSessionRecord record, std::string_view line)>;

// Every record of the lines `walk` hands over, in order. A final line that an interrupted
// append left is skipped with a warning. A byte that is not UTF-8 fails the read with the IO
// error, else the first line that is not a record with the deserialize error; no record after
// that line is handed over.
SessionResult<void> read_record_lines(const std::filesystem::path& file, const LineWalk& walk,
                                      const OnStoredRecord& on_record);

}  // namespace vorandel_session::store::detail
