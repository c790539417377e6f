#include <fmt/format.h>

#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/json.h"

namespace vorandel_cli_core::protocol {

using Json = nlohmann::json;

Response Response::ok(std::optional<std::string> id, Json result) {
  Response response;
  response.id = std::move(id);
  response.result = std::move(result);
  return response;
}

Response Response::err(std::optional<std::string> id, std::int32_t code, std::string message) {
  Response response;
  response.id = std::move(id);
  response.error = ErrorBody{code, std::move(message)};
  return response;
}

Response Response::serialize_failure(std::optional<std::string> id, std::string_view what) {
  return err(std::move(id), kFailed, fmt::format(kSerializeFailed, what));
}

// Written by hand because the envelope keeps its declared field order ("id" first,
// "code" before "message") while everything inside "result" is sorted. The JSON
// writer never fails (invalid UTF-8 becomes U+FFFD), so a reply always leaves.
std::string to_line(const Response& response) {
  std::string line = "{\"id\":";
  if (response.id) {
    vorandel_platform::write_json_string_to(line, *response.id);
  } else {
    line += "null";
  }
  if (response.result) {
    line += ",\"result\":";
    vorandel_platform::write_json_to(line, *response.result);
  }
  if (response.error) {
    line += ",\"error\":{\"code\":";
    line += std::to_string(response.error->code);
    line += ",\"message\":";
    vorandel_platform::write_json_string_to(line, response.error->message);
    line += '}';
  }
  line += '}';
  return line;
}

std::string event_line(std::string_view id, std::string_view event, std::optional<Json> data) {
  Json line = Json::object();
  if (data) line["data"] = std::move(*data);
  line["event"] = std::string(event);
  line["id"] = std::string(id);
  return vorandel_platform::write_json(line);
}

}  // namespace vorandel_cli_core::protocol
