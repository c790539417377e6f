#pragma once

// File paths in the form permission rules and session grants are matched
// against.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorandel_tools::policy::path {

// Whether paths that differ only in letter case name the same file: so on the
// platforms whose file systems fold case by default, not on Linux, where
// "/home/u/proj" and "/home/u/PROJ" are different directories.
#if defined(__APPLE__) || defined(_WIN32)
inline constexpr bool kPathsFoldCase = true;
#else
inline constexpr bool kPathsFoldCase = false;
#endif

// The text lower-cased (full Unicode mapping) where paths fold case, else
// unchanged. Applied to both a path and the pattern it is matched with.
std::string fold_case(std::string_view text);

// Where a path really leads: made absolute against `cwd`, then resolved on the
// file system component by component. Symbolic links are followed (also a
// last component whose target does not exist yet, since writing through it
// creates the target); below a component that does not exist, components are
// taken lexically ("." dropped, ".." removing the component before it, never
// the root). So a new file below a linked directory is judged where it will
// land. The result is text (invalid UTF-8 replaced) passed through fold_case.
std::filesystem::path normalize_for_matching(const std::filesystem::path& path,
                                             const std::filesystem::path& cwd);

// Where a new name made at a path stands (a link made there replaces what
// stood there): its folder as normalize_for_matching gives it, the name
// itself not followed. None where that folder is a file, nothing being
// made below it; and, with `folder_not_followed`, where that folder is a
// link, which is then replaced instead.
std::optional<std::filesystem::path> normalize_new_name_for_matching(
    const std::filesystem::path& path, const std::filesystem::path& cwd,
    bool folder_not_followed = false);

}  // namespace vorandel_tools::policy::path
