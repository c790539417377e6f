#include "provider/request_headers.h"

#include <algorithm>

namespace vorandel_ai::provider {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool has_control_byte(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

bool is_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

void put_header(HeaderList& headers, std::string_view name, std::string value) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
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
