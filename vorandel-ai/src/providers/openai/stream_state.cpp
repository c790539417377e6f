/*
 * Folds the chunks of one response into live events and, alongside them, into the final message.
 * process_chunk handles reasoning, then text, then tool calls, and returns the events of that
 * chunk. Text and thinking grow in blocks_, while tool calls gather by index in a map.
 * into_message ends the work: it puts the gathered calls behind the blocks and adds the stop
 * reason and token usage.
 */
#include "providers/openai/stream_state.h"

#include <utility>
#include <variant>

#include "vorandel_platform/json_reader.h"

namespace vorandel_ai::providers::openai {
namespace {

using types::ContentBlock;
using types::StreamEvent;

bool is_thinking(const ContentBlock& block) {
  return std::holds_alternative<ContentBlock::Thinking>(block.value);
}

// The whole argument text as one JSON value; anything unreadable becomes an empty object,
// so that a call cut short still reaches the tool as a call without arguments.
nlohmann::json parse_arguments(const std::string& arguments) {
  auto parsed = vorandel_platform::parse_json_value(arguments);
  if (!parsed) return nlohmann::json::object();
  return std::move(*parsed);
}

// Yields no stop reason when the stream never gave one, for example because it broke off. Any
// value other than the two compared here, such as "stop", counts as a normal end of turn.
std::optional<types::StopReason> stop_reason_of(const std::optional<std::string>& finish_reason) {
  if (!finish_reason) return std::nullopt;
  if (*finish_reason == "length") return types::StopReason::MaxTokens;
  if (*finish_reason == "tool_calls") return types::StopReason::ToolUse;
  return types::StopReason::EndTurn;
}

}  // namespace

// Keeps the message at one thinking block. Inserting at the front shifts the other blocks by one,
// but that happens only when no thinking block exists, so no index still in use goes stale.
std::size_t StreamState::ensure_thinking_block_index() {
  if (thinking_block_index_ && *thinking_block_index_ < blocks_.size() &&
      is_thinking(blocks_[*thinking_block_index_])) {
    return *thinking_block_index_;
  }
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (is_thinking(blocks_[i])) return *(thinking_block_index_ = i);
  }
  // Reasoning that starts after the text still goes first: [Text] becomes [Thinking, Text].
  blocks_.insert(blocks_.begin(), ContentBlock{ContentBlock::Thinking{}});
  return *(thinking_block_index_ = 0);
}

// The reference points into blocks_ and must not be kept across anything that adds a block.
std::string& StreamState::thinking_text() {
  return std::get<ContentBlock::Thinking>(blocks_[ensure_thinking_block_index()].value).thinking;
}

void StreamState::append_thinking_delta(std::string_view text) {
  // Returning before thinking_text() keeps an empty delta from creating an empty thinking block.
  if (text.empty()) return;
  thinking_text() += text;
  reasoning_so_far_ += text;
}

// A snapshot is the whole reasoning so far: only what extends the text already shown is
// emitted; a snapshot that rewrites it replaces the stored text silently.
void StreamState::process_snapshot(const std::string& snapshot, std::vector<StreamEvent>& events) {
  if (reasoning_so_far_.empty()) {
    thinking_text() = snapshot;
    reasoning_so_far_ = snapshot;
    events.push_back({StreamEvent::ThinkingDelta{snapshot}});
  } else if (snapshot == reasoning_so_far_) {
    return;
  } else if (snapshot.size() > reasoning_so_far_.size() &&
             snapshot.compare(0, reasoning_so_far_.size(), reasoning_so_far_) == 0) {
    // With "Let me" already shown, the snapshot "Let me see" emits only " see".
    std::string rest = snapshot.substr(reasoning_so_far_.size());
    append_thinking_delta(rest);
    events.push_back({StreamEvent::ThinkingDelta{std::move(rest)}});
  } else {
    // Events can only add text, so a rewrite cannot be shown. Storing it gives the final message
    // the newer version and makes it the base that later snapshots are compared with.
    thinking_text() = snapshot;
    reasoning_so_far_ = snapshot;
  }
}

