// A fetched page turned into text, and the text helpers it uses.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/web/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_fuzz::check;
  namespace web_fetch = vorandel_tools::web_fetch;
  const std::string_view html = vorandel_fuzz::as_text(data, size);
  const std::string text = web_fetch::html_to_text(html);
  (void)web_fetch::decode_html_entities(html);
  (void)web_fetch::normalize_line(html);
  // The first byte sets the limit, 0 to 1020 in steps of four, and also stays part of the page.
  // Empty input has no first byte to read.
  const size_t limit = size == 0 ? 0 : data[0] * 4;
  const std::string cut = web_fetch::truncate_text(text, limit);
  if (text.size() <= limit) check(cut == text, "a text that fits is kept whole");
  // The input may be any bytes, so the cut is held to whole characters when the uncut text is
  // valid UTF-8.
  if (vorandel_platform::is_valid_utf8(text)) {
    check(vorandel_platform::is_valid_utf8(cut), "a cut keeps whole characters");
  }
  return 0;
}
