#pragma once

// The libraries an end-to-end test preloads into the program (allocation_limit.h,
// open_pause.h) replace functions of the C library by name through LD_PRELOAD, as only
// Linux's dynamic loader does. Elsewhere they are not built, and a test that needs one
// skips, in its fixture's SetUp or at its start:
//
//   VORANDEL_SKIP_WITHOUT_PRELOAD();

#include <gtest/gtest.h>

namespace vorandel_platform::testing {

inline constexpr bool kPreloadAvailable = VORANDEL_TEST_PRELOAD;

}  // namespace vorandel_platform::testing

#define VORANDEL_SKIP_WITHOUT_PRELOAD()                                            \
  if (!::vorandel_platform::testing::kPreloadAvailable)                            \
  GTEST_SKIP() << "needs a library preloaded into the program, which only Linux's " \
                  "loader does as this test needs (LD_PRELOAD)"
