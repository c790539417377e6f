// The deletion controller's state machine, driven step by step on a clock the test sets.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_session/deletion.h"

namespace vorandel_session::deletion {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;
using Kind = AdvanceOutcome::Kind;

// Expected times are written as this start, in milliseconds, plus an offset, so the tests never
// depend on the real clock.
constexpr std::uint64_t kStart = 1700000000000;

// Holds a temporary directory tree and a clock that the controllers read. Each helper builds a new
// controller, so a later call sees only what an earlier one left in the files; that way the tests
// also check what was persisted, not just what was returned.
class DeletionControllerTest : public ::testing::Test {
 protected:
  fs::path sessions() const { return tmp_.path() / "sessions"; }
  fs::path images() const { return tmp_.path() / "images"; }
  fs::path scratch() const { return tmp_.path() / "scratch"; }
  // The lambda copies the shared pointer, not the number, so a controller reads the current time
  // at every call and advance_clock affects controllers that already exist.
  SessionDeleteController controller() const {
    return SessionDeleteController(sessions(), image_store::ImageStore(images()),
                                   [clock = clock_] { return *clock; });
  }
  void set_clock(std::uint64_t ms) { *clock_ = ms; }
  void advance_clock(std::uint64_t ms) { *clock_ += ms; }

  // Every file a session can have: conversation, compaction, metadata, images, scratch.
  void make_session(const std::string& id) {
    fs::create_directories(sessions());
    write_bytes(sessions() / (id + ".jsonl"), "{}\n");
    write_bytes(sessions() / (id + ".compaction.json"), "{}");
    write_bytes(sessions() / (id + ".meta.json"), "{}");
    fs::create_directories(images() / id);
    write_bytes(images() / id / "a.png", "png");
    // The nested directory means the scratch entry can only go by a recursive removal.
    fs::create_directories(scratch() / id / "deep");
  }
  std::vector<fs::path> session_paths(const std::string& id) const {
    return {sessions() / (id + ".jsonl"), sessions() / (id + ".compaction.json"),
            sessions() / (id + ".meta.json"), images() / id, scratch() / id};
  }
  // Blocks a removal: a file removal never takes a directory.
  void block(const fs::path& file) {
    // The regular file has to go first, because create_directories fails when a file already has
    // that name.
    fs::remove(file);
    // The child keeps the directory non-empty, so even fs::remove, which accepts an empty
    // directory, would fail on it.
    fs::create_directories(file / "inside");
  }
  // Leaves nothing at the path; the original file is not put back. The next attempt must therefore
  // accept an absent file as already removed.
  void unblock(const fs::path& file) { fs::remove_all(file); }

  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. On
  // failure the test is marked failed and goes on with a default tombstone instead of
  // dereferencing an error.
  SessionDeleteTombstone commit(std::vector<std::string> ids,
                                std::optional<std::string> linked = std::nullopt) {
    SessionDeleteIntentInput intent;
    intent.session_ids = std::move(ids);
    intent.linked_session_id = std::move(linked);
    intent.abandon_scratch = true;
    // The controller's constructor is not given a scratch directory, so its location travels in
    // the intent, along with the flag that asks for its removal.
    intent.scratch_root = scratch().string();
    auto tombstone = controller().commit_intent(intent);
    EXPECT_TRUE(tombstone) << tombstone.error().message();
    return tombstone ? *tombstone : SessionDeleteTombstone{};
  }
  // Two layers are checked: the outer one says the read succeeded, the inner one that a tombstone
  // exists. The && keeps the inner check from touching a failed result.
  SessionDeleteTombstone load(const std::string& id) {
    auto loaded = controller().load_tombstone(id);
    EXPECT_TRUE(loaded && *loaded);
    return loaded && *loaded ? **loaded : SessionDeleteTombstone{};
  }
  AdvanceOutcome advance(const std::string& id) {
    auto outcome = controller().advance_tombstone_by_id(id);
    EXPECT_TRUE(outcome) << outcome.error().message();
    return outcome ? *outcome : AdvanceOutcome{Kind::Missing};
  }

