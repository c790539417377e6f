// Host input as the stdio server takes it: the bytes of stdin cut into lines by its line
// reader, each trimmed line read as a request envelope with its params, the params read as
// the tool result the host answers a tool call with ("tool.update", "tool.respond"), and the
// reply the server would write for it (the params echoed back as a result, or the error).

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
#include "vorandel_platform/text.h"

namespace {

using vorandel_cli_core::protocol::Response;
using vorandel_cli_core::runtime::stdio::LineRead;
using vorandel_cli_core::runtime::stdio::LineReader;

void answer(std::string_view line) {
  const std::string_view text = vorandel_platform::trim(line);
  if (text.empty()) return;
  auto request = vorandel_cli_core::protocol::parse_request(text);
  if (request && request->params) {
    (void)vorandel_cli_core::handler::agent::read_tool_rpc_result_params(*request->params);
  }
  Response reply = request
                       ? Response::ok(request->id, request->params.value_or(request->method))
                       : Response::err(std::nullopt, vorandel_cli_core::protocol::kInvalidRequest,
                                       request.error());
  const std::string out = vorandel_cli_core::protocol::to_line(reply);
  vorandel_fuzz::check(!out.empty() && out.find('\n') == std::string::npos,
                       "a reply is one non-empty line");
  vorandel_fuzz::check(vorandel_platform::is_valid_utf8(out), "a reply is UTF-8");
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
      answer(line->text);
      continue;
    }
    break;  // the end of input, or a line that is not UTF-8: the server stops there too
  }
  return 0;
}
