// The "ocr." methods: each runs the ocr tool with one fixed action in the
// request's working directory and answers with the tool's JSON result.

#include <array>
#include <string>

#include <fmt/format.h>

#include "handler/reply.h"
#include "handler/routes.h"
#include "handler/tool/registry.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_tools/ocr/ocr_tool.h"

namespace vorandel_cli_core::handler::ocr {
namespace {

using Json = nlohmann::json;
using vorandel_tools::types::ToolResult;

constexpr std::string_view kUnknownOcrMethod = "unknown OCR method: {}";
constexpr std::string_view kMissingPath = "missing params.path";
constexpr std::string_view kUndecodable = "failed to decode OCR response: {}";

protocol::Response unknown(const RequestContext& context) {
  return unknown_method(context, kUnknownOcrMethod);
}

// The tool's arguments: the params without "cwd" and with the method's action;
// params that are not an object go to the tool as they are.
Json action_params(const protocol::Params& params, std::string_view action) {
  // Without params the tool still learns its action; the arguments are then just {"action":
  // "status"} for ocr.status.
  if (!params || params->is_null()) return Json{{"action", action}};
  if (!params->is_object()) return *params;
  Json arguments = *params;
  // "cwd" has already served run_action in choosing the working directory and is not an argument
  // of the tool. The action is written after the copy, so one sent by the caller is replaced: for
  // ocr.recognize, {"cwd": "/w", "path": "a.png", "action": "x"} becomes {"path": "a.png",
  // "action": "recognize"}.
  arguments.erase("cwd");
  arguments["action"] = action;
  return arguments;
}

// Joins the text parts of the result with line breaks and skips parts of other kinds. The joined
// text is the error message when the tool reports an error, and otherwise has to parse as one JSON
// value.
protocol::Response tool_result_to_response(const protocol::Request& request,
                                           const ToolResult& result) {
  std::string text;
  // A flag, not a test for empty text, so that an empty first part still gets its separator: ""
  // and "x" give "\nx".
  bool first = true;
  for (const auto& item : result.content) {
    const auto* part = std::get_if<vorandel_tools::types::TextContent>(&item);
    if (part == nullptr) continue;
    if (!first) text += '\n';
    text += part->text;
    first = false;
  }
  // Must come before the parsing: an error text is usually plain prose and would otherwise be
  // reported as undecodable.
  if (result.is_error) return protocol::Response::err(request.id, protocol::kFailed, text);
  auto value = vorandel_platform::parse_json_value(text);
  if (!value) {
    return protocol::Response::err(request.id, protocol::kFailed,
                                   fmt::format(kUndecodable, value.error().message()));
  }
  return protocol::Response::ok(request.id, std::move(*value));
}

// The common path of the four methods. A new tool is built for each call, since the working
// directory comes from that request's params.
protocol::Response run_action(const RequestContext& context, std::string_view action,
                              const vorandel_platform::CancellationToken& cancel) {
  const auto& params = context.request.params;
  const vorandel_tools::ocr::OcrTool tool(tool::resolve_cwd(params.value_or(Json())));
  return tool_result_to_response(context.request,
                                 tool.execute(action_params(params, action), cancel, nullptr));
}

protocol::Response status(const RequestContext& context) {
  // Passes a fresh token that nothing else holds, so cancelling the request does not interrupt a
  // status query; the other three actions pass the request's own token.
  return run_action(context, "status", vorandel_platform::CancellationToken());
}

protocol::Response check(const RequestContext& context) {
  return run_action(context, "check", context.cancel);
}

protocol::Response install(const RequestContext& context) {
  return run_action(context, "install", context.cancel);
}

// "path" may hold any value; only its absence is refused here.
protocol::Response recognize(const RequestContext& context) {
  // Params that are not an object are refused here as well, so for this method action_params
  // always receives an object. {"path": null} passes and is left to the tool.
  const auto& params = context.request.params;
  if (!params || !params->is_object() || !params->contains("path")) {
    return protocol::Response::err(context.request.id, protocol::kInvalidRequest,
                                   std::string(kMissingPath));
  }
  return run_action(context, "recognize", context.cancel);
}

constexpr std::array<Route<MethodHandler>, 4> kRoutes = {{
    {"ocr.status", status},
    {"ocr.check", check},
    {"ocr.install", install},
    {"ocr.recognize", recognize},
}};

constexpr MethodRoutes kTable{"ocr.", kRoutes, unknown};

}  // namespace

const MethodRoutes& routes() { return kTable; }

}  // namespace vorandel_cli_core::handler::ocr
