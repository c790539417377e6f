#include "vorandel_platform/http_client.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "curl_library.h"
#include "os/system_proxy.h"
#include "system_proxy_choice.h"
#include "vorandel_platform/text.h"

namespace vorandel_platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAllowedProtocols[] = "http,https";  // handed to curl as a C string
constexpr std::string_view kCancelledText = "request cancelled";
constexpr std::string_view kIdleTimeoutText = "no data received within the idle time-out";

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The proxy for `url` from the environment, lower-case names first. curl itself
// ignores upper-case HTTP_PROXY; the host's settings may use any of them.
std::optional<std::string> environment_proxy(std::string_view url) {
  std::optional<std::string> proxy;
  if (starts_with_ignore_case(url, "https://")) {
    proxy = environment("https_proxy");
    if (!proxy) proxy = environment("HTTPS_PROXY");
  } else if (starts_with_ignore_case(url, "http://")) {
    proxy = environment("http_proxy");
    if (!proxy) proxy = environment("HTTP_PROXY");
  }
  if (!proxy) proxy = environment("all_proxy");
  if (!proxy) proxy = environment("ALL_PROXY");
  return proxy;
}

std::optional<std::string> environment_no_proxy() {
  auto value = environment("no_proxy");
  return value ? value : environment("NO_PROXY");
}

// The system's proxy for `url` (os/system_proxy.h), read afresh for every request: the
// user may switch networks, and with them proxies, while the program runs.
std::optional<std::string> system_proxy(const CurlLibrary& curl, const std::string& url) {
  const os::SystemProxySettings settings = os::read_system_proxy_settings();
  std::unique_ptr<CURLU, decltype(curl.url_cleanup)> parts(curl.url(), curl.url_cleanup);
  char* scheme = nullptr;
  char* host = nullptr;
  std::optional<std::string> proxy;
  if (parts && curl.url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl.url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl.url_get(parts.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    proxy = choose_system_proxy(settings, scheme, host);
  }
  curl.free(scheme);
  curl.free(host);
  return proxy;
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

ConnectionFault connection_fault_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return ConnectionFault::ConnectFailed;
    case CURLE_GOT_NOTHING:   // closed before any reply
    case CURLE_PARTIAL_FILE:  // closed before the announced body was whole
    case CURLE_RECV_ERROR:    // reset, or TLS cut short, while reading
    case CURLE_SEND_ERROR:    // reset or closed while sending
    case CURLE_HTTP2_STREAM:  // an HTTP/2 stream closed before its end
      return ConnectionFault::Dropped;
    default:
      return ConnectionFault::None;
  }
}

// Whether curl failed before a connection stood: name lookup, connect, TLS handshake.
bool fails_while_connecting(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equals_ignore_ascii_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

bool is_http_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_alnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::optional<std::string> validate_http_header(const HttpHeader& header) {
  if (!is_http_token(header.name)) {
    return std::string("invalid HTTP header name");
  }
  if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    // The value itself is not repeated: it may be a credential.
    return "invalid value for HTTP header " + header.name + ": contains CR, LF or NUL";
  }
  return std::nullopt;
}

struct HttpStream::Transfer {
  Transfer(const CurlLibrary& curl, const HttpClientOptions& options, CancellationToken token)
      : curl(curl), options(options), token(std::move(token)) {}

  ~Transfer() {
    wake.reset();  // no wake-up may reach a multi handle being torn down
    if (multi != nullptr && easy != nullptr) curl.multi_remove_handle(multi, easy);
    if (easy != nullptr) curl.easy_cleanup(easy);
    if (multi != nullptr) curl.multi_cleanup(multi);
    curl.slist_free_all(header_list);
    curl.slist_free_all(resolve_list);
    curl.slist_free_all(connect_to_list);
  }

  const CurlLibrary& curl;
  const HttpClientOptions options;
  const CancellationToken token;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* resolve_list = nullptr;
  curl_slist* connect_to_list = nullptr;
  CancelRegistration wake;
  char error_buffer[CURL_ERROR_SIZE] = {};

  // The head being received; becomes `head` once its blank line arrives, unless curl
  // goes on to follow it as a redirect or it is an interim 1xx response.
  long pending_status = 0;
  std::vector<HttpHeader> pending_headers;
  HttpResponseHead head;
  bool head_done = false;

