/*
 * Pins how plan_batch folds one incoming entry into a pending batch and decides what to schedule
 * next. A current state, an entry and a policy go in; the merged state, an action, a delay and a
 * media flag come out. The first two tests split those results between them, and the last two
 * cover the plan's JSON form and the readers that build the inputs from JSON.
 */
#include <gtest/gtest.h>

#include "handler/weixin/batch.h"

namespace vorandel_cli_core::handler::weixin::batch {
namespace {

using nlohmann::json;
using types::WeixinBatchAction;
using types::WeixinBatchEntry;
using types::WeixinBatchPolicy;
using types::WeixinBatchState;

TEST(WeixinBatch, MergesOneEntryIntoThePendingBatch) {
  struct Case {
    const char* name;
    WeixinBatchState current;
    WeixinBatchEntry entry;
    WeixinBatchState merged;
  };
  // States are written as text, has_media, message_ids, is_new_conv; entries hold a single
  // message_id instead of the list. Only the entry's text is trimmed, so a pending "  " joined
  // with "b" gives "  \nb".
  const Case cases[] = {
      {"first message, trimmed", {}, {" hi ", false, "m1", true}, {"hi", false, {"m1"}, true}},
      {"joined by a line feed", {"a", false, {"m1"}, false}, {"b", false, "m2", false},
       {"a\nb", false, {"m1", "m2"}, false}},
      {"blank text leaves the text", {"a", false, {}, false}, {"   ", false, "", false},
       {"a", false, {}, false}},
      {"pending text is never trimmed", {"  ", false, {}, false}, {"b", false, "", false},
       {"  \nb", false, {}, false}},
      {"id appended untrimmed, twice", {"", false, {" m2 "}, false}, {"", false, " m2 ", false},
       {"", false, {" m2 ", " m2 "}, false}},
      {"blank id not appended", {}, {"x", false, "  ", false}, {"x", false, {}, false}},
      {"media and new conversation stay set", {"", true, {}, true}, {"x", false, "", false},
       {"x", true, {}, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_batch(c.current, c.entry, WeixinBatchPolicy{}).state, c.merged) << c.name;
  }
}

TEST(WeixinBatch, MediaWithoutTextWaitsForACaption) {
  struct Case {
    const char* name;
    WeixinBatchState current;
    WeixinBatchEntry entry;
    WeixinBatchPolicy policy;
    WeixinBatchAction action;
    uint64_t delay_ms;
    bool emit_pending_media;
  };
  // The fields are delay_ms, media_only_hold_ms and flush_media_only. With the flag set, lone
  // media is flushed instead of expired, yet still after the 60000 hold and not after 600.
  const WeixinBatchPolicy flush_media{600, 60000, true};
  const Case cases[] = {
      {"media only", {}, {"", true, "m", false}, {}, WeixinBatchAction::ScheduleExpire, 60000,
       true},
      {"media only, flushed", {}, {"", true, "m", false}, flush_media,
       WeixinBatchAction::ScheduleFlush, 60000, false},
      {"caption after held media", {"", true, {"m"}, false}, {"look", false, "m2", false}, {},
       WeixinBatchAction::ScheduleFlush, 600, false},
      {"neither text nor media", {}, {"", false, "", false}, {7, 8, false},
       WeixinBatchAction::ScheduleFlush, 7, false},
  };
  // The decision rests on the merged state: held media plus the caption "look" is no longer media
  // only, so the short delay of 600 applies.
  for (const Case& c : cases) {
    auto plan = plan_batch(c.current, c.entry, c.policy);
    EXPECT_EQ(plan.action, c.action) << c.name;
    EXPECT_EQ(plan.delay_ms, c.delay_ms) << c.name;
    EXPECT_EQ(plan.emit_pending_media, c.emit_pending_media) << c.name;
  }
}

TEST(WeixinBatch, PlanJsonForm) {
  auto plan = plan_batch({}, {" hi ", false, "m1", true}, {});
  EXPECT_EQ(json(plan), json({{"state",
                               {{"text", "hi"},
                                {"has_media", false},
                                {"message_ids", {"m1"}},
                                {"is_new_conv", true}}},
                              {"action", "schedule_flush"},
                              {"delay_ms", 600},
                              {"emit_pending_media", false}}));
}

TEST(WeixinBatch, RecordsAreReadWholeOrNotAtAll) {
  // Both numbers are present, but the absent flag fails the whole read rather than taking a
  // default.
  auto policy = types::read_batch_policy(json({{"delay_ms", 1}, {"media_only_hold_ms", 2}}));
  ASSERT_FALSE(policy);
  EXPECT_EQ(policy.error().message(), "missing field `flush_media_only`");

  // An array is read by position in field order, so "m" in third place becomes message_id.
  auto positional = types::read_batch_entry(json::array({"t", true, "m", false}));
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->message_id, "m");

  // Numbers are not converted to booleans, so has_media given as 1 rejects the record.
  auto wrong = types::read_batch_state(
      json({{"text", "t"},
            {"has_media", 1},
            {"message_ids", json::array()},
            {"is_new_conv", false}}));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "invalid type: integer `1`, expected a boolean");
}

}  // namespace
}  // namespace vorandel_cli_core::handler::weixin::batch
