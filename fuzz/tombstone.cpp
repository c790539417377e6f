// Any text as a deletion tombstone file. What reads must be written in the file form and
// read back to the same tombstone.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "vorandel_session/deletion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_fuzz::check;
  namespace deletion = vorandel_session::deletion;
  auto tombstone = deletion::read_tombstone_text(vorandel_fuzz::as_text(data, size));
  if (!tombstone) {
    (void)tombstone.error().message();
    return 0;
  }
  (void)deletion::to_json(deletion::to_status(*tombstone));
  (void)deletion::is_valid_tombstone_id(tombstone->tombstone_id);
  (void)deletion::normalize_session_ids(tombstone->session_ids);
  const std::string written = deletion::tombstone_file_text(*tombstone);
  auto read_back = deletion::read_tombstone_text(written);
  check(static_cast<bool>(read_back), "a written tombstone reads");
  check(deletion::tombstone_file_text(*read_back) == written,
        "a written tombstone reads back unchanged");
  return 0;
}
