#pragma once

// Resolves a short English or Chinese text naming a date or time against the user's
// reference moment:
//
//   auto reference = fixed_offset_datetime("Asia/Shanghai", "2024-01-15T10:00:00");
//   TemporalResolution r =
//       resolve_temporal("下周五下午三点", *reference, "Asia/Shanghai", TemporalLanguage::Unknown);
//   // r.matched, r.target_date "2024-01-26", r.target_time "15:00", r.language ZhHans
//
// Never fails: a text that names nothing it can resolve gives `matched` false.
// Safe to call from any number of threads at once.

#include <string_view>

#include "vorandel_temporal/datetime.h"
#include "vorandel_temporal/resolution.h"

namespace vorandel_temporal {

TemporalResolution resolve_temporal(std::string_view text, const FixedOffsetDateTime& reference,
                                    std::string_view timezone, TemporalLanguage language);

}  // namespace vorandel_temporal
