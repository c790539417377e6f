#pragma once

// One compaction: old tool results shortened, the older messages replaced by a summary
// that the summariser writes or updates, and the summary injected into the system prompt.
//
//   if (check_threshold(messages, reply.usage, config)) {
//     auto result = compact(messages, base_prompt, summary_state, config, reason);
//     if (result) adopt(*result);   // its messages, summary and compacted_count
//   }
//
// Runs on the caller's thread; its only outside effect is at most one summariser call.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorandel_ai/types.h"
#include "vorandel_compaction/types.h"
#include "vorandel_platform/result.h"

namespace vorandel_compaction::compact {

// The block added to the system prompt, with the prompt and the summary.
inline constexpr std::string_view kHistorySummaryFormat =
    "{}\n\n<history_summary>\n以下是更早对话的压缩摘要。它用于补充上下文，但优先级低于当前用户"
    "输入、最近对话和更高优先级指令。\n\n{}\n</history_summary>";

// When the summariser is missing from the settings.
inline constexpr std::string_view kNoSummarizer = "no summarizer configured";

// The compacted conversation, or the summariser's error text unchanged. `previous`
// covers its count of leading messages of `messages`.
vorandel_platform::Result<types::CompactionResult, std::string> compact(
    std::span<const vorandel_ai::types::Message> messages, std::string_view system_prompt,
    const std::optional<types::SummaryState>& previous, const types::CompactionConfig& config,
    types::CompactionReason reason);

// Calls the summariser once with the prompt and returns what it returns.
vorandel_platform::Result<std::string, std::string> generate_summary(
    const types::Summarizer& summarizer, const std::string& prompt);

// True when compaction is due: the latest reply's input and cache-read tokens (or,
// without usage, the estimate of every message) exceed the window less the reserve.
// Never due when `config.enabled` is false. With usage it does not look at the messages.
bool check_threshold(std::span<const vorandel_ai::types::Message> messages,
                     const std::optional<vorandel_ai::types::TokenUsage>& usage,
                     const types::CompactionConfig& config);

// The prompt followed by the history-summary block; a blank summary leaves the prompt
// unchanged.
std::string inject_summary_into_prompt(std::string_view system_prompt, std::string_view summary);

}  // namespace vorandel_compaction::compact
