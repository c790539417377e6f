#pragma once

// The small decisions the turn loop takes between model calls: the prompt, the
// tools offered, repetition, progress, the empty-reply retry and deferred-tool
// discovery. Pure functions of their arguments.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"
#include "vorandel_tools/types.h"

namespace vorandel_agent::agent_loop {

using ToolMap = std::map<std::string, vorandel_tools::types::ToolHandle, std::less<>>;

inline constexpr std::string_view kToolGuidelinesHeading = "\n\n# Tool guidelines\n";
inline constexpr std::string_view kFinalReplyRetryPrompt =
    "Based on the previous reasoning and tool results, provide a concise final answer to the "
    "user now. Do not output only internal reasoning.";

inline constexpr std::uint32_t kTurnsPerExtension = 8;
inline constexpr std::uint32_t kMaxAddedTurns = 16;
inline constexpr std::size_t kProgressHistoryLength = 3;
inline constexpr std::uint32_t kRepeatsThatEndTheRun = 3;
inline constexpr std::uint32_t kFinalReplyRetriesPerRun = 1;

// The base prompt followed by the tools' snippets and guidelines, when any.
std::string build_system_prompt(std::string_view base_prompt,
                                const std::vector<vorandel_tools::types::ToolHandle>& tools);

// The base tools, then the discovered deferred tools in order of discovery.
std::vector<vorandel_tools::types::ToolHandle> build_turn_visible_tools(
    const std::vector<vorandel_tools::types::ToolHandle>& base_tools, const ToolMap& deferred_tools,
    const std::vector<std::string>& discovered_names);

// Adds the deferred tools named by successful tool_search results.
void record_discovered_deferred_tools(
    const std::vector<vorandel_ai::types::ContentBlock::ToolUse>& calls,
    const std::vector<vorandel_ai::types::UserContentBlock>& results, const ToolMap& deferred_tools,
    std::vector<std::string>& discovered_names);

// The same value with every object's keys in ascending order, at every depth.
nlohmann::ordered_json normalize_json_value(const nlohmann::json& value);

// [{"input":...,"name":...},...] written compactly; ids play no part.
std::string build_tool_call_signature(
    const std::vector<vorandel_ai::types::ContentBlock::ToolUse>& calls);

bool did_turn_make_progress(bool repeated,
                            const std::vector<vorandel_ai::types::UserContentBlock>& results);

// More than one of the last turns made progress.
bool should_auto_extend_turn_budget(const std::deque<bool>& progress_history);

// No text (after trimming), no tool call, and the run's retry is still unused.
bool should_retry_empty_final_reply(const std::vector<vorandel_ai::types::ContentBlock>& content,
                                    std::uint32_t retry_count);

// Puts the held blocks of an empty reply in front of this reply's; empties `held`.
void merge_pending_final_reply_prefix(std::vector<vorandel_ai::types::ContentBlock>& content,
                                      std::vector<vorandel_ai::types::ContentBlock>& held);

// A copy of the history followed by the retry prompt as a user message.
std::vector<vorandel_ai::types::Message> final_reply_retry_messages(
    const std::vector<vorandel_ai::types::Message>& messages, const std::string& retry_prompt);

// The tool use blocks of a reply, in content order.
std::vector<vorandel_ai::types::ContentBlock::ToolUse> tool_uses_of(
    const std::vector<vorandel_ai::types::ContentBlock>& content);

}  // namespace vorandel_agent::agent_loop
