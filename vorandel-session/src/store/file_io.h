#pragma once

// The plain file steps of the session store. Texts are the system's error descriptions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/result.h"

namespace vorandel_session::store::detail {

// Appends every byte at the current end of the file (O_APPEND), creating it 0600 when
// missing and never following a symbolic link in its place. A last line without its line feed
// is ended first. No sync; callers hold the session file's lock.
vorandel_platform::Status append_to_file(const std::filesystem::path& path,
                                         std::string_view bytes);

// The whole file as UTF-8 text; nothing when it does not exist.
vorandel_platform::Result<std::optional<std::string>> read_text_file(
    const std::filesystem::path& path);

}  // namespace vorandel_session::store::detail
