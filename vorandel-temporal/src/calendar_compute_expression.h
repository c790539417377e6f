#pragma once

// The resolver's own reading of "the n-th (or last) weekday of a month" in Chinese,
// tried before the extractor's findings.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_temporal/resolution.h"

namespace vorandel_temporal {

struct NthWeekdayExpression {
  std::chrono::year_month_day date;
  std::string matched_text;
  CalendarComputeMetadata metadata;
};

// The date that `text` names as an n-th or last weekday of a month relative to the
// reference month, or nothing when any part is missing or does not compute (a period
// naming a year, a fifth Monday in a month with four).
std::optional<NthWeekdayExpression> compute_nth_weekday_expression(
    std::string_view text, std::chrono::year_month_day reference_date);

}  // namespace vorandel_temporal
