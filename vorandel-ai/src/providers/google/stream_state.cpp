/*
 * Builds StreamEvents and the final message from Gemini chunks. last_call_number first finds where
 * the numbering of call ids must go on; process_chunk then feeds the parts of each chunk to
 * process_part, which appends to `content_` and to the events together. Finish reason and usage
 * are held until into_message, which ends the state's use.
 */
#include "providers/google/stream_state.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <variant>

#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::google {
namespace {

using types::ContentBlock;
using types::StreamEvent;

constexpr std::string_view kCallIdPrefix = "gemini_call_";

// N of an id "gemini_call_N"; nothing for any other id.
std::optional<std::uint64_t> call_number(std::string_view id) {
  if (!id.starts_with(kCallIdPrefix)) return std::nullopt;
  id.remove_prefix(kCallIdPrefix.size());
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  // The whole rest must be digits that fit 64 bits: "gemini_call_12" gives 12, while
  // "gemini_call_", "gemini_call_12a" and an overflowing number give nothing.
  if (id.empty() || error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return number;
}

}  // namespace

std::uint64_t last_call_number(const std::vector<types::Message>& messages) {
  std::uint64_t last = 0;
  // Results are looked at as well as calls, so a number stays taken even if only the result is
  // still in the conversation.
  auto see = [&last](std::string_view id) {
    if (auto number = call_number(id)) last = std::max(last, *number);
  };
  for (const types::Message& message : messages) {
    if (const auto* assistant = std::get_if<types::Message::Assistant>(&message.value)) {
      for (const ContentBlock& block : assistant->content) {
        if (const auto* use = std::get_if<ContentBlock::ToolUse>(&block.value)) see(use->id);
      }
      continue;
    }
    const auto& content = std::get<types::Message::User>(message.value).content;
    if (const auto* blocks = std::get_if<types::UserContent::Blocks>(&content.value)) {
      for (const types::UserContentBlock& block : *blocks) {
        if (const auto* result = std::get_if<types::UserContentBlock::ToolResult>(&block.value)) {
          see(result->tool_use_id);
        }
      }
    }
  }
  return last;
}

void StreamState::process_part(const GeminiPart& part, std::vector<StreamEvent>& events) {
  if (part.text) {
    // Text joins the last block only if that is text too: "Hel" and "lo" make one block "Hello",
    // but text after a function call opens a new one.
    auto* last =
        content_.empty() ? nullptr : std::get_if<ContentBlock::Text>(&content_.back().value);
    if (last) {
      last->text += *part.text;
    } else {
      content_.push_back(ContentBlock{ContentBlock::Text{*part.text}});
    }
    events.push_back({StreamEvent::TextDelta{*part.text}});
  }
  if (part.function_call) {
    const GeminiFunctionCall& call = *part.function_call;
    // Incremented before use, so `call_count_` always holds the last number given out.
    std::string id = std::string(kCallIdPrefix) + std::to_string(++call_count_);
    events.push_back({StreamEvent::ToolCallStarted{id}});
    events.push_back({StreamEvent::ToolCallNamed{id, call.name}});
    // The arguments arrive complete, so one delta carries all of them.
    events.push_back(
        {StreamEvent::ToolCallArgsDelta{id, vorandel_platform::write_json(call.args)}});
    // Stored after the events because `id` is moved away here.
    content_.push_back(ContentBlock{ContentBlock::ToolUse{std::move(id), call.name, call.args}});
  }
}

std::vector<StreamEvent> StreamState::process_chunk(const GeminiStreamChunk& chunk) {
  std::vector<StreamEvent> events;
  if (chunk.candidates && !chunk.candidates->empty()) {
    // Further candidates are ignored; the message is built from the first alone.
    const GeminiCandidate& candidate = chunk.candidates->front();
    if (candidate.content && candidate.content->parts) {
      for (const GeminiPart& part : *candidate.content->parts) process_part(part, events);
    }
    if (candidate.finish_reason) finish_reason_ = candidate.finish_reason;
  }
  if (chunk.usage_metadata) {
    // Counts overwrite those of earlier chunks instead of adding up: 10 and then 25 output tokens
    // end as 25. A count missing from a usage record becomes 0.
    usage_.input_tokens = chunk.usage_metadata->prompt_token_count.value_or(0);
    usage_.output_tokens = chunk.usage_metadata->candidates_token_count.value_or(0);
  }
  return events;
}

// Callable on an rvalue only, since it moves the content out; the state should not be used
// afterwards.
types::AssistantMessage StreamState::into_message() && {
  std::optional<types::StopReason> stop_reason;
  // Gemini has no "tool use" finish reason; the caller finds the calls in the content.
  if (finish_reason_) {
    // Reasons other than "MAX_TOKENS", such as "SAFETY", become EndTurn. A stream that gave no
    // reason leaves it empty.
    stop_reason =
        *finish_reason_ == "MAX_TOKENS" ? types::StopReason::MaxTokens : types::StopReason::EndTurn;
  }
  return types::AssistantMessage{std::move(content_), stop_reason, usage_};
}

}  // namespace vorandel_ai::providers::google
