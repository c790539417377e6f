// The provider seam: kinds, create_provider, the shared complete() and the header helpers.

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "provider/http_event_stream.h"
#include "provider/request_headers.h"
#include "vorandel_ai/provider.h"

namespace vorandel_ai::provider {
namespace {

using error::LlmError;
using types::AssistantMessage;
using types::StreamEvent;

// A provider whose every stream yields the same scripted events.
class ScriptedProvider final : public Provider {
 public:
  // The script is kept whole and copied for each stream, so one provider can be streamed
  // repeatedly and every stream starts again at the first event.
  explicit ScriptedProvider(std::vector<StreamEvent> events) : events_(std::move(events)) {}
  ProviderKind provider_type() const override { return ProviderKind::Anthropic; }
  types::EventStream stream(types::StreamOptions) const override {
    // The source owns its own queue, so a stream does not depend on the provider's lifetime. Once
    // the queue is empty, each further call reports the end again.
    struct Source final : types::EventStream::Source {
      std::deque<StreamEvent> events;
      std::optional<StreamEvent> next() override {
        if (events.empty()) return std::nullopt;
        // The event is moved out before pop_front destroys the element it came from.
        StreamEvent e = std::move(events.front());
        events.pop_front();
        return e;
      }
    };
    auto source = std::make_unique<Source>();
    source->events.assign(events_.begin(), events_.end());
    return types::EventStream(std::move(source));
  }

 private:
  std::vector<StreamEvent> events_;
};

// Builds a message of one text block with neither stop reason nor usage, so cases differ by their
// text alone.
AssistantMessage said(std::string text) {
  return {{{types::ContentBlock::Text{std::move(text)}}}, std::nullopt, std::nullopt};
}

TEST(ProviderKind, NamesRoundTrip) {
  const std::vector<std::pair<ProviderKind, std::string>> cases = {
      {ProviderKind::Anthropic, "anthropic"},   {ProviderKind::OpenAI, "openai"},
      {ProviderKind::Google, "google"},         {ProviderKind::OpenRouter, "openrouter"},
      {ProviderKind::OpenAICompatible, "openai-compatible"}, {ProviderKind::Obrenta, "obrenta"},
  };
  // The row number is also the expected enum value, so the table must stay in declaration order; a
  // kind inserted in the middle shifts the later ones and fails here.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [kind, name] = cases[i];
    EXPECT_EQ(static_cast<std::size_t>(kind), i);
    EXPECT_EQ(provider_kind_name(kind), name);
    EXPECT_EQ(parse_provider_kind(name), kind);
  }
  // Parsing is case-sensitive, and an empty name gives no kind instead of a default.
  EXPECT_FALSE(parse_provider_kind("Anthropic"));
  EXPECT_FALSE(parse_provider_kind(""));
}

TEST(CreateProvider, ReportsTheConfiguredKind) {
  for (ProviderKind kind : {ProviderKind::Anthropic, ProviderKind::OpenAI, ProviderKind::Google,
                            ProviderKind::OpenRouter, ProviderKind::OpenAICompatible,
                            ProviderKind::Obrenta}) {
    // Apart from the kind, the configuration keeps its defaults, so creation must succeed without
    // a key or base URL being set.
    ProviderConfig config;
    config.provider_type = kind;
    EXPECT_EQ(create_provider(config.clone())->provider_type(), kind);
  }
}

TEST(Complete, DrainsTheStream) {
  const StreamEvent text{StreamEvent::TextDelta{"x"}};
  const StreamEvent parse_error{StreamEvent::Error{{LlmError::Kind::ParseError, "bad"}}};
  struct Case {
    std::vector<StreamEvent> events;
    CompleteResult expected;
  };
  // The last Done wins: "a", a delta, then "b" gives "b", so reading goes on past the first Done.
  // An error beats a Done on either side of it. A stream that ends without any Done, even an empty
  // one, is itself a StreamError.
  const std::vector<Case> cases = {
      {{text, {StreamEvent::Done{said("a")}}}, said("a")},
      {{{StreamEvent::Done{said("a")}}, text, {StreamEvent::Done{said("b")}}}, said("b")},
      {{{StreamEvent::Done{said("a")}}, parse_error, {StreamEvent::Done{said("b")}}},
       vorandel_platform::Failure{LlmError{LlmError::Kind::ParseError, "bad"}}},
      {{text}, vorandel_platform::Failure{LlmError{LlmError::Kind::StreamError, "No message received"}}},
      {{}, vorandel_platform::Failure{LlmError{LlmError::Kind::StreamError, "No message received"}}},
  };
  for (const Case& c : cases) {
    CompleteResult got = ScriptedProvider(c.events).complete({});
    // Stops here on a mismatch, because the branches below dereference both sides as the same
    // alternative.
    ASSERT_EQ(got.ok(), c.expected.ok());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_EQ(got.error(), c.expected.error());
    }
  }
  CompleteResult none = ScriptedProvider({}).complete({});
  // The error is built with the bare words; message() puts the prefix for its kind in front.
  EXPECT_EQ(none.error().message(), "Stream error: No message received");
}

TEST(EndpointUrl, RemovesEveryTrailingSlashOfTheBase) {
  EXPECT_EQ(endpoint_url("http://h//", "https://d", "/p"), "http://h/p");
  EXPECT_EQ(endpoint_url("http://h", "https://d", "/p"), "http://h/p");
  EXPECT_EQ(endpoint_url(std::nullopt, "https://d/", "/p"), "https://d/p");
  // A base made of slashes alone is trimmed to nothing but still counts as given, so the default
  // is not used and just the path remains.
  EXPECT_EQ(endpoint_url("///", "https://d", "/p"), "/p");
}

TEST(RequestHeaders, ControlBytesAndNames) {
  // Tab is the one byte below 0x20 allowed here; 0x80 and 0xff pass too, so the check must not
  // treat bytes as negative signed chars.
  EXPECT_FALSE(has_control_byte("a\tb \x80\xff~"));
  // The NUL needs the count constructor, since a "\0" literal would make an empty string.
  for (std::string bad : {std::string("a\nb"), std::string("\r"), std::string(1, '\0'),
                          std::string("\x1f"), std::string("\x7f"), std::string("\x08")}) {
    EXPECT_TRUE(has_control_byte(bad)) << static_cast<int>(bad.back());
  }
  EXPECT_TRUE(is_header_name("X-Api_Key.1!"));
  EXPECT_FALSE(is_header_name(""));
  EXPECT_FALSE(is_header_name("a b"));
  EXPECT_FALSE(is_header_name("a:b"));

  HeaderList headers;
  put_header(headers, "Content-Type", "a");
  put_header(headers, "x-b", "b");
  put_header(headers, "CONTENT-TYPE", "c");
  // Names are stored in lower case and matched without regard to case. The second Content-Type
  // replaces the value in the first one's place, so the order stays.
  EXPECT_EQ(headers, (HeaderList{{"content-type", "c"}, {"x-b", "b"}}));
}

}  // namespace
}  // namespace vorandel_ai::provider
