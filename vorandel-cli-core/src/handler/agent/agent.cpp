// The agent method switch.

#include "vorandel_cli_core/handler/agent/agent.h"

#include <fmt/format.h>

#include "vorandel_cli_core/handler/reply.h"
#include "vorandel_platform/json.h"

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
  return vorandel_platform::write_json(line);
}

void send_error_response(const protocol::LineSender& lines, const std::optional<std::string>& id,
                         std::int32_t code, std::string_view message) {
  lines.send(error_line(id, code, message));
}

void handle_with_profile(const protocol::Request& request, const AgentTask& task) {
  if (!profile::allows_method(task.profile, request.method)) {
    task.lines.send(protocol::to_line(protocol::Response::err(
        request.id, protocol::kUnknownMethod, fmt::format(kNotAllowedInCloud, request.method))));
    return;
  }
  handle(request, task);
}

void handle(const protocol::Request& request, const AgentTask& task) {
  if (request.method == "agent.start") return handle_chat(request, task, true);
  if (request.method == "agent.chat") return handle_chat(request, task, false);
  if (request.method == "agent.compact") {
    // The compaction request arrives with the chat summariser's own service.
    send_error_response(task.lines, request.id, protocol::kFailed,
                        fmt::format(kNotAvailable, request.method));
    return;
  }
  send_error_response(task.lines, request.id, protocol::kUnknownMethod,
                      fmt::format(kUnknownAgentMethod, request.method));
}

}  // namespace vorandel_cli_core::handler::agent
