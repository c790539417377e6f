/*
 * Turns Anthropic events into StreamEvents for the consumer while the same StreamState collects
 * the final message. process_event visits the event with a Processor: a start puts a block at its
 * index, deltas extend it, and a stop swaps a tool's input for the parsed fragments. `content` and
 * `tool_json` are both addressed by the wire's block index. Ask block_index_problem before
 * process_event, which grows both vectors to whatever index a start names.
 */
#include "providers/anthropic/stream_state.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "vorandel_platform/json_reader.h"

namespace vorandel_ai::providers::anthropic {
namespace {

using types::ContentBlock;
using types::StopReason;
using types::StreamEvent;

constexpr std::string_view kUnknownError = "Unknown error";

// Null means either an index past the end or a block of another kind; callers treat both alike.
// The pointer aims into `content`, so it must not be kept across a resize.
template <class Block>
Block* block_at(StreamState& state, std::uint32_t index) {
  if (index >= state.content.size()) return nullptr;
  return std::get_if<Block>(&state.content[index].value);
}

// A reason not named here, such as "refusal", becomes EndTurn just as "end_turn" does.
StopReason stop_reason_from(std::string_view text) {
  if (text == "tool_use") return StopReason::ToolUse;
  if (text == "max_tokens") return StopReason::MaxTokens;
  if (text == "stop_sequence") return StopReason::StopSequence;
  return StopReason::EndTurn;
}

// std::visit needs an overload for each alternative of the event variant, so events that change
// nothing still have an empty one.
struct Processor {
  StreamState& state;
  std::vector<StreamEvent> out;

  void operator()(AnthropicEvent::MessageStart& e) {
    if (!e.message.usage) return;
    const AnthropicUsage& u = *e.message.usage;
    state.usage.input_tokens = u.input_tokens.value_or(0);
    state.usage.output_tokens = u.output_tokens.value_or(0);
    state.usage.cache_creation_input_tokens = u.cache_creation_input_tokens;
    state.usage.cache_read_input_tokens = u.cache_read_input_tokens;
  }

  void operator()(AnthropicEvent::ContentBlockStart& e) {
    AnthropicContentBlock& block = e.content_block;
    if (block.type == "text") {
      ensure_index(state, e.index, ContentBlock{ContentBlock::Text{}});
    } else if (block.type == "thinking") {
      ensure_index(state, e.index, ContentBlock{ContentBlock::Thinking{}});
    } else if (block.type == "tool_use") {
      std::string id = block.id.value_or("");
      std::string name = block.name.value_or("");
      nlohmann::json input = block.input ? std::move(*block.input) : nlohmann::json::object();
      // `id` and `name` are copied here because the two events below still need them; the last
      // event moves them.
      ensure_index(state, e.index, ContentBlock{ContentBlock::ToolUse{id, name, std::move(input)}});
      // The std::size_t operand widens the sum, so where size_t has 64 bits the highest 32-bit
      // index does not wrap to 0.
      if (state.tool_json.size() <= e.index) state.tool_json.resize(e.index + std::size_t{1});
      // A second start at the same index must not inherit the fragments of the block it replaces.
      state.tool_json[e.index].clear();
      out.push_back(StreamEvent{StreamEvent::ToolCallStarted{id}});
      out.push_back(StreamEvent{StreamEvent::ToolCallNamed{std::move(id), std::move(name)}});
    }
  }

