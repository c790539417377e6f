#pragma once

// Server-sent events between an HTTP response body and the provider decoders:
// each event becomes an SsePayload as soon as it is complete; the "[DONE]" marker
// of OpenAI-style APIs ends the stream; a broken body is reported once, then the
// stream ends.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_ai/sse_parser.h"
#include "vorandel_platform/http_client.h"
#include "vorandel_platform/result.h"

namespace vorandel_ai::sse {

struct SsePayload {
  std::string event;  // "message" when the event named none
  std::string data;   // the data lines joined by line feeds, untrimmed
  std::string id;     // the last event id in force; empty when none was ever sent

  bool operator==(const SsePayload&) const = default;
};

struct SseError {
  enum class Kind : std::uint8_t { Transport, Utf8 };

  Kind kind = Kind::Transport;
  std::string detail;  // the HTTP client's text, or where the bad UTF-8 is
  // For a transport error: what became of the connection, as the HTTP client judged it.
  vorandel_platform::ConnectionFault connection = vorandel_platform::ConnectionFault::None;

  // The description of the failure, as callers show it.
  std::string message() const { return detail; }

  bool operator==(const SseError&) const = default;
};

// One read of the response body: the next bytes (never empty), valid until the
// following read, or an empty view at the end of the body, or the HTTP client's
// error text. Keep the bytes out of the reader object itself (on the heap), since
// the stream may be moved between reads. A read may block; waking it on
// cancellation is the reader's business.
using BodyReader = std::function<vorandel_platform::Result<std::string_view, std::string>()>;

using SseItem = vorandel_platform::Result<SsePayload, SseError>;

// A pull stream of payloads over one response body; reads the body lazily.
class PayloadStream {
 public:
  // A BodyReader whose failure is already the transport error to report.
  using Reader = std::function<vorandel_platform::Result<std::string_view, SseError>()>;

  explicit PayloadStream(Reader reader);

  // The next payload, or the one error that ends the stream; nothing at the end
  // (end of body or "[DONE]"). After the end or an error the body is not read again.
  std::optional<SseItem> next();

 private:
  std::optional<SseItem> finish_with(std::optional<SseItem> last);

  Reader reader_;
  EventParser parser_;
  Utf8Checker utf8_;
  std::string_view unparsed_;
  std::optional<SseError> pending_error_;  // found in a chunk whose good part is being parsed
  std::uint64_t bytes_read_ = 0;
  bool finished_ = false;
};

PayloadStream payloads_from_events(BodyReader body);
// Over the body of a successful response; the client's errors (cancellation included)
// become transport errors with its text and its judgement of the connection.
PayloadStream payloads_from_events(vorandel_platform::HttpStream response);

}  // namespace vorandel_ai::sse
