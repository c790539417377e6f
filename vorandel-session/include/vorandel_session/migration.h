#pragma once

// Copying a legacy store (same layout: session files, tombstones, image directories) into a
// target store. A legacy session keeps its id unless the target already has files under it;
// then it gets a conflict id and the image refs in its records follow. Tombstones are copied
// with their session ids mapped. The id maps of an earlier run can be handed back in, so that
// a rerun maps every id the same way and copies only what is still missing. Nothing in the
// legacy store is changed, and nothing in the target is ever overwritten.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/result.h"

namespace vorandel_session::migration {

struct LegacyStoreMigrationInput {
  std::string legacy_sessions_dir;
  std::string legacy_images_dir;
  std::string target_sessions_dir;                      // must not be blank
  std::string target_images_dir;                        // must not be blank
  std::string account_scope_id;                         // returned unchanged
  std::string migration_id;                             // returned unchanged
  std::map<std::string, std::string> session_id_map;    // legacy session id -> target id
  std::map<std::string, std::string> tombstone_id_map;  // legacy tombstone id -> target id
};

// The host's params: an object (unknown keys ignored) or the array of the eight values, the
// first four required.
vorandel_platform::ReadResult<LegacyStoreMigrationInput> read_legacy_store_migration_input(
    vorandel_platform::JsonView value);

struct LegacyStoreMigrationStats {
  std::uint64_t migrated_sessions = 0;    // at least one session file copied
  std::uint64_t migrated_images = 0;      // image files copied
  std::uint64_t migrated_tombstones = 0;  // tombstone files written
  std::uint64_t skipped_sessions = 0;     // no session file copied
  std::uint64_t conflicts = 0;            // sessions and tombstones under another id
};

struct LegacyStoreMigrationResult {
  std::string account_scope_id;
  std::string migration_id;
  bool completed = true;
  std::map<std::string, std::string> session_id_map;
  std::map<std::string, std::string> tombstone_id_map;
  LegacyStoreMigrationStats stats;
};

// Keys ascending.
nlohmann::json to_json(const LegacyStoreMigrationResult& result);

struct LegacyStoreMigrationError {
  enum class Kind { Io, Deserialize, InvalidInput };
  Kind kind;
  std::string detail;  // system error text, reader text, or what is wrong with the input

  // "IO error: {}", "Deserialize error: {}", "Invalid input: {}".
  std::string message() const;

  static LegacyStoreMigrationError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static LegacyStoreMigrationError deserialize(std::string text) {
    return {Kind::Deserialize, std::move(text)};
  }
  static LegacyStoreMigrationError invalid_input(std::string text) {
    return {Kind::InvalidInput, std::move(text)};
  }
};

template <class T>
using MigrationResult = vorandel_platform::Result<T, LegacyStoreMigrationError>;

// Runs the whole copy; the first failure ends it (what was copied stays, and a rerun completes
// it). Target ids from the input maps are checked before anything is created: a session id
// must have a file-name form, a tombstone id must be one plain file-name component.
MigrationResult<LegacyStoreMigrationResult> migrate_legacy_store(LegacyStoreMigrationInput input);

// The first 8 of the 64 lower-case hex digits of the text's SHA-256.
std::string short_hex(std::string_view text);
// "{id}__legacy_{short_hex("legacy-session:" + id)}": abc -> abc__legacy_2e2b954d.
std::string build_conflict_session_id(std::string_view legacy_id);
// "legacy-{short_hex("legacy-tombstone:" + id)}-{id}": tomb-1 -> legacy-aa96ac3d-tomb-1.
std::string build_conflict_tombstone_id(std::string_view legacy_id);

// Every string anywhere in the value that starts with the image ref prefix of the legacy
// session's directory gets the target session's directory instead.
void rewrite_managed_image_refs(nlohmann::json& value, std::string_view legacy_id,
                                std::string_view target_id);
// Maps the strings of "session_ids" (other elements dropped) and "linked_session_id".
void rewrite_tombstone_session_ids(nlohmann::json& value,
                                   const std::map<std::string, std::string>& session_map);

}  // namespace vorandel_session::migration
