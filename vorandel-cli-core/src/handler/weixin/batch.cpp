#include "handler/weixin/batch.h"

#include <string_view>
#include <utility>

#include "vorandel_platform/text.h"

namespace vorandel_cli_core::handler::weixin::batch {

using types::WeixinBatchAction;
using types::WeixinBatchPlan;

WeixinBatchPlan plan_batch(types::WeixinBatchState current, const types::WeixinBatchEntry& entry,
                           const types::WeixinBatchPolicy& policy) {
  // The pending text is kept as it came; only the new piece is trimmed.
  std::string_view text = vorandel_platform::trim(entry.text);
  if (!text.empty()) {
    if (!current.text.empty()) current.text += '\n';
    current.text += text;
  }
  current.has_media = current.has_media || entry.has_media;
  if (!vorandel_platform::trim(entry.message_id).empty()) {
    current.message_ids.push_back(entry.message_id);
  }
  current.is_new_conv = current.is_new_conv || entry.is_new_conv;

  WeixinBatchPlan plan;
  if (current.text.empty() && current.has_media) {
    // Media without a caption yet: hold them for a caption that may follow.
    plan.action = policy.flush_media_only ? WeixinBatchAction::ScheduleFlush
                                          : WeixinBatchAction::ScheduleExpire;
    plan.delay_ms = policy.media_only_hold_ms;
    plan.emit_pending_media = !policy.flush_media_only;
  } else {
    plan.action = WeixinBatchAction::ScheduleFlush;
    plan.delay_ms = policy.delay_ms;
    plan.emit_pending_media = false;
  }
  plan.state = std::move(current);
  return plan;
}

}  // namespace vorandel_cli_core::handler::weixin::batch
