#pragma once

// The records of one compaction: its settings, the summary state it starts from and
// what it yields.
//
//   CompactionConfig config{.summarizer = summarize};   // the other fields: the defaults
//   auto result = compact(history, prompt, SummaryState{stored, covered}, config,
//                         CompactionReason::Threshold);
//   if (!result) report(result.error());                 // the summariser's error text
//
// Compaction keeps no state between calls: the caller keeps the summary and how many
// leading messages of its list the summary covers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_ai/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_compaction::types {

// Why a compaction runs: the context passed its threshold, or the model rejected a
// request as too long for its window.
enum class CompactionReason : std::uint8_t { Threshold = 0, Overflow = 1 };

// "Threshold", "Overflow".
std::string_view compaction_reason_text(CompactionReason reason);

// Writes the summary for a prompt: the summary text, or an error's display text.
// Blocks the calling thread; called at most once per compaction.
using Summarizer =
    std::function<vorandel_platform::Result<std::string, std::string>(const std::string& prompt)>;

inline constexpr std::size_t kDefaultKeepRecentToolResults = 2;
inline constexpr std::size_t kDefaultMaxToolResultChars = 4000;
inline constexpr std::size_t kDefaultToolResultPreviewChars = 200;
inline constexpr std::uint32_t kDefaultContextWindow = 128000;
inline constexpr std::uint32_t kDefaultReserveTokens = 16384;
inline constexpr std::uint32_t kDefaultKeepRecentTokens = 20000;

struct CompactionConfig {
  Summarizer summarizer;
  // Tool results of this many most recent user turns stay whole.
  std::size_t keep_recent_tool_results = kDefaultKeepRecentToolResults;
  // An older tool result text longer than this many bytes is shortened...
  std::size_t max_chars = kDefaultMaxToolResultChars;
  // ...to a preview of this many characters.
  std::size_t preview_chars = kDefaultToolResultPreviewChars;
  std::uint32_t context_window = kDefaultContextWindow;  // tokens
  std::uint32_t reserve_tokens = kDefaultReserveTokens;  // kept free below the window
  // Estimated tokens of the newest messages that stay verbatim.
  std::uint32_t keep_recent_tokens = kDefaultKeepRecentTokens;
  bool enabled = true;  // read by check_threshold only; compact runs regardless
};

// A summary written by an earlier compaction and the number of leading messages of
// the list handed to the next compact() call that it already covers. The count is in
// that list's coordinates: after a compaction's kept messages replace a list, the
// summary covers none of them.
struct SummaryState {
  std::string summary;
  std::size_t covered_message_count = 0;

  bool operator==(const SummaryState&) const = default;
};

struct CompactionResult {
  std::string system_prompt;  // the given prompt with `summary` injected (unchanged when blank)
  std::vector<vorandel_ai::types::Message> messages;  // kept, old tool results shortened
  std::string summary;         // stands for the compacted messages; may be empty
  std::size_t compacted_count = 0;  // leading messages the summary replaces (the cut)
  CompactionReason reason = CompactionReason::Threshold;  // as given
};

}  // namespace vorandel_compaction::types
