/*
 * Estimates tokens from byte lengths and spots context overflow errors by their kind or wording. A
 * message's estimate is the saturating sum of its blocks, each text rounded up on its own, so many
 * short blocks can count for more than the same bytes in one. For an error, the kind is checked
 * first and the text is searched only when the kind does not settle it.
 */
#include "vorandel_compaction/utils.h"

#include <array>
#include <limits>
#include <string>
#include <variant>

#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_compaction::utils {
namespace {

namespace ai = vorandel_ai::types;

constexpr std::uint32_t kImageTokens = 1000;

// The phrases providers use when a request does not fit the context, lower case.
constexpr std::array<std::string_view, 15> kOverflowPhrases = {
    "maximum context length",
    "context length",
    "context window",
    "too many tokens",
    "input_tokens",
    "prompt is too long",
    "reduce the length of the input prompt",
    "exceeds the model context",
    "exceeds the model's maximum context",
    "max_tokens",
    "token limit",
    "request too large",
    "content too large",
    "payload too large",
    "input token count",
};

// Counts saturate: a history can never look smaller than it is by wrapping.
std::uint32_t add(std::uint32_t a, std::uint32_t b) {
  // Unsigned addition wraps, and a wrapped sum is smaller than either operand: 4294967000 + 1000
  // gives 704, so the maximum is returned.
  std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

std::uint32_t estimate_user_block(const ai::UserContentBlock& block) {
  if (const auto* text = std::get_if<ai::UserContentBlock::Text>(&block.value)) {
    return estimate_text_tokens(text->text);
  }
  if (std::holds_alternative<ai::UserContentBlock::Image>(block.value)) return kImageTokens;
  // Only the content counts; the tool use id is left out.
  const auto& result = std::get<ai::UserContentBlock::ToolResult>(block.value);
  if (const auto* text = std::get_if<ai::ToolResultContent::Text>(&result.content.value)) {
    return estimate_text_tokens(*text);
  }
  std::uint32_t sum = 0;
  for (const auto& item : std::get<ai::ToolResultContent::Blocks>(result.content.value)) {
    if (const auto* text = std::get_if<ai::ToolResultBlock::Text>(&item.value)) {
      sum = add(sum, estimate_text_tokens(text->text));
    } else {
      sum = add(sum, kImageTokens);
    }
  }
  return sum;
}

// A kind of block not named in the branches falls into the last one and counts as 0, so a new kind
// needs a branch of its own to be counted.
std::uint32_t estimate_assistant_block(const ai::ContentBlock& block) {
  return std::visit(
      [](const auto& b) -> std::uint32_t {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, ai::ContentBlock::Text>) {
          return estimate_text_tokens(b.text);
        } else if constexpr (std::is_same_v<B, ai::ContentBlock::Image>) {
          return kImageTokens;
        } else if constexpr (std::is_same_v<B, ai::ContentBlock::ToolUse>) {
          // A call to "read" with the input {} counts 1 + 1 = 2.
          return add(estimate_text_tokens(b.name),
                     estimate_text_tokens(vorandel_platform::write_json(b.input)));
        } else if constexpr (std::is_same_v<B, ai::ContentBlock::Thinking>) {
          return estimate_text_tokens(b.thinking);
        } else {
          return 0;  // redacted thinking: opaque, not sent as text
        }
      },
      block.value);
}

}  // namespace

std::uint32_t estimate_text_tokens(std::string_view text) {
  // Adding 3 before dividing could wrap for a huge size, so the remainder is tested instead: 400
  // bytes give 100, 401 give 101 and an empty text gives 0.
  std::size_t tokens = text.size() / 4 + (text.size() % 4 != 0 ? 1 : 0);
  return tokens > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(tokens);
}

std::uint32_t estimate_message_tokens(const ai::Message& message) {
  std::uint32_t sum = 0;
  if (const auto* user = std::get_if<ai::Message::User>(&message.value)) {
    if (const auto* text = std::get_if<ai::UserContent::Text>(&user->content.value)) {
      return estimate_text_tokens(*text);
    }
    for (const auto& block : std::get<ai::UserContent::Blocks>(user->content.value)) {
      sum = add(sum, estimate_user_block(block));
    }
    return sum;
  }
  for (const auto& block : std::get<ai::Message::Assistant>(message.value).content) {
    sum = add(sum, estimate_assistant_block(block));
  }
  return sum;
}

bool is_context_overflow(std::string_view error_text) {
  std::string lower = vorandel_platform::to_lower(error_text);
  // Only the text is lowered, so a phrase with a capital letter would never match. The array's
  // size must equal its number of phrases: a spare element would be an empty view, which is found
  // in any text.
  for (std::string_view phrase : kOverflowPhrases) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

bool is_context_overflow(const vorandel_ai::error::LlmError& error) {
  return error.kind == vorandel_ai::error::LlmError::Kind::ContextOverflow ||
         is_context_overflow(error.message());
}

}  // namespace vorandel_compaction::utils
