#pragma once

// File-system questions the runtime asks without ever failing: a path that
// cannot be examined counts as absent.

#include <filesystem>

namespace vorandel_tools::python_runtime::detail {

// Metadata can be read (links followed).
bool path_exists(const std::filesystem::path& path);
// The entry itself exists, also as a dangling symbolic link.
bool entry_exists(const std::filesystem::path& path);
bool is_directory_path(const std::filesystem::path& path);
// Links resolved and absolute; the path as given when that fails.
std::filesystem::path canonical_or_given(const std::filesystem::path& path);

}  // namespace vorandel_tools::python_runtime::detail
