#pragma once

// "tool.execute": the host runs one built-in tool directly, outside any chat. The
// call is checked against the runtime profile and its guard, then, on a stdio
// server, decided by the policy engine, which may have the user asked through the
// host; a refusal is a successful reply carrying an error result, a fault of the
// request an error reply.

#include <string_view>

#include <nlohmann/json.hpp>

#include "handler/context.h"

namespace vorandel_cli_core::handler::tool {

// Why the user is asked, and the refusal's text, when the policy gave no reason.
inline constexpr std::string_view kNeedsConfirmation = "Tool execution requires confirmation";

protocol::Response cmd_execute(const RequestContext& context);

// A success reply whose result is the error tool result holding `text`.
protocol::Response tool_result_response(const std::optional<std::string>& id, std::string text);

// True only in the cloud profile, for run_process in direct mode ("mode" absent, not a
// string, or "direct"): the cloud guard has already confined such a call.
bool should_auto_allow_cloud_tool(profile::RuntimeProfile profile, std::string_view tool_name,
                                  const nlohmann::json& arguments);

}  // namespace vorandel_cli_core::handler::tool
