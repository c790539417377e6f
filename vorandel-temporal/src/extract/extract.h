#pragma once

// The date and time expression extractor the resolver reads texts with: it finds the
// spans of a text that name a day, a time of day, a period or a range, and gives each
// as wall-clock points computed against the reference moment.
//
//   auto found = extract::find_time_expressions("call me tomorrow at 3pm",
//                                               extract::Locale::English, reference);
//   // one finding: body "tomorrow at 3pm", a point at 15:00 the next day, grain hour
//
// Findings never overlap and come in text order. Points carry no UTC offset of their
// own: they are wall-clock times in the reference's zone.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorandel_temporal/datetime.h"

namespace vorandel_temporal::extract {

// The Chinese rules read simplified and traditional characters alike.
enum class Locale { English, Chinese };

struct TimePoint {
  LocalDateTime wall;
  Grain grain = Grain::None;

  bool operator==(const TimePoint&) const = default;
};

// A range; an open one ("before Friday", "周五以后") lacks one end.
struct TimeInterval {
  std::optional<TimePoint> start;
  std::optional<TimePoint> end;

  bool operator==(const TimeInterval&) const = default;
};

using TimeValue = std::variant<TimePoint, TimeInterval>;

struct Finding {
  std::string body;  // the matched text
  TimeValue value;

  bool operator==(const Finding&) const = default;
};

std::vector<Finding> find_time_expressions(std::string_view text, Locale locale,
                                           LocalDateTime reference);

}  // namespace vorandel_temporal::extract
