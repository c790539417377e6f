#pragma once

// Digit forms that English and Chinese texts share: 2024-03-15 (or with / or .),
// 2024-03-15T10:30, 15:30 and 15:30:45.

#include <optional>

#include "extract/expression.h"
#include "extract/scanner.h"

namespace vorandel_temporal::extract {

std::optional<CalendarRef> eat_iso_date(Scanner& scanner);
// H:MM or H:MM:SS; an hour from 1 to 12 written without a leading zero may be either
// half of the day, "09:30" is the morning.
std::optional<ClockRef> eat_numeric_clock(Scanner& scanner);
// An ISO date, with "T" and a clock when one follows.
std::optional<Expression> eat_iso_datetime(Scanner& scanner);

}  // namespace vorandel_temporal::extract
