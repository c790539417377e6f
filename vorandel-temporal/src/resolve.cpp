/*
 * Turns a query text and a reference moment into a single resolution. The text is normalized, its
 * language is detected if the caller gave none, and an unmatched base answer is built before any
 * search, since each early exit returns it. Chinese text first goes to the nth-weekday
 * computation; what that leaves goes to the extractor, and one of its findings is chosen and
 * copied into the base. No state is kept between calls.
 */
#include "vorandel_temporal/resolve.h"

#include <algorithm>
#include <array>
#include <utility>

#include "calendar_compute_expression.h"
#include "resolve_steps.h"
#include "vorandel_platform/text.h"

namespace vorandel_temporal {
namespace {

using vorandel_platform::next_char;

constexpr char32_t kIdeographicSpace = U'\u3000';

// Characters that only traditional Chinese writes this way; one of them anywhere makes
// the text traditional even among simplified ones.
constexpr std::array<char32_t, 12> kTraditionalOnly = {U'個', U'幾', U'後', U'現', U'當', U'禮',
                                                       U'號', U'這', U'週', U'間', U'麼', U'點'};

// These are compared with lower-cased text, so each entry has to be lower case itself.
constexpr std::array<std::string_view, 3> kEnglishTimeQuestions = {"what time", "time is it",
                                                                   "which time"};
// Both scripts are listed because the comparison is by bytes: 几点 is not found in a text that
// writes 幾點.
constexpr std::array<std::string_view, 4> kChineseTimeQuestions = {"几点", "幾點", "什么时候",
                                                                   "什麼時候"};

template <class Predicate>
bool any_char(std::string_view text, Predicate predicate) {
  // The loop has no step of its own, as next_char moves pos past the character it reads.
  for (std::size_t pos = 0; pos < text.size();) {
    if (predicate(next_char(text, pos))) return true;
  }
  return false;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool is_chinese(TemporalLanguage language) {
  return language == TemporalLanguage::ZhHans || language == TemporalLanguage::ZhHant;
}

extract::Locale locale_for(TemporalLanguage language) {
  // Unknown goes to the English side too. A text such as "15:30", with neither letters nor
  // ideographs, ends up there.
  return is_chinese(language) ? extract::Locale::Chinese : extract::Locale::English;
}

// Texts naming an n-th or last weekday that the calendar computation could not take;
// the extractor's reading of those is not trusted.
bool names_uncomputed_nth_weekday(std::string_view text) {
  // Both parts are required: 第二个星期三 is caught, while a text with 第 but without 星期 still goes to
  // the extractor.
  return contains(text, "星期") &&
         (contains(text, "第") || contains(text, "最后") || contains(text, "最後"));
}

// The longest body in bytes; of equally long ones the last.
const extract::Finding& choose_finding(const std::vector<extract::Finding>& findings) {
  // The list must not be empty, and the result refers into it, so the list has to outlive the
  // result.
  const extract::Finding* chosen = &findings.front();
  for (const extract::Finding& finding : findings) {
    // The comparison with >= lets a later finding win a tie: 今天 and 后天 are six bytes each, so 后天
    // is chosen.
    if (finding.body.size() >= chosen->body.size()) chosen = &finding;
  }
  return *chosen;
}

// An interval stands for its start, or its end when it is open at the start.
std::optional<extract::TimePoint> point_of(const extract::TimeValue& value) {
  if (const auto* point = std::get_if<extract::TimePoint>(&value)) return *point;
  const auto& interval = std::get<extract::TimeInterval>(value);
  // An interval open at both ends gives no point, which the caller has to check.
  return interval.start ? interval.start : interval.end;
}

TemporalKind kind_for(Grain grain) {
  switch (grain) {
    case Grain::None:
      return TemporalKind::Datetime;
    case Grain::Second:
    case Grain::Minute:
    case Grain::Hour:
      return TemporalKind::Time;
    default:
      return TemporalKind::Date;
  }
}

bool fixes_time_of_day(Grain grain) {
  return grain == Grain::Second || grain == Grain::Minute || grain == Grain::Hour;
}

TemporalResolution computed_resolution(TemporalResolution base, NthWeekdayExpression computed) {
  // The formatters take a date with a time, so the date becomes midnight of that day. The target
  // time is left unset, as only a day was computed.
  const LocalDateTime day{std::chrono::local_days(computed.date)};
  base.matched = true;
  base.kind = TemporalKind::Date;
  base.scope = TemporalScope::CalendarCompute;
  base.target_date = format_date(day);
  base.target_weekday = format_weekday(day);
  base.matched_expression = std::move(computed.matched_text);
  base.calendar_compute_metadata = computed.metadata;
  return base;
}

}  // namespace

std::string normalize_query_text(std::string_view text) {
  const std::string_view trimmed = vorandel_platform::trim(text);
  std::string normalized;
  // The result never outgrows the trimmed text, since U+3000 takes three bytes in UTF-8 and its
  // replacement one.
  normalized.reserve(trimmed.size());
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t start = pos;
    if (next_char(trimmed, pos) == kIdeographicSpace) {
      normalized.push_back(' ');
    } else {
      // After next_char, start and pos enclose exactly one character, whose bytes are copied as
      // they were.
      normalized.append(trimmed.substr(start, pos - start));
    }
  }
  return normalized;
}

TemporalLanguage detect_language(std::string_view text) {
  // This test has to come before the range test below, because the traditional characters lie in
  // the same range and would be reported as simplified.
  if (any_char(text, [](char32_t c) {
        return std::find(kTraditionalOnly.begin(), kTraditionalOnly.end(), c) !=
               kTraditionalOnly.end();
      })) {
    return TemporalLanguage::ZhHant;
  }
  // One ideograph outweighs any number of Latin letters: "meeting 明天" is ZhHans.
  if (any_char(text, [](char32_t c) { return c >= U'\u4E00' && c <= U'\u9FFF'; })) {
    return TemporalLanguage::ZhHans;
  }
  if (any_char(text, [](char32_t c) { return vorandel_platform::is_ascii_alpha(c); })) {
    return TemporalLanguage::En;
  }
  return TemporalLanguage::Unknown;
}

bool asks_for_time_of_day(std::string_view text, TemporalLanguage language) {
  if (language == TemporalLanguage::En) {
    const std::string lower = vorandel_platform::to_lower_ascii(text);
    return std::any_of(kEnglishTimeQuestions.begin(), kEnglishTimeQuestions.end(),
                       [&](std::string_view question) { return contains(lower, question); });
  }
  if (is_chinese(language)) {
    return std::any_of(kChineseTimeQuestions.begin(), kChineseTimeQuestions.end(),
                       [&](std::string_view question) { return contains(text, question); });
  }
  return false;
}

TemporalResolution resolve_temporal_with(std::string_view text,
                                         const FixedOffsetDateTime& reference,
                                         std::string_view timezone, TemporalLanguage language,
                                         const Extractor& extractor) {
  std::string normalized = normalize_query_text(text);
  // A language named by the caller is kept, even if the text looks like another one.
  if (language == TemporalLanguage::Unknown) language = detect_language(normalized);
  // The normalized text is copied here, not moved, because every later step still reads it.
  TemporalResolution base =
      empty_resolution(language, normalized, reference, std::string(timezone));

  if (is_chinese(language)) {
    // A calendar date can only be made from whole days, so the time of day is rounded down first.
    const std::chrono::year_month_day reference_date(
        std::chrono::floor<std::chrono::days>(reference.local));
    if (auto computed = compute_nth_weekday_expression(normalized, reference_date)) {
      return computed_resolution(std::move(base), std::move(*computed));
    }
    if (names_uncomputed_nth_weekday(normalized)) return base;
  }

  const std::vector<extract::Finding> findings =
      extractor(normalized, locale_for(language), reference.local);
  if (findings.empty()) return base;
  const extract::Finding& finding = choose_finding(findings);
  const std::optional<extract::TimePoint> point = point_of(finding.value);
  if (!point) return base;

  const bool authoritative = fixes_time_of_day(point->grain);
  // In 明天几点 a finding of 明天 fixes only the day. Returning it would answer a question that was not
  // asked, so the result stays unmatched.
  if (!authoritative && asks_for_time_of_day(normalized, language)) return base;

  TemporalResolution resolution = std::move(base);
  resolution.matched = true;
  resolution.kind = kind_for(point->grain);
  // An interval is judged by the one point picked above, not by its whole span.
  resolution.scope = same_temporal_bucket(point->wall, reference.local, point->grain)
                         ? TemporalScope::Current
                         : TemporalScope::Relative;
  resolution.target_date = format_date(point->wall);
  resolution.target_weekday = format_weekday(point->wall);
  // Formatting would yield some time even for a day or a month, so the field is set only when the
  // grain reaches the hour.
  if (authoritative) resolution.target_time = format_time(point->wall);
  resolution.target_time_is_authoritative = authoritative;
  resolution.matched_expression = finding.body;
  return resolution;
}

TemporalResolution resolve_temporal(std::string_view text, const FixedOffsetDateTime& reference,
                                    std::string_view timezone, TemporalLanguage language) {
  return resolve_temporal_with(text, reference, timezone, language,
                               &extract::find_time_expressions);
}

}  // namespace vorandel_temporal
