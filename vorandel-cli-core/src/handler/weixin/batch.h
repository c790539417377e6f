#pragma once

// Inbound batching: people often send one thought as several quick messages, or
// a picture first and its caption a moment later. The host collects the allowed
// messages of a conversation into a pending batch and waits a little before it
// runs a chat; this decides, for one more message, the merged batch and what the
// host should schedule next. The host keeps the batches and runs the timers.

#include "handler/weixin/types.h"

namespace vorandel_cli_core::handler::weixin::batch {

types::WeixinBatchPlan plan_batch(types::WeixinBatchState current,
                                  const types::WeixinBatchEntry& entry,
                                  const types::WeixinBatchPolicy& policy);

}  // namespace vorandel_cli_core::handler::weixin::batch
