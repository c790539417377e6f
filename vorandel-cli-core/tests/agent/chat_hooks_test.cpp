/*
 * Feeds a hook run's start and end to the notification callback and reads the JSON lines it puts
 * on a channel, one for a chat with an id and one without.
 */
#include <gtest/gtest.h>

#include "handler/agent/chat_hooks.h"

namespace vorandel_cli_core::handler::agent {
namespace {

using nlohmann::json;

TEST(HookNotifications, OneLinePerRunEventWithTheChatsIdOrNull) {
  auto [lines, received] = vorandel_platform::make_channel<std::string>();
  hooks::HookRunSummary run;
  run.id = "hook-1";
  run.key = "k";
  run.started_at = 5;
  hook_notification_callback(lines, "c1")({hooks::HookRuntimeEvent::Kind::Started, run});
  hook_notification_callback(lines, std::nullopt)({hooks::HookRuntimeEvent::Kind::Completed, run});
  // Only id, key and started_at were set above, so the other run values expected here are the
  // defaults of HookRunSummary.
  EXPECT_EQ(*received.try_recv(),
            R"({"data":{"run":{"display_order":0,"entries":[],"event_name":"PreToolUse",)"
            R"("handler_type":"command","id":"hook-1","key":"k","source":"user","source_path":"",)"
            R"("started_at":5,"status":"running"}},"event":"hook.started","id":"c1"})");
  json completed = json::parse(*received.try_recv());
  EXPECT_EQ(completed["event"], "hook.completed");
  EXPECT_EQ(completed["id"], nullptr);
}

}  // namespace
}  // namespace vorandel_cli_core::handler::agent
