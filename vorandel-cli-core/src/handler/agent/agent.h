#pragma once

// The "agent." methods, which stream: each runs on a thread of its own and
// writes its events, error lines and replies to the server's output while it
// runs.
//
// "agent.chat" ends with a "done" event ("error" when its loop failed);
// "agent.start" writes the same events and then one reply carrying the run's
// messages. A request refused before its loop starts gets one error line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/context.h"
#include "handler/routes.h"

namespace vorandel_cli_core::handler::agent {

// Refuses methods the profile does not allow (-1, an ordinary reply line), then
// runs "agent.start", "agent.chat" or "agent.compact"; other names get the
// error line -1 "unknown agent method: {}". Never throws: a fault that escapes
// the method (memory ran out, say) ends the request with the error line -3
// "request failed", unless it escapes a chat's loop, which then ends as a failed
// run does.
void handle(const RequestContext& context);

// The family's route table: "agent.start", "agent.chat" and "agent.compact".
const RouteTable<StreamingHandler>& routes();

// The error line of an agent request, keys ascending: {"error":{"code","message"},"id"}.
std::string error_line(const std::optional<std::string>& id, std::int32_t code,
                       std::string_view message);

// Sends `error_line`; dropped silently when the channel has closed.
void send_error_response(const protocol::LineSender& lines, const std::optional<std::string>& id,
                         std::int32_t code, std::string_view message);

// One chat run; `final_reply` is set for "agent.start".
void handle_chat(const RequestContext& context, bool final_reply);

// Compacts a stored session and keeps the summary as its compaction record; one
// reply or one error line.
void handle_compact(const RequestContext& context);

}  // namespace vorandel_cli_core::handler::agent
