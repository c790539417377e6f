#pragma once

// A tool the host executes: it stands in for one entry of a chat's "tools"
// param. Each call writes a "tool.execute" event with a fresh "toolrpc-N" id and
// waits, without a time limit, for the host's "tool.respond" (partial results
// through "tool.update" become progress) or for the chat's cancellation, which
// writes "tool.cancel".

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler/agent/tool_rpc.h"
#include "vorandel_cli_core/handler/profile.h"
#include "vorandel_tools/types.h"

namespace vorandel_cli_core::handler::agent {

inline constexpr std::string_view kToolRpcChannelClosed = "tool RPC response channel closed";
inline constexpr std::string_view kToolExecutionCancelled = "Tool execution cancelled";

struct BridgeToolSpec {
  std::string name;
  std::string description;
  nlohmann::json parameters;
  bool deferred = false;
  std::vector<std::string> tags;
  std::optional<std::string> prompt_snippet;
  std::optional<std::vector<std::string>> prompt_guidelines;  // never an empty list
};

class BridgeRpcTool : public vorandel_tools::types::Tool {
 public:
  BridgeRpcTool(BridgeToolSpec spec, std::optional<std::string> request_id, ToolRpcBroker broker)
      : spec_(std::move(spec)), request_id_(std::move(request_id)), broker_(std::move(broker)) {}

  std::string_view name() const override { return spec_.name; }
  std::string_view description() const override { return spec_.description; }
  nlohmann::json parameters() const override { return spec_.parameters; }
  bool deferred() const override { return spec_.deferred; }
  std::vector<std::string_view> tags() const override;
  std::optional<std::string_view> prompt_snippet() const override;
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override;

  vorandel_tools::types::ToolResult execute(
      nlohmann::json arguments, const vorandel_platform::CancellationToken& cancel,
      const vorandel_tools::types::ToolUpdate* on_update) const override;

 private:
  BridgeToolSpec spec_;
  std::optional<std::string> request_id_;  // "id" of the events this tool writes
  ToolRpcBroker broker_;
};

// Reads one host tool entry; nothing when it has no string "name".
std::optional<BridgeToolSpec> read_bridge_tool_spec(const nlohmann::json& spec);

// The host tools of a chat, in order: unreadable entries and names the profile
// does not allow are dropped.
std::vector<vorandel_tools::types::ToolHandle> build_host_tools(
    const nlohmann::json& tools, const std::optional<std::string>& request_id,
    const ToolRpcBroker& broker, profile::RuntimeProfile profile);

}  // namespace vorandel_cli_core::handler::agent
