/*
 * Lets a language table state a phrase and its expected value in one row. day(), clock() and
 * range() build the values, expect_single_findings compares them with what the extractor returns,
 * and the printers make a mismatch readable in the gtest output.
 */
#pragma once

// Builders and a printer for extractor findings, shared by the language tables.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "wall_time.h"

namespace vorandel_temporal::extract {

// The moment the tables resolve against: Wednesday 17 January 2024, 10:30:00.
inline const LocalDateTime kWednesday = wall(2024, 1, 17, 10, 30);

inline TimePoint day(int y, unsigned m, unsigned d, Grain grain = Grain::Day) {
  return {wall(y, m, d), grain};
}

inline TimePoint clock(int y, unsigned m, unsigned d, int hh, int mm, Grain grain, int ss = 0) {
  return {wall(y, m, d, hh, mm, ss), grain};
}

inline TimeValue range(std::optional<TimePoint> start, std::optional<TimePoint> end) {
  return TimeInterval{start, end};
}

// Shows no seconds, as format_time leaves them out: 15:45:10 prints as 15:45. The grain appears as
// its enum number.
inline std::ostream& operator<<(std::ostream& out, const TimePoint& point) {
  return out << format_date(point.wall) << "T" << format_time(point.wall) << " grain "
             << static_cast<int>(point.grain);
}

// gtest finds this overload by argument-dependent lookup, so it has to stay in a namespace
// associated with Finding.
inline void PrintTo(const Finding& finding, std::ostream* out) {
  *out << "[" << finding.body << "] ";
  if (const auto* point = std::get_if<TimePoint>(&finding.value)) {
    *out << *point;
  } else {
    const auto& interval = std::get<TimeInterval>(finding.value);
    // An open side prints as nothing, so "until tomorrow" begins with the two dots.
    if (interval.start) *out << *interval.start;
    *out << " .. ";
    if (interval.end) *out << *interval.end;
  }
}

struct ExtractCase {
  const char* text;
  const char* body;
  TimeValue value;
};

// Each text has exactly the one finding of its case.
inline void expect_single_findings(const std::vector<ExtractCase>& cases, Locale locale,
                                   LocalDateTime reference) {
  for (const ExtractCase& c : cases) {
    const std::vector<Finding> expected = {Finding{c.body, c.value}};
    EXPECT_EQ(find_time_expressions(c.text, locale, reference), expected) << c.text;
  }
}

}  // namespace vorandel_temporal::extract
