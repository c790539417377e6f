#include "handler/agent/chat_run.h"

#include <fmt/format.h>

#include <mutex>

#include "handler/agent/event_wire.h"
#include "handler/request_failure.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/logging.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using Json = nlohmann::json;
using vorandel_agent::types::AgentEndReason;
using vorandel_agent::types::AgentEvent;

constexpr std::string_view kLogTarget = "vorandel_cli_core::handler::agent";

// What the loop's callback shares with the chat: the end reason the loop reported.
// The chat closes the sink when the loop has returned, so that no line follows the
// run's own ones even if a copy of the callback were still held somewhere.
struct SinkState {
  std::mutex mutex;
  bool open = true;
  std::optional<AgentEndReason> end_reason;
};

// Each event becomes its line right where the loop reports it, in the order reported:
// a host tool's "tool.execute", written by the tool on the same thread just after its
// "tool_start", thus never overtakes it. Making a line takes no wait.
vorandel_agent::types::EventCallback make_sink(std::shared_ptr<SinkState> state,
                                               protocol::LineSender lines,
                                               std::optional<std::string> request_id) {
  return [state = std::move(state), lines = std::move(lines),
          request_id = std::move(request_id)](AgentEvent event) {
    if (const auto* end = std::get_if<AgentEvent::AgentEnd>(&event.value)) {
      // The host gets its own "agent_end" after the run's completion steps.
      std::lock_guard lock(state->mutex);
      state->end_reason = end->reason;
      return;
    }
    std::string line = vorandel_platform::write_json(serialize_event(request_id, event));
    std::lock_guard lock(state->mutex);
    if (state->open) lines.send(std::move(line));  // never waits
  };
}

void send_event(const ChatRun& run, const char* event, Json data) {
  Json line = {{"data", std::move(data)},
               {"event", event},
               {"id", run.request_id ? Json(*run.request_id) : Json(nullptr)}};
  run.lines.send(vorandel_platform::write_json(line));
}

void send_agent_end(const ChatRun& run, AgentEndReason reason,
                    const std::optional<std::string>& error) {
  AgentEvent event{AgentEvent::AgentEnd{reason, error}};
  run.lines.send(vorandel_platform::write_json(serialize_event(run.request_id, event)));
}

void send_final_reply(const ChatRun& run, AgentEndReason reason, Json messages, Json error) {
  Json result = {{"end_reason", vorandel_agent::types::agent_end_reason_text(reason)},
                 {"error", std::move(error)},
                 {"messages", std::move(messages)},
                 {"session_id", run.session_id}};
  run.lines.send(protocol::to_line(protocol::Response::ok(run.request_id, std::move(result))));
}

// Stores what the run added, then the summary of its compactions. The summary comes
// second: a record must never count messages the file does not hold.
void store_run(const ChatRun& run, const vorandel_agent::agent_loop::AgentRunOutcome& outcome) {
  if (!outcome.added_messages.empty()) {
    if (auto stored = run.store.append_all(run.session_id, outcome.added_messages); !stored) {
      // The run is not repeated, but the host must know its result is not on disk.
      std::string message = fmt::format(kSessionPersistFailed, stored.error().message());
      vorandel_platform::log_error(kLogTarget, message);
      send_event(run, "error", {{"message", message}, {"session_id", run.session_id}});
      return;
    }
  }
  // A blank summary reads back as none: saving it would only drop the stored one.
  if (!run.keeps_session_summary || !outcome.summary ||
      vorandel_platform::trim(outcome.summary->summary).empty()) {
    return;
  }
  vorandel_session::types::CompactionData record{
      outcome.summary->summary, outcome.summary->covered_message_count, {}};
  if (auto saved = run.store.save_compaction(run.session_id, record); !saved) {
    // The messages are safe; the next compaction summarises them again.
    vorandel_platform::log_warn(kLogTarget,
                                fmt::format(kSummarySaveFailed, saved.error().message()));
  }
}

Json messages_json(const std::vector<vorandel_ai::types::Message>& messages) {
  Json list = Json::array();
  for (const auto& message : messages) list.push_back(vorandel_ai::types::serialize(message));
  return list;
}

// The loop's outcome. A fault that escapes it (memory ran out, say) fails the run like
// any loop error: the host, which has seen the run's events, gets the lines that end a
// failed run.
vorandel_platform::Result<vorandel_agent::agent_loop::AgentRunOutcome, std::string> run_loop(
    ChatRun& run) {
  try {
    return vorandel_agent::agent_loop::run_agent_loop(std::move(run.loop));
  } catch (...) {
    log_request_failure(run.method, run.request_id);
    return vorandel_platform::Failure{std::string(kRequestFailed)};
  }
}

}  // namespace

void run_chat(ChatRun run) {
  auto state = std::make_shared<SinkState>();
  run.loop.on_event = make_sink(state, run.lines, run.request_id);

  auto outcome = run_loop(run);
  std::optional<AgentEndReason> recorded;
  {
    std::lock_guard lock(state->mutex);
    state->open = false;
    recorded = state->end_reason;
  }

  if (!outcome) {
    AgentEndReason reason = recorded.value_or(AgentEndReason::Error);
    const std::string& error = outcome.error();
    send_agent_end(run, reason, error);
    send_event(run, "error", {{"message", error}, {"session_id", run.session_id}});
    if (run.final_reply) send_final_reply(run, reason, Json::array(), error);
    return;
  }

  AgentEndReason reason = recorded.value_or(AgentEndReason::Completed);
  if (auto fallback = maybe_append_final_reply_fallback(outcome->messages, reason, run.fallback)) {
    // The host sees it like any message of the run, and the session keeps it.
    const auto& reply = std::get<vorandel_ai::types::Message::Assistant>(fallback->value);
    AgentEvent event{AgentEvent::MessageComplete{
        vorandel_ai::types::AssistantMessage{reply.content, reply.stop_reason, reply.usage}}};
    run.lines.send(vorandel_platform::write_json(serialize_event(run.request_id, event)));
    outcome->added_messages.push_back(std::move(*fallback));
  }
  send_agent_end(run, reason, std::nullopt);
  if (run.persist) store_run(run, *outcome);
  send_event(run, "done",
             {{"end_reason", vorandel_agent::types::agent_end_reason_text(reason)},
              {"session_id", run.session_id}});
  if (run.final_reply) send_final_reply(run, reason, messages_json(outcome->messages), nullptr);
}

}  // namespace vorandel_cli_core::handler::agent
