// What a migration reads from outside: the host's params, and the JSON of a legacy store's
// tombstones and records with their session ids and image refs mapped to the target's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_session/migration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace migration = vorandel_session::migration;
  auto document = vorandel_platform::parse_json(vorandel_fuzz::as_text(data, size));
  if (!document) return 0;
  if (auto input = migration::read_legacy_store_migration_input(document->root())) {
    (void)migration::build_conflict_session_id(input->legacy_sessions_dir);
    (void)migration::build_conflict_tombstone_id(input->legacy_images_dir);
  } else {
    (void)input.error().message();
  }
  nlohmann::json value = document->root().to_json();
  const std::map<std::string, std::string> session_map = {{"a", "b"}, {"legacy", "a"}};
  migration::rewrite_tombstone_session_ids(value, session_map);
  migration::rewrite_managed_image_refs(value, "legacy", "target");
  return 0;
}
