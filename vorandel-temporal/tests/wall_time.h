#pragma once

// A wall-clock time of no zone, written as its fields: the tests' way to name one.

#include <chrono>

#include "vorandel_temporal/datetime.h"

namespace vorandel_temporal {

inline LocalDateTime wall(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  return local_days(year(y) / m / d) + hours(hh) + minutes(mm) + seconds(ss);
}

}  // namespace vorandel_temporal
