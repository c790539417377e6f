#pragma once

// Where a compaction cuts a conversation: the first message that stays verbatim.

#include <cstddef>
#include <cstdint>
#include <span>

#include "vorandel_ai/types.h"

namespace vorandel_compaction::cut_point {

// The index of the first kept message, so that the newest messages worth at least
// `keep_recent_tokens` estimated tokens stay, moved to a user turn or to a tool call
// that is followed by its results; the kept part never begins with tool results.
// 0 means nothing to compact (also when the whole list is below the budget).
std::size_t find_cut_point(std::span<const vorandel_ai::types::Message> messages,
                           std::uint32_t keep_recent_tokens);

}  // namespace vorandel_compaction::cut_point
