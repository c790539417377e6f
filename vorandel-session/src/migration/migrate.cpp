// The legacy store migration: collect the legacy session ids, copy each session under its
// target id, then copy the tombstones with their session ids mapped.

#include <fmt/format.h>

#include <set>
#include <string>

#include "migration/log_target.h"
#include "migration/resources.h"
#include "store/file_io.h"
#include "vorandel_platform/file_warnings.h"
#include "vorandel_platform/fs.h"
#include "vorandel_platform/hash.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/deletion.h"
#include "vorandel_session/migration.h"

namespace vorandel_session::migration {

namespace {

namespace fs = std::filesystem;
using detail::ListedDirEntry;
using vorandel_platform::Failure;
using vorandel_platform::lenient_as;
using vorandel_platform::lenient_member;

constexpr std::string_view kMissingTargetSessionsDir = "missing target_sessions_dir";
constexpr std::string_view kMissingTargetImagesDir = "missing target_images_dir";
constexpr std::string_view kInvalidSessionTarget =
    "session_id_map maps '{}' to '{}', which names no file";
constexpr std::string_view kInvalidTombstoneTarget =
    "tombstone_id_map maps '{}' to '{}', which is not a plain file name";
constexpr std::string_view kStoppedAtTombstone =
    "{}: the legacy store migration stopped at this tombstone: {}";

// A regular "*.json" file of a tombstones directory. Anything else under such a name is
// passed over with a warning: reading a FIFO there could wait forever.
bool is_json_file(const ListedDirEntry& entry) {
  // A file called just ".json" has no extension under std::filesystem's rules, so it is not taken
  // for a tombstone.
  if (entry.path.extension() != ".json") return false;
  if (!entry.is_file) {
    store::detail::warn_passed_over(entry.path, vorandel_platform::kNotRegularFileText);
  }
  return entry.is_file;
}

fs::path tombstones_dir(const fs::path& sessions_dir) {
  return sessions_dir / deletion::kTombstonesDirName;
}

// A tombstone file's JSON. One that cannot be read ends the migration with its error, which
// does not say which file it was: the log does.
MigrationResult<nlohmann::json> read_tombstone_json(const fs::path& path) {
  auto value = detail::read_json_file(path);
  if (!value) {
    vorandel_platform::log_warn(
        kLogTarget, fmt::format(kStoppedAtTombstone, path.string(), value.error().message()));
  }
  return value;
}

// Equal as JSON values, where an integer never equals a floating-point number.
bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
  // Tells 1 from 1.0. Past this line either both values are floating-point or neither is.
  if (a.is_number_float() != b.is_number_float()) return false;
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float()) return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a == b;
    // Mixed signed and unsigned integers: equal only when both are the same non-negative value.
    if (a.is_number_integer() && b.is_number_integer()) {
      // The sign is checked before the unsigned comparison below: a signed -1 read as uint64 would
      // be 18446744073709551615 and would equal that unsigned number. A signed 5 and an unsigned 5
      // do compare equal.
      const bool a_negative = !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
      const bool b_negative = !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
      if (a_negative || b_negative) return a_negative && b_negative && a == b;
      return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
  }
  // Integers and floating-point numbers have returned by now, so a difference in type here is a
  // real one.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes, finding each key of `a` in `b` proves that the key sets match, whatever
    // their order.
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same_json(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// Looks only at the targets. The legacy directories need no check, since a missing one is listed
// as empty and simply adds no sessions.
MigrationResult<void> check_input(const LegacyStoreMigrationInput& input) {
  if (vorandel_platform::trim(input.target_sessions_dir).empty()) {
    return Failure{
        LegacyStoreMigrationError::invalid_input(std::string(kMissingTargetSessionsDir))};
  }
  if (vorandel_platform::trim(input.target_images_dir).empty()) {
    return Failure{LegacyStoreMigrationError::invalid_input(std::string(kMissingTargetImagesDir))};
  }
  // A target id becomes part of target paths: a session id must name files (an empty file-name
  // form would name ".jsonl" and the image root itself), and a tombstone id is used as a file
  // name as it stands.
  for (const auto& [legacy, target] : input.session_id_map) {
    if (detail::sanitize_session_id(target).empty()) {
      return Failure{LegacyStoreMigrationError::invalid_input(
          fmt::format(fmt::runtime(kInvalidSessionTarget), legacy, target))};
    }
  }
  for (const auto& [legacy, target] : input.tombstone_id_map) {
    if (!deletion::is_valid_tombstone_id(target)) {
      return Failure{LegacyStoreMigrationError::invalid_input(
          fmt::format(fmt::runtime(kInvalidTombstoneTarget), legacy, target))};
    }
  }
  return {};
}

MigrationResult<void> make_dir(const std::string& dir) {
  if (auto made = vorandel_platform::ensure_private_dir(dir); !made) {
    return Failure{LegacyStoreMigrationError::io(made.error().message())};
  }
  return {};
}

// Every session id the legacy store knows: from session file names, image directories and the
// ids its tombstones name. Ids without a file-name form are left out: their files would be
// ".jsonl" and their image directory the image root itself.
MigrationResult<std::set<std::string>> collect_legacy_session_ids(
    const LegacyStoreMigrationInput& input) {
  // The set merges an id found in several places, so "s1.jsonl", "s1.meta.json" and an image
  // directory "s1" give one session. It also fixes the order of the copies, whatever order the
  // directories are listed in.
  std::set<std::string> ids;
  auto add = [&](std::string id) {
    if (!detail::sanitize_session_id(id).empty()) ids.insert(std::move(id));
  };
  auto files = detail::list_dir_entries(input.legacy_sessions_dir);
  if (!files) return Failure{std::move(files).error()};
  for (const auto& entry : *files) {
    std::string name = vorandel_platform::utf8_lossy(entry.file_name);
    // No suffix here is the ending of another, so their order does not matter: "s1.meta.json"
    // matches only the second and gives "s1".
    for (std::string_view suffix : {".jsonl", ".meta.json", ".compaction.json"}) {
      if (name.ends_with(suffix)) {
        if (entry.is_file) {
          add(name.substr(0, name.size() - suffix.size()));
        } else {
          store::detail::warn_passed_over(entry.path, vorandel_platform::kNotRegularFileText);
        }
        break;
      }
    }
  }
  auto image_dirs = detail::list_dir_entries(input.legacy_images_dir);
  if (!image_dirs) return Failure{std::move(image_dirs).error()};
  for (const auto& entry : *image_dirs) {
    // The listing does not follow links, so a symbolic link to a directory is not counted as an
    // image directory.
    if (entry.is_dir) add(vorandel_platform::utf8_lossy(entry.file_name));
  }
  // A tombstone can name a session that has no files left. Collecting it here still gives that
  // session an entry in the id map, which the tombstone copy uses later.
  auto tombstones = detail::list_dir_entries(tombstones_dir(input.legacy_sessions_dir));
  if (!tombstones) return Failure{std::move(tombstones).error()};
  for (const auto& entry : *tombstones) {
    if (!is_json_file(entry)) continue;
    auto value = read_tombstone_json(entry.path);
    if (!value) return Failure{std::move(value).error()};
    // JSON that is no object names no sessions. It does not stop the run, and the tombstone itself
    // is still copied later.
    if (!value->is_object()) continue;
    // Entries that do not read as strings are skipped, and the spaces around an id are dropped
    // before it is added.
    auto take = [&](const nlohmann::json& id) {
      auto text = lenient_as<std::string>(id);
      if (!text) return;
      std::string_view trimmed = vorandel_platform::trim(*text);
      if (!trimmed.empty()) add(std::string(trimmed));
    };
    if (auto listed = value->find("session_ids"); listed != value->end() && listed->is_array()) {
      for (const auto& id : *listed) take(id);
    }
    if (auto linked = value->find("linked_session_id"); linked != value->end()) take(*linked);
  }
  return ids;
}

// Tells whether the target store already holds anything under this name. One of the four resources
// is enough, so a legacy session is never mixed into a target session that has, say, only images.
MigrationResult<bool> session_resource_exists(const LegacyStoreMigrationInput& input,
                                              const std::string& stem) {
  const fs::path sessions = input.target_sessions_dir;
  for (const fs::path& path :
       {sessions / (stem + ".jsonl"), sessions / (stem + ".meta.json"),
        sessions / (stem + ".compaction.json"), fs::path(input.target_images_dir) / stem}) {
    auto exists = detail::path_exists(path);
    // Ends the search at the first hit and also at the first error, which is passed on rather than
    // read as a free name.
    if (!exists || *exists) return exists;
  }
  return false;
}

// Copies the tombstones whose target name is free. Runs after the session loop because it needs
// the finished session_id_map, and it adds the chosen target id of each tombstone to
// tombstone_id_map.
MigrationResult<void> migrate_legacy_tombstones(const LegacyStoreMigrationInput& input,
                                                LegacyStoreMigrationResult& result) {
  const fs::path target_dir = tombstones_dir(input.target_sessions_dir);
  auto entries = detail::list_dir_entries(tombstones_dir(input.legacy_sessions_dir));
  if (!entries) return Failure{std::move(entries).error()};
  for (const auto& entry : *entries) {
    if (!is_json_file(entry)) continue;
    const std::string stem = entry.path.stem().native();
    // The target file is named by this id: one that is not a plain file name (or not UTF-8
    // text) is left behind, as the deletion controller could never have driven it.
    if (!vorandel_platform::is_valid_utf8(stem) || !deletion::is_valid_tombstone_id(stem)) {
      continue;
    }
    auto value = read_tombstone_json(entry.path);
    if (!value) return Failure{std::move(value).error()};
    rewrite_tombstone_session_ids(*value, result.session_id_map);
    // A tombstone is known by its file name; its id field follows it wherever it is written.
    auto set_id = [&](const std::string& id) {
      if (value->is_object()) (*value)["tombstone_id"] = id;
    };
    // The id is set before the comparison below so that an outdated id field alone never counts as
    // a conflict: "t1.json" is compared as it would be written under the name "t1".
    set_id(stem);

    // A target id given by the caller is used as it is, without looking for a conflict.
    auto mapped = result.tombstone_id_map.find(stem);
    std::string target_id = mapped != result.tombstone_id_map.end() ? mapped->second : stem;
    fs::path target = target_dir / (target_id + ".json");
    if (mapped == result.tombstone_id_map.end()) {
      auto taken = detail::path_exists(target);
      if (!taken) return Failure{std::move(taken).error()};
      if (*taken) {
        auto existing = read_tombstone_json(target);
        if (!existing) return Failure{std::move(existing).error()};
        // Equal content means that this tombstone has been migrated before, so it keeps its name.
        // Different content belongs to another tombstone, which stays untouched while the legacy
        // one moves to a conflict id.
        if (!same_json(*existing, *value)) {
          target_id = build_conflict_tombstone_id(stem);
          target = target_dir / (target_id + ".json");
          ++result.stats.conflicts;
        }
      }
    }
    // Recorded before the copy is decided, so the map also covers tombstones that are already in
    // place.
    result.tombstone_id_map[stem] = target_id;

    // Checked again because the target may have changed above. This catches an equal tombstone, a
    // mapped target that is already there and a conflict copy written by an earlier run; none of
    // them is written again or counted as migrated.
    auto taken = detail::path_exists(target);
    if (!taken) return Failure{std::move(taken).error()};
    if (*taken) continue;
    // Matters when the target differs from the stem: the copy has to carry the id it is filed
    // under.
    set_id(target_id);
    // The write also makes the target's tombstones directory if it is not there yet; nothing
    // before this point creates it.
    if (auto written = detail::write_json_atomic(target, *value); !written) {
      return Failure{written.error()};
    }
    ++result.stats.migrated_tombstones;
  }
  return {};
}

}  // namespace

std::string LegacyStoreMigrationError::message() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + detail;
    case Kind::Deserialize: return "Deserialize error: " + detail;
    case Kind::InvalidInput: return "Invalid input: " + detail;
  }
  return detail;
}