  std::string body;  // received and not yet handed out
  bool finished = false;
  std::optional<HttpError> failure;  // once set, every later read returns it
  Clock::time_point last_activity = Clock::now();
  curl_off_t uploaded = 0;

  void on_header_line(std::string_view line) {
    last_activity = Clock::now();
    if (head_done) return;  // trailers
    if (starts_with_ignore_case(line, "HTTP/")) {
      pending_headers.clear();
      auto space = line.find(' ');
      pending_status = 0;
      if (space != std::string_view::npos) {
        for (char c : line.substr(space + 1, 3)) {
          if (c < '0' || c > '9') break;
          pending_status = pending_status * 10 + (c - '0');
        }
      }
      return;
    }
    std::string_view content = trim_ascii(line);
    if (content.empty()) {
      end_of_header_block();
      return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !pending_headers.empty()) {
      // Obsolete line folding: part of the previous value.
      pending_headers.back().value.append(" ").append(content);
      return;
    }
    auto colon = content.find(':');
    if (colon == std::string_view::npos) return;
    pending_headers.push_back({std::string(trim_ascii(content.substr(0, colon))),
                               std::string(trim_ascii(content.substr(colon + 1)))});
  }

  void end_of_header_block() {
    if (pending_status >= 100 && pending_status < 200) return;
    if (options.follow_redirects && is_followed_redirect(pending_status)) {
      bool has_location = std::any_of(
          pending_headers.begin(), pending_headers.end(),
          [](const HttpHeader& h) { return equals_ignore_ascii_case(h.name, "location"); });
      if (has_location) return;  // curl follows it, or fails on too many redirects
    }
    complete_head();
  }

  void complete_head() {
    if (head_done) return;
    head_done = true;
    head.status = pending_status;
    head.headers = std::move(pending_headers);
    if (head.status == 0) curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    char* url = nullptr;
    if (curl.easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
      head.effective_url = url;
    }
  }

  HttpError error_from(CURLcode code) const {
    std::string text = error_buffer[0] != '\0' ? error_buffer : curl.easy_strerror(code);
    HttpError::Kind kind = HttpError::Kind::Transport;
    if (code == CURLE_OPERATION_TIMEDOUT) kind = HttpError::Kind::TimedOut;
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
      kind = HttpError::Kind::InvalidRequest;
    }
    return HttpError{kind, std::move(text), connection_fault_of(code),
                     fails_while_connecting(code)};
  }

  // The failure, or nothing when what the caller waits for arrived before it: the bytes
  // that came with a dropped connection are handed out, the failure with the read after.
  Result<void, HttpError> settle(bool arrived) const {
    if (arrived && failure->kind != HttpError::Kind::Cancelled && !token.is_cancelled()) {
      return {};
    }
    return Failure{*failure};
  }

  // Drives the transfer until `ready()` holds or it has finished. Fails on cancellation,
  // the idle time-out and transfer errors; the failure sticks.
  template <class Ready>
  Result<void, HttpError> pump(Ready ready) {
    while (!failure) {
      if (token.is_cancelled()) {
        failure = HttpError{HttpError::Kind::Cancelled, std::string(kCancelledText)};
        break;
      }
      if (ready() || finished) return {};
      int running = 0;
      if (CURLMcode code = curl.multi_perform(multi, &running); code != CURLM_OK) {
        failure = HttpError{HttpError::Kind::Transport, curl.multi_strerror(code)};
        break;
      }
      int queued = 0;
      while (CURLMsg* message = curl.multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        finished = true;
        if (message->data.result != CURLE_OK) {
          failure = error_from(message->data.result);
        } else {
          complete_head();  // a response without a blank line after its head
        }
      }
      if (failure) break;
      if (ready() || finished) return {};

      int wait_ms = 1000;
      if (options.idle_timeout) {
        auto left = last_activity + *options.idle_timeout - Clock::now();
        if (left <= Clock::duration::zero()) {
          failure = HttpError{HttpError::Kind::TimedOut, std::string(kIdleTimeoutText)};
          break;
        }
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        wait_ms = static_cast<int>(std::min<long long>(wait_ms, ms));
      }
      if (CURLMcode code = curl.multi_poll(multi, nullptr, 0, wait_ms, nullptr); code != CURLM_OK) {
        failure = HttpError{HttpError::Kind::Transport, curl.multi_strerror(code)};
        break;
      }
    }
    return settle(ready());
  }
};

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpStream::Transfer*>(user);
  transfer->on_header_line(std::string_view(data, size * count));
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpStream::Transfer*>(user);
  transfer->last_activity = Clock::now();
  transfer->complete_head();
  transfer->body.append(data, size * count);
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<HttpStream::Transfer*>(user);
  if (uploaded != transfer->uploaded) {
    transfer->uploaded = uploaded;
    transfer->last_activity = Clock::now();
  }
  return 0;
}

