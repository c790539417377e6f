/*
 * Turns a response body, pulled chunk by chunk through a reader, into server-sent-event payloads.
 * next() hands out the events the parser finds in the current chunk and calls the reader again
 * once the parser has none left. Bytes pass the UTF-8 check before the parser sees them. The done
 * marker, the end of the body, a transport failure or bad UTF-8 ends the stream through
 * finish_with, and later calls give nullopt.
 */
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "vorandel_ai/sse.h"

namespace vorandel_ai::sse {
namespace {

using vorandel_platform::Failure;

constexpr std::string_view kDoneMarker = "[DONE]";

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

PayloadStream::PayloadStream(Reader reader) : reader_(std::move(reader)) {}

PayloadStream payloads_from_events(BodyReader body) {
  return PayloadStream(
      [body = std::move(body)]() -> vorandel_platform::Result<std::string_view, SseError> {
        auto read = body();
        if (!read) return Failure{SseError{SseError::Kind::Transport, std::move(read).error()}};
        return *read;
      });
}

PayloadStream payloads_from_events(vorandel_platform::HttpStream response) {
  // The reader must be copyable; the response and its last chunk live in one shared holder.
  struct Body {
    vorandel_platform::HttpStream response;
    std::string chunk;
  };
  auto body = std::make_shared<Body>(Body{std::move(response), {}});
  return PayloadStream([body]() -> vorandel_platform::Result<std::string_view, SseError> {
    auto next = body->response.next_chunk();
    if (!next) {
      return Failure{
          SseError{SseError::Kind::Transport, next.error().message(), next.error().connection}};
    }
    if (!*next) return std::string_view();
    // The returned view points into this holder, so it stays good until the next read replaces the
    // chunk.
    body->chunk = std::move(**next);
    return std::string_view(body->chunk);
  });
}

std::optional<SseItem> PayloadStream::finish_with(std::optional<SseItem> last) {
  finished_ = true;
  // With the HTTP reader this view points into the chunk that dropping reader_ frees.
  unparsed_ = {};
  reader_ = nullptr;  // releases the response and its connection
  return last;
}

std::optional<SseItem> PayloadStream::next() {
  while (!finished_) {
    if (std::optional<ParsedEvent> event = parser_.next(unparsed_)) {
      if (trim_ascii_space(event->data) == kDoneMarker) return finish_with(std::nullopt);
      return SseItem(SsePayload{std::string(event->type), std::string(event->data),
                                std::string(event->id)});
    }
    // Held back until the events ahead of the bad byte have been handed out.
    if (pending_error_) return finish_with(SseItem(Failure{std::move(*pending_error_)}));

    auto read = reader_();
    if (!read) return finish_with(SseItem(Failure{std::move(read).error()}));
    const std::string_view chunk = *read;
    // An empty chunk stands for the end of the body; a character still open here was cut off.
    if (chunk.empty()) {
      if (utf8_.in_sequence()) {
        return finish_with(SseItem(Failure{SseError{
            SseError::Kind::Utf8,
            fmt::format("incomplete utf-8 byte sequence at the end of the body (byte {})",
                        bytes_read_)}}));
      }
      return finish_with(std::nullopt);
    }
    const std::size_t valid = utf8_.valid_prefix(chunk);
    if (valid < chunk.size()) {
      // Offsets count from the start of the body: with 100 bytes read before and 6 good ones here,
      // the message says byte 106.
      pending_error_ = SseError{SseError::Kind::Utf8,
                                fmt::format("invalid utf-8 sequence at byte {} of the body",
                                            bytes_read_ + valid)};
    }
    bytes_read_ += chunk.size();
    unparsed_ = chunk.substr(0, valid);
  }
  return std::nullopt;
}

}  // namespace vorandel_ai::sse
