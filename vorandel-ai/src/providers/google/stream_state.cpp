#include "providers/google/stream_state.h"

#include <utility>
#include <variant>

#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::google {
namespace {

using types::ContentBlock;
using types::StreamEvent;

constexpr std::string_view kCallIdPrefix = "gemini_call_";

}  // namespace

void StreamState::process_part(const GeminiPart& part, std::vector<StreamEvent>& events) {
  if (part.text) {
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
    std::string id = std::string(kCallIdPrefix) + std::to_string(++call_count_);
    events.push_back({StreamEvent::ToolCallStarted{id}});
    events.push_back({StreamEvent::ToolCallNamed{id, call.name}});
    events.push_back(
        {StreamEvent::ToolCallArgsDelta{id, vorandel_platform::write_json(call.args)}});
    content_.push_back(ContentBlock{ContentBlock::ToolUse{std::move(id), call.name, call.args}});
  }
}

std::vector<StreamEvent> StreamState::process_chunk(const GeminiStreamChunk& chunk) {
  std::vector<StreamEvent> events;
  if (chunk.candidates && !chunk.candidates->empty()) {
    const GeminiCandidate& candidate = chunk.candidates->front();
    if (candidate.content && candidate.content->parts) {
      for (const GeminiPart& part : *candidate.content->parts) process_part(part, events);
    }
    if (candidate.finish_reason) finish_reason_ = candidate.finish_reason;
  }
  if (chunk.usage_metadata) {
    usage_.input_tokens = chunk.usage_metadata->prompt_token_count.value_or(0);
    usage_.output_tokens = chunk.usage_metadata->candidates_token_count.value_or(0);
  }
  return events;
}

types::AssistantMessage StreamState::into_message() && {
  std::optional<types::StopReason> stop_reason;
  // Gemini has no "tool use" finish reason; the caller finds the calls in the content.
  if (finish_reason_) {
    stop_reason =
        *finish_reason_ == "MAX_TOKENS" ? types::StopReason::MaxTokens : types::StopReason::EndTurn;
  }
  return types::AssistantMessage{std::move(content_), stop_reason, usage_};
}

}  // namespace vorandel_ai::providers::google