// Pins the URL's host to `addresses` in curl's own view of the host and port, so the
// entry is the one curl consults. A host with a trailing dot gets an entry without it
// too, whichever form curl looks up. Through a proxy the pin must reach the proxy's
// connection as well: the proxy is asked for the first address, never for the name.
Result<void, HttpError> pin_addresses(HttpStream::Transfer& t, const HttpRequest& request,
                                      bool through_proxy) {
  auto invalid = [](std::string text) {
    return Failure{HttpError{HttpError::Kind::InvalidRequest, std::move(text)}};
  };
  const CurlLibrary& curl = t.curl;
  std::unique_ptr<CURLU, decltype(curl.url_cleanup)> parts(curl.url(), curl.url_cleanup);
  char* host = nullptr;
  char* port = nullptr;
  if (!parts || curl.url_set(parts.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK ||
      curl.url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK ||
      curl.url_get(parts.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    curl.free(host);
    return invalid("invalid URL");
  }
  std::string host_text = host;
  std::string port_text = port;
  curl.free(host);
  curl.free(port);

  std::vector<std::string> bracketed;
  for (const auto& address : request.connect_addresses) {
    if (address.empty() || address.find_first_of(",[]") != std::string::npos) {
      return invalid("invalid connect address");
    }
    bracketed.push_back(address.find(':') != std::string::npos ? "[" + address + "]" : address);
  }
  std::string addresses;
  for (const auto& address : bracketed) {
    if (!addresses.empty()) addresses += ',';
    addresses += address;
  }
  std::vector<std::string> hosts{host_text};
  if (host_text.size() > 1 && host_text.back() == '.') {
    hosts.push_back(host_text.substr(0, host_text.size() - 1));
  }
  for (const auto& name : hosts) {
    std::string entry = name + ":" + port_text + ":" + addresses;
    t.resolve_list = curl.slist_append(t.resolve_list, entry.c_str());
    if (through_proxy) {
      // curl makes the proxy open a tunnel (CONNECT, or the SOCKS request) to this
      // address, for plain http too, while TLS still checks the name.
      std::string target = name + ":" + port_text + ":" + bracketed.front() + ":" + port_text;
      t.connect_to_list = curl.slist_append(t.connect_to_list, target.c_str());
    }
  }
  curl.easy_setopt(t.easy, CURLOPT_RESOLVE, t.resolve_list);
  if (through_proxy) curl.easy_setopt(t.easy, CURLOPT_CONNECT_TO, t.connect_to_list);
  return {};
}

bool has_header(const HttpRequest& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const HttpHeader& h) { return equals_ignore_ascii_case(h.name, name); });
}

