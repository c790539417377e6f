/*
 * Turns phrases such as 下个月的第二个星期三 into a date, counted from a reference date. One regular
 * expression splits the text into period, ordinal and weekday; small parsers turn each part into a
 * number; the month offset is added to the reference month, and nth_weekday_of_month finds the
 * day. Every step returns an empty optional when its part does not fit, and the first empty one
 * ends the computation, so no partial result gets out. The compiled pattern is the only state kept
 * between calls.
 */
#include "vorandel_temporal/calendar_compute.h"

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "calendar_compute_expression.h"
#include "vorandel_platform/regex.h"
#include "vorandel_platform/text.h"

namespace vorandel_temporal {
namespace {

using vorandel_platform::next_char;

constexpr std::array<std::pair<char32_t, std::uint32_t>, 13> kChineseDigits = {{{U'零', 0},
                                                                                {U'一', 1},
                                                                                {U'二', 2},
                                                                                {U'两', 2},
                                                                                {U'兩', 2},
                                                                                {U'三', 3},
                                                                                {U'四', 4},
                                                                                {U'五', 5},
                                                                                {U'六', 6},
                                                                                {U'七', 7},
                                                                                {U'八', 8},
                                                                                {U'九', 9},
                                                                                {U'十', 10}}};

std::optional<std::uint32_t> chinese_digit(char32_t c) {
  for (const auto& [digit, value] : kChineseDigits) {
    if (digit == c) return value;
  }
  return std::nullopt;
}

// Works on code points because these characters take three bytes each in UTF-8, and the numeral
// rules go by character position. The loop has no step of its own since next_char moves pos.
std::vector<char32_t> chars_of(std::string_view text) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < text.size();) chars.push_back(next_char(text, pos));
  return chars;
}

// Continues after the inserted text, so a replacement is not scanned again. The search text must
// not be empty: it would be found at every position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Matches the whole supported form at the start of the text: an optional period (a
// month or year, relative), an ordinal or 最后, and a weekday; anything may follow.
constexpr std::string_view kNthWeekdayPattern =
    "^(?:(去年|明年|今年|上个月|上個月|下个月|下個月|这个月|這個月|本月|"
    "(?:[一二三四五六七八九十两兩\\d]+)(?:个|個)?(?:年|月)[前后後])的?)?"
    "(?:第)?([一二三四五六七八九十两兩\\d]+|最后一?|最後一?)(?:个|個)?(?:星期|周|週)"
    "([一二三四五六日天]).*$";

// Returns null when the pattern does not compile, which the caller treats as no match. The pointer
// stays valid because the compiled pattern is static.
const vorandel_platform::Regex* nth_weekday_pattern() {
  // Compiled once for the whole process, on first use; read-only afterwards.
  static const std::optional<vorandel_platform::Regex> compiled =
      []() -> std::optional<vorandel_platform::Regex> {
    auto regex =
        vorandel_platform::Regex::compile(kNthWeekdayPattern, {.unicode_perl_classes = true});
    // The empty result is stored as well, so a failed compilation is not tried again on later
    // calls.
    if (!regex) return std::nullopt;
    return std::move(*regex);
  }();
  return compiled ? &*compiled : nullptr;
}

// 最后 and 最後 both take six bytes; anything at least that long beginning with one of
// them is the last occurrence.
bool names_last(std::string_view ordinal) {
  return ordinal.size() >= 6 && (ordinal.starts_with("最后") || ordinal.starts_with("最後"));
}

}  // namespace

