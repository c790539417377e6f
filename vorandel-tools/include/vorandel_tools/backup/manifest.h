#pragma once

// A turn's "manifest.json": which files the turn changed, oldest first, and
// where their prior contents lie. Written in field order, pretty-printed with
// two spaces and no final line break; read strictly.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/json_reader.h"
#include "vorandel_tools/backup/error.h"

namespace vorandel_tools::backup::manifest {

inline constexpr std::string_view kManifestFileName = "manifest.json";

enum class ChangeOp {
  Modify,  // the file existed before; `backup` holds its prior bytes
  Create,  // the file did not exist; undoing the change deletes it
};

struct Change {
  ChangeOp op = ChangeOp::Modify;
  std::string path;                   // canonical path, invalid UTF-8 replaced
  std::optional<std::string> backup;  // "originals/{hash}.bak", relative to the turn folder
};

struct Manifest {
  std::string turn_id;
  std::string started_at;  // whole seconds since 1970 as decimal text
  std::vector<Change> changes;
};

// A manifest of no changes started now ("0" when the clock reads before 1970).
Manifest new_manifest(std::string turn_id);

std::string render_manifest(const Manifest& manifest);
vorandel_platform::ReadResult<Manifest> parse_manifest(std::string_view text);

// The manifest of a turn folder. A text that does not parse is kind
// InvalidData, "invalid manifest: {reader's message}".
BackupResult<Manifest> read_manifest(const std::filesystem::path& turn_dir);

// Replaces the manifest of a turn folder atomically. One larger than
// read_manifest takes is refused (kind Io, EFBIG) and the old one stays, so the
// turn can still be listed and rolled back.
BackupStatus write_manifest(const std::filesystem::path& turn_dir, const Manifest& manifest);

}  // namespace vorandel_tools::backup::manifest
