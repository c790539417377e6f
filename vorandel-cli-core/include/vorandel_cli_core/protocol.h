#pragma once

// The host protocol envelope: JSON Lines requests, replies and event lines.
//
//   auto request = parse_request(R"({"id":"a","method":"ping"})");
//   Response reply = Response::ok(request->id, "pong");
//   sender.send(to_line(reply));            // {"id":"a","result":"pong"}
//   sender.send(event_line("a", "done"));   // {"event":"done","id":"a"}
//
// Replies write "id" first, then "result" or "error" ({"code","message"}); every
// object inside a result and every event line has its keys in ascending order.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/channel.h"
#include "vorandel_platform/result.h"

namespace vorandel_cli_core::protocol {

// The only three codes replies use.
inline constexpr std::int32_t kUnknownMethod = -1;   // unknown or not allowed by the profile
inline constexpr std::int32_t kInvalidRequest = -2;  // unreadable, bad params, unknown id
inline constexpr std::int32_t kFailed = -3;          // the operation failed or was cancelled

inline constexpr std::string_view kSerializeFailed = "failed to serialize response result: {}";

// The output line channel: whole JSON texts without their line feed, drained by
// the one writer that owns stdout. Every producer holds a clone.
using LineSender = vorandel_platform::Sender<std::string>;

// A request's params, read like std::optional<nlohmann::json>: absent when the request had
// none (or null). A request read from a line keeps the params as the text the host sent and
// builds the JSON value when a handler first looks at them: the read loop only checks that
// text, so a huge payload costs it a scan, and its tree (if the method wants one) is built
// on the method's own thread. Copies share the value once built.
class Params {
 public:
  Params() = default;
  Params(std::optional<nlohmann::json> value);  // NOLINT: reads like the optional it stands for
  Params(nlohmann::json value);                 // NOLINT
  // `line[begin, end)`: one JSON value other than null, already checked, read on first use.
  static Params unread(std::string line, std::size_t begin, std::size_t end);

  explicit operator bool() const { return state_ != nullptr; }
  const nlohmann::json& operator*() const;
  const nlohmann::json* operator->() const { return &**this; }
  nlohmann::json value_or(nlohmann::json fallback) const;

  friend bool operator==(const Params& params, const std::optional<nlohmann::json>& value);

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

struct Request {
  std::optional<std::string> id;
  std::string method;
  Params params;
};

struct ErrorBody {
  std::int32_t code = 0;
  std::string message;
};

struct Response {
  std::optional<std::string> id;
  std::optional<nlohmann::json> result;
  std::optional<ErrorBody> error;

  // A success reply; a value without a JSON form becomes the -3 serialisation error.
  static Response ok(std::optional<std::string> id, nlohmann::json result);
  template <class T>
  static Response ok(std::optional<std::string> id, const T& value) {
    try {
      return ok(std::move(id), nlohmann::json(value));
    } catch (const nlohmann::json::exception& e) {
      return serialize_failure(std::move(id), e.what());
    }
  }
  static Response err(std::optional<std::string> id, std::int32_t code, std::string message);
  static Response serialize_failure(std::optional<std::string> id, std::string_view what);
};

// Reads one line (white space around it ignored) as a request: an object
// {"id","method","params"} or the positional array [id, method] / [id, method, params]. The
// whole line is checked; params stay unread text (see Params). The error is the reader's
// description of the first fault with its line and column.
vorandel_platform::Result<Request> parse_request(std::string line);

// The reply as compact JSON text without the line feed. Never fails and is never
// empty: text that is not UTF-8 is written with U+FFFD in its place.
std::string to_line(const Response& response);

// An event line {"data","event","id"}, "data" left out when there is none.
std::string event_line(std::string_view id, std::string_view event,
                       std::optional<nlohmann::json> data = std::nullopt);

}  // namespace vorandel_cli_core::protocol
