#pragma once

// The file-system reads of skill discovery: sorted directory listings, and
// bounded reads of skill files that never leave the directory being walked.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_platform/fs.h"

namespace vorandel_skills::loader {

// Discovery stops reading a file here even when its frontmatter goes on.
inline constexpr std::size_t kFrontmatterPrefixLimit = 65536;
inline constexpr std::size_t kFrontmatterReadSize = 4096;
// A whole skill file is handed to the model; anything larger is not a skill.
inline constexpr std::size_t kMaxSkillFileBytes = 8 * 1024 * 1024;

struct DirEntry {
  std::string file_name{};  // the bytes on disk, for opening
  std::string name{};       // as text (U+FFFD for bytes that are not UTF-8): sorting, names
  bool is_dir = false;      // the entry's own type: a symbolic link is never a directory
};

// A listed directory, with the real path that every file read from it must
// stay under.
struct SourceDir {
  std::filesystem::path real{};
  std::vector<DirEntry> entries{};  // sorted by name, byte by byte, stably
};

// None when the directory cannot be listed. A read error part-way ends the
// listing quietly with the entries read so far; entries whose type cannot be
// read are left out.
std::optional<SourceDir> read_sorted_entries(const std::filesystem::path& dir);

// The first bytes of a skill file as text: read 4096 bytes at a time until the
// frontmatter's closing fence has been read, the file ends, or 64 KiB were
// read. A file without an opening fence costs one read.
vorandel_platform::IoResult<std::string> read_frontmatter_prefix(const std::filesystem::path& file,
                                                                 const SourceDir& source);

// The whole file, which must be UTF-8 text of at most kMaxSkillFileBytes.
vorandel_platform::IoResult<std::string> read_skill_file(const std::filesystem::path& file,
                                                         const SourceDir& source);

}  // namespace vorandel_skills::loader
