#pragma once

// Tool calls that the host executes: the waiting tool registers a pending entry
// under a fresh id ("toolrpc-1", "toolrpc-2", ...), the host answers with
// "tool.update" (partial results) and "tool.respond" (the final one), which the
// stdio server hands over through this broker.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vorandel_cli_core/protocol.h"
#include "vorandel_platform/channel.h"
#include "vorandel_tools/types.h"

namespace vorandel_cli_core::handler::agent {

using vorandel_tools::types::ToolResult;

// One outstanding host-executed call: where its final and partial results go.
struct PendingToolRpc {
  std::shared_ptr<vorandel_platform::OneshotSender<ToolResult>> final_result;
  vorandel_platform::Sender<ToolResult> updates;
};

// The params of "tool.update" and "tool.respond".
struct ToolRpcResultParams {
  std::string request_id;
  ToolResult result;
};

// {"request_id": string, "result": tool result} or [request_id, result]; other
// members are ignored. Nothing when the params do not read.
std::optional<ToolRpcResultParams> read_tool_rpc_result_params(const nlohmann::json& params);

// A tool result in its JSON form: {"content": [...], "is_error"?} or
// [content, is_error?]. Nothing when it does not read.
std::optional<ToolResult> read_tool_result(const nlohmann::json& value);

// Copies share the pending map, the counter and the line sender.
class ToolRpcBroker {
 public:
  explicit ToolRpcBroker(protocol::LineSender lines);

  const protocol::LineSender& lines() const { return shared_->lines; }
  // "toolrpc-" and the next count, starting at 1.
  std::string next_request_id() const;

  void register_pending(const std::string& request_id, PendingToolRpc pending) const;
  // Hands a partial result to the pending call and keeps it; false when unknown.
  bool update(const std::string& request_id, ToolResult partial) const;
  // Removes the pending call and hands it the final result; false when unknown.
  bool respond(const std::string& request_id, ToolResult result) const;
  // Forgets a pending call (the waiting tool was cancelled).
  void remove(const std::string& request_id) const;

 private:
  struct Shared {
    explicit Shared(protocol::LineSender sender) : lines(std::move(sender)) {}
    protocol::LineSender lines;
    std::atomic<std::uint64_t> counter{0};
    std::mutex mutex;
    std::map<std::string, PendingToolRpc> pending;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace vorandel_cli_core::handler::agent
