// Any text as a deletion tombstone file. What reads must be written in the file form and
// read back to the same tombstone; the lenient reading of a damaged file's session ids must
// name exactly the ids of a tombstone that reads whole, with or without a byte-order mark
// and whatever is cut off its end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "vorandel_session/deletion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_fuzz::check;
  namespace deletion = vorandel_session::deletion;
  const std::string_view text = vorandel_fuzz::as_text(data, size);
  const auto named = deletion::named_session_ids(text);
  auto tombstone = deletion::read_tombstone_text(text);
  if (!tombstone) {
    (void)tombstone.error().message();
    return 0;
  }
  const auto ids = deletion::normalize_session_ids(tombstone->session_ids);
  check(named == ids, "a tombstone that reads whole names its own ids");
  check(deletion::named_session_ids("\xEF\xBB\xBF" + std::string(text)) == ids,
        "a byte-order mark changes no id");
  (void)deletion::to_json(deletion::to_status(*tombstone));
  (void)deletion::is_valid_tombstone_id(tombstone->tombstone_id);
  const std::string written = deletion::tombstone_file_text(*tombstone);
  auto read_back = deletion::read_tombstone_text(written);
  check(static_cast<bool>(read_back), "a written tombstone reads");
  check(deletion::tombstone_file_text(*read_back) == written,
        "a written tombstone reads back unchanged");
  // Cut anywhere, a written tombstone names the ids before the cut, in order.
  const auto cut = deletion::named_session_ids(
      std::string_view(written).substr(0, written.size() * (data[0] % 16) / 16));
  check(cut.size() <= ids.size() && std::equal(cut.begin(), cut.end(), ids.begin()),
        "a cut tombstone names a first part of its ids");
  return 0;
}