  TempDir tmp_;
  std::shared_ptr<std::uint64_t> clock_ = std::make_shared<std::uint64_t>(kStart);
};

TEST_F(DeletionControllerTest, AFreshTombstoneRunsToPurgedAndIsCollectedLater) {
  make_session("s1");
  make_session("keep");
  SessionDeleteTombstone t = commit({"s1"});
  EXPECT_EQ(t.state, SessionDeleteState::Pending);
  EXPECT_EQ(t.requested_at, kStart);
  EXPECT_EQ(t.tombstone_id.size(), 36u);
  EXPECT_EQ(load(t.tombstone_id).state, SessionDeleteState::Pending);

  // A single call carries the tombstone through both the primary and the secondary step; the clock
  // does not move in between, which is why purged_at below still equals kStart.
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Done);
  for (const auto& path : session_paths("s1")) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : session_paths("keep")) EXPECT_TRUE(fs::exists(path)) << path;
  SessionDeleteTombstone purged = load(t.tombstone_id);
  EXPECT_EQ(purged.state, SessionDeleteState::Purged);
  EXPECT_EQ(purged.purged_at, kStart);
  EXPECT_EQ(purged.retry_count, 0u);

  // Still listed, and still blocking its id, until the window has passed.
  advance_clock(kPurgedRetentionMs - 1);
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Idle);
  auto listed = controller().list_states(std::nullopt);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1u);
  // The window's end is inclusive: one millisecond short of it the tombstone was Idle and listed,
  // and at exactly purged_at + kPurgedRetentionMs it is collected.
  advance_clock(1);
  listed = controller().list_states(std::nullopt);  // its sweep removes the file
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(fs::exists(sessions() / ".delete-tombstones" / (t.tombstone_id + ".json")));
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Missing);
}

TEST_F(DeletionControllerTest, PrimaryFailuresRetryTwiceThenPark) {
  make_session("s1");
  block(sessions() / "s1.jsonl");
  SessionDeleteTombstone t = commit({"s1"});
  // This is Linux's error 21, which it gives for unlinking a directory, so the expected text is
  // tied to that platform.
  const std::string error = "IO error: Is a directory (os error 21)";

  AdvanceOutcome first = advance(t.tombstone_id);
  EXPECT_EQ(first.kind, Kind::RetryAt);
  EXPECT_EQ(first.retry_at, kStart + 5000);
  SessionDeleteTombstone after = load(t.tombstone_id);
  EXPECT_EQ(after.state, SessionDeleteState::Pending);
  EXPECT_EQ(after.retry_count, 1u);
  EXPECT_EQ(after.last_error, error);
  EXPECT_EQ(after.next_retry_at, kStart + 5000);

  // Not attempted before its time, by anyone.
  advance_clock(4999);
  // At kStart + 4999 the call only reports the stored retry time; the unchanged count on the next
  // line shows that no attempt was made.
  EXPECT_EQ(advance(t.tombstone_id).retry_at, kStart + 5000);
  EXPECT_EQ(load(t.tombstone_id).retry_count, 1u);

  advance_clock(1);
  AdvanceOutcome second = advance(t.tombstone_id);
  EXPECT_EQ(second.kind, Kind::RetryAt);
  // The delay doubles and is counted from the failed attempt, not from the request: the second
  // attempt ran at kStart + 5000, so the next is due at kStart + 15000.
  EXPECT_EQ(second.retry_at, kStart + 5000 + 10000);
  EXPECT_EQ(load(t.tombstone_id).retry_count, 2u);

  advance_clock(10000);
  // The third attempt, at exactly kStart + 15000, fails too. It raises the count to 3 and clears
  // the retry time, so there is nothing left to wait for and the answer is Idle, not RetryAt.
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Idle);
  SessionDeleteTombstone parked = load(t.tombstone_id);
  EXPECT_EQ(parked.state, SessionDeleteState::CleanupFailed);
  EXPECT_EQ(parked.retry_count, 3u);
  EXPECT_FALSE(parked.next_retry_at);
  EXPECT_EQ(parked.last_error, error);
  advance_clock(600000);
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Idle);  // parked until an intent resets it

  // A new intent for one of its ids starts it over, from the step whose files remain.
  SessionDeleteTombstone reset = commit({"other", "s1"});
  EXPECT_EQ(reset.tombstone_id, t.tombstone_id);
  EXPECT_EQ(reset.session_ids, std::vector<std::string>{"s1"});
  EXPECT_EQ(reset.state, SessionDeleteState::Pending);
  EXPECT_EQ(reset.retry_count, 0u);
  EXPECT_FALSE(reset.last_error);
  EXPECT_EQ(load(t.tombstone_id).state, SessionDeleteState::Pending);

  unblock(sessions() / "s1.jsonl");
  // The clock has not moved since the reset, so a reset tombstone may be attempted at once.
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Done);
  for (const auto& path : session_paths("s1")) EXPECT_FALSE(fs::exists(path)) << path;
}

