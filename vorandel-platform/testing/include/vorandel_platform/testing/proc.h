#pragma once

// What a test measures of a running process through Linux's /proc (its threads, its resident
// size, the bytes it has read, the libraries it has mapped, the command lines of every
// process) no other system shows there, and none as simply. Such a test skips elsewhere,
// saying what it measures, at its start or just before the measure:
//
//   VORANDEL_SKIP_WITHOUT_PROC("the server's peak resident size");

#include <gtest/gtest.h>

namespace vorandel_platform::testing {

#ifdef __linux__
inline constexpr bool kProcAvailable = true;
#else
inline constexpr bool kProcAvailable = false;
#endif

}  // namespace vorandel_platform::testing

#define VORANDEL_SKIP_WITHOUT_PROC(measure)          \
  if (!::vorandel_platform::testing::kProcAvailable) \
  GTEST_SKIP() << "measures " << (measure)           \
               << " through /proc, which only Linux has as this test reads it"
