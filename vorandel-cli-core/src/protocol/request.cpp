#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::protocol {

namespace {

using vorandel_platform::JsonView;
using vorandel_platform::ReadResult;

// {"id", "method", "params"} or [id, method] / [id, method, params]. Unknown
// members are ignored; a duplicate member, a non-string id or method and any
// other top-level kind fail.
ReadResult<Request> read_request(JsonView value) {
  Request request;
  auto status = vorandel_platform::read_struct(
      value, "Request",
      {vorandel_platform::optional_field("id", request.id),
       vorandel_platform::field("method", request.method),
       vorandel_platform::optional_field("params", request.params)});
  return vorandel_platform::finish(std::move(status), std::move(request));
}

}  // namespace

vorandel_platform::Result<Request> parse_request(std::string_view text) {
  auto request = vorandel_platform::read_json_text(text, read_request);
  if (!request) return vorandel_platform::Failure{request.error().message()};
  return std::move(*request);
}

}  // namespace vorandel_cli_core::protocol
