/*
 * Converts a turn's manifest to JSON text and back, and stores it in the turn folder. Writing
 * builds the document in a fixed key order and replaces the file in one step; reading loads a
 * bounded amount of text and passes it through one reader per type. The field names are spelled
 * out separately for each direction, so `render_manifest` and the readers must change together.
 */
#include "vorandel_tools/backup/manifest.h"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/json.h"

namespace vorandel_tools::backup::manifest {
namespace {

using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

// Both words are stored on disk; changing one would make existing manifests unreadable.
inline constexpr std::string_view kModify = "modify";
inline constexpr std::string_view kCreate = "create";

// A manifest grows by one entry per recorded file; this bounds what a damaged
// or planted one can make us load.
constexpr std::size_t kMaxManifestBytes = 256u << 20;

ReadResult<ChangeOp> read_op(JsonView value) {
  return vorandel_platform::read_enum<ChangeOp>(
      value, {{kModify, ChangeOp::Modify}, {kCreate, ChangeOp::Create}});
}

// A create has no backup, so that field is optional. Whether a named backup stays inside its turn
// folder is left to `check_manifest` before a restore.
ReadResult<Change> read_change(JsonView value) {
  Change change;
  auto status =
      vorandel_platform::read_struct(value, "Change",
                                     {
                                         vorandel_platform::field("op", change.op, read_op),
                                         vorandel_platform::field("path", change.path),
                                         vorandel_platform::optional_field("backup", change.backup),
                                     });
  return vorandel_platform::finish(std::move(status), std::move(change));
}

ReadResult<Manifest> read_manifest_value(JsonView value) {
  Manifest manifest;
  auto status = vorandel_platform::read_struct(
      value, "Manifest",
      {
          vorandel_platform::field("turn_id", manifest.turn_id),
          vorandel_platform::field("started_at", manifest.started_at),
          vorandel_platform::field("changes", manifest.changes,
                                   vorandel_platform::list_of(read_change)),
      });
  return vorandel_platform::finish(std::move(status), std::move(manifest));
}

}  // namespace

Manifest new_manifest(std::string turn_id) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // The cast drops the fraction, so 90.7 s after the epoch is stored as "90"; a clock set before
  // the epoch gives "0".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return Manifest{std::move(turn_id), std::to_string(seconds < 0 ? 0 : seconds), {}};
}

std::string render_manifest(const Manifest& manifest) {
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();
  for (const Change& change : manifest.changes) {
    nlohmann::ordered_json entry;
    entry["op"] = change.op == ChangeOp::Modify ? kModify : kCreate;
    entry["path"] = change.path;
    // Without a backup the key is left out, not written as null.
    if (change.backup) entry["backup"] = *change.backup;
    changes.push_back(std::move(entry));
  }
  nlohmann::ordered_json document;
  document["turn_id"] = manifest.turn_id;
  document["started_at"] = manifest.started_at;
  document["changes"] = std::move(changes);
  return vorandel_platform::write_json_pretty(document);
}

ReadResult<Manifest> parse_manifest(std::string_view text) {
  return vorandel_platform::read_json_text(text, read_manifest_value);
}

// A file that cannot be read keeps its I/O error, while text that does not parse becomes
// `InvalidData`.
BackupResult<Manifest> read_manifest(const std::filesystem::path& turn_dir) {
  auto text = vorandel_platform::read_utf8_file(turn_dir / kManifestFileName, kMaxManifestBytes);
  if (!text) return vorandel_platform::Failure{from_io(std::move(text).error())};
  auto parsed = parse_manifest(*text);
  if (!parsed) {
    return vorandel_platform::Failure{
        backup_error(BackupError::Kind::InvalidData,
                     fmt::format("invalid manifest: {}", parsed.error().message()))};
  }
  return std::move(*parsed);
}

// The atomic replacement means an interrupted write does not leave a half-written manifest under
// the real name. Mode 0600 keeps the recorded paths readable by the owner only, and the size bound
// is the one used for reading.
BackupStatus write_manifest(const std::filesystem::path& turn_dir, const Manifest& manifest) {
  if (auto written = vorandel_platform::atomic_write_file(
          turn_dir / kManifestFileName, render_manifest(manifest), 0600, kMaxManifestBytes);
      !written) {
    return vorandel_platform::Failure{from_io(std::move(written).error())};
  }
  return {};
}

}  // namespace vorandel_tools::backup::manifest
