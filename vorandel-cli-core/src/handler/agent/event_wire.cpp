/*
 * Turns one agent event into the JSON object a host reads. serialize_event builds the envelope
 * from the request id and the event name and takes the data from payload, which picks its branch
 * at compile time by the event's variant alternative. Events about a whole tool call build on
 * call_fields, so start, update, end and refusal all carry the same id, input and name. No state
 * is kept between events.
 */
#include "handler/agent/event_wire.h"

#include <type_traits>

#include "vorandel_ai/types_json.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using Json = nlohmann::json;
using vorandel_agent::types::AgentEvent;
using vorandel_agent::types::ToolBlockSource;
using vorandel_tools::types::ToolCall;

// Absent text becomes JSON null, so the key stays in the object; an empty string stays "" and is
// not confused with absence.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json call_fields(const ToolCall& call) {
  return {{"id", call.id}, {"input", call.input}, {"name", call.name}};
}

// Serves both ToolUpdate and ToolEnd: a partial result also goes out under "result", so a reader
// tells the two apart by the event name.
Json call_with_result(const ToolCall& call, const vorandel_tools::types::ToolResult& result) {
  Json data = call_fields(call);
  data["result"] = vorandel_tools::types::to_json(result);
  return data;
}

// The payload of every event but "agent_start" (which has none).
std::optional<Json> payload(const AgentEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<Json> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, AgentEvent::AgentStart>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<E, AgentEvent::AgentEnd>) {
          return Json{{"error", optional_text(e.error)},
                      {"reason", vorandel_agent::types::agent_end_reason_text(e.reason)}};
        } else if constexpr (std::is_same_v<E, AgentEvent::TurnStart> ||
                             std::is_same_v<E, AgentEvent::TurnEnd>) {
          return Json{{"turn", e.turn}};
        } else if constexpr (std::is_same_v<E, AgentEvent::TextDelta> ||
                             std::is_same_v<E, AgentEvent::ThinkingDelta>) {
          // The data is the bare string, not an object. The parentheses matter: braces around a
          // single value can make nlohmann::json build a one-element array.
          return Json(e.text);
        } else if constexpr (std::is_same_v<E, AgentEvent::ToolCallStart>) {
          return Json{{"tool_id", e.id}};
        } else if constexpr (std::is_same_v<E, AgentEvent::ToolUseStart>) {
          return Json{{"name", e.name}, {"tool_id", e.id}};
        } else if constexpr (std::is_same_v<E, AgentEvent::ToolInputDelta>) {
          return Json{{"partial_json", e.delta}, {"tool_id", e.id}};
        } else if constexpr (std::is_same_v<E, AgentEvent::MessageComplete>) {
          return vorandel_ai::types::serialize(e.message);
        } else if constexpr (std::is_same_v<E, AgentEvent::ToolStart>) {
          return call_fields(e.call);
        } else if constexpr (std::is_same_v<E, AgentEvent::ToolEnd>) {
          return call_with_result(e.call, e.result);
        } else if constexpr (std::is_same_v<E, AgentEvent::ToolUpdate>) {
          return call_with_result(e.call, e.partial);
        } else if constexpr (std::is_same_v<E, AgentEvent::ToolBlocked>) {
          Json data = call_fields(e.call);
          data["reason"] = optional_text(e.reason);
          data["source"] = e.source ? Json(vorandel_agent::types::tool_block_source_text(*e.source))
                                    : Json(nullptr);
          return data;
        } else if constexpr (std::is_same_v<E, AgentEvent::Usage>) {
          return vorandel_ai::types::serialize(e.usage);
        } else {
          // A new AgentEvent alternative without its own branch stops the build here instead of
          // being written as a compaction.
          static_assert(std::is_same_v<E, AgentEvent::Compaction>);
          return Json{{"compacted", e.compacted_count},
                      {"reason", vorandel_agent::types::compaction_reason_text(e.reason)},
                      {"recent", e.kept_count}};
        }
      },
      event.value);
}

}  // namespace

Json serialize_event(const std::optional<std::string>& request_id, const AgentEvent& event) {
  Json line = Json::object();
  line["id"] = optional_text(request_id);
  line["event"] = vorandel_agent::types::event_name(event);
  // Without a payload the key is left out rather than set to null; an empty text delta still gives
  // "data": "", because the optional holds a value.
  if (auto data = payload(event)) line["data"] = std::move(*data);
  return line;
}

}  // namespace vorandel_cli_core::handler::agent
