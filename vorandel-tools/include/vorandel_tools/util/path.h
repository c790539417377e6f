#pragma once

// Paths given to tools as arguments, and the per-user data directory.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vorandel_tools::util::path {

// The path itself when absolute, else `cwd` joined with it. Nothing is
// normalised or checked: "../a" against "/w" is "/w/../a".
std::filesystem::path resolve_path(const std::filesystem::path& path,
                                   const std::filesystem::path& cwd);

// `$HOME/.vorandel/<name>` (else `$USERPROFILE/...`); none when neither is
// set. A set but empty variable counts as set. Creates nothing.
std::optional<std::filesystem::path> vorandel_user_dir(std::string_view name);

}  // namespace vorandel_tools::util::path
