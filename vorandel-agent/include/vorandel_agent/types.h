#pragma once

// What an agent run reports and how callers plug into it: the events, the end
// reasons, and the shapes of the event callback and the tool hooks.
//
// Threads: the callback and the hooks are called from the loop's thread and from
// the threads of a turn's tool calls (one thread per call), so they must be safe
// to call from any thread at once. The callback must return promptly and never
// wait for the run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"
#include "vorandel_compaction/types.h"
#include "vorandel_tools/types.h"

namespace vorandel_agent::types {

using vorandel_ai::types::AssistantMessage;
using vorandel_ai::types::TokenUsage;
using vorandel_tools::types::ToolCall;
using vorandel_tools::types::ToolResult;

// Why a tool call was blocked.
enum class ToolBlockSource : std::uint8_t { ExplicitHumanDeny = 0, PolicyDeny = 1 };

// "explicit_human_deny", "policy_deny".
std::string_view tool_block_source_text(ToolBlockSource source);

// Why a run ended.
enum class AgentEndReason : std::uint8_t { Completed = 0, MaxTurns = 1, Aborted = 2, Error = 3 };

// "completed", "max_turns", "aborted", "error".
std::string_view agent_end_reason_text(AgentEndReason reason);

// Why a compaction ran, as the compaction component names it: Threshold or Overflow.
using vorandel_compaction::types::CompactionReason;
using vorandel_compaction::types::compaction_reason_text;

// The answer of a pre-tool hook. The loop reads `blocked`, `updated_input` and
// `source`; `reason` is the hook's own explanation, for its logs.
struct PreToolUseResult {
  std::optional<std::string> reason;
  std::optional<nlohmann::json> updated_input;  // replaces the call's input when not blocked
  std::optional<ToolBlockSource> source;
  bool blocked = false;
};

// One event of a run; the alternatives are in tag order (0 to 15).
struct AgentEvent {
  struct AgentStart {};
  struct AgentEnd {
    AgentEndReason reason = AgentEndReason::Completed;
    std::optional<std::string> error;  // only with AgentEndReason::Error
  };
  struct TurnStart {
    std::uint32_t turn = 0;  // the first turn is 1
  };
  struct TurnEnd {
    std::uint32_t turn = 0;
  };
  struct TextDelta {
    std::string text;
  };
  struct ThinkingDelta {
    std::string text;
  };
  struct ToolCallStart {
    std::string id;
  };
  struct ToolUseStart {
    std::string id;
    std::string name;
  };
  struct ToolInputDelta {
    std::string id;
    std::string delta;  // a fragment of the call's argument JSON text
  };
  // The assistant message as stored in the history.
  struct MessageComplete {
    AssistantMessage message;
  };
  // The call about to run, its input already replaced by the pre-tool hooks.
  struct ToolStart {
    ToolCall call;
  };
  struct ToolEnd {
    ToolCall call;
    ToolResult result;
  };
  struct ToolUpdate {
    ToolCall call;
    ToolResult partial;
  };
  struct ToolBlocked {
    ToolCall call;
    std::optional<std::string> reason;
    std::optional<ToolBlockSource> source;
  };
  struct Usage {
    TokenUsage usage;
  };
  struct Compaction {
    CompactionReason reason = CompactionReason::Threshold;
    std::size_t compacted_count = 0;  // messages replaced by the summary
    std::size_t kept_count = 0;       // messages kept
  };

  std::variant<AgentStart, AgentEnd, TurnStart, TurnEnd, TextDelta, ThinkingDelta, ToolCallStart,
               ToolUseStart, ToolInputDelta, MessageComplete, ToolStart, ToolEnd, ToolUpdate,
               ToolBlocked, Usage, Compaction>
      value;
};

// The event name of its kind: "agent_start", "agent_end", "turn_start", "turn_end",
// "text_delta", "thinking_delta", "tool_call_start", "tool_use_start",
// "tool_input_delta", "message_complete", "tool_start", "tool_end", "tool_update",
// "tool_blocked", "usage", "compaction".
std::string_view event_name(const AgentEvent& event);

// Receives every event of a run, from any thread; must not block.
using EventCallback = std::function<void(AgentEvent event)>;

// Runs before a tool call, on that call's thread, with a copy of the call as the
// model asked for it. May block (a hook command, a permission prompt).
using PreToolHook = std::function<PreToolUseResult(ToolCall call)>;

// Runs after a tool call, on that call's thread, with the call as executed and the
// current result; what it returns replaces the result.
using PostToolHook = std::function<ToolResult(ToolCall call, ToolResult result)>;

}  // namespace vorandel_agent::types
