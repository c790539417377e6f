/*
 * Reads dates and clocks written in digits by trying scanner steps in order, and puts the scanner
 * back at its start when a form does not fit. The combined reader calls the other two, so a date
 * is kept even when what follows is no clock. Only the range of each field is checked at this
 * stage; a 30 February passes here and is refused when the value is realized.
 */
#include "extract/numeric.h"

#include "extract/longest.h"

namespace vorandel_temporal::extract {

bool ends_cleanly(std::string_view text, std::size_t end) {
  if (end == 0 || end >= text.size()) return true;
  return !(is_ascii_alnum(static_cast<unsigned char>(text[end - 1])) &&
           is_ascii_alnum(static_cast<unsigned char>(text[end])));
}

std::optional<CalendarRef> eat_iso_date(Scanner& s) {
  const std::size_t start = s.pos();
  auto year = s.eat_digits(4, 4);
  char separator = 0;
  // The separator found is remembered because the second one must match it: "2024-03/15" is no
  // date.
  for (char candidate : {'-', '/', '.'}) {
    if (year && s.eat(std::string_view(&candidate, 1))) {
      separator = candidate;
      break;
    }
  }
  auto month = separator ? s.eat_digits(1, 2) : std::nullopt;
  auto day = month && s.eat(std::string_view(&separator, 1)) ? s.eat_digits(1, 2) : std::nullopt;
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    s.reset(start);
    return std::nullopt;
  }
  return CalendarRef{CalendarRef::Field{*year, false}, CalendarRef::Field{*month, false}, *day};
}

std::optional<ClockRef> eat_numeric_clock(Scanner& s) {
  const std::size_t start = s.pos();
  const std::size_t hour_start = s.pos();
  auto hour = s.eat_digits(1, 2);
  // Two digits starting with 0, as in "09:30", rule out the 12-hour reading.
  const bool padded = hour && s.pos() - hour_start == 2 && s.text()[hour_start] == '0';
  auto minute = hour && s.eat(":") ? s.eat_digits(2, 2) : std::nullopt;
  if (!minute) {
    s.reset(start);
    return std::nullopt;
  }
  ClockRef clock{*hour, *minute, 0, Grain::Minute};
  const std::size_t before_seconds = s.pos();
  if (auto second = s.eat(":") ? s.eat_digits(2, 2) : std::nullopt) {
    clock.second = *second;
    clock.grain = Grain::Second;
  } else {
    // Gives back a colon without two digits after it, so "10:30:5" reads as 10:30.
    s.reset(before_seconds);
  }
  const bool midnight = clock.hour == 24 && clock.minute == 0 && clock.second == 0;
  if ((clock.hour > 23 && !midnight) || clock.minute > 59 || clock.second > 59) {
    s.reset(start);
    return std::nullopt;
  }
  clock.twelve_hour = clock.hour >= 1 && clock.hour <= 12 && !padded;
  return clock;
}

std::optional<Expression> eat_iso_datetime(Scanner& s) {
  auto date = eat_iso_date(s);
  if (!date) return std::nullopt;
  Expression expression{*date};
  const std::size_t after_date = s.pos();
  if (s.eat("T") || s.eat("t")) {
    if (auto clock = eat_numeric_clock(s)) {
      clock->twelve_hour = false;  // ISO times are on the 24-hour clock
      expression.clock = clock;
      return expression;
    }
  }
  // A "T" with no clock behind it is given back too.
  s.reset(after_date);
  return expression;
}

}  // namespace vorandel_temporal::extract
