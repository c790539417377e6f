// The agent method family and its route table.

#include "handler/agent/agent.h"

#include <fmt/format.h>

#include <array>

#include "handler/profile_rules.h"
#include "handler/reply.h"
#include "handler/request_failure.h"
#include "handler/routes.h"
#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/channel.h"
#include "vorandel_platform/json.h"

namespace vorandel_cli_core::handler::agent {
namespace {

constexpr std::string_view kUnknownAgentMethod = "unknown agent method: {}";

void start(const RequestContext& context) { handle_chat(context, true); }
void chat(const RequestContext& context) { handle_chat(context, false); }

void unknown(const RequestContext& context) {
  send_error_response(context.server.lines, context.request.id, protocol::kUnknownMethod,
                      fmt::format(kUnknownAgentMethod, context.request.method));
}

constexpr std::array<Route<StreamingHandler>, 3> kRoutes = {{
    {"agent.start", start},
    {"agent.chat", chat},
    {"agent.compact", handle_compact},
}};

constexpr RouteTable<StreamingHandler> kTable{"agent.", kRoutes, unknown};

}  // namespace

const RouteTable<StreamingHandler>& routes() { return kTable; }

std::string error_line(const std::optional<std::string>& id, std::int32_t code,
                       std::string_view message) {
  nlohmann::json line = {{"error", {{"code", code}, {"message", std::string(message)}}},
                         {"id", id ? nlohmann::json(*id) : nlohmann::json(nullptr)}};
  return vorandel_platform::write_json(line);
}

void send_error_response(const protocol::LineSender& lines, const std::optional<std::string>& id,
                         std::int32_t code, std::string_view message) {
  lines.send(error_line(id, code, message));
}

void handle(const RequestContext& context) {
  const protocol::Request& request = context.request;
  try {
    if (!profile::allows_method(context.server.profile, request.method)) {
      context.server.lines.send(protocol::to_line(refused_by_profile(context)));
      return;
    }
    // Only "agent." methods come here; a name outside the family is unknown too.
    StreamingHandler handler = find_route(kTable, request.method);
    (handler != nullptr ? handler : unknown)(context);
  } catch (...) {
    // A fault that escaped the method (memory ran out, say): the host still learns
    // that the request has ended.
    log_request_failure(request.method, request.id);
    send_error_response(context.server.lines, request.id, protocol::kFailed, kRequestFailed);
  }
}

}  // namespace vorandel_cli_core::handler::agent

namespace vorandel_cli_core::handler {

std::vector<std::string> handle_streaming(const protocol::Request& request) {
  auto [lines, receiver] = vorandel_platform::make_channel<std::string>();
  {
    // The state (and with it the host-tool broker's sender) ends with the method,
    // so the receive below ends once tasks the method left behind have finished.
    ServerState state(profile::RuntimeProfile::Local, std::move(lines), std::nullopt);
    agent::handle({request, vorandel_platform::CancellationToken(), state});
  }
  std::vector<std::string> written;
  while (auto line = receiver.recv()) written.push_back(std::move(*line));
  return written;
}

}  // namespace vorandel_cli_core::handler
