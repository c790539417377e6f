#pragma once

// Warnings about files that a walk over a directory passes over: a FIFO named like a stored
// file, a symbolic link that leads to no file, a damaged record. Every request walks the same
// directories again, and a damaged file that nobody mends would repeat its warning on each.

#include <filesystem>
#include <string_view>

namespace vorandel_platform {

// Logs `message` at WARN for `target`, once for each state of `file`: the same message about
// the file is written again only after the file changed (another inode, size, modification or
// status-change time, of a link or of what it leads to). The states seen last are remembered
// process-wide, a bounded number of them.
void warn_once_per_file_state(std::string_view target, const std::filesystem::path& file,
                              std::string_view message);

}  // namespace vorandel_platform
