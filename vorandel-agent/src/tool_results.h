#pragma once

// What a tool's result becomes in the history: one tool result block per call,
// with verbose results of some tools shortened to one line, non-text payloads
// replaced by a note and very large texts moved to files with a preview left behind.
// The live tool events keep the tool's own result; only what the model sees later
// is shortened.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_ai/types.h"
#include "vorandel_tools/types.h"

namespace vorandel_agent::agent_loop {

using ToolResultBlock = vorandel_ai::types::UserContentBlock::ToolResult;

// A single result above this many characters is saved to a file (read results excepted).
inline constexpr std::size_t kSingleResultCharLimit = 100000;
// While a turn's results exceed this many characters, the largest are saved.
inline constexpr std::size_t kTurnResultsCharLimit = 200000;
inline constexpr std::size_t kPreviewChars = 1500;

inline constexpr std::string_view kPersistedOutputTag = "<persisted-output>";

// Numbers the saved files of this process, from 0.
inline std::atomic<std::uint64_t> TOOL_RESULT_PERSIST_COUNTER{0};

// The shape of a text result, kept when its text is replaced.
enum class TextResultMode { StringContent, SingleTextBlock };

// The block for one tool result, right after the tool ran.
vorandel_ai::types::UserContentBlock make_tool_result(std::string tool_use_id,
                                                      std::string_view tool_name,
                                                      vorandel_tools::types::ToolResult result);

// The one-line summary of a render_ui result's first item, when it has one.
std::optional<std::string> summarize_render_ui_result(
    const vorandel_tools::types::ToolContent& first_item);

// A turn's result blocks as they go into the history, same number and order. `calls`
// are the turn's tool use blocks; the block at position i answers call i.
std::vector<vorandel_ai::types::UserContentBlock> prepare_tool_results_for_history(
    const std::vector<vorandel_ai::types::ContentBlock::ToolUse>& calls,
    std::vector<vorandel_ai::types::UserContentBlock> blocks);

// Characters of a text result's text; 0 for every other block.
std::size_t text_result_char_count(const vorandel_ai::types::UserContentBlock& block);

// Saves `text` to a file and puts the marked preview in the block, in `mode`'s shape.
void replace_tool_result_text(ToolResultBlock& block, TextResultMode mode,
                              const std::string& text);

// The private directory of saved results: "vorandel-tool-results-{uid}" in the
// system's temporary directory.
std::filesystem::path tool_results_dir();

}  // namespace vorandel_agent::agent_loop
