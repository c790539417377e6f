#pragma once

// Runs a chat's agent loop and carries its results out: every loop event
// becomes one line while the loop runs, queued for the writer in the order the
// loop reported it, then "agent_end", the session write, and "done" (or "error"),
// and for "agent.start" the final reply.

#include <cstddef>
#include <optional>
#include <string>

#include "vorandel_agent/agent_loop.h"
#include "vorandel_cli_core/protocol.h"
#include "vorandel_session/store.h"

namespace vorandel_cli_core::handler::agent {

inline constexpr std::string_view kSessionPersistFailed = "failed to persist session messages: {}";
inline constexpr std::string_view kSummarySaveFailed = "failed to save the compaction summary: {}";

// The texts a host may give for replies the run should end with but did not
// produce; carried to the run's completion.
struct FinalReplyFallbackParams {
  std::optional<std::string> empty_reply;
  std::optional<std::string> max_turns_reply;
  std::optional<std::string> blocked_explicit_reply;
};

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
  std::optional<std::string> request_id;
  protocol::LineSender lines;
};

void run_chat(ChatRun run);

}  // namespace vorandel_cli_core::handler::agent