TEST_F(DeletionControllerTest, FailuresOfBothStepsShareOneCount) {
  make_session("s1");
  block(sessions() / "s1.compaction.json");
  SessionDeleteTombstone t = commit({"s1"});
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::RetryAt);
  EXPECT_FALSE(fs::exists(sessions() / "s1.jsonl"));  // removed before the failure: stays so

  unblock(sessions() / "s1.compaction.json");
  // The metadata file belongs to the secondary step. Blocking it now lets the next advance finish
  // the primary step and then fail in the second one within the same call.
  block(sessions() / "s1.meta.json");
  advance_clock(5000);
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::RetryAt);
  SessionDeleteTombstone secondary = load(t.tombstone_id);
  EXPECT_EQ(secondary.state, SessionDeleteState::SecondaryPending);
  // Moving on to the secondary step does not restart the count: one primary failure plus one
  // secondary failure makes 2, so the next failure, the third overall, parks the tombstone.
  EXPECT_EQ(secondary.retry_count, 2u);
  advance_clock(10000);
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Idle);
  EXPECT_EQ(load(t.tombstone_id).state, SessionDeleteState::CleanupFailed);

  // No primary file is left, so a reset resumes with the secondary step.
  SessionDeleteTombstone reset = commit({"s1"});
  EXPECT_EQ(reset.state, SessionDeleteState::SecondaryPending);
  EXPECT_EQ(reset.retry_count, 0u);
  unblock(sessions() / "s1.meta.json");
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Done);
  EXPECT_EQ(load(t.tombstone_id).retry_count, 0u);
}

TEST_F(DeletionControllerTest, IntentsFindTheTombstoneThatCoversThem) {
  SessionDeleteIntentInput blank;
  blank.session_ids = {" ", ""};
  auto refused = controller().commit_intent(blank);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid delete intent: missing session_ids");
  // The refusal comes before anything is written; not even the sessions directory is created.
  EXPECT_FALSE(fs::exists(sessions()));

  // With no ids in the list, the linked id becomes the one to delete. It is trimmed for
  // session_ids, while linked_session_id keeps the text as it was given.
  SessionDeleteTombstone linked = commit({}, " x ");
  EXPECT_EQ(linked.session_ids, std::vector<std::string>{"x"});
  EXPECT_EQ(linked.linked_session_id, " x ");

  SessionDeleteTombstone a = commit({"a"});
  // Moves the clock so that a renewed request time would show: the second commit must return the
  // old tombstone with requested_at still at kStart.
  advance_clock(10);
  SessionDeleteTombstone again = commit({"a", "b"});  // 'b' is not taken on
  EXPECT_EQ(again.tombstone_id, a.tombstone_id);
  EXPECT_EQ(again.requested_at, kStart);
  EXPECT_EQ(again.session_ids, std::vector<std::string>{"a"});
  // The filter narrows only what is returned. The sweep inside this call also runs the tombstone
  // for 'a', which is how it comes to be Purged below.
  auto b_states = controller().list_states(std::vector<std::string>{"b"});
  ASSERT_TRUE(b_states);
  EXPECT_TRUE(b_states->empty());

  // A purged tombstone (the listing's sweep got it there) covers its ids until its window has
  // passed and a sweep removed it.
  EXPECT_EQ(load(a.tombstone_id).state, SessionDeleteState::Purged);
  // Unlike a parked tombstone, a purged one is returned as it is and not started over.
  EXPECT_EQ(commit({"a"}).state, SessionDeleteState::Purged);
  advance_clock(kPurgedRetentionMs);
  ASSERT_TRUE(controller().reconcile_all());
  SessionDeleteTombstone fresh = commit({"a"});
  EXPECT_NE(fresh.tombstone_id, a.tombstone_id);
  EXPECT_EQ(fresh.state, SessionDeleteState::Pending);
}

