// The migration's input as the host sends it and its result as the host receives it.

#include "vorandel_session/migration.h"

namespace vorandel_session::migration {

// The four directories are read with field, the two ids and the two maps with defaulted_field.
// What the values mean is not checked here: migrate_legacy_store later refuses blank target
// directories and mapped ids that cannot name a file.
vorandel_platform::ReadResult<LegacyStoreMigrationInput> read_legacy_store_migration_input(
    vorandel_platform::JsonView v) {
  using vorandel_platform::defaulted_field;
  using vorandel_platform::field;
  LegacyStoreMigrationInput input;
  auto status =
      vorandel_platform::read_struct(v, "LegacyStoreMigrationInput",
                                     {field("legacy_sessions_dir", input.legacy_sessions_dir),
                                      field("legacy_images_dir", input.legacy_images_dir),
                                      field("target_sessions_dir", input.target_sessions_dir),
                                      field("target_images_dir", input.target_images_dir),
                                      defaulted_field("account_scope_id", input.account_scope_id),
                                      defaulted_field("migration_id", input.migration_id),
                                      defaulted_field("session_id_map", input.session_id_map),
                                      defaulted_field("tombstone_id_map", input.tombstone_id_map)});
  // The descriptors above fill `input` in place, so it is moved out only once read_struct has
  // returned.
  return vorandel_platform::finish(std::move(status), std::move(input));
}

nlohmann::json to_json(const LegacyStoreMigrationResult& result) {
  const LegacyStoreMigrationStats& s = result.stats;
  // The JSON library turns a braced list into an object only when each element is a pair that
  // starts with a string. An entry in another form would turn the whole list into an array, and
  // the same holds for the nested stats. The id maps become objects keyed by legacy id, and stay
  // objects when they are empty.
  return nlohmann::json{{"account_scope_id", result.account_scope_id},
                        {"migration_id", result.migration_id},
                        {"completed", result.completed},
                        {"session_id_map", result.session_id_map},
                        {"tombstone_id_map", result.tombstone_id_map},
                        {"stats",
                         {{"migrated_sessions", s.migrated_sessions},
                          {"migrated_images", s.migrated_images},
                          {"migrated_tombstones", s.migrated_tombstones},
                          {"skipped_sessions", s.skipped_sessions},
                          {"conflicts", s.conflicts}}}};
}

}  // namespace vorandel_session::migration
