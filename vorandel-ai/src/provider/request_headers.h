#pragma once

// Building a provider's header list. Names are kept in lower case, so that a later
// header replaces an earlier one of the same name whatever its spelling.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/http_client.h"

namespace vorandel_ai::provider {

using HeaderList = std::vector<vorandel_platform::HttpHeader>;

// A byte a header value must not hold: 0 to 8, 10 to 31 and 127 (tab is allowed).
bool has_control_byte(std::string_view value);
// A non-empty run of HTTP token characters.
bool is_header_name(std::string_view name);

// Sets `name` (lower-cased) to `value`, replacing a header of the same name in place.
void put_header(HeaderList& headers, std::string_view name, std::string value);

// Puts each valid pair of `extra` (in the map's order); invalid pairs are skipped.
void apply_extra_headers(HeaderList& headers,
                         const std::optional<std::map<std::string, std::string>>& extra);

}  // namespace vorandel_ai::provider
