#pragma once

// File access confined to one directory below a root: the directory and the file are opened
// relative to an open descriptor with O_NOFOLLOW, so a symbolic link planted in place of
// either can never redirect a read or a write outside the root.

#include <filesystem>
#include <string>
#include <string_view>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/result.h"

namespace vorandel_session::image_store::confined {

// Texts are the system's error text (e.g. "No such file or directory"). A read's error keeps
// its errno, so that a caller can tell an image that does not exist.
vorandel_platform::IoResult<std::string> read_file(const std::filesystem::path& root,
                                                   std::string_view dir, std::string_view file);
// Creates or truncates root/dir/file (0600) and writes all bytes. `dir` must exist.
vorandel_platform::Status write_file(const std::filesystem::path& root, std::string_view dir,
                                     std::string_view file, std::string_view bytes);

std::string errno_text(int error);

}  // namespace vorandel_session::image_store::confined