// Compares the whole text, so 星期三 with its prefix gives nothing. Counting from Sunday as 0 matches
// std::chrono::weekday, which receives the value unchanged.
std::optional<std::uint32_t> parse_weekday(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 8> kWeekdays = {
      {{"日", 0}, {"天", 0}, {"一", 1}, {"二", 2}, {"三", 3}, {"四", 4}, {"五", 5}, {"六", 6}}};
  for (const auto& [name, weekday] : kWeekdays) {
    if (text == name) return weekday;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parse_chinese_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    // The sum is 64 bits wide and checked after each digit, so it cannot wrap however long the
    // text is. For "4294967296" the last digit takes it from 429496729 to one past the 32-bit
    // maximum, and the result is nothing.
    std::uint64_t value = 0;
    for (char c : text) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
  }
  if (text == "十") return 10;

  const std::vector<char32_t> chars = chars_of(text);
  auto digit = [&](std::size_t i) { return chinese_digit(chars[i]); };
  // Numerals around 十 are told apart by its position: 十五 is 10 + 5, 三十 is 10 * 3, and 二十一 is 10 *
  // 2 + 1. A neighbour that is not in the digit table makes the whole numeral fail.
  if (chars.size() == 2 && chars[0] == U'十') {
    auto ones = digit(1);
    if (!ones) return std::nullopt;
    return 10 + *ones;
  }
  if (chars.size() == 2 && chars[1] == U'十') {
    auto tens = digit(0);
    if (!tens) return std::nullopt;
    return 10 * *tens;
  }
  if (chars.size() == 3 && chars[1] == U'十') {
    auto tens = digit(0);
    auto ones = digit(2);
    if (!tens || !ones) return std::nullopt;
    return 10 * *tens + *ones;
  }
  // The first character exists because empty text was turned away at the top.
  return digit(0);
}