// Keeps the first 8 of the 64 hex digits, enough to tell names apart while they stay readable.
std::string short_hex(std::string_view text) {
  return vorandel_platform::sha256_hex(text).substr(0, 8);
}

// Depends on the legacy id alone, so each run derives the same name: "s1" becomes "s1__legacy_"
// and 8 hex digits. Copies made under that name by an earlier run are therefore found again and
// kept.
std::string build_conflict_session_id(std::string_view legacy_id) {
  return std::string(legacy_id) + "__legacy_" +
         short_hex("legacy-session:" + std::string(legacy_id));
}

// Hashes a different leading text than the session variant, so a session and a tombstone with the
// same id get different digits. The result is used as a file name, as in "legacy-", 8 digits,
// "-t1".
std::string build_conflict_tombstone_id(std::string_view legacy_id) {
  return "legacy-" + short_hex("legacy-tombstone:" + std::string(legacy_id)) + "-" +
         std::string(legacy_id);
}

// Changes only session_ids and linked_session_id, in place; the tombstone's own id is left to the
// caller. Ids that the map does not hold stay as they are.
void rewrite_tombstone_session_ids(nlohmann::json& value,
                                   const std::map<std::string, std::string>& session_map) {
  if (!value.is_object()) return;
  auto mapped = [&](const std::string& id) {
    auto found = session_map.find(id);
    return found != session_map.end() ? found->second : id;
  };
  if (auto ids = value.find("session_ids"); ids != value.end() && ids->is_array()) {
    // Rebuilt rather than edited, which drops the entries that do not read as strings: with "a"
    // mapped to "x", ["a", null, "b"] becomes ["x", "b"].
    nlohmann::json rewritten = nlohmann::json::array();
    for (const auto& id : *ids) {
      if (auto text = lenient_as<std::string>(id)) rewritten.push_back(mapped(*text));
    }
    *ids = std::move(rewritten);
  }
  if (auto linked = lenient_member<std::string>(value, "linked_session_id")) {
    value["linked_session_id"] = mapped(*linked);
  }
}

