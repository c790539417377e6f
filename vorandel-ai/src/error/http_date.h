#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace vorandel_ai::error {

// Parses an HTTP-date in any of its three forms: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT", its two-digit year taken as the latest year
// with those digits that is not more than 50 years after `now`) and asctime
// ("Sun Nov  6 08:49:37 1994"). Strict: exact spacing, valid calendar date,
// weekday matching the date.
std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text,
                                                        std::chrono::sys_seconds now);

}  // namespace vorandel_ai::error
