#pragma once

// In-process fakes for the loop's tests: a scripted provider, scriptable tools and
// an event recorder.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "vorandel_agent/agent_loop.h"
#include "vorandel_agent/types.h"
#include "vorandel_ai/provider.h"

namespace vorandel_agent::testing {

namespace ai = vorandel_ai::types;
namespace tools = vorandel_tools::types;

// One step of a scripted attempt: an item, a pause, or silence until cancelled.
struct Pause {
  std::chrono::milliseconds duration;
};
struct Silence {};
using Step = std::variant<ai::StreamEvent, Pause, Silence>;
using Script = std::vector<Step>;  // one attempt; ends the stream after the last step

ai::StreamEvent text(std::string fragment);
ai::StreamEvent thinking(std::string fragment);
ai::StreamEvent failure(std::string message, vorandel_ai::error::LlmError::Kind kind =
                                                 vorandel_ai::error::LlmError::Kind::RequestFailed);
ai::StreamEvent done(ai::AssistantMessage message);
ai::ContentBlock text_block(std::string text);
ai::ContentBlock tool_use(std::string id, std::string name, nlohmann::json input);
ai::AssistantMessage reply(std::vector<ai::ContentBlock> content,
                           std::optional<ai::TokenUsage> usage = std::nullopt);
// The items a provider sends for a reply: its text as one fragment, each call's
// start, name and arguments, then the final message.
Script streamed(const ai::AssistantMessage& message);

// Answers stream() with the next script; with none left, a stream that ends at once.
// Cancelling the options' token yields one "Request aborted" stream error.
class FakeProvider : public vorandel_ai::provider::Provider {
 public:
  explicit FakeProvider(std::vector<Script> scripts) : scripts_(scripts.begin(), scripts.end()) {}

  vorandel_ai::provider::ProviderKind provider_type() const override {
    return vorandel_ai::provider::ProviderKind::Anthropic;
  }
  ai::EventStream stream(ai::StreamOptions options) const override;

  std::vector<ai::StreamOptions> requests() const;
  // Blocks until stream() has been called `count` times.
  void wait_for_requests(std::size_t count) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable requested_;
  mutable std::deque<Script> scripts_;
  mutable std::vector<ai::StreamOptions> requests_;
};

using ToolBody = std::function<tools::ToolResult(
    const nlohmann::json& input, const vorandel_platform::CancellationToken& cancel,
    const tools::ToolUpdate* on_update)>;

class FakeTool : public tools::Tool {
 public:
  FakeTool(std::string name, ToolBody body) : name_(std::move(name)), body_(std::move(body)) {}

  std::string_view name() const override { return name_; }
  std::string_view description() const override { return "fake"; }
  nlohmann::json parameters() const override { return {{"type", "object"}}; }
  bool deferred() const override { return deferred_; }
  std::optional<std::string_view> prompt_snippet() const override { return snippet_; }
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override {
    return guidelines_;
  }
  tools::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const tools::ToolUpdate* on_update) const override {
    return body_(arguments, cancel, on_update);
  }

  bool deferred_ = false;
  std::optional<std::string_view> snippet_;
  std::optional<std::vector<std::string_view>> guidelines_;

 private:
  std::string name_;
  ToolBody body_;
};

// A tool answering every call with one text: the input written as JSON.
std::shared_ptr<FakeTool> echo_tool(std::string name);

// Records events from any thread and describes them in one short line each.
class EventLog {
 public:
  types::EventCallback callback();
  std::vector<types::AgentEvent> events() const;
  std::vector<std::string> lines() const;
  // Blocks until an event described as `line` has been recorded.
  void wait_for(const std::string& line) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::vector<types::AgentEvent> events_;
};

// "agent_start", "turn_start 1", "text_delta Hi", "tool_start a search {...}",
// "agent_end error: text", ...
std::string describe(const types::AgentEvent& event);

std::vector<ai::Message> user_says(std::string text);

}  // namespace vorandel_agent::testing
