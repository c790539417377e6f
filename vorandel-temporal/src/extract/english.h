#pragma once

// The English grammar: days (today, next Friday, March 15th, 3/15/2024), periods
// (next week, this month), times of day (3pm, half past 4, noon), offsets (in 2 hours,
// 3 days ago), their combinations (tomorrow at 3pm, 8 tonight) and ranges (3-5pm,
// from Monday to Friday, before 5pm). Words are read in any letter case; dates with
// slashes are month first.

#include <optional>
#include <string_view>

#include "extract/expression.h"

namespace vorandel_temporal::extract::english {

// The longest expression that starts at `pos`, or nothing.
std::optional<ParseResult> parse_at(std::string_view text, std::size_t pos);

}  // namespace vorandel_temporal::extract::english
