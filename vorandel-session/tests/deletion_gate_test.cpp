// Deletion through the store: intents, the gate every session operation passes first, hidden
// sessions, and deletions resumed by a new store handle.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "deletion/background.h"
#include "session_test_values.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {
namespace {

namespace fs = std::filesystem;
using deletion::SessionDeleteIntentInput;
using deletion::SessionDeleteState;
using deletion::SessionDeleteTombstone;
using vorandel_ai::types::Message;
using vorandel_ai::types::UserContent;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

// Lets every background worker and sweep of this process finish.
void settle_background() {
  // ASSERT_TRUE needs a function that returns void; if the five minutes run out, it records a
  // fatal failure and leaves only this helper, not the test that called it.
  ASSERT_TRUE(deletion::detail::background_tasks().wait_all_until(std::chrono::steady_clock::now() +
                                                                  std::chrono::minutes(5)));
}

// Every store() call builds a new handle over the same two directories, so tests can drop one
// handle and see its effects through another. TearDown runs before tmp_ is destroyed, which keeps
// a late worker from touching the directories while they go away.
class DeletionGateTest : public ::testing::Test {
 protected:
  fs::path sessions() const { return tmp_.path() / "sessions"; }
  fs::path images() const { return tmp_.path() / "images"; }
  SessionStore store() const { return SessionStore(sessions(), images()); }
  void TearDown() override { settle_background(); }

