/*
 * Runs a model call over HTTP as a lazy event stream. The first pull builds and sends the request;
 * a failure to open it or a status outside 2xx becomes a single Error event. Otherwise the body's
 * payloads go through a ChunkDecoder, whose events are queued and handed out one per pull, and the
 * end of the payloads yields Done with the decoder's finished message. Cancellation seen after a
 * blocking step overrides that step's own result.
 */
#include "provider/http_event_stream.h"

#include <deque>
#include <utility>

#include <fmt/format.h>

#include "vorandel_ai/http_error.h"

namespace vorandel_ai::provider {
namespace {

using error::LlmError;
using types::StreamEvent;
using vorandel_platform::CancellationToken;
using vorandel_platform::HttpError;

constexpr std::string_view kRequestAborted = "Request aborted";
// The placeholders take, in order, the decoder's error, the event name, the event id and the raw
// data.
constexpr std::string_view kParseFailureFormat =
    "Failed to parse SSE payload: {} — event: {} id: {} raw: {}";

StreamEvent error_event(LlmError::Kind kind, std::string message,
                        error::ConnectionFault connection = error::ConnectionFault::None) {
  return StreamEvent{StreamEvent::Error{LlmError{kind, std::move(message), connection}}};
}

StreamEvent aborted_event() {
  return error_event(LlmError::Kind::StreamError, std::string(kRequestAborted));
}

// The events of a successful response's body.
class BodyEventSource final : public types::EventStream::Source {
 public:
  BodyEventSource(sse::PayloadStream payloads, std::unique_ptr<ChunkDecoder> decoder,
                  CancellationToken cancel_token)
      : payloads_(std::move(payloads)),
        decoder_(std::move(decoder)),
        cancel_token_(std::move(cancel_token)) {}

  std::optional<StreamEvent> next() override {
    // Events already decoded go out first, even after a cancel; the abort is reported once the
    // queue is empty.
    if (!pending_.empty()) return take_pending();
    while (!finished_) {
      // Checked before every wait, so that an abort is reported even when the next
      // payload happens to be buffered already.
      if (cancelled()) return finish_with(aborted_event());
      std::optional<sse::SseItem> item = payloads_->next();
      // A cancel during the wait can surface as a transport error or as the end of the body. This
      // check must come before both are looked at, or an aborted call could end in Done.
      if (cancelled()) return finish_with(aborted_event());
      if (!item) return finish_with(StreamEvent{StreamEvent::Done{decoder_->finish()}});
      if (!*item) {
        return finish_with(error_event(LlmError::Kind::StreamError, item->error().message(),
                                       item->error().connection));
      }
      const sse::SsePayload& payload = **item;
      auto decoded = decoder_->decode(payload.data);
      if (!decoded) {
        // Does not finish the stream: the next pull goes on with the following payload and the
        // same decoder.
        return error_event(LlmError::Kind::ParseError,
                           fmt::format(kParseFailureFormat, decoded.error(), payload.event,
                                       payload.id, payload.data));
      }
      for (StreamEvent& event : *decoded) pending_.push_back(std::move(event));
      // A payload may decode to no events at all; the loop then reads the next one.
      if (!pending_.empty()) return take_pending();
    }
    return std::nullopt;
  }

 private:
  bool cancelled() const { return cancel_token_.is_cancelled(); }

  // Ends the stream with a last event. The finished flag must be set along with the resets, since
  // the loop in next() uses payloads_ and decoder_ without checking them. The event is complete
  // before the call, so it may come from decoder_->finish().
  std::optional<StreamEvent> finish_with(StreamEvent event) {
    finished_ = true;
    payloads_.reset();  // abandons the transfer
    decoder_.reset();
    return event;
  }

  std::optional<StreamEvent> take_pending() {
    StreamEvent event = std::move(pending_.front());
    pending_.pop_front();
    return event;
  }

  std::optional<sse::PayloadStream> payloads_;
  std::unique_ptr<ChunkDecoder> decoder_;
  CancellationToken cancel_token_;
  std::deque<StreamEvent> pending_;
  bool finished_ = false;
};

// Sends the request on the first pull, then hands over to the body's events.
class HttpEventSource final : public types::EventStream::Source {
 public:
  explicit HttpEventSource(HttpStreamSetup setup) : setup_(std::move(setup)) {}

  std::optional<StreamEvent> next() override {
    if (body_) return body_->next();
    // Started but without a body means that start() ended in an error or abort, which was the only
    // event.
    if (started_) return std::nullopt;
    // Set before the attempt, so a failed request is not sent again by a later pull.
    started_ = true;
    return start();
  }

 private:
  bool cancelled() const { return setup_.cancel_token.is_cancelled(); }

  std::optional<StreamEvent> start() {
    // Cancelled before the first pull: the call is not even built.
    if (cancelled()) return aborted_event();

    HttpCall call = setup_.build_call();
    vorandel_platform::HttpRequest request{.method = "POST",
                                           .url = std::move(call.url),
                                           .headers = std::move(call.headers),
                                           .body = std::move(call.body)};
    auto opened = setup_.client->open(request, setup_.cancel_token);
    if (!opened) {
      // Any failure to open counts as an abort once the token is cancelled, whatever kind the
      // client gave it.
      if (opened.error().kind == HttpError::Kind::Cancelled || cancelled()) {
        return aborted_event();
      }
      return error_event(LlmError::Kind::RequestFailed, opened.error().message(),
                         opened.error().connection);
    }
    const long status = opened->head().status;
    // A redirect status that reaches this point counts as an error too.
    if (status < 200 || status > 299) {
      // Reads the whole error body, so this may block; the response is moved away and must not be
      // used afterwards.
      LlmError mapped = error::map_http_error(std::move(*opened));
      // The error body is read under the same token; an abort while reading it is an abort.
      if (cancelled()) return aborted_event();
      return StreamEvent{StreamEvent::Error{std::move(mapped)}};
    }

    // The response wakes on the token by itself while waiting for the body.
    body_.emplace(sse::payloads_from_events(std::move(*opened)), setup_.make_decoder(),
                  setup_.cancel_token);
    // The same pull goes on to wait for the first event; later pulls go straight to body_.
    return body_->next();
  }

  HttpStreamSetup setup_;
  bool started_ = false;
  std::optional<BodyEventSource> body_;
};

}  // namespace

types::EventStream stream_over_http(HttpStreamSetup setup) {
  return types::EventStream(std::make_unique<HttpEventSource>(std::move(setup)));
}

// Enters at the decoding stage, for payloads whose source is already open; no request is made
// here.
types::EventStream events_from_body(sse::PayloadStream payloads,
                                    std::unique_ptr<ChunkDecoder> decoder,
                                    CancellationToken cancel_token) {
  return types::EventStream(std::make_unique<BodyEventSource>(
      std::move(payloads), std::move(decoder), std::move(cancel_token)));
}

std::string endpoint_url(const std::optional<std::string>& base_url, std::string_view default_base,
                         std::string_view path) {
  // Base "host/v1//" with path "/messages" gives "host/v1/messages". The path is appended as it
  // is, so it must bring its own leading slash. A base_url that is present but empty does not fall
  // back to the default.
  std::string_view base = base_url ? std::string_view(*base_url) : default_base;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string url(base);
  url.append(path);
  return url;
}

}  // namespace vorandel_ai::provider