  void operator()(AnthropicEvent::ContentBlockDelta& e) {
    AnthropicDelta& delta = e.delta;
    if (delta.type == "text_delta" && delta.text) {
      // The append has to come before the move below, which empties the delta's text. Without a
      // text block at this index the consumer still gets the event, but the final message does not
      // keep the text.
      if (auto* text = block_at<ContentBlock::Text>(state, e.index)) text->text += *delta.text;
      out.push_back(StreamEvent{StreamEvent::TextDelta{std::move(*delta.text)}});
    } else if (delta.type == "thinking_delta" && delta.thinking) {
      if (auto* thinking = block_at<ContentBlock::Thinking>(state, e.index)) {
        thinking->thinking += *delta.thinking;
      }
      out.push_back(StreamEvent{StreamEvent::ThinkingDelta{std::move(*delta.thinking)}});
    } else if (delta.type == "input_json_delta" && delta.partial_json) {
      // Fragments are joined as plain text, since one alone may be cut anywhere in the JSON and
      // cannot be parsed until the block stops.
      if (e.index < state.tool_json.size()) state.tool_json[e.index] += *delta.partial_json;
      auto* tool = block_at<ContentBlock::ToolUse>(state, e.index);
      out.push_back(StreamEvent{StreamEvent::ToolCallArgsDelta{tool ? tool->id : std::string(),
                                                               std::move(*delta.partial_json)}});
    }
  }

  void operator()(AnthropicEvent::ContentBlockStop& e) {
    // A tool call that sent no fragments keeps the input from its start event, an empty object if
    // that had none.
    if (e.index >= state.tool_json.size() || state.tool_json[e.index].empty()) return;
    auto* tool = block_at<ContentBlock::ToolUse>(state, e.index);
    if (tool == nullptr) return;
    // Input that does not read as JSON keeps the start input; the fragments already
    // reached the consumer live.
    auto input = vorandel_platform::parse_json_value(state.tool_json[e.index]);
    if (input) tool->input = std::move(*input);
  }

  void operator()(AnthropicEvent::MessageDelta& e) {
    if (e.delta.stop_reason) state.stop_reason = stop_reason_from(*e.delta.stop_reason);
    // The count replaces the earlier one instead of adding to it: 1 at the start and 25 here gives
    // 25.
    if (e.usage && e.usage->output_tokens) state.usage.output_tokens = *e.usage->output_tokens;
  }

  void operator()(AnthropicEvent::MessageStop&) {}
  void operator()(AnthropicEvent::Ping&) {}

  void operator()(AnthropicEvent::Error& e) {
    std::string message = e.error.message.value_or(std::string(kUnknownError));
    out.push_back(StreamEvent{StreamEvent::Error{
        error::LlmError{error::LlmError::Kind::StreamError, std::move(message)}}});
  }
};

std::optional<std::uint32_t> started_index(const AnthropicEvent& event) {
  if (auto* start = std::get_if<AnthropicEvent::ContentBlockStart>(&event.value)) {
    return start->index;
  }
  return std::nullopt;
}

}  // namespace

void ensure_index(StreamState& state, std::uint32_t index, ContentBlock block) {
  if (state.content.size() <= index) {
    // Index 2 in an empty `content` makes three blocks, with empty text at 0 and 1. These
    // placeholders stay in the final message unless a later start overwrites them.
    state.content.resize(index + std::size_t{1}, ContentBlock{ContentBlock::Text{}});
  }
  state.content[index] = std::move(block);
}

std::optional<std::string> block_index_problem(const StreamState& state,
                                               const AnthropicEvent& event) {
  // Starts alone are checked because they alone grow the vectors; deltas and stops past the end
  // store nothing.
  std::optional<std::uint32_t> index = started_index(event);
  if (!index) return std::nullopt;
  const std::size_t known = std::max(state.content.size(), state.tool_json.size());
  // With 2 blocks known, index 66 still passes and 67 is refused.
  if (*index <= known + kMaxBlockIndexGap) return std::nullopt;
  return fmt::format("content block index {} is too far past the {} blocks received", *index,
                     known);
}

std::vector<StreamEvent> StreamState::process_event(AnthropicEvent event) {
  Processor processor{*this, {}};
  std::visit(processor, event.value);
  // A member is not moved implicitly on return, so without std::move the events would be copied.
  return std::move(processor.out);
}

// Copies the state, so it can be called before the stream ends; `stop_reason` is empty until a
// message delta brings one.
types::AssistantMessage StreamState::final_message() const {
  return types::AssistantMessage{content, stop_reason, usage};
}

}  // namespace vorandel_ai::providers::anthropic
