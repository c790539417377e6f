#pragma once

// The resolver's steps, with the extractor passed in so that tests can hand it
// findings of their own.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extract.h"
#include "vorandel_temporal/resolution.h"

namespace vorandel_temporal {

using Extractor = std::function<std::vector<extract::Finding>(
    std::string_view text, extract::Locale locale, LocalDateTime reference)>;

// White space trimmed at both ends, every remaining U+3000 made an ASCII space.
std::string normalize_query_text(std::string_view text);

// Traditional-only characters first, then any CJK ideograph, then ASCII letters.
TemporalLanguage detect_language(std::string_view text);

// True when the text asks for a time of day ("what time", 几点), so that a finding
// without one does not answer it.
bool asks_for_time_of_day(std::string_view text, TemporalLanguage language);

TemporalResolution resolve_temporal_with(std::string_view text,
                                         const FixedOffsetDateTime& reference,
                                         std::string_view timezone, TemporalLanguage language,
                                         const Extractor& extractor);

}  // namespace vorandel_temporal