// Sets up the easy handle; false (with `error` filled) when the request cannot be sent.
Result<void, HttpError> configure(HttpStream::Transfer& t, const HttpRequest& request) {
  const CurlLibrary& curl = t.curl;
  CURL* easy = t.easy;
  const HttpClientOptions& options = t.options;
  auto invalid = [](std::string text) {
    return Failure{HttpError{HttpError::Kind::InvalidRequest, std::move(text)}};
  };

  for (const auto& header : request.headers) {
    if (auto problem = validate_http_header(header)) return invalid(*problem);
    // "Name:" would tell curl to drop its own header; an empty value is sent as "Name;".
    std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    t.header_list = curl.slist_append(t.header_list, line.c_str());
  }
  // curl adds these on its own for bodies; only what the caller asked for is sent.
  if (!has_header(request, "Expect")) t.header_list = curl.slist_append(t.header_list, "Expect:");
  if (!has_header(request, "Content-Type")) {
    t.header_list = curl.slist_append(t.header_list, "Content-Type:");
  }

  curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  const bool may_use_proxy = options.use_proxy_settings && !request.direct;
  std::optional<std::string> proxy = may_use_proxy ? environment_proxy(request.url) : std::nullopt;
  if (may_use_proxy && !proxy) proxy = system_proxy(curl, request.url);
  if (!request.connect_addresses.empty()) {
    if (auto pinned = pin_addresses(t, request, proxy.has_value()); !pinned) return pinned;
  }
  curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error_buffer);
  curl.easy_setopt(easy, CURLOPT_HTTPHEADER, t.header_list);
  curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl.easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

  if (request.method == "GET" && request.body.empty()) {
    curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (!is_http_token(request.method)) {
      return invalid("invalid HTTP method");
    }
    if (request.method != "POST") {
      curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl.easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  }

  if (options.connect_timeout) {
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, options.connect_timeout->count())));
  }
  if (options.total_timeout) {
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, options.total_timeout->count())));
  }
  if (options.follow_redirects) {
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, options.max_redirects);
  }
  if (options.decompress) curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  if (options.user_agent) curl.easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent->c_str());

  if (!may_use_proxy) {
    curl.easy_setopt(easy, CURLOPT_PROXY, "");  // also stops curl's own look-up
  } else {
    if (proxy) curl.easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
    if (auto no_proxy = environment_no_proxy()) {
      curl.easy_setopt(easy, CURLOPT_NOPROXY, no_proxy->c_str());
    }
  }
  return {};
}

}  // namespace

HttpStream::HttpStream(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpStream::HttpStream(HttpStream&&) noexcept = default;
HttpStream& HttpStream::operator=(HttpStream&&) noexcept = default;
HttpStream::~HttpStream() = default;

const HttpResponseHead& HttpStream::head() const { return transfer_->head; }

Result<std::optional<std::string>, HttpError> HttpStream::next_chunk() {
  Transfer& t = *transfer_;
  auto pumped = t.pump([&] { return !t.body.empty(); });
  if (!pumped) return Failure{pumped.error()};
  if (t.body.empty()) return std::optional<std::string>();  // finished
  std::string chunk;
  chunk.swap(t.body);
  return std::optional<std::string>(std::move(chunk));
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

Result<HttpStream, HttpError> HttpClient::open(const HttpRequest& request,
                                               const CancellationToken& token) const {
  if (token.is_cancelled()) {
    return Failure{HttpError{HttpError::Kind::Cancelled, std::string(kCancelledText)}};
  }
  auto curl = curl_library();
  if (!curl) return Failure{HttpError{HttpError::Kind::Transport, curl.error()}};
  auto transfer = std::make_unique<HttpStream::Transfer>(**curl, options_, token);
  transfer->multi = (*curl)->multi_init();
  transfer->easy = (*curl)->easy_init();
  if (transfer->multi == nullptr || transfer->easy == nullptr) {
    return Failure{HttpError{HttpError::Kind::Transport, "failed to set up the HTTP transfer"}};
  }
  if (auto configured = configure(*transfer, request); !configured) {
    return Failure{configured.error()};
  }
  (*curl)->multi_add_handle(transfer->multi, transfer->easy);
  transfer->wake =
      token.on_cancel([wakeup = (*curl)->multi_wakeup, multi = transfer->multi] { wakeup(multi); });

  HttpStream::Transfer& t = *transfer;
  auto pumped = t.pump([&] { return t.head_done; });
  if (!pumped) return Failure{pumped.error()};
  return HttpStream(std::move(transfer));
}

Result<HttpResponse, HttpError> HttpClient::fetch(const HttpRequest& request,
                                                  const CancellationToken& token,
                                                  std::optional<std::size_t> max_body_bytes) const {
  auto stream = open(request, token);
  if (!stream) return Failure{stream.error()};
  HttpResponse response{stream->head(), {}};
  while (true) {
    auto chunk = stream->next_chunk();
    if (!chunk) return Failure{chunk.error()};
    if (!*chunk) break;
    response.body.append(**chunk);
    if (max_body_bytes && response.body.size() > *max_body_bytes) {
      return Failure{
          HttpError{HttpError::Kind::TooLarge,
                    "response body exceeds " + std::to_string(*max_body_bytes) + " bytes"}};
    }
  }
  return response;
}

}  // namespace vorandel_platform
