/*
 * Hands out scripted answers and records the prompts that asked for them. A test queues texts or
 * errors; each stream request logs its prompt, takes the oldest queued entry and wraps it as a
 * stream of one event. The summariser turns such a provider into a callable that gives text or an
 * error message. One mutex guards both the queue and the log.
 */
#pragma once

// A provider that answers summary requests from a script, and the summariser that a
// chat builds on a provider: one non-streamed request, the answer's texts joined.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "vorandel_ai/provider.h"
#include "vorandel_compaction/types.h"

namespace vorandel_compaction::testing {

class FakeSummaryProvider : public vorandel_ai::provider::Provider {
 public:
  using Answer = std::variant<std::string, vorandel_ai::error::LlmError>;

  void answer(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }

  // The prompts received, in order.
  std::vector<std::string> prompts() const {
    std::lock_guard lock(mutex_);
    return prompts_;
  }

  vorandel_ai::provider::ProviderKind provider_type() const override {
    return vorandel_ai::provider::ProviderKind::Anthropic;
  }

  vorandel_ai::types::EventStream stream(vorandel_ai::types::StreamOptions options) const override {
    namespace ai = vorandel_ai::types;
    std::lock_guard lock(mutex_);
    // The first message must be a user turn with plain string content: an empty list makes at()
    // throw, and another role or block content makes std::get throw.
    const auto& user = std::get<ai::Message::User>(options.messages.at(0).value);
    prompts_.push_back(std::get<std::string>(user.content.value));
    // An empty queue answers "summary". With one entry queued, the first request gets that entry
    // and the second gets "summary".
    Answer next = answers_.empty() ? Answer{std::string("summary")} : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    ai::StreamEvent event;
    if (auto* text = std::get_if<std::string>(&next)) {
      ai::AssistantMessage message;
      message.content.push_back({ai::ContentBlock::Text{*text}});
      event.value = ai::StreamEvent::Done{std::move(message)};
    } else {
      event.value = ai::StreamEvent::Error{std::get<vorandel_ai::error::LlmError>(next)};
    }
    return ai::EventStream(std::make_unique<OneEvent>(std::move(event)));
  }

 private:
  struct OneEvent : vorandel_ai::types::EventStream::Source {
    explicit OneEvent(vorandel_ai::types::StreamEvent e) : event(std::move(e)) {}
    std::optional<vorandel_ai::types::StreamEvent> next() override {
      // Moving from an optional leaves it engaged, so without the reset a second call would return
      // a moved-from event instead of nullopt.
      auto out = std::move(event);
      event.reset();
      return out;
    }
    std::optional<vorandel_ai::types::StreamEvent> event;
  };

  // These are mutable because stream() is const yet consumes answers and logs prompts.
  mutable std::mutex mutex_;
  mutable std::deque<Answer> answers_;
  mutable std::vector<std::string> prompts_;
};

inline types::Summarizer provider_summarizer(std::shared_ptr<const FakeSummaryProvider> provider) {
  return [provider](const std::string& prompt) -> vorandel_platform::Result<std::string, std::string> {
    namespace ai = vorandel_ai::types;
    ai::StreamOptions options;
    options.model = "summary-model";
    options.system = "You are a summarization assistant.";
    options.messages.push_back({ai::Message::User{{prompt}}});
    options.max_tokens = 4096;
    auto answer = provider->complete(std::move(options));
    if (!answer) return vorandel_platform::Failure{answer.error().message()};
    std::string text;
    // Blocks other than text are skipped, so an answer without text gives an empty string, not a
    // failure.
    for (const auto& block : answer->content) {
      if (const auto* t = std::get_if<ai::ContentBlock::Text>(&block.value)) text += t->text;
    }
    return text;
  };
}

}  // namespace vorandel_compaction::testing