  TempDir tmp_;
};

// Follows one deletion from intent to purge. The refusals are checked while the background worker
// may already be running; that is no race, because the id is refused with the same text before and
// after the purge.
TEST_F(DeletionGateTest, ASessionUnderDeletionIsRefusedAndHidden) {
  SessionStore s = store();
  ASSERT_TRUE(s.append("x", user_text("hello")));
  ASSERT_TRUE(s.append("keep", user_text("kept")));
  // Gives the deletion a second file to remove besides the session's own, checked after the purge.
  ASSERT_TRUE(s.save_compaction("x", types::CompactionData{"sum", 1, std::nullopt}));

  SessionDeleteIntentInput intent;
  intent.session_ids = {"x"};
  intent.channel_patch = deletion::ChannelPatchSummary{"weixin", "ref-1"};
  auto status = s.delete_intent(intent);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(status->state, SessionDeleteState::Pending);  // as committed
  EXPECT_EQ(status->retry_count, 0u);
  EXPECT_EQ(status->channel_patch->channel_ref, "ref-1");

  const std::string pending = "Session 'x' is pending deletion";
  EXPECT_EQ(s.append("x", user_text("more")).error().message(), pending);
  // An empty batch would write nothing, yet it is refused too: the gate is asked before the input
  // is looked at.
  EXPECT_EQ(s.append_all("x", {}).error().message(), pending);
  EXPECT_EQ(s.load("x").error().message(), pending);
  EXPECT_EQ(s.load_ui_records("x").error().message(), pending);
  EXPECT_EQ(s.load_stored_records("x").error().message(), pending);
  EXPECT_EQ(s.edit_message("x", 0, user_text("e")).error().message(), pending);
  EXPECT_EQ(s.delete_message("x", 0).error().message(), pending);
  EXPECT_EQ(s.save_compaction("x", types::CompactionData{"s", 1, std::nullopt}).error().message(),
            pending);
  EXPECT_EQ(s.load_compaction("x").error().message(), pending);
  EXPECT_EQ(s.backfill_record_ids("x").error().message(), pending);
  // This kind marks an ordinary deletion. A session blocked by a damaged tombstone reports
  // Kind::Delete instead, as the next test shows.
  EXPECT_EQ(s.ensure_session_not_deleted("x").error().kind, SessionError::Kind::PendingDeletion);
  // exists() returns a bare bool and cannot give a reason, so a hidden session simply counts as
  // absent, whether or not its file is still on disk.
  EXPECT_FALSE(s.exists("x"));
  // The gate compares the id exactly as given.
  EXPECT_TRUE(s.ensure_session_not_deleted(" x "));
  EXPECT_TRUE(s.exists("keep"));

  auto hidden = s.hidden_session_ids();
  ASSERT_TRUE(hidden);
  EXPECT_EQ(*hidden, std::set<std::string>{"x"});
  // Two metas go in, "x" is in the hidden set, so only "keep" comes out.
  EXPECT_EQ(filter_hidden_metas({{"x", "", "", 1}, {"keep", "", "", 1}}, *hidden).size(), 1u);

  // The files are removed by background work, so their absence can be checked only after waiting
  // for it.
  settle_background();
  EXPECT_FALSE(fs::exists(s.file_path("x")));
  EXPECT_FALSE(fs::exists(s.compaction_path("x")));
  EXPECT_TRUE(fs::exists(s.file_path("keep")));
  auto states = s.list_delete_states(std::vector<std::string>{"x"});
  ASSERT_TRUE(states);
  ASSERT_EQ(states->size(), 1u);
  EXPECT_EQ((*states)[0].state, SessionDeleteState::Purged);
  EXPECT_EQ((*states)[0].tombstone_id, status->tombstone_id);
  // Purged, but still blocking its id until the tombstone is collected.
  EXPECT_EQ(s.load("x").error().message(), pending);

  // A plain rewrite does not ask the gate.
  EXPECT_TRUE(s.rewrite("x", {}));
}

// Sets up two kinds of damage: bad.json cannot be parsed, so no session can be tied to it and it
// blocks none; stray.json parses but carries the wrong id, so the session it names stays blocked.
TEST_F(DeletionGateTest, AnUnreadableTombstoneBlocksOnlyItsOwnSessions) {
  SessionStore s = store();
  // Both sessions are written before the tombstones, since an append to "x" would be refused
  // afterwards.
  ASSERT_TRUE(s.append("x", user_text("named by the damaged tombstone")));
  ASSERT_TRUE(s.append("y", user_text("kept")));
  fs::create_directories(sessions() / ".delete-tombstones");
  write_bytes(sessions() / ".delete-tombstones" / "bad.json", "{");
  // The tombstone is well formed in itself. What makes it damaged is being stored as stray.json
  // while its id is "elsewhere".
  SessionDeleteTombstone stray;
  stray.tombstone_id = "elsewhere";
  stray.session_ids = {"x"};
  write_bytes(sessions() / ".delete-tombstones" / "stray.json",
              deletion::tombstone_file_text(stray));
  const std::string refused =
      "Delete error: Serialize error: tombstone_id `elsewhere` does not match the file name "
      "`stray.json`";

  // Every other session works as before.
  ASSERT_TRUE(s.append("y", user_text("more")));
  auto loaded = s.load("y");
  ASSERT_TRUE(loaded) << loaded.error().message();
  // "kept" from the setup plus "more" appended beside the damaged files.
  EXPECT_EQ(loaded->size(), 2u);
  EXPECT_TRUE(s.exists("y"));
  ASSERT_TRUE(s.append("z", user_text("new")));
  auto listed = s.list();
  ASSERT_TRUE(listed) << listed.error().message();
  // Sorted so that the comparison does not depend on the order list() returns. "x" is missing
  // although its file is still there.
  std::vector<std::string> ids;
  for (const auto& meta : *listed) ids.push_back(meta.session_id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"y", "z"}));
  // Asking for all states skips both damaged files and succeeds with nothing, while asking for "x"
  // by name further down returns the error.
  auto states = s.list_delete_states(std::nullopt);
  ASSERT_TRUE(states) << states.error().message();
  EXPECT_TRUE(states->empty());

  // The session it names stays refused and hidden, with the reason.
  auto expect_refused = [&](const auto& result) {
    // The lambda is generic because the calls return different result types. The check must come
    // first: error() is meant only for a failed result.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SessionError::Kind::Delete);
    EXPECT_EQ(result.error().message(), refused);
  };
  expect_refused(s.load("x"));
  expect_refused(s.append("x", user_text("no")));
  expect_refused(s.ensure_session_not_deleted("x"));
  expect_refused(s.list_delete_states(std::vector<std::string>{"x"}));
  EXPECT_FALSE(s.exists("x"));
  auto hidden = s.hidden_session_ids();
  ASSERT_TRUE(hidden) << hidden.error().message();
  EXPECT_EQ(*hidden, std::set<std::string>{"x"});
  SessionDeleteIntentInput intent;
  intent.session_ids = {"x"};
  // A new intent cannot replace the damaged tombstone: it fails with the same reason and the
  // session file stays.
  EXPECT_EQ(s.delete_intent(intent).error().message(), refused);
  EXPECT_TRUE(fs::exists(s.file_path("x")));

  // Deleting another session still works beside it.
  intent.session_ids = {"y"};
  ASSERT_TRUE(s.delete_intent(intent));
  settle_background();
  EXPECT_FALSE(fs::exists(s.file_path("y")));
  // A blank id is dropped from the intent, which leaves no ids at all. The gate, by contrast,
  // compares ids without trimming.
  intent.session_ids = {" "};
  EXPECT_EQ(s.delete_intent(intent).error().message(),
            "Delete error: invalid delete intent: missing session_ids");
}

