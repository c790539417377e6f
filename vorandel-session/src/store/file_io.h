#pragma once

// The plain file steps of the session store. Texts are the system's error descriptions. Every
// file is opened as a regular file only (vorandel_platform::open_regular_file): a FIFO or
// device named like a store file fails at once with "not a regular file" instead of hanging the
// request, and the walks over the directory pass over it with a warning, as they do a symbolic
// link that leads to no file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/result.h"

namespace vorandel_session::store::detail {

// Says whether a final line without its line feed is what an append cut short leaves.
using IsTornLine = bool (*)(std::string_view final_line);

// Gets one line of a file (see for_each_line()); returns whether it wants more.
using LineVisitor = std::function<bool(std::string_view line, bool unterminated)>;

// Appends every byte at the current end of the file (O_APPEND), creating it 0600 when
// missing and never following a symbolic link in its place. When the file's last line lacks
// its line feed it is ended first, or, when `is_torn` says so, cut off, so that new records
// start on a line of their own and never fuse with a torn one. When it returns the bytes are
// on disk (the file's data synced, and its directory when the file is new). Callers hold the
// session file's lock.
vorandel_platform::Status append_to_file(const std::filesystem::path& path, std::string_view bytes,
                                         IsTornLine is_torn);

// The whole file as it is; nothing when it does not exist. Anything but a regular file fails,
// marked not_regular_file.
vorandel_platform::IoResult<std::optional<std::string>> read_file_bytes(
    const std::filesystem::path& path);

// The whole file as UTF-8 text; nothing when it does not exist.
vorandel_platform::IoResult<std::optional<std::string>> read_text_file(
    const std::filesystem::path& path);

// Logs that a walk over a store's directories (sessions, tombstones, a legacy store) passed
// over `file`, which is named like a store file, and `why` (kNotRegularFileText,
// kUnresolvedLinkText): once for each state of the file, as every request walks again.
void warn_passed_over(const std::filesystem::path& file, std::string_view why);

// Why a walk passes over the file that an open failed on: it is no regular file, or a symbolic
// link that leads to no file. Nothing for any other failure, which fails the walk.
std::optional<std::string_view> passed_over_reason(const vorandel_platform::IoError& error);

// Reads a file of lines through a bounded buffer, so that a large session file is never in
// memory whole beside what is made of it. Each line goes to `on_line` without its line end
// and trimmed, with `unterminated` set for a last line that has no line end; blank lines are
// skipped. Once `on_line` returns false it gets no more lines, but the rest of the file is
// still read: like read_text_file(), every line that ends in a line feed must be UTF-8, and a
// byte that is not fails the read with kInvalidUtf8Text, whatever came before. The
// unterminated last line is handed over unchecked: an interrupted append may have cut it in
// the middle of a character. A missing file has no lines.
vorandel_platform::Status for_each_line(
    const std::filesystem::path& path,
    const std::function<bool(std::string_view line, bool unterminated)>& on_line);

// for_each_line() over the bytes of a file already read whole; every line handed over is a
// view into `text`.
vorandel_platform::Status for_each_line_of_text(std::string_view text, const LineVisitor& on_line);

}  // namespace vorandel_session::store::detail