TEST_F(DeletionControllerTest, ListingFiltersAndOrders) {
  // Written by hand: one with no ids, and two with the same request time.
  SessionDeleteTombstone empty;
  empty.tombstone_id = "empty";
  empty.requested_at = kStart + 50;
  ASSERT_TRUE(controller().write_tombstone(empty));
  SessionDeleteTombstone parked;
  parked.tombstone_id = "parked";
  parked.session_ids = {"p"};
  // A parked state keeps the listing's sweep from running this tombstone, so it is still there
  // unchanged when the order is checked.
  parked.state = SessionDeleteState::CleanupFailed;
  parked.requested_at = kStart + 100;
  ASSERT_TRUE(controller().write_tombstone(parked));
  for (const char* id : {"same-1", "same-2"}) {
    SessionDeleteTombstone t;
    t.tombstone_id = id;
    t.session_ids = {std::string("s-") + id};
    t.requested_at = kStart;
    t.state = SessionDeleteState::CleanupFailed;
    ASSERT_TRUE(controller().write_tombstone(t));
  }

  auto all = controller().list_states(std::nullopt);
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 4u);
  // Newest request first: kStart + 100, then kStart + 50, then the two at kStart.
  EXPECT_EQ((*all)[0].tombstone_id, "parked");
  EXPECT_EQ((*all)[1].tombstone_id, "empty");
  EXPECT_EQ((*all)[1].state, SessionDeleteState::Purged);  // ran through, removing nothing
  // Equal times keep directory order.
  auto on_disk = controller().read_tombstones();
  ASSERT_TRUE(on_disk);
  // Directory order is unspecified, so the expected order of the two equal entries is read from
  // the disk instead of being written down here.
  std::vector<std::string> disk_order;
  for (const auto& t : on_disk->tombstones) {
    if (t.requested_at == kStart) disk_order.push_back(t.tombstone_id);
  }
  EXPECT_EQ((std::vector<std::string>{(*all)[2].tombstone_id, (*all)[3].tombstone_id}), disk_order);

  // An empty list asks for no sessions and gets nothing, whereas nullopt asks for all of them.
  // Blank ids count as no ids, and do not match the tombstone without any.
  auto none = controller().list_states(std::vector<std::string>{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto blanks = controller().list_states(std::vector<std::string>{" ", ""});
  ASSERT_TRUE(blanks);
  EXPECT_TRUE(blanks->empty());
  auto p = controller().list_states(std::vector<std::string>{" p "});
  ASSERT_TRUE(p);
  ASSERT_EQ(p->size(), 1u);
  EXPECT_EQ((*p)[0].tombstone_id, "parked");
}

TEST_F(DeletionControllerTest, AnUnreadableTombstoneHoldsOnlyTheSessionsItNames) {
  make_session("s1");
  make_session("s2");
  // Well-formed, but its id field names another tombstone: nothing may drive it.
  SessionDeleteTombstone stray;
  stray.tombstone_id = "elsewhere";
  stray.session_ids = {"s1"};
  fs::create_directories(sessions() / ".delete-tombstones");
  // Written straight to disk, since the file name has to disagree with the id inside it.
  write_bytes(sessions() / ".delete-tombstones" / "stray.json", tombstone_file_text(stray));
  // Cut-off JSON names no session that could be read, so this file holds back no request.
  write_bytes(sessions() / ".delete-tombstones" / "broken.json", "{");
  const std::string stray_error =
      "Serialize error: tombstone_id `elsewhere` does not match the file name `stray.json`";

  // Every other deletion goes on: its intent, its sweep and its listing.
  SessionDeleteTombstone t = commit({"s2"});
  ASSERT_TRUE(controller().reconcile_all());
  for (const auto& path : session_paths("s2")) EXPECT_FALSE(fs::exists(path)) << path;
  auto all = controller().list_states(std::nullopt);
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].tombstone_id, t.tombstone_id);
  // An id without a tombstone, here 'other', is no error; it just adds nothing to the result.
  auto s2 = controller().list_states(std::vector<std::string>{"s2", "other"});
  ASSERT_TRUE(s2) << s2.error().message();
  EXPECT_EQ(s2->size(), 1u);

  // A request about a session it names learns why it is refused; that session stays whole
  // and hidden.
  auto s1 = controller().list_states(std::vector<std::string>{" s1 "});
  ASSERT_FALSE(s1);
  EXPECT_EQ(s1.error().message(), stray_error);
  SessionDeleteIntentInput intent;
  intent.session_ids = {"s1"};
  auto refused = controller().commit_intent(intent);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), stray_error);
  for (const auto& path : session_paths("s1")) EXPECT_TRUE(fs::exists(path)) << path;
  auto hidden = controller().hidden_session_ids();
  ASSERT_TRUE(hidden) << hidden.error().message();
  // s1 is hidden by the file that cannot be driven, s2 by its purged tombstone, which still lies
  // within its window.
  EXPECT_EQ(*hidden, (std::set<std::string>{"s1", "s2"}));
  EXPECT_TRUE(fs::exists(sessions() / ".delete-tombstones" / "stray.json"));
  EXPECT_TRUE(fs::exists(sessions() / ".delete-tombstones" / "broken.json"));
}

