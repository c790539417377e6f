/*
 * Turns the host's JSON answers into tool results and hands them to the calls waiting for them,
 * matched by request id. Reading is all or nothing: one unreadable part rejects the whole value.
 * The broker's methods are const because what they change lives behind `shared_`, where the mutex
 * guards the pending map and the counter is atomic. An entry has to be registered before the
 * host's answer arrives, or `update` and `respond` return false.
 */
#include "handler/agent/tool_rpc.h"

#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using Json = nlohmann::json;
using vorandel_platform::find_member;
using vorandel_platform::lenient_as;
using vorandel_platform::lenient_member;
using vorandel_tools::types::ImageContent;
using vorandel_tools::types::TextContent;
using vorandel_tools::types::ToolContent;

std::optional<ToolContent> read_content_item(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto type = lenient_member<std::string>(item, "type");
  // An absent "type" leaves an empty optional, which equals neither literal, so the item falls
  // through to the refusal at the end.
  if (type == "text") {
    auto text = lenient_member<std::string>(item, "text");
    if (!text) return std::nullopt;
    return ToolContent{TextContent{*text}};
  }
  if (type == "image") {
    auto data = lenient_member<std::string>(item, "data");
    auto media_type = lenient_member<std::string>(item, "media_type");
    if (!data || !media_type) return std::nullopt;
    return ToolContent{ImageContent{*data, *media_type}};
  }
  return std::nullopt;
}

std::optional<ToolResult> read_parts(const Json* content, const Json* is_error) {
  if (content == nullptr || !content->is_array()) return std::nullopt;
  ToolResult result;
  for (const auto& item : *content) {
    auto read = read_content_item(item);
    if (!read) return std::nullopt;
    result.content.push_back(std::move(*read));
  }
  // A missing flag keeps the ToolResult's own default, while a present one must be a boolean: null
  // or "true" rejects the result.
  if (is_error != nullptr) {
    if (!is_error->is_boolean()) return std::nullopt;
    result.is_error = is_error->get<bool>();
  }
  return result;
}

}  // namespace

std::optional<ToolResult> read_tool_result(const Json& value) {
  if (value.is_object()) {
    return read_parts(find_member(value, "content"), find_member(value, "is_error"));
  }
  if (value.is_array() && (value.size() == 1 || value.size() == 2)) {
    // A one-element array carries no flag, so [content] reads like an object without "is_error".
    return read_parts(&value[0], value.size() == 2 ? &value[1] : nullptr);
  }
  return std::nullopt;
}

std::optional<ToolRpcResultParams> read_tool_rpc_result_params(const Json& params) {
  const Json* request_id = nullptr;
  const Json* result = nullptr;
  if (params.is_object()) {
    request_id = find_member(params, "request_id");
    result = find_member(params, "result");
  } else if (params.is_array() && params.size() == 2) {
    request_id = &params[0];
    result = &params[1];
  }
  auto id = request_id ? lenient_as<std::string>(*request_id) : std::nullopt;
  if (!id || result == nullptr) return std::nullopt;
  auto read = read_tool_result(*result);
  if (!read) return std::nullopt;
  return ToolRpcResultParams{std::move(*id), std::move(*read)};
}

ToolRpcBroker::ToolRpcBroker(protocol::LineSender lines)
    : shared_(std::make_shared<Shared>(std::move(lines))) {}

std::string ToolRpcBroker::next_request_id() const {
  // `fetch_add` returns the count before the addition, so the first call turns 0 into "toolrpc-1".
  return "toolrpc-" + std::to_string(shared_->counter.fetch_add(1) + 1);
}

void ToolRpcBroker::register_pending(const std::string& request_id,
                                     PendingToolRpc pending) const {
  std::lock_guard lock(shared_->mutex);
  shared_->pending.insert_or_assign(request_id, std::move(pending));
}

bool ToolRpcBroker::update(const std::string& request_id, ToolResult partial) const {
  std::lock_guard lock(shared_->mutex);
  auto it = shared_->pending.find(request_id);
  if (it == shared_->pending.end()) return false;
  // Sending under the lock keeps `respond` from taking the entry between the lookup and the send,
  // so no partial result follows the final one.
  it->second.updates.send(std::move(partial));  // dropped when the call stopped listening
  return true;
}

bool ToolRpcBroker::respond(const std::string& request_id, ToolResult result) const {
  // Declared outside the locked block so that both the send and the release of the entry happen
  // after the mutex is free.
  std::optional<PendingToolRpc> pending;
  {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->pending.find(request_id);
    if (it == shared_->pending.end()) return false;
    pending = std::move(it->second);
    shared_->pending.erase(it);
  }
  if (pending->final_result) pending->final_result->send(std::move(result));
  return true;  // dropping `pending` closes its update channel
}

void ToolRpcBroker::remove(const std::string& request_id) const {
  std::lock_guard lock(shared_->mutex);
  // Erasing an id that `respond` has already taken does nothing.
  shared_->pending.erase(request_id);
}

}  // namespace vorandel_cli_core::handler::agent