std::optional<std::int32_t> parse_month_offset(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 7> kExact = {
      {{"本月", 0},
       {"这个月", 0},
       {"這個月", 0},
       {"上个月", -1},
       {"上個月", -1},
       {"下个月", 1},
       {"下個月", 1}}};
  for (const auto& [name, offset] : kExact) {
    if (text == name) return offset;
  }

  // Traditional forms are folded into simplified ones first, so the later steps need one spelling:
  // 3個月後 becomes 3个月后, then 3后, and gives 3.
  std::string rest = replace_all(std::string(text), "個", "个");
  rest = replace_all(std::move(rest), "後", "后");
  // 个月 has to go before 月 alone. The other way round, 3个月后 would leave "3个", which is neither all
  // digits nor a Chinese numeral, and 十二个月后 would count as 10 instead of 12.
  rest = replace_all(std::move(rest), "个月", "");
  rest = replace_all(std::move(rest), "月", "");
  bool ago = false;
  if (rest.ends_with("前")) {
    ago = true;
  } else if (!rest.ends_with("后")) {
    return std::nullopt;
  }
  // 前 and 后 are both three bytes long, so one size cuts either. If nothing is left, as with 月前,
  // the number parser returns nothing.
  rest.resize(rest.size() - std::string_view("前").size());
  auto count = parse_chinese_number(rest);
  if (!count) return std::nullopt;
  // The count is unsigned 32-bit; an offset that does not fit a signed one is nothing
  // rather than a wrapped-around month.
  const std::int64_t offset = ago ? -static_cast<std::int64_t>(*count) : *count;
  if (offset < std::numeric_limits<std::int32_t>::min() ||
      offset > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(offset);
}

std::optional<std::chrono::year_month_day> nth_weekday_of_month(std::int32_t year,
                                                                std::uint32_t month,
                                                                std::uint32_t weekday,
                                                                std::int32_t ordinal) {
  using namespace std::chrono;
  // Checked before the conversion below, because std::chrono::year cannot hold values outside its
  // own range.
  if (year < static_cast<int>(year::min()) || year > static_cast<int>(year::max())) {
    return std::nullopt;
  }
  // The weekday is checked here because std::chrono::weekday would quietly take 7 as Sunday.
  if (month < 1 || month > 12 || weekday > 6) return std::nullopt;
  const year_month ym = std::chrono::year(year) / std::chrono::month(month);
  const std::chrono::weekday wanted(weekday);

  if (ordinal >= 1) {
    const local_days first = local_days(ym / 1);
    // Subtracting chrono weekdays wraps around the week. March 2024 starts on a Friday, so for
    // Wednesday 3 - 5 becomes 5 days.
    const std::int64_t offset = (wanted - std::chrono::weekday(first)).count();  // 0..6
    // Continuing that example, the second Wednesday is 1 + 5 + 7 = 13, and a fifth would be 34,
    // past the end of the month. The 64-bit type keeps a huge ordinal from overflowing when
    // multiplied by 7.
    const std::int64_t day = 1 + offset + 7 * (static_cast<std::int64_t>(ordinal) - 1);
    const auto last_day = static_cast<unsigned>((ym / last).day());
    if (day > last_day) return std::nullopt;
    return ym / std::chrono::day(static_cast<unsigned>(day));
  }
  if (ordinal == -1) {
    const local_days last_day = local_days(ym / last);
    // Steps back from the month's last day by 0 to 6 days. 31 March 2024 is a Sunday, so the last
    // Friday is two days earlier, the 29th.
    return year_month_day(last_day - (std::chrono::weekday(last_day) - wanted));
  }
  // Ordinal 0 and anything below -1 name no day.
  return std::nullopt;
}

// With a reference in January 2024, 下个月的第二个星期三 gives offset 1, ordinal 2 and weekday 3. February
// starts on a Thursday, so the day is 1 + 6 + 7 = 14.
std::optional<NthWeekdayExpression> compute_nth_weekday_expression(
    std::string_view text, std::chrono::year_month_day reference_date) {
  const vorandel_platform::Regex* pattern = nth_weekday_pattern();
  if (pattern == nullptr) return std::nullopt;
  auto match = pattern->find(text);
  // The pattern lets the period be absent, but here it is required: 第二个星期三 alone gives nothing.
  if (!match || !match->groups[1] || !match->groups[2] || !match->groups[3]) return std::nullopt;

  std::string_view period = *match->groups[1];
  while (period.ends_with("的")) period.remove_suffix(std::string_view("的").size());
  // Year periods must stop here. The month parser would read 两年前 by its first character and return
  // two months ago.
  if (period.find("年") != std::string_view::npos) return std::nullopt;
  auto month_offset = parse_month_offset(period);
  if (!month_offset) return std::nullopt;

  std::int32_t ordinal = -1;
  // 最后 is tested first because the number parser would find no digit in it. A parsed number is
  // unsigned, so it cannot collide with the -1 that stands for the last.
  if (!names_last(*match->groups[2])) {
    auto number = parse_chinese_number(*match->groups[2]);
    if (!number || *number > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    ordinal = static_cast<std::int32_t>(*number);
  }
  auto weekday = parse_weekday(*match->groups[3]);
  if (!weekday) return std::nullopt;

  // Months counted from year 0 make the carry into the year plain division.
  const std::int64_t months =
      static_cast<std::int64_t>(static_cast<int>(reference_date.year())) * 12 +
      (static_cast<unsigned>(reference_date.month()) - 1) + *month_offset;
  // Division in C++ rounds toward zero, so negative totals are shifted to round down and keep the
  // month in 1..12. For -1 the year is -1 and the month 12. In the ordinary case, December 2024
  // plus one month is 24300, which gives 2025 and month 1.
  const std::int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
  const auto month = static_cast<std::uint32_t>(months - year * 12 + 1);
  if (year < std::numeric_limits<std::int32_t>::min() ||
      year > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  auto date = nth_weekday_of_month(static_cast<std::int32_t>(year), month, *weekday, ordinal);
  if (!date) return std::nullopt;

  CalendarComputeMetadata metadata;
  metadata.month_offset = *month_offset;
  metadata.ordinal = ordinal;
  metadata.weekday = *weekday;
  // The pattern ends in .*, so the reported expression includes whatever follows the weekday.
  return NthWeekdayExpression{
      *date, std::string(text.substr(match->start, match->end - match->start)), metadata};
}

}  // namespace vorandel_temporal