TEST_F(DeletionControllerTest, AnAdvanceInProgressMakesOthersStandAside) {
  make_session("s1");
  SessionDeleteTombstone t = commit({"s1"});
  const fs::path file = sessions() / ".delete-tombstones" / (t.tombstone_id + ".json");
  // Taken after the commit and before the guard, so the comparison below shows that neither the
  // refused advance nor the sweep rewrote the file.
  const std::string before = read_bytes(file);
  {
    // The guard is per tombstone file and is not re-entrant: a second acquire fails while this one
    // lives, even in the same thread. Leaving the block releases it, and the advance after it can
    // run to Done.
    auto guard = ProcessingGuard::acquire(file);
    ASSERT_TRUE(guard);
    EXPECT_FALSE(ProcessingGuard::acquire(file));
    EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Busy);
    ASSERT_TRUE(controller().reconcile_all());  // the sweep moves on past it
    EXPECT_EQ(read_bytes(file), before);
    EXPECT_TRUE(fs::exists(sessions() / "s1.jsonl"));
  }
  EXPECT_EQ(advance(t.tombstone_id).kind, Kind::Done);
}

TEST_F(DeletionControllerTest, ScratchRemovalStaysADirectChildOfItsRoot) {
  fs::create_directories(scratch() / "victim-dir");
  write_bytes(scratch() / "victim-dir" / "f", "keep");
  write_bytes(tmp_.path() / "beside-root", "keep");
  fs::create_directories(scratch() / "linked");
  // A scratch entry that is a link to elsewhere is removed, not what it points to.
  fs::create_directories(tmp_.path() / "elsewhere");
  write_bytes(tmp_.path() / "elsewhere" / "f", "keep");
  fs::create_directory_symlink(tmp_.path() / "elsewhere", scratch() / "via-link");

  SessionDeleteTombstone t;
  t.tombstone_id = "scratchy";
  // Joined to the root as they stand, '.' would name the root itself and '..' its parent, the
  // whole temporary directory. Neither may remove anything, yet they do not make the tombstone
  // fail either.
  t.session_ids = {".", "..", "via-link", "a/b"};
  t.abandon_scratch = true;
  t.scratch_root = scratch().string();
  ASSERT_TRUE(controller().write_tombstone(t));
  // The id 'a/b' stands for the directory 'a-b': the slash is replaced, so the id cannot reach a
  // level deeper than a direct child.
  fs::create_directories(scratch() / "a-b");
  EXPECT_EQ(advance("scratchy").kind, Kind::Done);
  EXPECT_TRUE(fs::exists(scratch()));
  EXPECT_EQ(read_bytes(scratch() / "victim-dir" / "f"), "keep");
  EXPECT_EQ(read_bytes(tmp_.path() / "beside-root"), "keep");
  // symlink_status looks at the link itself; a plain fs::exists would follow it and report on the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch() / "via-link")));
  EXPECT_EQ(read_bytes(tmp_.path() / "elsewhere" / "f"), "keep");
  EXPECT_FALSE(fs::exists(scratch() / "a-b"));

  // A blank root names no directory at all (it would be the working directory).
  fs::create_directories(sessions());
  SessionDeleteTombstone blank;
  blank.tombstone_id = "blank-root";
  // Chosen to match a real directory: with the working directory set to the temporary one, a blank
  // root taken as a relative path would make this id point at the sessions directory.
  blank.session_ids = {"sessions"};
  blank.abandon_scratch = true;
  blank.scratch_root = " ";
  ASSERT_TRUE(controller().write_tombstone(blank));
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp_.path());
  AdvanceOutcome outcome = advance("blank-root");
  // The working directory belongs to the whole process, so it is restored before the checks.
  // advance uses only non-fatal expectations, so a failed one does not skip this line.
  fs::current_path(cwd);
  EXPECT_EQ(outcome.kind, Kind::Done);
  EXPECT_TRUE(fs::exists(sessions()));
}

}  // namespace
}  // namespace vorandel_session::deletion