// Runs the steps in a fixed order: check the input, make the target directories, collect the ids,
// copy the sessions, then the tombstones. The first error ends the run and is returned in place of
// a result. Nothing is rolled back, so files copied up to then stay in the target.
MigrationResult<LegacyStoreMigrationResult> migrate_legacy_store(LegacyStoreMigrationInput input) {
  // A local of the whole function, so that it spans each step of the run, the tombstones included.
  vorandel_platform::FileWarningSweep warnings(kLogTarget);
  // Comes before the directories are made, so a rejected input leaves the disk unchanged.
  if (auto valid = check_input(input); !valid) return Failure{valid.error()};
  if (auto made = make_dir(input.target_sessions_dir); !made) return Failure{made.error()};
  if (auto made = make_dir(input.target_images_dir); !made) return Failure{made.error()};

  auto ids = collect_legacy_session_ids(input);
  if (!ids) return Failure{std::move(ids).error()};

  LegacyStoreMigrationResult result;
  result.account_scope_id = input.account_scope_id;
  result.migration_id = input.migration_id;
  // The maps start from the caller's choices, and an entry found there is never replaced by a
  // derived one. A run that is given the map of an earlier run therefore goes on with the same
  // targets.
  result.session_id_map = input.session_id_map;
  result.tombstone_id_map = input.tombstone_id_map;

  for (const std::string& legacy_id : *ids) {
    std::string target_id;
    if (auto mapped = result.session_id_map.find(legacy_id);
        mapped != result.session_id_map.end()) {
      target_id = mapped->second;
    } else {
      auto taken = session_resource_exists(input, detail::sanitize_session_id(legacy_id));
      if (!taken) return Failure{std::move(taken).error()};
      // An unmapped session keeps its id when the target has nothing under that name. Otherwise it
      // takes the conflict id, which is not probed in turn: files already under it are kept by the
      // copy-if-missing rule.
      target_id = *taken ? build_conflict_session_id(legacy_id) : legacy_id;
      result.session_id_map.emplace(legacy_id, target_id);
    }
    // Counts each session whose id changes, including those renamed by the caller's map and not
    // only those that met a taken name.
    if (target_id != legacy_id) ++result.stats.conflicts;
    auto copied = detail::migrate_session_resources(
        input.legacy_sessions_dir, input.legacy_images_dir, input.target_sessions_dir,
        input.target_images_dir, legacy_id, target_id);
    if (!copied) return Failure{std::move(copied).error()};
    // The conditional picks the counter to raise. A session counts as migrated when at least one
    // of its three store files was copied; one that brought only images counts as skipped, though
    // its images are still added below.
    ++(copied->session_files ? result.stats.migrated_sessions : result.stats.skipped_sessions);
    result.stats.migrated_images += copied->images;
  }

  if (auto copied = migrate_legacy_tombstones(input, result); !copied) {
    return Failure{copied.error()};
  }
  // Set only after the last step has succeeded.
  result.completed = true;
  return result;
}

}  // namespace vorandel_session::migration
