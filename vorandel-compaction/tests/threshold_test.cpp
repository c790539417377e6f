/*
 * Checks when a conversation is due for compaction: its tokens must be strictly above the context
 * window less the reserve. Known usage counts input plus cache reads; without it, an estimate over
 * the messages decides.
 */
#include <gtest/gtest.h>

#include "message_builders.h"
#include "vorandel_compaction/compact.h"

namespace vorandel_compaction {
namespace {

using namespace testing;
using compact::check_threshold;

types::CompactionConfig window(std::uint32_t context_window, std::uint32_t reserve,
                               bool enabled = true) {
  types::CompactionConfig config;
  config.context_window = context_window;
  config.reserve_tokens = reserve;
  config.enabled = enabled;
  return config;
}

ai::TokenUsage usage(std::uint32_t input, std::optional<std::uint32_t> cache_read = {}) {
  // The two 50000 figures would show up if counted: the case exactly at the limit would then be
  // reported as due.
  ai::TokenUsage u;
  u.input_tokens = input;
  u.output_tokens = 50000;          // never counted
  u.cache_creation_input_tokens = 50000;  // never counted
  u.cache_read_input_tokens = cache_read;
  return u;
}

TEST(CheckThreshold, DueOnlyAboveWindowLessReserve) {
  struct Case {
    const char* name;
    ai::TokenUsage usage;
    types::CompactionConfig config;
    bool due;
  };
  // The limit in the first cases is 128000 - 16384 = 111616. A reserve above the window must act
  // as a limit of zero, since 1000 - 5000 wrapped to unsigned would be huge and one token would
  // not be due. In the last case the sum is 8000000000; wrapped to 32 bits it would be 3705032704,
  // below the window, and the answer would flip.
  const Case cases[] = {
      {"input and cache read over 111616", usage(100000, 12000), window(128000, 16384), true},
      {"exactly at the limit", usage(100000, 11616), window(128000, 16384), false},
      {"one above the limit", usage(111617), window(128000, 16384), true},
      {"disabled", usage(200000), window(128000, 16384, false), false},
      {"reserve equals window, zero tokens", usage(0), window(1000, 1000), false},
      {"reserve above window, one token", usage(1), window(1000, 5000), true},
      {"sum beyond 32 bits", usage(4000000000u, 4000000000u), window(4294967295u, 0), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_threshold({}, c.usage, c.config), c.due) << c.name;
  }
}

TEST(CheckThreshold, WithoutUsageTheEstimateDecides) {
  // 400 bytes = 100 tokens per message.
  std::vector<ai::Message> messages(3, user(std::string(400, 'x')));
  EXPECT_FALSE(check_threshold(messages, std::nullopt, window(1300, 1000)));  // 300 > 300: no
  EXPECT_TRUE(check_threshold(messages, std::nullopt, window(1299, 1000)));   // 300 > 299
  // Known usage wins over the estimate.
  EXPECT_FALSE(check_threshold(messages, usage(10), window(1299, 1000)));
}

}  // namespace
}  // namespace vorandel_compaction
