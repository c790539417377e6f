#pragma once

// Whole-file reads and writes for the file tools, with the operating system's
// error texts as messages.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vorandel_platform/result.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::util::file_io {

// The platform's text for content that is not UTF-8.
inline constexpr std::string_view kInvalidUtf8 = vorandel_platform::kInvalidUtf8Text;
inline constexpr std::string_view kNotRegularFile = "not a regular file";

struct ReadFailure {
  enum class Kind {
    Io,              // the system refused: `detail` is its error text
    NotRegularFile,  // `detail` is kNotRegularFile
    InvalidUtf8,     // `detail` is kInvalidUtf8
    TooLarge,        // more than `max_bytes` bytes: `size` is known, `detail` empty
  };

  Kind kind;
  std::string detail;
  std::uint64_t size = 0;

  std::string message() const { return detail; }
};

// Reads a regular file (symbolic links followed) as UTF-8 text. Devices, FIFOs
// and other non-regular files are refused before a byte is read, and at most
// `max_bytes` + 1 bytes are ever read, whatever the file's size claims.
vorandel_platform::Result<std::string, ReadFailure> read_text_file(
    const std::filesystem::path& path, std::uint64_t max_bytes);

// Creates or truncates the file and writes `content` (no temporary file: an
// existing file keeps its permissions and identity). Returns the OS error text.
vorandel_platform::Status write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace vorandel_tools::util::file_io
