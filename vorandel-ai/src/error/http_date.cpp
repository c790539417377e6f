/*
 * Turns HTTP-date text into a point in UTC time in two stages. One strict parser per form walks
 * the text with a Cursor and fills a Fields with raw numbers; to_time then checks ranges, the
 * calendar and the weekday. The parsers give up at the first mismatch, possibly with the Fields
 * half filled, so a Fields may be used only after its parser returned true.
 */
#include "error/http_date.h"

#include <array>

namespace vorandel_ai::error {
namespace {

using namespace std::chrono;

// The order matters in both day lists: one_of returns the position, which to_time compares with
// weekday::c_encoding, where Sunday is 0.
constexpr std::array<std::string_view, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Values as read, not yet range-checked: day 99 or hour 77 can stand here until to_time refuses
// them.
struct Fields {
  unsigned weekday = 0;  // 0 is Sunday
  int year = 0;
  unsigned month = 0;    // 1..12
  unsigned day = 0;
  int hour = 0, minute = 0, second = 0;
};

// Reads the text piece by piece; every reader consumes on success only.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }

  // substr stops at the end of the text, so a rest shorter than the expected text compares
  // unequal.
  bool literal(std::string_view expected) {
    if (rest_.substr(0, expected.size()) != expected) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // Takes exactly count digits, with no sign or padding. The callers ask for at most four, so the
  // int cannot overflow.
  bool digits(std::size_t count, int& value) {
    if (rest_.size() < count) return false;
    int parsed = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (rest_[i] < '0' || rest_[i] > '9') return false;
      parsed = parsed * 10 + (rest_[i] - '0');
    }
    value = parsed;
    rest_.remove_prefix(count);
    return true;
  }

  // The first name that is a prefix of the rest wins, so no name in a list may begin with an
  // earlier one. "Sun" also matches the start of "Sunday"; the ", " expected next then fails.
  template <std::size_t N>
  bool one_of(const std::array<std::string_view, N>& names, unsigned& index) {
    for (std::size_t i = 0; i < N; ++i) {
      if (literal(names[i])) {
        index = static_cast<unsigned>(i);
        return true;
      }
    }
    return false;
  }

  bool month(unsigned& value) {
    unsigned index = 0;
    if (!one_of(kMonths, index)) return false;
    value = index + 1;
    return true;
  }

  // "hh:mm:ss"
  bool time_of_day(Fields& f) {
    return digits(2, f.hour) && literal(":") && digits(2, f.minute) && literal(":") &&
           digits(2, f.second);
  }

 private:
  std::string_view rest_;
};

bool parse_imf_fixdate(std::string_view text, Fields& f) {
  Cursor c(text);
  int day = 0;
  if (!(c.one_of(kShortDays, f.weekday) && c.literal(", ") && c.digits(2, day) &&
        c.literal(" ") && c.month(f.month) && c.literal(" ") && c.digits(4, f.year) &&
        c.literal(" ") && c.time_of_day(f) && c.literal(" GMT") && c.done())) {
    return false;
  }
  f.day = static_cast<unsigned>(day);
  return true;
}

bool parse_rfc850_date(std::string_view text, int current_year, Fields& f) {
  Cursor c(text);
  int day = 0, two_digit_year = 0;
  if (!(c.one_of(kLongDays, f.weekday) && c.literal(", ") && c.digits(2, day) && c.literal("-") &&
        c.month(f.month) && c.literal("-") && c.digits(2, two_digit_year) && c.literal(" ") &&
        c.time_of_day(f) && c.literal(" GMT") && c.done())) {
    return false;
  }
  f.day = static_cast<unsigned>(day);
  // Starts in the century of now: in 2024, "94" gives 2094, which is past 2074 and becomes 1994,
  // while "70" stays 2070.
  f.year = current_year - current_year % 100 + two_digit_year;
  if (f.year > current_year + 50) f.year -= 100;
  return true;
}

bool parse_asctime_date(std::string_view text, Fields& f) {
  Cursor c(text);
  int day = 0;
  if (!(c.one_of(kShortDays, f.weekday) && c.literal(" ") && c.month(f.month) && c.literal(" "))) {
    return false;
  }
  // A day below ten is padded with a second space: "Nov  6" takes the space and one digit, "Nov
  // 16" two digits.
  if (!(c.literal(" ") ? c.digits(1, day) : c.digits(2, day))) return false;
  f.day = static_cast<unsigned>(day);
  return c.literal(" ") && c.time_of_day(f) && c.literal(" ") && c.digits(4, f.year) && c.done();
}

std::optional<sys_seconds> to_time(const Fields& f) {
  const year_month_day date{year{f.year}, month{f.month}, day{f.day}};
  // Second 60 admits a leap second, which the sum below carries into the next minute. The date
  // must be known valid before the conversion to sys_days.
  if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
  const sys_days days{date};
  if (weekday{days}.c_encoding() != f.weekday) return std::nullopt;
  return days + hours{f.hour} + minutes{f.minute} + seconds{f.second};
}

}  // namespace

std::optional<sys_seconds> parse_http_date(std::string_view text, sys_seconds now) {
  const int current_year = static_cast<int>(year_month_day{floor<days>(now)}.year());
  // A form that matches settles the result: if to_time refuses its date, the other forms are not
  // tried.
  if (Fields f; parse_imf_fixdate(text, f)) return to_time(f);
  if (Fields f; parse_rfc850_date(text, current_year, f)) return to_time(f);
  if (Fields f; parse_asctime_date(text, f)) return to_time(f);
  return std::nullopt;
}

}  // namespace vorandel_ai::error
