// The agent method switch. The chat and compaction handlers are not built yet:
// until they are, those methods answer with a -3 error line.

#include "vorandel_cli_core/handler/agent/agent.h"

#include <fmt/format.h>

#include "vorandel_cli_core/handler/reply.h"

namespace vorandel_cli_core::handler::agent {
namespace {

constexpr const char* kNotAllowedInCloud = "method is not allowed in cloud profile: {}";
constexpr const char* kUnknownAgentMethod = "unknown agent method: {}";

}  // namespace

std::string error_line(const std::optional<std::string>& id, std::int32_t code,
                       std::string_view message) {
  nlohmann::json line = {
      {"error", {{"code", code}, {"message", std::string(message)}}},
      {"id", id ? nlohmann::json(*id) : nlohmann::json(nullptr)}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void handle_with_profile(const protocol::Request& request, const AgentTask& task) {
  if (!profile::allows_method(task.profile, request.method)) {
    task.lines.send(error_line(request.id, protocol::kUnknownMethod,
                               fmt::format(kNotAllowedInCloud, request.method)));
    return;
  }
  if (request.method == "agent.start" || request.method == "agent.chat" ||
      request.method == "agent.compact") {
    task.lines.send(error_line(request.id, protocol::kFailed,
                               fmt::format(kNotAvailable, request.method)));
    return;
  }
  task.lines.send(error_line(request.id, protocol::kUnknownMethod,
                             fmt::format(kUnknownAgentMethod, request.method)));
}

}  // namespace vorandel_cli_core::handler::agent
