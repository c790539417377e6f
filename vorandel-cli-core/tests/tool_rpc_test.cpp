/*
 * Checks how a tool result sent back by request id is read and how it reaches the call that waits
 * for it. The reader takes its params as an object or as a positional array and gives nothing for
 * malformed ones. The broker holds each pending call under its id, with a one-shot sender for the
 * final result and a channel for partial ones. An update leaves the call pending; a response
 * delivers the result and removes it.
 */
#include <gtest/gtest.h>

#include "handler/agent/tool_rpc.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using nlohmann::json;

TEST(ToolRpcParams, ReadsObjectAndPositionalForms) {
  auto object = read_tool_rpc_result_params(
      json::parse(R"({"request_id":"toolrpc-1","result":{"content":[{"type":"text","text":"hi"}]},"x":1})"));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->request_id, "toolrpc-1");
  EXPECT_EQ(object->result, ToolResult::text("hi"));
  // The result is positional as well: its content blocks first, then is_error.
  auto positional = read_tool_rpc_result_params(
      json::parse(R"(["toolrpc-2",[[{"type":"image","data":"AA==","media_type":"image/png"}],true]])"));
  ASSERT_TRUE(positional);
  EXPECT_TRUE(positional->result.is_error);
  // An unknown key such as "x" above is ignored, but a missing field, a wrong type or an unknown
  // block type rejects the whole.
  for (const char* bad : {R"({"request_id":"a"})", R"({"result":{"content":[]}})",
                          R"({"request_id":1,"result":{"content":[]}})",
                          R"({"request_id":"a","result":{"content":[{"type":"video"}]}})",
                          R"({"request_id":"a","result":{"content":[],"is_error":"no"}})",
                          R"("text")"}) {
    EXPECT_FALSE(read_tool_rpc_result_params(json::parse(bad))) << bad;
  }
}

TEST(ToolRpcBroker, UpdatesKeepTheCallAndTheResponseEndsIt) {
  auto [lines, lines_rx] = vorandel_platform::make_channel<std::string>();
  ToolRpcBroker broker(lines);
  EXPECT_EQ(broker.next_request_id(), "toolrpc-1");
  ToolRpcBroker copy = broker;
  EXPECT_EQ(copy.next_request_id(), "toolrpc-2");  // copies share the counter

  auto [final_tx, final_rx] = vorandel_platform::make_oneshot<ToolResult>();
  auto [updates_tx, updates_rx] = vorandel_platform::make_channel<ToolResult>();
  broker.register_pending(
      "toolrpc-2",
      PendingToolRpc{std::make_shared<vorandel_platform::OneshotSender<ToolResult>>(
                         std::move(final_tx)),
                     updates_tx});
  { auto dropped = std::move(updates_tx); }

  EXPECT_TRUE(copy.update("toolrpc-2", ToolResult::text("partial")));
  EXPECT_EQ(*updates_rx.try_recv(), ToolResult::text("partial"));
  EXPECT_TRUE(copy.respond("toolrpc-2", ToolResult::text("final")));
  EXPECT_EQ(*final_rx.try_recv(), ToolResult::text("final"));
  // Closed shows that the response dropped the broker's sender too, as the test's own is already
  // gone.
  EXPECT_EQ(updates_rx.try_recv().error().kind, vorandel_platform::RecvError::Kind::Closed);
  EXPECT_FALSE(broker.respond("toolrpc-2", ToolResult::text("again")));
  EXPECT_FALSE(broker.update("toolrpc-2", ToolResult::text("late")));
}

}  // namespace
}  // namespace vorandel_cli_core::handler::agent
