/*
 * Turns the host's tool entries into tools the agent loop can call, and carries out a call by
 * trading event lines with the host. build_host_tools reads the entries through
 * read_bridge_tool_spec and wraps those that pass in a BridgeRpcTool, which holds the chat's
 * request id and its own copy of the broker. execute registers a pending entry with that broker,
 * sends "tool.execute" and blocks on the update channel until the entry is gone or the chat is
 * cancelled. The final result travels on a separate one-shot channel, read after the update
 * channel has closed.
 */
#include "handler/agent/bridge_rpc_tool.h"

#include "handler/profile_rules.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using Json = nlohmann::json;
using vorandel_platform::lenient_member;
using vorandel_platform::RecvError;
using vorandel_tools::types::ToolResult;

// Without a request id the line still has an "id" member, set to null.
std::string host_event_line(const std::optional<std::string>& id, const char* event, Json data) {
  Json line = {{"data", std::move(data)},
               {"event", event},
               {"id", id ? Json(*id) : Json(nullptr)}};
  return vorandel_platform::write_json(line);
}

}  // namespace

std::optional<BridgeToolSpec> read_bridge_tool_spec(const Json& spec) {
  auto name = lenient_member<std::string>(spec, "name");
  if (!name) return std::nullopt;
  BridgeToolSpec tool;
  tool.name = std::move(*name);
  tool.description = lenient_member<std::string>(spec, "description").value_or("");
  // "input_schema" wins over "parameters" when an entry has both, and the value is copied as it
  // stands.
  if (auto schema = spec.find("input_schema"); schema != spec.end()) {
    tool.parameters = *schema;
  } else if (auto parameters = spec.find("parameters"); parameters != spec.end()) {
    tool.parameters = *parameters;
  } else {
    // Both inner lists are pairs that start with a string, so this becomes an object:
    // {"properties":{},"type":"object"}, a schema that declares no arguments.
    tool.parameters = {{"type", "object"}, {"properties", Json::object()}};
  }
  tool.deferred = lenient_member<bool>(spec, "deferred").value_or(false);
  if (auto tags = spec.find("tags"); tags != spec.end() && tags->is_array()) {
    tool.tags = vorandel_platform::lenient_strings(*tags);
  }
  tool.prompt_snippet = lenient_member<std::string>(spec, "prompt_snippet");
  if (auto guidelines = spec.find("prompt_guidelines");
      guidelines != spec.end() && guidelines->is_array()) {
    auto texts = vorandel_platform::lenient_strings(*guidelines);
    // A list without usable strings leaves the field unset, which keeps its rule of never holding
    // an empty list.
    if (!texts.empty()) tool.prompt_guidelines = std::move(texts);
  }
  return tool;
}

std::vector<vorandel_tools::types::ToolHandle> build_host_tools(
    const Json& tools, const std::optional<std::string>& request_id, const ToolRpcBroker& broker,
    profile::RuntimeProfile profile) {
  std::vector<vorandel_tools::types::ToolHandle> out;
  for (const auto& entry : tools) {
    auto spec = read_bridge_tool_spec(entry);
    // The test of spec must come first, since the name is read through it.
    if (!spec || !profile::allows_tool(profile, spec->name)) continue;
    out.push_back(std::make_shared<BridgeRpcTool>(std::move(*spec), request_id, broker));
  }
  return out;
}

std::vector<std::string_view> BridgeRpcTool::tags() const {
  // The views point into spec_, so they hold no longer than the tool itself; the two getters below
  // work the same way.
  return {spec_.tags.begin(), spec_.tags.end()};
}

std::optional<std::string_view> BridgeRpcTool::prompt_snippet() const {
  if (!spec_.prompt_snippet) return std::nullopt;
  return std::string_view(*spec_.prompt_snippet);
}

std::optional<std::vector<std::string_view>> BridgeRpcTool::prompt_guidelines() const {
  if (!spec_.prompt_guidelines) return std::nullopt;
  return std::vector<std::string_view>(spec_.prompt_guidelines->begin(),
                                       spec_.prompt_guidelines->end());
}

ToolResult BridgeRpcTool::execute(Json arguments,
                                  const vorandel_platform::CancellationToken& cancel,
                                  const vorandel_tools::types::ToolUpdate* on_update) const {
  // This id ties the pending entry to the event lines of the call, so that the host's answer finds
  // its way back here.
  std::string rpc_id = broker_.next_request_id();
  auto [final_tx, final_rx] = vorandel_platform::make_oneshot<ToolResult>();
  auto [updates_tx, updates_rx] = vorandel_platform::make_channel<ToolResult>();
  // The pending entry holds the only update sender: when "tool.respond" removes
  // the entry (after handing over the final result) the update channel closes,
  // which is what ends the wait below.
  broker_.register_pending(
      rpc_id, PendingToolRpc{std::make_shared<vorandel_platform::OneshotSender<ToolResult>>(
                                 std::move(final_tx)),
                             std::move(updates_tx)});
  // Sent after the entry is registered: a host that answers at once would otherwise name an id the
  // broker does not know yet.
  broker_.lines().send(host_event_line(
      request_id_, "tool.execute",
      {{"name", spec_.name}, {"params", std::move(arguments)}, {"request_id", rpc_id}}));

  while (true) {
    auto update = updates_rx.recv(cancel);
    if (update) {
      // Without a listener (a null pointer or an empty function) the update is dropped and the
      // wait goes on.
      if (on_update != nullptr && *on_update) (*on_update)(std::move(*update));
      continue;
    }
    if (update.error().kind == RecvError::Kind::Cancelled) {
      // The entry goes before the host is told, so a late answer to this id finds nothing pending.
      broker_.remove(rpc_id);
      broker_.lines().send(host_event_line(request_id_, "tool.cancel", {{"request_id", rpc_id}}));
      return ToolResult::error(std::string(kToolExecutionCancelled));
    }
    break;  // closed: the entry is gone, with or without a final result
  }
  // No wait is needed: the result is handed over before the entry is removed, so by now it is
  // either here or will not come.
  auto result = final_rx.try_recv();
  if (!result) return ToolResult::error(std::string(kToolRpcChannelClosed));
  return std::move(*result);
}

}  // namespace vorandel_cli_core::handler::agent
