// The stdio server: a read loop on the calling thread, one task thread per
// request, and one writer thread that alone writes the output.

#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <csignal>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "handler/agent/agent.h"
#include "handler/dispatcher.h"
#include "handler/reply.h"
#include "handler/request_failure.h"
#include "handler/routes.h"
#include "runtime/stdio/line_reader.h"
#include "runtime/stdio/lock.h"
#include "runtime/stdio/log_target.h"
#include "runtime/stdio/server.h"
#include "runtime/stdio/writer.h"
#include "vorandel_platform/channel.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/task_registry.h"
#include "vorandel_platform/text.h"
#include "vorandel_platform/thread.h"
#include "vorandel_platform/version.h"
#include "vorandel_tools/backup/cleanup.h"

namespace vorandel_cli_core::runtime::stdio {
namespace {

using handler::RequestContext;
using handler::ServerState;
using handler::agent::ToolRpcBroker;
using protocol::LineSender;
using protocol::Request;
using protocol::Response;
using vorandel_platform::CancellationToken;

constexpr std::chrono::seconds kShutdownDrain{5};

constexpr std::string_view kInvalidJson = "invalid JSON: {}";
constexpr std::string_view kLineTooLarge = "request line too large to hold";
constexpr std::string_view kInvalidToolUpdate = "invalid tool.update params";
constexpr std::string_view kInvalidToolRespond = "invalid tool.respond params";
constexpr std::string_view kUnknownToolRpc = "unknown tool RPC request: {}";
constexpr std::string_view kNoActiveRequest = "no active request with id: {}";
constexpr std::string_view kNoActiveAgent = "no active agent with id: {}";
constexpr std::string_view kOk = "ok";
constexpr std::string_view kCancelled = "cancelled";
constexpr std::string_view kNoWriter = "cannot start the output writer: {} — shutting down";

// What the tasks share with the read loop.
struct Shared {
  Shared(LineSender lines, handler::profile::RuntimeProfile profile, RequestHandler request_handler)
      : state(profile, std::move(lines), handler::SecurityContext{}),
        handle_request(std::move(request_handler)) {}

