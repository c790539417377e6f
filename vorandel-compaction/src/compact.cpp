/*
 * Replaces the older part of a conversation with a summary placed in the system prompt, and
 * decides when that is due. compact shortens old tool results first, picks the cut on the
 * shortened copy, has the original messages before the cut summarised, then drops them from the
 * copy. Shortening keeps the number and order of messages, so one cut index serves both lists.
 * Nothing is kept between calls: the previous summary comes in as an argument, and a summariser
 * error ends the compaction.
 */
#include "vorandel_compaction/compact.h"

#include <cstdint>

#include <fmt/format.h>

#include "vorandel_compaction/cut_point.h"
#include "vorandel_compaction/prompts.h"
#include "vorandel_compaction/trim.h"
#include "vorandel_compaction/utils.h"
#include "vorandel_platform/text.h"

namespace vorandel_compaction::compact {
namespace {

namespace ai = vorandel_ai::types;
using types::CompactionResult;
using types::SummaryState;
using vorandel_platform::Failure;

bool is_blank(std::string_view text) { return vorandel_platform::trim(text).empty(); }

// The summary that stands for messages[0..cut]: a fresh one, the previous one when it
// already covers them, or the previous one updated with the messages it lacks.
vorandel_platform::Result<std::string, std::string> summary_up_to(
    std::span<const ai::Message> messages, std::size_t cut,
    const std::optional<SummaryState>& previous, const types::CompactionConfig& config) {
  // The coverage count is not read here: a blank summary records nothing, so the whole prefix is
  // summarised again.
  if (!previous || is_blank(previous->summary)) {
    std::string transcript =
        trim::render_messages_for_summary(messages.first(cut), trim::kTranscriptToolResultChars);
    return generate_summary(config.summarizer, prompts::build_fresh_prompt(transcript));
  }
  std::size_t covered = previous->covered_message_count;
  // This also keeps the unsigned cut - covered below from wrapping. With a cut of 4, a count of 1
  // sends messages 1 to 3, while 4 or 7 sends none.
  if (covered >= cut) return previous->summary;
  std::string transcript = trim::render_messages_for_summary(messages.subspan(covered, cut - covered),
                                                             trim::kTranscriptToolResultChars);
  return generate_summary(config.summarizer,
                          prompts::build_update_prompt(previous->summary, transcript));
}

}  // namespace

vorandel_platform::Result<CompactionResult, std::string> compact(
    std::span<const ai::Message> messages, std::string_view system_prompt,
    const std::optional<SummaryState>& previous, const types::CompactionConfig& config,
    types::CompactionReason reason) {
  std::vector<ai::Message> trimmed = trim::trim_old_tool_results(
      messages, config.keep_recent_tool_results, config.max_chars, config.preview_chars);
  std::size_t cut = cut_point::find_cut_point(trimmed, config.keep_recent_tokens);

  // Nothing is replaced, so the summariser is not called. An earlier summary must still be carried
  // on, or what it covers would be lost.
  if (cut == 0) {
    std::string summary = previous ? previous->summary : std::string();
    // Braced initialisers run in written order, so the prompt is built from summary before it is
    // moved.
    return CompactionResult{.system_prompt = inject_summary_into_prompt(system_prompt, summary),
                            .messages = std::move(trimmed),
                            .summary = std::move(summary),
                            .compacted_count = 0,
                            .reason = reason};
  }

  // The summariser reads the messages as they were, not their shortened form.
  auto summary = summary_up_to(messages, cut, previous, config);
  if (!summary) return Failure{std::move(summary).error()};
  trimmed.erase(trimmed.begin(), trimmed.begin() + static_cast<std::ptrdiff_t>(cut));
  return CompactionResult{.system_prompt = inject_summary_into_prompt(system_prompt, *summary),
                          .messages = std::move(trimmed),
                          .summary = std::move(*summary),
                          .compacted_count = cut,
                          .reason = reason};
}

vorandel_platform::Result<std::string, std::string> generate_summary(
    const types::Summarizer& summarizer, const std::string& prompt) {
  // Calling an empty std::function would throw; here it becomes an ordinary error result.
  if (!summarizer) return Failure{std::string(kNoSummarizer)};
  return summarizer(prompt);
}

bool check_threshold(std::span<const ai::Message> messages,
                     const std::optional<ai::TokenUsage>& usage,
                     const types::CompactionConfig& config) {
  if (!config.enabled) return false;
  // 64 bits, since the sum of many 32-bit estimates could wrap.
  std::uint64_t tokens = 0;
  if (usage) {
    // What the provider counted for the last request; the output is not context yet.
    tokens = std::uint64_t{usage->input_tokens} + usage->cache_read_input_tokens.value_or(0);
  } else {
    for (const auto& message : messages) tokens += utils::estimate_message_tokens(message);
  }
  // The subtraction is unsigned, so a reserve as large as the window must give 0 and not a huge
  // limit. The defaults give 128000 - 16384 = 111616: exactly that many tokens still fit, one more
  // triggers.
  std::uint32_t limit =
      config.reserve_tokens < config.context_window ? config.context_window - config.reserve_tokens
                                                    : 0;
  return tokens > limit;
}

std::string inject_summary_into_prompt(std::string_view system_prompt, std::string_view summary) {
  if (is_blank(summary)) return std::string(system_prompt);
  return fmt::format(fmt::runtime(kHistorySummaryFormat), system_prompt, summary);
}

}  // namespace vorandel_compaction::compact
