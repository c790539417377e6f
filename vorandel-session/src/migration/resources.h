#pragma once

// The copying half of the legacy migration: the files of one session, and the file steps the
// tombstone copy shares. Every copy is copy-if-missing and lands through a temporary file and
// a rename, so an interrupted run never leaves a partial file that later runs would skip.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_session/migration.h"

namespace vorandel_session::migration::detail {

// One directory entry; both flags false for links, sockets and devices (links not followed).
struct ListedDirEntry {
  std::filesystem::path path;
  std::string file_name;
  bool is_file = false;
  bool is_dir = false;
};

// In listing order; a directory that does not exist lists as empty.
MigrationResult<std::vector<ListedDirEntry>> list_dir_entries(const std::filesystem::path& dir);
// Follows links: a dangling link does not exist.
MigrationResult<bool> path_exists(const std::filesystem::path& path);
// Pretty JSON (two spaces, keys ascending, no final line break), written atomically, 0600.
MigrationResult<void> write_json_atomic(const std::filesystem::path& path,
                                        const nlohmann::json& value);
// The whole file as UTF-8 text, parsed as one JSON value by the strict reader.
MigrationResult<nlohmann::json> read_json_file(const std::filesystem::path& path);

// ASCII letters, digits and "-" kept, every other character one "_" (as session files).
std::string sanitize_session_id(std::string_view id);
// dir / (sanitized id + suffix).
std::filesystem::path legacy_session_path(const std::filesystem::path& dir, std::string_view id,
                                          std::string_view suffix);

// Each returns whether it copied: false when the source is missing or the target exists.
MigrationResult<bool> copy_jsonl_with_ref_rewrite(const std::filesystem::path& source,
                                                  const std::filesystem::path& target,
                                                  std::string_view legacy_id,
                                                  std::string_view target_id);
MigrationResult<bool> copy_json_with_ref_rewrite(const std::filesystem::path& source,
                                                 const std::filesystem::path& target,
                                                 std::string_view legacy_id,
                                                 std::string_view target_id);
MigrationResult<bool> copy_file_if_missing(const std::filesystem::path& source,
                                           const std::filesystem::path& target);
// Recreates the tree below `source` under `target`, copying the files not there yet; returns
// how many it copied.
MigrationResult<std::uint64_t> copy_directory_contents_if_missing(
    const std::filesystem::path& source, const std::filesystem::path& target);

struct CopiedResources {
  std::uint64_t images = 0;
  bool session_files = false;  // the records, metadata or compaction file
};

// Copies what is missing of one legacy session into the target store under `target_id`.
MigrationResult<CopiedResources> migrate_session_resources(
    const std::filesystem::path& legacy_sessions_dir,
    const std::filesystem::path& legacy_images_dir,
    const std::filesystem::path& target_sessions_dir,
    const std::filesystem::path& target_images_dir, std::string_view legacy_id,
    std::string_view target_id);

}  // namespace vorandel_session::migration::detail
