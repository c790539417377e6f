#pragma once

// Runs a chat's agent loop and carries its results out: every loop event
// becomes one line while the loop runs, queued for the writer in the order the
// loop reported it, then the fallback reply when one applies, "agent_end", the
// session write, and "done" (or "error"), and for "agent.start" the final reply.

#include <cstddef>
#include <optional>
#include <string>

#include "handler/agent/final_reply_fallback.h"
#include "vorandel_agent/agent_loop.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_session/store.h"

namespace vorandel_cli_core::handler::agent {

inline constexpr std::string_view kSessionPersistFailed = "failed to persist session messages: {}";
inline constexpr std::string_view kSummarySaveFailed = "failed to save the compaction summary: {}";

struct ChatRun {
  vorandel_agent::agent_loop::AgentLoopConfig loop;  // its callback is set by run_chat
  // The loop runs on the session's stored history, so a summary of its compactions,
  // counted in that history, is the session's to keep. Not so for a history the host
  // brought along.
  bool keeps_session_summary = false;
  bool persist = true;
  std::string session_id;
  vorandel_session::store::SessionStore store;
  FinalReplyFallbackParams fallback;
  bool final_reply = false;
  std::string method;  // the request's, for the log
  std::optional<std::string> request_id;
  protocol::LineSender lines;
};

void run_chat(ChatRun run);

}  // namespace vorandel_cli_core::handler::agent
