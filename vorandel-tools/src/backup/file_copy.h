#pragma once

// The byte-for-byte copies that checkpoints take and give back.

#include <filesystem>

#include "vorandel_platform/fs.h"

namespace vorandel_tools::backup {

// Copies the regular file `from` to `to`, creating or truncating it, and gives
// `to` the permission bits of `from`, as an ordinary copy does. A symbolic link
// at either end is refused, not followed, and a source that is not a regular
// file (a FIFO, a device) is refused before a byte is read.
vorandel_platform::IoStatus copy_regular_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

}  // namespace vorandel_tools::backup