void StreamState::process_reasoning(const OpenAIChoice& choice, std::vector<StreamEvent>& events) {
  const OpenAIDelta& delta = choice.delta;
  // One field is chosen, not both, so a service that sends the same text under both names does not
  // get it counted twice.
  const std::optional<std::string>& delta_text =
      delta.reasoning ? delta.reasoning : delta.reasoning_content;
  if (delta_text) {
    append_thinking_delta(*delta_text);
    events.push_back({StreamEvent::ThinkingDelta{*delta_text}});
    // A delta settles the chunk: a snapshot in the same choice is ignored, and a later one is
    // compared with the text gathered from the deltas.
    return;
  }
  if (!choice.message) return;
  const std::optional<std::string>& snapshot =
      choice.message->reasoning ? choice.message->reasoning : choice.message->reasoning_content;
  if (snapshot) process_snapshot(*snapshot, events);
}

void StreamState::process_tool_call(const OpenAIToolCallDelta& delta,
                                    std::vector<StreamEvent>& events) {
  const std::optional<std::string> name = delta.function ? delta.function->name : std::nullopt;
  auto [it, created] = tool_calls_by_index_.try_emplace(delta.index);
  ToolCallAccumulator& call = it->second;
  // The id is fixed by the delta that creates the entry, for example "call_2" for index 2 without
  // an id. An id arriving later is ignored, since events already sent carry the first one.
  if (created) call.id = delta.id ? *delta.id : "call_" + std::to_string(delta.index);
  if (name && !name->empty() && call.name.empty()) call.name = *name;
  if (!call.started_sent) {
    call.started_sent = true;
    events.push_back({StreamEvent::ToolCallStarted{call.id}});
  }
  // The name may come later than the first delta, so this event waits for it while ToolCallStarted
  // does not. Both flags keep the events from being repeated for later fragments.
  if (!call.named_sent && !call.name.empty()) {
    call.named_sent = true;
    events.push_back({StreamEvent::ToolCallNamed{call.id, call.name}});
  }
  if (delta.function && delta.function->arguments) {
    call.arguments += *delta.function->arguments;
    events.push_back({StreamEvent::ToolCallArgsDelta{call.id, *delta.function->arguments}});
  }
}

std::vector<StreamEvent> StreamState::process_chunk(const OpenAIStreamChunk& chunk) {
  std::vector<StreamEvent> events;
  if (!chunk.choices.empty()) {
    const OpenAIChoice& choice = chunk.choices.front();
    process_reasoning(choice, events);
    if (const std::optional<std::string>& content = choice.delta.content) {
      // Calls stay out of blocks_ until the end, so text before and after a tool call joins into
      // one block.
      auto* last =
          blocks_.empty() ? nullptr : std::get_if<ContentBlock::Text>(&blocks_.back().value);
      if (last) {
        last->text += *content;
      } else {
        blocks_.push_back(ContentBlock{ContentBlock::Text{*content}});
      }
      events.push_back({StreamEvent::TextDelta{*content}});
    }
    if (choice.delta.tool_calls) {
      for (const OpenAIToolCallDelta& delta : *choice.delta.tool_calls) {
        process_tool_call(delta, events);
      }
    }
    if (choice.finish_reason) finish_reason_ = choice.finish_reason;
  }
  if (chunk.usage) {
    // Later counts replace earlier ones instead of adding to them, and a count missing from the
    // record becomes zero.
    usage_.input_tokens = chunk.usage->prompt_tokens.value_or(0);
    usage_.output_tokens = chunk.usage->completion_tokens.value_or(0);
  }
  return events;
}

// Callable only on an rvalue because it moves the blocks, ids and names out; the state is not
// meant to be used afterwards.
types::AssistantMessage StreamState::into_message() && {
  // The map is ordered by index: calls come out in index order, whatever order they came in.
  for (auto& [index, call] : tool_calls_by_index_) {
    blocks_.push_back(ContentBlock{ContentBlock::ToolUse{std::move(call.id), std::move(call.name),
                                                         parse_arguments(call.arguments)}});
  }
  tool_calls_by_index_.clear();
  return types::AssistantMessage{std::move(blocks_), stop_reason_of(finish_reason_), usage_};
}

}  // namespace vorandel_ai::providers::openai