// Plants tombstones by hand in three stages and checks that building a store is enough to bring
// each of them to Purged.
TEST_F(DeletionGateTest, ANewStoreHandleResumesInterruptedDeletions) {
  // Left behind by a process that stopped half way: one tombstone before its first step, one
  // after the primary step, one waiting for a retry that is due.
  fs::create_directories(sessions());
  for (const char* id : {"a", "b", "c"}) {
    write_bytes(sessions() / (std::string(id) + ".jsonl"), "{}\n");
    write_bytes(sessions() / (std::string(id) + ".meta.json"), "{}");
  }
  // Writes the tombstones directly, without delete_intent, and later reads them back to see how
  // far they got.
  deletion::SessionDeleteController controller(sessions(), image_store::ImageStore(images()));
  SessionDeleteTombstone a;
  a.tombstone_id = "ta";
  a.session_ids = {"a"};
  // Copies of a, so that only the fields set here differ; a itself keeps the default state and has
  // no error or retry.
  SessionDeleteTombstone b = a;
  b.tombstone_id = "tb";
  b.session_ids = {"b"};
  b.state = SessionDeleteState::PrimaryDeleted;
  // Makes the disk agree with PrimaryDeleted: the .jsonl file is gone and the .meta.json file is
  // left for the resumed run to remove.
  fs::remove(sessions() / "b.jsonl");
  SessionDeleteTombstone c = a;
  c.tombstone_id = "tc";
  c.session_ids = {"c"};
  c.retry_count = 1;
  c.last_error = "IO error: earlier";
  c.next_retry_at = 1;
  for (const auto& t : {a, b, c}) ASSERT_TRUE(controller.write_tombstone(t));

  settle_background();
  { SessionStore restarted = store(); }
  // The handle was destroyed at its closing brace, so the work it started has to finish without
  // it.
  settle_background();
  for (const char* id : {"a", "b", "c"}) {
    EXPECT_FALSE(fs::exists(sessions() / (std::string(id) + ".jsonl"))) << id;
    EXPECT_FALSE(fs::exists(sessions() / (std::string(id) + ".meta.json"))) << id;
  }
  for (const char* id : {"ta", "tb", "tc"}) {
    auto loaded = controller.load_tombstone(id);
    // The outer check is that the read succeeded, the inner one that a tombstone was found:
    // purging removes the session's files but keeps the tombstone.
    ASSERT_TRUE(loaded && *loaded) << id;
    EXPECT_EQ((*loaded)->state, SessionDeleteState::Purged) << id;
    // Matters for "tc", which started with an error from its earlier try; success has to clear it.
    EXPECT_FALSE((*loaded)->last_error) << id;
  }
}

}  // namespace
}  // namespace vorandel_session::store
