#pragma once

// One model call: its input (StreamOptions) and the items it yields (StreamEvent),
// read one at a time from an EventStream.
//
//   EventStream events = provider.stream(std::move(options));  // nothing sent yet
//   while (std::optional<StreamEvent> event = events.next()) {   // blocks on this thread
//     if (auto* text = std::get_if<StreamEvent::TextDelta>(&event->value)) show(text->text);
//     if (auto* failed = std::get_if<StreamEvent::Error>(&event->value)) return failed->error;
//   }
//
// Every wait inside next() wakes on the options' cancel_token; cancelling it ends the
// stream with one Error(StreamError("Request aborted")). To bound a wait (a no-progress
// time-out), give the options a child token and cancel that child from a timer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorandel_ai/error.h"
#include "vorandel_ai/types.h"
#include "vorandel_platform/cancel.h"

namespace vorandel_ai::types {

// The input of one model call.
struct StreamOptions {
  std::string model;  // sent unchanged, empty included
  std::vector<Message> messages;
  std::optional<std::string> system;            // sent when present, also when empty
  std::optional<std::vector<ToolSchema>> tools;  // absent or empty: no tools sent
  std::optional<std::uint32_t> max_tokens;      // absent: 8192
  std::optional<float> temperature;
  std::optional<std::uint32_t> thinking_budget;  // read by the Anthropic provider only
  // Cancelling it aborts the request and the stream; a default token never fires.
  vorandel_platform::CancellationToken cancel_token;
};

// One item of a provider stream. A stream yields Done at most once, as its last item.
struct StreamEvent {
  struct TextDelta {
    std::string text;
    bool operator==(const TextDelta&) const = default;
  };
  struct ThinkingDelta {
    std::string text;
    bool operator==(const ThinkingDelta&) const = default;
  };
  struct ToolCallStarted {
    std::string id;
    bool operator==(const ToolCallStarted&) const = default;
  };
  struct ToolCallNamed {
    std::string id;
    std::string name;
    bool operator==(const ToolCallNamed&) const = default;
  };
  // The fragments of one id, concatenated, are the call's whole argument text.
  struct ToolCallArgsDelta {
    std::string id;
    std::string fragment;
    bool operator==(const ToolCallArgsDelta&) const = default;
  };
  struct Done {
    AssistantMessage message;
    bool operator==(const Done&) const = default;
  };
  struct Error {
    error::LlmError error;
    bool operator==(const Error&) const = default;
  };
  std::variant<TextDelta, ThinkingDelta, ToolCallStarted, ToolCallNamed, ToolCallArgsDelta, Done,
               Error>
      value;

  bool operator==(const StreamEvent&) const = default;
};

// A pull stream of StreamEvents. Move-only; dropping it abandons the request in flight.
class EventStream {
 public:
  // What produces the events; providers (and fakes in tests) implement it.
  class Source {
   public:
    virtual ~Source() = default;
    // The next event, blocking as needed; nullopt once the stream has ended.
    virtual std::optional<StreamEvent> next() = 0;
  };

  explicit EventStream(std::unique_ptr<Source> source);
  EventStream(EventStream&&) noexcept;
  EventStream& operator=(EventStream&&) noexcept;
  ~EventStream();

  // The next event; nullopt at the end, and on every call after that.
  std::optional<StreamEvent> next();

 private:
  std::unique_ptr<Source> source_;
};

}  // namespace vorandel_ai::types