  ServerState state;
  RequestHandler handle_request;
};

void send_reply(const LineSender& lines, const Response& response) {
  lines.send(protocol::to_line(response));  // dropped when the channel has closed
}

// The target of the cancel methods: anything but a string "target_id" counts as "".
std::string cancel_target(const Request& request) {
  if (!request.params) return {};
  return vorandel_platform::lenient_member<std::string>(*request.params, "target_id").value_or("");
}

Response tool_rpc(const RequestContext& context, bool final) {
  const Request& request = context.request;
  if (!request.params) {
    return Response::err(request.id, protocol::kInvalidRequest,
                         std::string(handler::kMissingParams));
  }
  auto params = handler::agent::read_tool_rpc_result_params(*request.params);
  if (!params) {
    return Response::err(request.id, protocol::kInvalidRequest,
                         std::string(final ? kInvalidToolRespond : kInvalidToolUpdate));
  }
  const ToolRpcBroker& broker = context.server.tool_rpc;
  bool found = final ? broker.respond(params->request_id, std::move(params->result))
                     : broker.update(params->request_id, std::move(params->result));
  if (!found) {
    return Response::err(request.id, protocol::kInvalidRequest,
                         fmt::format(kUnknownToolRpc, params->request_id));
  }
  return Response::ok(request.id, kOk);
}

Response tool_update(const RequestContext& context) { return tool_rpc(context, false); }
Response tool_respond(const RequestContext& context) { return tool_rpc(context, true); }

Response request_cancel(const RequestContext& context) {
  std::string target = cancel_target(context.request);
  ServerState& server = context.server;
  if (server.active_requests.cancel(target) || server.active_agents.cancel(target)) {
    return Response::ok(context.request.id, kCancelled);
  }
  return Response::err(context.request.id, protocol::kInvalidRequest,
                       fmt::format(kNoActiveRequest, target));
}

Response agent_cancel(const RequestContext& context) {
  std::string target = cancel_target(context.request);
  if (context.server.active_agents.cancel(target)) {
    return Response::ok(context.request.id, kCancelled);
  }
  return Response::err(context.request.id, protocol::kInvalidRequest,
                       fmt::format(kNoActiveAgent, target));
}

// The four methods answered in the read loop, in input order: what they touch
// belongs to the requests still running.
constexpr std::array<handler::Route<handler::MethodHandler>, 4> kInlineRoutes = {{
    {"tool.update", tool_update},
    {"request.cancel", request_cancel},
    {"agent.cancel", agent_cancel},
    {"tool.respond", tool_respond},
}};
constexpr handler::MethodRoutes kInlineTable{"", kInlineRoutes, nullptr};

void start_agent_task(Request request, const std::shared_ptr<Shared>& shared,
                      vorandel_platform::TaskRegistry& tasks) {
  std::string key = request.id.value_or("");
  std::optional<std::string> id = request.id;
  CancellationToken token = tasks.root().child();
  if (!key.empty()) shared->state.active_agents.insert(key, token);
  auto started =
      tasks.spawn([request = std::move(request), shared, key, token](const CancellationToken&) {
        handler::agent::handle({request, token, shared->state});
        if (!key.empty()) shared->state.active_agents.remove_if_owned(key, token);
      });
  if (!started) {
    // Out of threads: this request fails, the server and the requests running go on.
    if (!key.empty()) shared->state.active_agents.remove_if_owned(key, token);
    vorandel_platform::log_warn(kLogTarget, started.error());
    handler::agent::send_error_response(shared->state.lines, id, protocol::kFailed,
                                        started.error());
  }
}

void start_request_task(Request request, const std::shared_ptr<Shared>& shared,
                        vorandel_platform::TaskRegistry& tasks) {
  // Only the cancellable methods get a token that anything cancels.
  const bool cancellable = handler::is_cancellable_method(request.method);
  CancellationToken token = cancellable ? tasks.root().child() : CancellationToken();
  const bool registered = cancellable && request.id;
  std::optional<std::string> id = request.id;
  if (registered) shared->state.active_requests.insert(*id, token);
  auto started = tasks.spawn(
      [request = std::move(request), shared, token, registered](const CancellationToken&) {
        // A fault that escapes the handler, or the making of its reply's text (memory
        // ran out, say), still gets an answer.
        std::string line;
        try {
          line = protocol::to_line(shared->handle_request({request, token, shared->state}));
        } catch (...) {
          line = protocol::to_line(handler::request_failed(request));
        }
        if (registered) shared->state.active_requests.remove_if_owned(*request.id, token);
        shared->state.lines.send(std::move(line));  // dropped when the channel has closed
      });
  if (!started) {
    // Out of threads: this request fails, the server and the requests running go on.
    if (registered) shared->state.active_requests.remove_if_owned(*id, token);
    vorandel_platform::log_warn(kLogTarget, started.error());
    send_reply(shared->state.lines, Response::err(id, protocol::kFailed, started.error()));
  }
}

void log_request(const Request& request) {
  if (!vorandel_platform::log_enabled(vorandel_platform::LogLevel::Debug, kLogTarget)) return;
  // Method and id only: params carry API keys and file contents.
  vorandel_platform::log_debug(
      kLogTarget, "request received",
      {{"method", request.method}, {"id", request.id.value_or("null")}});
}

// The line read as a request; nothing when reading it took more memory than there was.
std::optional<vorandel_platform::Result<Request>> read_request_line(std::string line) {
  try {
    return protocol::parse_request(std::move(line));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// A line that memory could not hold, or not read as a request, is skipped like an
// unreadable one: the host learns why, and the server goes on.
void send_line_too_large(const LineSender& lines) {
  send_reply(lines,
             Response::err(std::nullopt, protocol::kInvalidRequest, std::string(kLineTooLarge)));
}

void serve(LineReader& reader, const std::shared_ptr<Shared>& shared,
           vorandel_platform::TaskRegistry& tasks) {
  while (true) {
    LineRead read = reader.next();
    if (auto* error = std::get_if<LineRead::Error>(&read.outcome)) {
      vorandel_platform::log_error(
          kLogTarget, fmt::format("stdin read error: {} — shutting down", error->message));
      return;
    }
    if (std::holds_alternative<LineRead::End>(read.outcome)) {
      vorandel_platform::log_info(kLogTarget, "stdin EOF — shutting down");
      return;
    }
    if (std::holds_alternative<LineRead::TooLarge>(read.outcome)) {
      send_line_too_large(shared->state.lines);
      continue;
    }
    std::string& line = std::get<LineRead::Line>(read.outcome).text;
    if (vorandel_platform::trim(line).empty()) continue;
    auto parsed = read_request_line(std::move(line));
    if (!parsed) {
      send_line_too_large(shared->state.lines);
      continue;
    }
    auto& request = *parsed;
    if (!request) {
      send_reply(shared->state.lines, Response::err(std::nullopt, protocol::kInvalidRequest,
                                                    fmt::format(kInvalidJson, request.error())));
      continue;
    }
    log_request(*request);
    tasks.collect_finished();
    if (auto answer = handler::find_route(kInlineTable, request->method)) {
      send_reply(shared->state.lines, answer({*request, CancellationToken(), shared->state}));
    } else if (handler::is_streaming_method(request->method)) {
      start_agent_task(std::move(*request), shared, tasks);
    } else {
      start_request_task(std::move(*request), shared, tasks);
    }
  }
}

}  // namespace

const handler::MethodRoutes& inline_routes() { return kInlineTable; }

void run_stdio_with_options(const StdioOptions& options, StdioStreams streams) {
  serve_stdio(options, streams, handler::dispatch);
}

void serve_stdio(const StdioOptions& options, StdioStreams streams,
                 const RequestHandler& handle_request) {
  // A host that closed its end makes writes fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  vorandel_platform::install_logging();
  vorandel_platform::log_info(
      kLogTarget, "stdio starting",
      {{"runtime", options.app_name}, {"version", std::string(vorandel_platform::kVersion)}});
  int lock_fd = options.acquire_lock ? acquire_stdio_lock(options) : -1;
  // Stopped and joined when the server returns.
  const auto backup_gc = options.start_backup_gc ? vorandel_tools::backup::spawn_gc_task()
                                                 : vorandel_tools::backup::GcTask{};

  LineReader reader(streams.input_fd);
  auto [sender, receiver] = vorandel_platform::make_channel<std::string>();
  CancellationToken writer_stop;
  auto writer = vorandel_platform::start_thread(
      [receiver = std::move(receiver), fd = streams.output_fd, writer_stop]() mutable {
        run_writer(std::move(receiver), fd, writer_stop);
      });
  if (!writer) {
    // Nothing could ever be answered; end as at the end of input.
    vorandel_platform::log_error(kLogTarget, fmt::format(kNoWriter, writer.error()));
    if (lock_fd >= 0) ::close(lock_fd);
    return;
  }

  auto shared = std::make_shared<Shared>(std::move(sender), options.profile, handle_request);
  if (options.permission_budget) {
    shared->state.security->permissions =
        std::make_shared<handler::permission::PermissionBroker>(*options.permission_budget);
  }
  vorandel_platform::TaskRegistry tasks;
  serve(reader, shared, tasks);

  // Shutdown: give running requests up to 5 s, then cancel what is left and
  // write only what was queued until then.
  if (std::size_t running = tasks.size(); running > 0) {
    vorandel_platform::log_info(kLogTarget,
                                fmt::format("waiting for {} in-flight tasks to complete", running));
  }
  bool all_finished =
      tasks.wait_all_until(vorandel_platform::TaskRegistry::Clock::now() + kShutdownDrain);
  if (!all_finished) {
    tasks.root().cancel();
    tasks.cancel_all();
  }
  writer_stop.cancel();
  writer->join();
  if (!all_finished) tasks.detach_all();  // stragglers keep only `shared` alive
  shared.reset();
  if (lock_fd >= 0) ::close(lock_fd);  // releases the lock
}

}  // namespace vorandel_cli_core::runtime::stdio
