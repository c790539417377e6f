#include <mutex>

#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::protocol {

namespace {

using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

// Where the params stand in the line; nothing when they are missing or null.
struct ParamsSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

ReadResult<ParamsSpan> read_params_span(JsonView value) {
  return ParamsSpan{value.begin_offset(), value.end_offset()};
}

// {"id", "method", "params"} or [id, method] / [id, method, params]. Unknown
// members are ignored; a duplicate member, a non-string id or method and any
// other top-level kind fail.
ReadResult<Request> read_request(JsonView value, std::optional<ParamsSpan>& params) {
  Request request;
  auto status = vorandel_platform::read_struct(
      value, "Request",
      {vorandel_platform::optional_field("id", request.id),
       vorandel_platform::field("method", request.method),
       vorandel_platform::optional_field("params", params, read_params_span)});
  return vorandel_platform::finish(std::move(status), std::move(request));
}

}  // namespace

struct Params::State {
  std::string line;  // the params are line[begin, end) until read
  std::size_t begin = 0;
  std::size_t end = 0;
  mutable std::once_flag read;
  mutable nlohmann::json value;
};

Params::Params(std::optional<nlohmann::json> value) {
  if (!value || value->is_null()) return;
  auto state = std::make_shared<State>();
  std::call_once(state->read, [&] { state->value = std::move(*value); });
  state_ = std::move(state);
}

Params::Params(nlohmann::json value) : Params(std::optional<nlohmann::json>(std::move(value))) {}

Params Params::unread(std::string line, std::size_t begin, std::size_t end) {
  Params params;
  auto state = std::make_shared<State>();
  state->line = std::move(line);
  state->begin = begin;
  state->end = end;
  params.state_ = std::move(state);
  return params;
}

const nlohmann::json& Params::operator*() const {
  const State& state = *state_;
  std::call_once(state.read, [&state] {
    std::string_view text(state.line);
    // Checked with the whole line, so it reads (and nests less deeply than the line did).
    auto value =
        vorandel_platform::parse_json_value(text.substr(state.begin, state.end - state.begin));
    if (value) state.value = std::move(*value);
  });
  return state.value;
}

nlohmann::json Params::value_or(nlohmann::json fallback) const {
  return state_ ? **this : std::move(fallback);
}

bool operator==(const Params& params, const std::optional<nlohmann::json>& value) {
  if (!params || !value) return !params && !value;
  return *params == *value;
}

vorandel_platform::Result<Request> parse_request(std::string line) {
  const std::string_view text = vorandel_platform::trim(line);
  const std::size_t shift = static_cast<std::size_t>(text.data() - line.data());
  auto document = vorandel_platform::parse_json_outline(text);
  if (!document) return vorandel_platform::Failure{document.error().message()};
  std::optional<ParamsSpan> span;
  auto request = read_request(document->root(), span);
  if (!request) return vorandel_platform::Failure{request.error().message()};
  if (span) {
    request->params = Params::unread(std::move(line), shift + span->begin, shift + span->end);
  }
  return std::move(*request);
}

}  // namespace vorandel_cli_core::protocol
