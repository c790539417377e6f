#pragma once

// Places what the grammars read on the calendar, against the reference's wall clock.

#include <optional>

#include "extract/expression.h"
#include "extract/extract.h"

namespace vorandel_temporal::extract {

// Nothing when the expression names no real day (30 February) or falls outside the
// years 1 to 9999.
std::optional<TimePoint> realize(const Expression& expression, LocalDateTime reference);
std::optional<TimeValue> realize(const Parsed& parsed, LocalDateTime reference);

}  // namespace vorandel_temporal::extract
