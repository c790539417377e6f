/*
 * Checks header names and values and edits a header list so that it holds one entry per lower-case
 * name. Extra headers go through the same replacing insert as built-in ones, so whichever is put
 * last wins.
 */
#include "provider/request_headers.h"

#include <algorithm>

#include "vorandel_platform/text.h"

namespace vorandel_ai::provider {

bool has_control_byte(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, byte 0xC3 would be -61 and count as below 0x20; the cast keeps
    // non-ASCII text allowed.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

bool is_header_name(std::string_view name) { return vorandel_platform::is_http_token(name); }

void put_header(HeaderList& headers, std::string_view name, std::string value) {
  std::string lower = vorandel_platform::to_lower_ascii(name);
  // Only the new name is lowered here, so entries added to the list by other means must already be
  // in lower case.
  auto same = std::find_if(headers.begin(), headers.end(),
                           [&](const vorandel_platform::HttpHeader& h) { return h.name == lower; });
  if (same != headers.end()) {
    same->value = std::move(value);
  } else {
    headers.push_back({std::move(lower), std::move(value)});
  }
}

void apply_extra_headers(HeaderList& headers,
                         const std::optional<std::map<std::string, std::string>>& extra) {
  if (!extra) return;
  for (const auto& [name, value] : *extra) {
    if (is_header_name(name) && !has_control_byte(value)) put_header(headers, name, value);
  }
}

}  // namespace vorandel_ai::provider
