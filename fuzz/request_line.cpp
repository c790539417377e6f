// Host input as the stdio server takes it: the bytes of stdin cut into lines by its line
// reader; each line read as a request envelope with its params (left unread until first use,
// then compared with a full parse of the line); the params read as the tool result the host
// answers a tool call with ("tool.update", "tool.respond"); and the reply the server would
// write for it (the params echoed back as a result, or the error).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "handler/agent/tool_rpc.h"
#include "runtime/stdio/line_reader.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace {

using vorandel_cli_core::protocol::Response;
using vorandel_cli_core::runtime::stdio::LineRead;
using vorandel_cli_core::runtime::stdio::LineReader;

// The params as the whole tree of the line holds them: "params" of the object form, the third
// element of the positional form; null or absent means none.
const nlohmann::json* params_in_tree(const nlohmann::json& tree) {
  const nlohmann::json* params = nullptr;
  if (tree.is_object() && tree.contains("params")) params = &tree["params"];
  if (tree.is_array() && tree.size() > 2) params = &tree[2];
  return params != nullptr && !params->is_null() ? params : nullptr;
}

void answer(std::string line) {
  using vorandel_fuzz::check;
  const std::string_view text = vorandel_platform::trim(line);
  if (text.empty()) return;
  // The server checks the line whole but leaves the params unread until a handler looks at
  // them; what it reads then must be what a full parse of the line gives.
  const auto tree = vorandel_platform::parse_json_value(text);
  auto request = vorandel_cli_core::protocol::parse_request(line);
  if (!tree) check(!request, "a line that is not JSON is not a request");
  if (request && tree) {
    const nlohmann::json* sent = params_in_tree(*tree);
    check(static_cast<bool>(request->params) == (sent != nullptr),
          "params are there exactly when the line has them");
    if (sent) check(*request->params == *sent, "params read late equal those of a full parse");
  }
  if (request && request->params) {
    (void)vorandel_cli_core::handler::agent::read_tool_rpc_result_params(*request->params);
  }
  Response reply = request
                       ? Response::ok(request->id, request->params.value_or(request->method))
                       : Response::err(std::nullopt, vorandel_cli_core::protocol::kInvalidRequest,
                                       request.error());
  const std::string out = vorandel_cli_core::protocol::to_line(reply);
  check(!out.empty() && out.find('\n') == std::string::npos, "a reply is one non-empty line");
  check(vorandel_platform::is_valid_utf8(out), "a reply is UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("stdin", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    return 0;
  }
  LineReader reader(fd);
  while (true) {
    LineRead read = reader.next();
    if (auto* line = std::get_if<LineRead::Line>(&read.outcome)) {
      answer(std::move(line->text));
      continue;
    }
    break;  // the end of input, or a line that is not UTF-8: the server stops there too
  }
  return 0;
}
