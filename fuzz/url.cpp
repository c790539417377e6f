// URLs as the web tools read them: alone and against a base. A parsed URL's text must parse
// again to the same text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "vorandel_tools/web/url.h"

namespace {

void check_reparses(const vorandel_tools::url::Url& url) {
  const std::string href = url.serialize();
  const auto again = vorandel_tools::url::parse_url(href);
  vorandel_fuzz::check(again.has_value(), "a serialised URL parses");
  vorandel_fuzz::check(again->serialize() == href, "a serialised URL parses to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace url = vorandel_tools::url;
  const std::string_view input = vorandel_fuzz::as_text(data, size);
  // A line break splits the input into a base and a reference.
  const size_t split = input.find('\n');
  const std::string_view first = input.substr(0, split);
  const auto parsed = url::parse_url(first);
  if (parsed) check_reparses(*parsed);
  if (split != std::string_view::npos && parsed) {
    if (const auto resolved = url::parse_url(input.substr(split + 1), &*parsed)) {
      check_reparses(*resolved);
    }
  }
  (void)url::parse_form_pairs(input);
  return 0;
}
