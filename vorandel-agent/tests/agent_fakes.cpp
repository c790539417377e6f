/*
 * Replays scripted model replies and records what the loop does with them, so that tests can
 * compare plain strings. Each stream() call takes the next script and hands it to a ScriptSource,
 * which plays it step by step while watching the request's cancellation token. Events arrive
 * through EventLog's callback and are turned into lines by describe(). Provider and log each guard
 * their state with a mutex and signal a condition variable, which lets another thread wait for a
 * request or an event before it acts.
 */
#include "agent_fakes.h"

#include <algorithm>

#include <fmt/format.h>

#include "vorandel_ai/types_json.h"
#include "vorandel_platform/json.h"

namespace vorandel_agent::testing {
namespace {

using vorandel_ai::error::LlmError;

// Plays one script as a stream. After the script's end or a cancellation it stays finished, and
// further calls return nullopt.
class ScriptSource : public ai::EventStream::Source {
 public:
  ScriptSource(Script script, vorandel_platform::CancellationToken token)
      : script_(std::move(script)), token_(std::move(token)) {}

  std::optional<ai::StreamEvent> next() override {
    if (finished_) return std::nullopt;
    while (position_ < script_.size()) {
      // The position moves on before the step is handled, so no step is played twice, even when a
      // pause leads on to the next one.
      Step& step = script_[position_++];
      if (auto* item = std::get_if<ai::StreamEvent>(&step)) {
        // Checked before an item is handed out, so a cancellation replaces the next item with the
        // abort error, even a final Done.
        if (token_.is_cancelled()) return aborted();
        return *item;
      }
      if (auto* pause = std::get_if<Pause>(&step)) {
        // A true result means the token was cancelled during the pause; otherwise the loop goes on
        // to the following step.
        if (token_.wait_for(pause->duration)) return aborted();
        continue;
      }
      // Only Silence is left here. It blocks with no time limit, so a test using it has to cancel
      // the token from another thread.
      token_.wait();
      return aborted();
    }
    finished_ = true;
    return std::nullopt;
  }

 private:
  ai::StreamEvent aborted() {
    // Marks the stream as over, so the error is delivered once and is the last item.
    finished_ = true;
    return {ai::StreamEvent::Error{LlmError{LlmError::Kind::StreamError, "Request aborted"}}};
  }

  Script script_;
  vorandel_platform::CancellationToken token_;
  std::size_t position_ = 0;
  bool finished_ = false;
};

}  // namespace

ai::StreamEvent text(std::string fragment) { return {ai::StreamEvent::TextDelta{std::move(fragment)}}; }
ai::StreamEvent thinking(std::string fragment) {
  return {ai::StreamEvent::ThinkingDelta{std::move(fragment)}};
}
ai::StreamEvent failure(std::string message, LlmError::Kind kind) {
  return {ai::StreamEvent::Error{LlmError{kind, std::move(message)}}};
}
ai::StreamEvent done(ai::AssistantMessage message) { return {ai::StreamEvent::Done{std::move(message)}}; }
ai::ContentBlock text_block(std::string text) { return {ai::ContentBlock::Text{std::move(text)}}; }
ai::ContentBlock tool_use(std::string id, std::string name, nlohmann::json input) {
  return {ai::ContentBlock::ToolUse{std::move(id), std::move(name), std::move(input)}};
}
ai::AssistantMessage reply(std::vector<ai::ContentBlock> content, std::optional<ai::TokenUsage> usage) {
  bool calls = false;
  // A single tool use block anywhere in the content makes the stop reason ToolUse.
  for (const auto& block : content) calls = calls || std::holds_alternative<ai::ContentBlock::ToolUse>(block.value);
  return {std::move(content), calls ? ai::StopReason::ToolUse : ai::StopReason::EndTurn, usage};
}

Script streamed(const ai::AssistantMessage& message) {
  Script script;
  for (const auto& block : message.content) {
    if (const auto* t = std::get_if<ai::ContentBlock::Text>(&block.value)) {
      // An empty text block produces no delta, but it is still part of the message carried by the
      // final Done.
      if (!t->text.empty()) script.push_back(text(t->text));
    } else if (const auto* use = std::get_if<ai::ContentBlock::ToolUse>(&block.value)) {
      script.push_back(ai::StreamEvent{ai::StreamEvent::ToolCallStarted{use->id}});
      script.push_back(ai::StreamEvent{ai::StreamEvent::ToolCallNamed{use->id, use->name}});
      script.push_back(ai::StreamEvent{
          ai::StreamEvent::ToolCallArgsDelta{use->id, vorandel_platform::write_json(use->input)}});
    } else if (const auto* th = std::get_if<ai::ContentBlock::Thinking>(&block.value)) {
      script.push_back(thinking(th->thinking));
    }
  }
  // Done carries the complete message, including blocks of kinds that had no items above.
  script.push_back(done(message));
  return script;
}

ai::EventStream FakeProvider::stream(ai::StreamOptions options) const {
  // Copied first because the options are moved into the request list below.
  vorandel_platform::CancellationToken token = options.cancel_token;
  Script script;
  {
    // Recording the request and taking its script happen under one lock, so concurrent calls
    // cannot get the same script. The lock is released before waiters are notified.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(options));
    if (!scripts_.empty()) {
      script = std::move(scripts_.front());
      scripts_.pop_front();
    }
  }
  requested_.notify_all();
  return ai::EventStream(std::make_unique<ScriptSource>(std::move(script), std::move(token)));
}

std::vector<ai::StreamOptions> FakeProvider::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can inspect it while further requests arrive.
  return requests_;
}

