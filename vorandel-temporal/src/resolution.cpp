/*
 * Builds the unmatched answer that a resolver starts from, and writes any resolution as JSON.
 * empty_resolution fills in what is known before a search: the language, the query text and the
 * reference moment. The to_string overloads give the enum names that the JSON writer uses, and the
 * two small templates turn absent optional fields into null, so the output has the same keys
 * whether or not something matched.
 */
#include "vorandel_temporal/resolution.h"

#include <utility>

namespace vorandel_temporal {

TemporalResolution empty_resolution(TemporalLanguage language, std::string normalized_query_text,
                                    const FixedOffsetDateTime& reference, std::string timezone) {
  TemporalResolution resolution;
  resolution.matched = false;
  // The scope is set even without a match, so it is written as a name, while the kind and the
  // target fields stay as default construction leaves them.
  resolution.scope = TemporalScope::Unsupported;
  resolution.language = language;
  resolution.normalized_query_text = std::move(normalized_query_text);
  // The three reference fields come from the local wall-clock time. The zone name is only carried
  // along and shifts none of them.
  resolution.reference_date = format_date(reference.local);
  resolution.reference_time = format_time(reference.local);
  resolution.reference_weekday = format_weekday(reference.local);
  resolution.timezone = std::move(timezone);
  return resolution;
}

std::string_view to_string(TemporalLanguage language) {
  switch (language) {
    case TemporalLanguage::En:
      return "En";
    case TemporalLanguage::ZhHans:
      return "ZhHans";
    case TemporalLanguage::ZhHant:
      return "ZhHant";
    case TemporalLanguage::Unknown:
      return "Unknown";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

std::string_view to_string(TemporalKind kind) {
  switch (kind) {
    case TemporalKind::Date:
      return "Date";
    case TemporalKind::Time:
      return "Time";
    case TemporalKind::Datetime:
      return "Datetime";
  }
  // This enum has no neutral name, so an out-of-range kind reads as a date.
  return "Date";
}

std::string_view to_string(TemporalScope scope) {
  switch (scope) {
    case TemporalScope::Current:
      return "Current";
    case TemporalScope::Relative:
      return "Relative";
    case TemporalScope::CalendarCompute:
      return "CalendarCompute";
    case TemporalScope::Unsupported:
      return "Unsupported";
  }
  return "Unsupported";
}

namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  // Both arms are spelled as json because the conditional needs one common type. For a struct, the
  // conversion goes through its to_json, which is how the metadata below gets written.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

template <class E>
nlohmann::json name_or_null(const std::optional<E>& value) {
  // Without to_string the library would write an enum as its integer value.
  return value ? nlohmann::json(to_string(*value)) : nlohmann::json(nullptr);
}

}  // namespace

void to_json(nlohmann::json& out, const CalendarComputeMetadata& metadata) {
  out = nlohmann::json{{"kind", metadata.kind},
                       {"year_offset", metadata.year_offset},
                       {"month_offset", metadata.month_offset},
                       {"ordinal", metadata.ordinal},
                       {"weekday", metadata.weekday}};
}

void to_json(nlohmann::json& out, const TemporalResolution& r) {
  out = nlohmann::json{{"matched", r.matched},
                       {"kind", name_or_null(r.kind)},
                       {"scope", name_or_null(r.scope)},
                       {"language", to_string(r.language)},
                       {"normalized_query_text", r.normalized_query_text},
                       {"reference_date", r.reference_date},
                       {"reference_time", r.reference_time},
                       {"reference_weekday", r.reference_weekday},
                       {"target_date", or_null(r.target_date)},
                       {"target_time", or_null(r.target_time)},
                       {"target_weekday", or_null(r.target_weekday)},
                       {"timezone", r.timezone},
                       {"target_time_is_authoritative", r.target_time_is_authoritative},
                       {"matched_expression", or_null(r.matched_expression)},
                       {"calendar_compute_metadata", or_null(r.calendar_compute_metadata)}};
}

}  // namespace vorandel_temporal
