#include "vorandel_compaction/cut_point.h"

#include "message_kinds.h"
#include "vorandel_compaction/utils.h"

namespace vorandel_compaction::cut_point {
namespace {

namespace ai = vorandel_ai::types;

// A tool call directly followed by its results: cutting here keeps the pair together.
bool starts_tool_pair(std::span<const ai::Message> messages, std::size_t j) {
  return j + 1 < messages.size() && is_tool_call_message(messages[j]) &&
         is_tool_result_message(messages[j + 1]);
}

}  // namespace

std::size_t find_cut_point(std::span<const ai::Message> messages,
                           std::uint32_t keep_recent_tokens) {
  // The newest messages that together reach the budget.
  std::uint64_t sum = 0;
  std::size_t i = messages.size();
  while (i > 0) {
    --i;
    sum += utils::estimate_message_tokens(messages[i]);
    if (sum >= keep_recent_tokens) break;
  }
  if (messages.empty() || sum < keep_recent_tokens) return 0;

  // Prefer keeping a little less over splitting a call from its results.
  for (std::size_t j = i; j < messages.size(); ++j) {
    if (is_user_turn(messages[j]) || starts_tool_pair(messages, j)) return j;
  }
  for (std::size_t j = i; j-- > 0;) {
    if (starts_tool_pair(messages, j)) return j;
  }
  for (std::size_t j = i; j-- > 0;) {
    if (is_user_turn(messages[j])) return j;
  }
  return 0;
}

}  // namespace vorandel_compaction::cut_point
