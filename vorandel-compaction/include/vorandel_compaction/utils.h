#pragma once

// Cheap measures of a conversation: a token estimate without a tokenizer, and the
// recognition of a model error that says the request exceeded the context.

#include <cstdint>
#include <string_view>

#include "vorandel_ai/error.h"
#include "vorandel_ai/types.h"

namespace vorandel_compaction::utils {

// Tokens of a text: its byte length divided by 4, rounded up.
std::uint32_t estimate_text_tokens(std::string_view text);

// Tokens of one message: text bytes / 4 (rounded up) per text, 1000 per image; a tool
// use counts its name and its input written as compact JSON. Saturates at the top of
// the 32-bit range instead of wrapping.
std::uint32_t estimate_message_tokens(const vorandel_ai::types::Message& message);

// True when the display text of a model error says that the request was too large for
// the model's context (compared in Unicode lower case).
bool is_context_overflow(std::string_view error_text);

// True when a model error is a context overflow: one of that kind, or one whose text
// says so (providers report an overflow as an ordinary failure with their own words).
bool is_context_overflow(const vorandel_ai::error::LlmError& error);

}  // namespace vorandel_compaction::utils
