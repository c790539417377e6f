#pragma once

// HTTP/1.1 and HTTP/2 client with streamed bodies, driven on the caller's thread.
//
//   HttpClient client;                                   // cheap to copy, safe to share
//   auto stream = client.open({.method = "POST", .url = url, .headers = h, .body = b}, token);
//   if (!stream) return report(stream.error().message());  // connect, TLS, cancel, bad header
//   if (stream->head().status != 200) ...;               // status and headers come first
//   while (true) {
//     auto chunk = stream->next_chunk();                 // blocks until bytes, end or cancel
//     if (!chunk) return report(chunk.error().message());
//     if (!*chunk) break;                                // body ended
//     feed(**chunk);
//   }
//
// A cancelled token ends `open` or `next_chunk` at once with kind `Cancelled` and
// abandons the transfer. Dropping an HttpStream abandons its transfer too.
// Only http and https URLs are accepted, also as redirect targets. Redirects are not
// followed unless the options ask for it. Proxies come from the environment:
// http_proxy/HTTP_PROXY, https_proxy/HTTPS_PROXY, all_proxy/ALL_PROXY and
// no_proxy/NO_PROXY (lower case first); where it names no proxy for a URL, from the
// system's settings (on macOS, System Settings > Network > Proxies; see
// src/system_proxy_choice.h), with no_proxy/NO_PROXY still applying. Neither is used when
// the client's options or the request itself ask for a direct connection. A proxy is chosen
// for the URL a request starts at; redirects that curl follows keep it. TLS trusts what the
// system's libcurl trusts by default.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/cancel.h"
#include "vorandel_platform/result.h"

namespace vorandel_platform {

struct HttpHeader {
  std::string name;
  std::string value;
  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Sent in order. Names and values holding CR, LF or NUL are refused before sending.
  std::vector<HttpHeader> headers;
  // Sent as the request body when not empty, or when the method is not GET/HEAD.
  std::string body;
  // When not empty, the URL's host name is not looked up: a direct connection goes to
  // one of these numeric addresses ("192.0.2.1", "2001:db8::1") instead, so that it
  // reaches only addresses the caller has vetted. The name still goes into the Host
  // header and TLS. A proxy, which would look the name up itself, is asked for a tunnel
  // to the first of them instead (plain http then goes through the tunnel too).
  std::vector<std::string> connect_addresses;
  // Connect to the URL's host itself, never through a proxy, whatever the environment
  // says: for a request that carries a secret in clear text to this machine.
  bool direct = false;
};

struct HttpClientOptions {
  using Duration = std::chrono::milliseconds;
  std::optional<Duration> connect_timeout;  // none: curl's default
  std::optional<Duration> total_timeout;    // whole transfer, headers and body
  std::optional<Duration> idle_timeout;     // no byte moved in either direction this long
  bool follow_redirects = false;
  long max_redirects = 10;                  // used only when following
  bool use_proxy_settings = true;           // false: always connect directly
  // Ask for compressed bodies (every encoding curl knows) and decode them on arrival.
  bool decompress = false;
  std::optional<std::string> user_agent;    // none: no User-Agent header
};

// What became of the connection in a transport failure, judged from curl's error code.
enum class ConnectionFault : std::uint8_t {
  None,           // not a connection fault: TLS, protocol, redirects, ...
  ConnectFailed,  // no connection could be made (refused, unreachable)
  Dropped,        // the connection ended before the response was whole (closed, reset, cut)
};

struct HttpError {
  enum class Kind {
    InvalidRequest,  // bad URL, header with CR/LF/NUL, unsupported scheme
    Cancelled,       // the token fired
    TimedOut,        // connect, total or idle time-out
    Transport,       // connection, TLS, protocol or read failure
    TooLarge,        // fetch(): body larger than the caller's limit
  };

  Kind kind;
  std::string detail;  // curl's own description for transport failures
  ConnectionFault connection = ConnectionFault::None;  // for kind Transport
  // The failure came before a connection stood: name lookup, connecting, or the
  // TLS handshake and certificate check (a wider question than ConnectFailed).
  bool while_connecting = false;

  // The description of the failure, as callers show it.
  std::string message() const { return detail; }
};

struct HttpResponseHead {
  long status = 0;
  std::vector<HttpHeader> headers;  // as received, in order, of the final response
  std::string effective_url;        // after redirects

  // First header of that name, compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

// One transfer in flight: the head has arrived, the body is read with next_chunk().
// Use from one thread at a time; move-only.
class HttpStream {
 public:
  HttpStream(HttpStream&&) noexcept;
  HttpStream& operator=(HttpStream&&) noexcept;
  ~HttpStream();

  const HttpResponseHead& head() const;

  // The next piece of the body as soon as any bytes are there; nullopt once the body has
  // ended; an error for cancellation, time-outs and transport failures. Bytes that arrived
  // before a transport failure are handed out first, the failure with the read after.
  Result<std::optional<std::string>, HttpError> next_chunk();

  struct Transfer;  // implementation detail

 private:
  friend class HttpClient;
  explicit HttpStream(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> transfer_;
};

// A whole response, for callers that do not stream.
struct HttpResponse {
  HttpResponseHead head;
  std::string body;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});

  const HttpClientOptions& options() const { return options_; }

  // Sends the request and waits until the response head has arrived (the final one
  // when following redirects). Any status is a success here; the caller judges it.
  Result<HttpStream, HttpError> open(const HttpRequest& request,
                                     const CancellationToken& token) const;

  // open() and read the whole body; a body above `max_body_bytes` fails with too_large.
  Result<HttpResponse, HttpError> fetch(const HttpRequest& request,
                                        const CancellationToken& token,
                                        std::optional<std::size_t> max_body_bytes = {}) const;

 private:
  HttpClientOptions options_;
};

// An HTTP token (what header names and methods are): one or more ASCII letters,
// digits or any of !#$%&'*+-.^_`|~.
bool is_http_token(std::string_view text);

// Why a header cannot be sent, or nullopt when it can.
std::optional<std::string> validate_http_header(const HttpHeader& header);

}  // namespace vorandel_platform