void FakeProvider::wait_for_requests(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // Counts all requests since construction, so it returns at once if enough were made earlier. It
  // has no timeout.
  requested_.wait(lock, [&] { return requests_.size() >= count; });
}

std::shared_ptr<FakeTool> echo_tool(std::string name) {
  return std::make_shared<FakeTool>(
      std::move(name), [](const nlohmann::json& input, const auto&, const auto*) {
        return tools::ToolResult::text(vorandel_platform::write_json(input));
      });
}

types::EventCallback EventLog::callback() {
  // The callback holds a pointer to this log, so the log must outlive every run that uses it.
  return [this](types::AgentEvent event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    recorded_.notify_all();
  };
}

void EventLog::wait_for(const std::string& line) const {
  std::unique_lock lock(mutex_);
  // Searches everything recorded so far, so an event that arrived before the wait began also
  // counts.
  recorded_.wait(lock, [&] {
    return std::any_of(events_.begin(), events_.end(),
                       [&](const types::AgentEvent& event) { return describe(event) == line; });
  });
}

std::vector<types::AgentEvent> EventLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> EventLog::lines() const {
  std::vector<std::string> lines;
  // Works on the copy from events(), so the lock is not held while the lines are built.
  for (const auto& event : events()) lines.push_back(describe(event));
  return lines;
}

namespace {

std::string result_text(const tools::ToolResult& result) {
  std::string text;
  for (const auto& item : result.content) {
    // Only text items are shown; other content leaves no trace in the line.
    if (const auto* t = std::get_if<tools::TextContent>(&item)) text += t->text;
  }
  return (result.is_error ? "error " : "") + text;
}

}  // namespace

// Each line starts with the event's name, followed by the fields that tests compare. Usage of 10
// input and 2 output tokens becomes "usage 10/2", and a failed tool's text follows the word
// "error".
std::string describe(const types::AgentEvent& event) {
  using E = types::AgentEvent;
  std::string name(types::event_name(event));
  return std::visit(
      [&](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::AgentEnd>) {
          std::string line = name + " " + std::string(types::agent_end_reason_text(e.reason));
          return e.error ? line + ": " + *e.error : line;
        } else if constexpr (std::is_same_v<T, E::TurnStart> || std::is_same_v<T, E::TurnEnd>) {
          return fmt::format("{} {}", name, e.turn);
        } else if constexpr (std::is_same_v<T, E::TextDelta> || std::is_same_v<T, E::ThinkingDelta>) {
          return name + " " + e.text;
        } else if constexpr (std::is_same_v<T, E::ToolCallStart>) {
          return name + " " + e.id;
        } else if constexpr (std::is_same_v<T, E::ToolUseStart>) {
          return name + " " + e.id + " " + e.name;
        } else if constexpr (std::is_same_v<T, E::ToolInputDelta>) {
          return name + " " + e.id + " " + e.delta;
        } else if constexpr (std::is_same_v<T, E::ToolStart>) {
          return fmt::format("{} {} {}", name, e.call.id, vorandel_platform::write_json(e.call.input));
        } else if constexpr (std::is_same_v<T, E::ToolEnd>) {
          return fmt::format("{} {} {}", name, e.call.id, result_text(e.result));
        } else if constexpr (std::is_same_v<T, E::ToolUpdate>) {
          return fmt::format("{} {} {}", name, e.call.id, result_text(e.partial));
        } else if constexpr (std::is_same_v<T, E::ToolBlocked>) {
          // A dash stands for a missing reason or source, so the line keeps its number of fields.
          return fmt::format("{} {} {} {}", name, e.call.id, e.reason.value_or("-"),
                             e.source ? types::tool_block_source_text(*e.source) : "-");
        } else if constexpr (std::is_same_v<T, E::Usage>) {
          return fmt::format("{} {}/{}", name, e.usage.input_tokens, e.usage.output_tokens);
        } else if constexpr (std::is_same_v<T, E::Compaction>) {
          return fmt::format("{} {} {} {}", name, types::compaction_reason_text(e.reason),
                             e.compacted_count, e.kept_count);
        } else if constexpr (std::is_same_v<T, E::MessageComplete>) {
          // Only the content is written; the rest of the serialized message is left out of the
          // comparison.
          return name + " " + vorandel_platform::write_json(ai::serialize(e.message)["content"]);
        } else {
          // Events without a branch above, such as agent_start, are described by their name alone.
          return name;
        }
      },
      event.value);
}

std::vector<ai::Message> user_says(std::string text) {
  return {ai::Message{ai::Message::User{{std::move(text)}}}};
}

}  // namespace vorandel_agent::testing
