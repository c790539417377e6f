/*
 * Tests the checkpoint manager from the making of its session folder to rollbacks over files that
 * other programs have changed. The usual course is to write starting files, open a turn, save each
 * path before changing it, then restore to an earlier turn and compare the workspace, the returned
 * lists and the turn folders. A rollback keeps the changes of the turn it names and undoes those
 * of the turns sorted after it. Turn 1 therefore often changes an unrelated file, just to be there
 * as a target.
 */
#include "vorandel_tools/backup/manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "backup/backup_test_support.h"
#include "scoped_env.h"
#include "tool_test_support.h"
#include "vorandel_platform/testing/fifo.h"
#include "vorandel_tools/file/edit.h"
#include "vorandel_tools/file/write.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;
using manifest::ChangeOp;
using testing::BackupTest;
using vorandel_platform::testing::mode_of;

using Strings = std::vector<std::string>;

class BackupManagerTest : public BackupTest {
 protected:
  // a.txt holds "v1" when turn 2 writes "v2" into it; then it is removed, for something else
  // to take its place before a rollback to turn 1.
  void checkpoint_a_then_remove_it() {
    // v1 is on disk before turn 1, but its backup belongs to turn 2, the first turn to change
    // a.txt. Undoing turn 2 is therefore what brings v1 back.
    write(ws("a.txt"), "v1");
    begin("1");
    save_and_write(ws("other.txt"), "x");
    begin("2");
    save_and_write(ws("a.txt"), "v2");
    fs::remove(ws("a.txt"));
  }
};

TEST_F(BackupManagerTest, SessionFolderIsPrivateAndNamedByWorkspace) {
  EXPECT_EQ(manager_->session_dir().parent_path(), root_ / workspace_hash(workspace_));
  EXPECT_EQ(manager_->session_dir().filename().native().size(), 36u);
  for (const fs::path& dir :
       {root_, manager_->session_dir().parent_path(), manager_->session_dir()}) {
    EXPECT_EQ(mode_of(dir), 0700u) << dir;
  }
  // Sessions of one workspace share the parent folder named by its hash, but each needs a folder
  // of its own, or their turns would mix.
  auto second = BackupManager::create_session_in(root_, workspace_);
  ASSERT_TRUE(second);
  EXPECT_NE((*second)->session_dir(), manager_->session_dir());
  EXPECT_EQ((*second)->session_dir().parent_path(), manager_->session_dir().parent_path());
}

TEST_F(BackupManagerTest, SessionRootComesFromTheHomeDirectory) {
  {
    testing::ScopedEnv home("HOME", base_.c_str());
    auto created = BackupManager::create_session(workspace_);
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ((*created)->session_dir().parent_path().parent_path(),
              base_ / ".vorandel" / "checkpoints");
  }
  // An empty HOME must count as no HOME. The cast gives both list items the type const char*; a
  // bare nullptr beside a string literal would leave the list without one common type.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    testing::ScopedEnv unset_home("HOME", home);
    testing::ScopedEnv profile("USERPROFILE", nullptr);
    auto created = BackupManager::create_session(workspace_);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, BackupError::Kind::NotFound);
    EXPECT_EQ(created.error().message(), "cannot resolve home directory");
  }
}

TEST_F(BackupManagerTest, WriteThenListThenRestore) {
  write(ws("a.sh"), "echo old");
  fs::permissions(ws("a.sh"), fs::perms(0750));
  begin("1");
  const write::WriteTool writer(workspace_, as_write_checkpoint(manager_));
  const edit::EditTool editor(workspace_, as_write_checkpoint(manager_));
  EXPECT_FALSE(testing::run(writer, {{"file_path", "b.txt"}, {"content", "kept"}}).is_error);
  begin("2");
  EXPECT_FALSE(
      testing::run(editor, {{"file_path", "a.sh"}, {"old_string", "old"}, {"new_string", "new"}})
          .is_error);
  // Changed after the backup was taken, so the rollback has to bring back 0750, the mode from
  // before the turn's edit.
  fs::permissions(ws("a.sh"), fs::perms(0700));
  EXPECT_FALSE(testing::run(writer, {{"file_path", "c.txt"}, {"content", "later"}}).is_error);
  EXPECT_EQ(turns(), (Strings{"1", "2"}));

  const auto second = manifest_of("2");
  EXPECT_EQ(second.turn_id, "2");
  ASSERT_EQ(second.changes.size(), 2u);
  EXPECT_EQ(second.changes[0].op, ChangeOp::Modify);
  EXPECT_EQ(second.changes[0].path, ws("a.sh").string());
  EXPECT_EQ(second.changes[0].backup, "originals/" + backup_file_name(ws("a.sh")));
  EXPECT_EQ(second.changes[1].op, ChangeOp::Create);
  // c.txt did not exist before, so there is nothing to back up, and undoing the change means
  // removing the file.
  EXPECT_EQ(second.changes[1].backup, std::nullopt);
  // The file is the pretty form of what it holds, with no final line break.
  EXPECT_EQ(read(manager_->turn_dir("2") / "manifest.json"), manifest::render_manifest(second));
  EXPECT_EQ(mode_of(manager_->turn_dir("2") / "manifest.json"), 0600u);

  auto restored = manager_->restore_to_turn("1");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(restored->restored, Strings{ws("a.sh").string()});
  EXPECT_EQ(restored->removed, Strings{ws("c.txt").string()});
  EXPECT_EQ(restored->rolled_back_turns, Strings{"2"});
  EXPECT_TRUE(restored->not_restored.empty());
  EXPECT_EQ(read(ws("a.sh")), "echo old");
  EXPECT_EQ(mode_of(ws("a.sh")), 0750u);
  EXPECT_FALSE(fs::exists(ws("c.txt")));
  // b.txt was made in turn 1, the turn restored to, and so stays.
  EXPECT_EQ(read(ws("b.txt")), "kept");
  EXPECT_FALSE(fs::exists(manager_->turn_dir("2")));
  EXPECT_EQ(turns(), Strings{"1"});
}

TEST_F(BackupManagerTest, RestoreUndoesSeveralTurnsNewestFirst) {
  write(ws("a.txt"), "v0");
  for (const char* turn : {"1", "2", "3"}) {
    begin(turn);
    // Only the first save of a path in a turn takes a backup: turn 2 keeps v1-again and turn 3
    // keeps v2-again.
    save_and_write(ws("a.txt"), std::string("v") + turn);
    save_and_write(ws("a.txt"), std::string("v") + turn + "-again");  // one record per turn
  }
  save_and_write(ws("sub/n.txt"), "new in 3");
  EXPECT_EQ(manifest_of("2").changes.size(), 1u);

  auto restored = manager_->restore_to_turn("1");
  ASSERT_TRUE(restored) << restored.error().message();
  // Turn 3 is undone first and gives v2-again, then turn 2 gives v1-again. In the other order
  // v2-again would be left.
  EXPECT_EQ(read(ws("a.txt")), "v1-again");
  EXPECT_FALSE(fs::exists(ws("sub/n.txt")));
  EXPECT_EQ(restored->removed, Strings{ws("sub/n.txt").string()});
  EXPECT_EQ(restored->restored, (Strings{ws("a.txt").string(), ws("a.txt").string()}));
  EXPECT_EQ(restored->rolled_back_turns, (Strings{"2", "3"}));

  // The current turn was undone: its next change starts a new record.
  save_and_write(ws("a.txt"), "v4");
  // Turn 3 is still the current one after its folder was rolled back, so the change goes there
  // without another begin.
  EXPECT_EQ(turns(), (Strings{"1", "3"}));
  ASSERT_TRUE(manager_->restore_to_turn("1"));
  EXPECT_EQ(read(ws("a.txt")), "v1-again");
}

TEST_F(BackupManagerTest, TurnsSortByteWiseAndRollbackToTheNewestChangesNothing) {
  for (const char* turn : {"1", "2", "10"}) {
    begin(turn);
    save_and_write(ws(std::string("f") + turn + ".txt"), "x");
  }
  fs::create_directory(manager_->turn_dir("7"));  // no manifest
  write(manager_->session_dir() / "turn-8", "a file, not a turn");
  // The character 1 sorts before 2, so turn 10 comes before turn 2. Turn 2 is then the newest, and
  // f10.txt, though made last, is not touched by a rollback to it.
  EXPECT_EQ(turns(), (Strings{"1", "10", "2"}));

  auto newest = manager_->restore_to_turn("2");
  ASSERT_TRUE(newest);
  EXPECT_TRUE(newest->restored.empty() && newest->removed.empty() &&
              newest->rolled_back_turns.empty());
  EXPECT_TRUE(fs::exists(ws("f10.txt")));

  auto unknown = manager_->restore_to_turn("3");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, BackupError::Kind::NotFound);
  EXPECT_EQ(unknown.error().message(), "turn 3 not found");
  EXPECT_EQ(turns(), (Strings{"1", "10", "2"}));
}

TEST_F(BackupManagerTest, NothingRecordedBeforeTheFirstTurn) {
  auto saved = manager_->save_before_write(ws("a.txt"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, BackupError::Kind::InvalidInput);
  EXPECT_EQ(saved.error().message(), "no active turn — call begin_turn() first");
  EXPECT_TRUE(turns().empty());
  // Listing a session whose folder is gone gives an empty list, not an error.
  fs::remove_all(manager_->session_dir());
  EXPECT_TRUE(turns().empty());
  // A session folder removed by the clean-up comes back with the next change.
  begin("1");
  save_and_write(ws("a.txt"), "x");
  EXPECT_EQ(turns(), Strings{"1"});
}

TEST_F(BackupManagerTest, LetterCaseMakesTwoFilesOnCaseSensitiveSystems) {
  if (kFoldPathCase) GTEST_SKIP() << "paths differing in case are one file here";
  write(ws("A.txt"), "upper");
  write(ws("a.txt"), "lower");
  begin("1");
  save_and_write(ws("x.txt"), "x");
  begin("2");
  save_and_write(ws("A.txt"), "changed");
  save_and_write(ws("a.txt"), "changed");
  // Two records mean two backups; were the names folded to one, the second save would be taken for
  // a repeat and the bytes of a.txt would be lost.
  EXPECT_EQ(manifest_of("2").changes.size(), 2u);
  ASSERT_TRUE(manager_->restore_to_turn("1"));
  EXPECT_EQ(read(ws("A.txt")), "upper");
  EXPECT_EQ(read(ws("a.txt")), "lower");
}

TEST_F(BackupManagerTest, TurnIdsThatCannotNameOneFolderAreRefused) {
  // The longest id allowed depends on the session folder's path, so it is asked for and not
  // written as a number.
  const std::size_t max_bytes = max_turn_id_bytes(manager_->session_dir());
  ASSERT_GT(max_bytes, 100u);
  // The last id is built with its length given, because a plain literal would stop at the NUL and
  // become the valid id a.
  const Strings refused = {"",
                           ".",
                           "..",
                           "../x",
                           "a/b",
                           "/abs",
                           "a\\b",
                           std::string(max_bytes + 1, 'x'),
                           std::string("a\0b", 3)};
  write(ws("a.txt"), "before");
  begin("ok");
  for (const std::string& id : refused) {
    SCOPED_TRACE(::testing::PrintToString(id));
    auto begun = manager_->begin_turn(id);
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error().kind, BackupError::Kind::InvalidInput);
    EXPECT_EQ(begun.error().message(), fmt::format(kInvalidTurnId, max_bytes));
    EXPECT_EQ(manager_->current_turn(), "ok");  // the turn in progress goes on
  }
  // What changes next is still recorded, in that turn.
  save_and_write(ws("a.txt"), "in ok");
  EXPECT_EQ(turns(), Strings{"ok"});
}

TEST_F(BackupManagerTest, AnyTurnIdThatNamesOneFolderIsUsedAsItIs) {
  // The longest id here has exactly the allowed number of bytes, one fewer than the long one in
  // the refused list above.
  Strings ids = {"2026-12-14T20:00:00Z",
                 "turn three",
                 "a+b@c",
                 "第三轮 ✓",
                 "...",
                 ".hidden",
                 "-",
                 std::string(max_turn_id_bytes(manager_->session_dir()), 'x')};
  std::sort(ids.begin(), ids.end());  // turns are ordered by their ids
  write(ws("a.txt"), "v0");
  begin("+0");  // sorts before every id above
  save_and_write(ws("a.txt"), "v0");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    SCOPED_TRACE(id);
    begin(id);
    save_and_write(ws("a.txt"), "after " + id);
    save_and_write(ws("new" + std::to_string(i)), id);
    EXPECT_EQ(manager_->turn_dir(id), manager_->session_dir() / ("turn-" + id));
    EXPECT_EQ(manifest_of(id).turn_id, id);
  }
  Strings listed = ids;
  listed.insert(listed.begin(), "+0");
  EXPECT_EQ(turns(), listed);

  auto restored = manager_->restore_to_turn("+0");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(restored->rolled_back_turns, Strings(listed.begin() + 1, listed.end()));
  EXPECT_EQ(read(ws("a.txt")), "v0");
  EXPECT_EQ(turns(), Strings{"+0"});
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_FALSE(fs::exists(ws("new" + std::to_string(i))));
  }
}

// The parameter is one change entry in JSON, with {outside} and {ws} in place of paths that are
// known only once the fixture has made its folders.
class HostileManifestTest : public BackupTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HostileManifestTest, RefusedBeforeAnythingChanges) {
  const fs::path outside = base_ / "outside.txt";
  write(outside, "untouched");
  write(ws("a.txt"), "v1");
  begin("1");
  save_and_write(ws("a.txt"), "v2");
  // A later genuine turn, so that the rollback would have work to do.
  begin("3");
  save_and_write(ws("a.txt"), "v3");
  save_and_write(ws("made.txt"), "made");
  // A real file for the entries to point at, so they are refused for what they say and not because
  // the backup is missing.
  write(manager_->turn_dir("1") / "originals" / "planted.bak", "planted");

  std::string entry = GetParam();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"{outside}", outside.string()},
                                 {"{ws}", workspace_.string()}}) {
    for (auto at = entry.find(from); at != std::string::npos; at = entry.find(from)) {
      entry.replace(at, from.size(), to);
    }
  }
  fs::create_directories(manager_->turn_dir("2"));
  // Turn 2 sits between the target and turn 3. Undoing starts with the newest, so checking
  // manifests one at a time would already have put back v2 and removed made.txt by the time this
  // entry was read.
  write(manager_->turn_dir("2") / "manifest.json",
        R"({"turn_id":"2","started_at":"0","changes":[)" + entry + "]}");

  auto restored = manager_->restore_to_turn("1");
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().kind, BackupError::Kind::InvalidData);
  EXPECT_TRUE(restored.error().message().starts_with("invalid manifest: "));
  EXPECT_EQ(read(outside), "untouched");
  EXPECT_EQ(read(ws("a.txt")), "v3");
  EXPECT_TRUE(fs::exists(ws("made.txt")));
  EXPECT_EQ(turns(), (Strings{"1", "2", "3"}));
}

// The entries name a path outside the workspace, a path with dot parts or without a root, one with
// a NUL (the JSON escape turns into it on parsing), a backup leading out of the turn's own
// originals folder, and an operation other than create or modify.
INSTANTIATE_TEST_SUITE_P(
    Entries, HostileManifestTest,
    ::testing::Values(
        R"({"op":"create","path":"{outside}"})",
        R"({"op":"modify","path":"{outside}","backup":"originals/planted.bak"})",
        R"({"op":"create","path":"{ws}/../outside.txt"})",
        R"({"op":"create","path":"{ws}/./a.txt"})", R"({"op":"create","path":"a.txt"})",
        R"({"op":"create","path":"{ws}/a.txt\u0000/x"})",
        R"({"op":"modify","path":"{ws}/a.txt","backup":"../turn-1/originals/planted.bak"})",
        R"({"op":"modify","path":"{ws}/a.txt","backup":"originals/../../turn-1/originals/planted.bak"})",
        R"({"op":"modify","path":"{ws}/a.txt","backup":"/etc/hostname"})",
        R"({"op":"modify","path":"{ws}/a.txt","backup":"originals/.."})",
        R"({"op":"remove","path":"{ws}/a.txt"})"));

TEST_F(BackupManagerTest, AChangeThatCannotBeRestoredIsListed) {
  write(ws("a.txt"), "v1");
  write(ws("sub/b.txt"), "b1");
  begin("1");
  save_and_write(ws("unrelated.txt"), "x");
  begin("2");
  save_and_write(ws("a.txt"), "v2");
  save_and_write(ws("sub/b.txt"), "b2");
  // Without its backup a.txt cannot be brought back, but this alone must not stop the rollback.
  fs::remove(manager_->turn_dir("2") / "originals" / backup_file_name(ws("a.txt")));
  // The folder of b.txt is now a link to somewhere else.
  fs::rename(ws("sub"), base_ / "elsewhere");
  fs::create_directory_symlink(base_ / "elsewhere", ws("sub"));

  auto restored = manager_->restore_to_turn("1");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_TRUE(restored->restored.empty());
  // Within a turn the last change is undone first, so b.txt comes before a.txt.
  EXPECT_EQ(restored->not_restored, (Strings{ws("sub/b.txt").string(), ws("a.txt").string()}));
  EXPECT_EQ(read(ws("a.txt")), "v2");
  EXPECT_EQ(read(base_ / "elsewhere" / "b.txt"), "b2");
  EXPECT_EQ(restored->rolled_back_turns, Strings{"2"});
}

TEST_F(BackupManagerTest, ALinkPutInPlaceOfAFileIsReplacedNotWrittenThrough) {
  const fs::path outside = base_ / "outside.txt";
  write(outside, "secret");
  checkpoint_a_then_remove_it();
  // Writing through this link would put v1 into outside.txt.
  fs::create_symlink(outside, ws("a.txt"));

  ASSERT_TRUE(manager_->restore_to_turn("1"));
  EXPECT_FALSE(fs::is_symlink(ws("a.txt")));
  EXPECT_EQ(read(ws("a.txt")), "v1");
  EXPECT_EQ(read(outside), "secret");
}

// Other programs can write into the workspace and the checkpoint folder: a FIFO in either
// place must never hold a rollback or a listing, nor a link in place of a manifest the listing.
TEST_F(BackupManagerTest, AFifoInPlaceOfAFileOrAManifestHoldsNothing) {
  using vorandel_platform::testing::make_fifo;
  using vorandel_platform::testing::without_waiting_on;
  checkpoint_a_then_remove_it();
  make_fifo(ws("a.txt"));

  // Opening a FIFO normally waits for its other end, so the calls that may meet one run inside
  // without_waiting_on.
  auto restored = without_waiting_on({ws("a.txt")}, [&] { return manager_->restore_to_turn("1"); });
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(restored->restored, Strings{ws("a.txt").string()});
  EXPECT_EQ(read(ws("a.txt")), "v1");

  const fs::path planted = manager_->turn_dir("3") / manifest::kManifestFileName;
  fs::create_directory(planted.parent_path());
  make_fifo(planted);
  // And a manifest that is a link leading to no file: a loop, or a name of nothing.
  for (const char* turn : {"4", "5"}) fs::create_directory(manager_->turn_dir(turn));
  // The target is relative to the link's own folder, so this link leads to itself.
  fs::create_symlink(manifest::kManifestFileName,
                     manager_->turn_dir("4") / manifest::kManifestFileName);
  fs::create_symlink("gone.json", manager_->turn_dir("5") / manifest::kManifestFileName);
  auto listed = without_waiting_on({planted}, [&] { return manager_->list_turns(); });
  ASSERT_TRUE(listed) << listed.error().message();
  // Turn 2 was rolled back above, and turns 3 to 5 have no regular file as manifest, so turn 1 is
  // left.
  EXPECT_EQ(*listed, Strings{"1"});
}

TEST_F(BackupManagerTest, RestoreFailsWhenTheFileFolderIsGone) {
  write(ws("sub/f.txt"), "v1");
  begin("1");
  save_and_write(ws("x.txt"), "x");
  begin("2");
  save_and_write(ws("sub/f.txt"), "v2");
  fs::remove_all(ws("sub"));
  auto restored = manager_->restore_to_turn("1");
  // Unlike a missing backup, a missing parent folder ends the rollback with an error, and turn 2
  // keeps its folder.
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().kind, BackupError::Kind::Io);
  EXPECT_EQ(restored.error().os_code, ENOENT);
  EXPECT_TRUE(fs::exists(manager_->turn_dir("2")));
}

TEST_F(BackupManagerTest, AWriteOutsideTheWorkspaceRecordedHereIsUndone) {
  const fs::path notes = base_ / "notes.txt";
  write(notes, "mine");
  begin("1");
  save_and_write(ws("x.txt"), "x");
  begin("2");
  // HostileManifestTest refuses an outside path that stands only in a planted manifest; this one
  // went through save_before_write of the same manager, and undoing it is accepted.
  save_and_write(notes, "agent's");
  auto restored = manager_->restore_to_turn("1");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(read(notes), "mine");
}

TEST_F(BackupManagerTest, ConcurrentSavesOfOnePathKeepTheOriginalBytes) {
  write(ws("shared.txt"), "original");
  begin("0");
  save_and_write(ws("x.txt"), "x");
  begin("1");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Each thread writes only after its own save has returned, so no save may return before the
      // original bytes are backed up, even if another thread is the one doing it.
      EXPECT_TRUE(manager_->save_before_write(ws("shared.txt")));
      write(ws("shared.txt"), "written by " + std::to_string(i));
      // These files are saved but never written, so the rollback must cope with created files that
      // do not exist.
      EXPECT_TRUE(manager_->save_before_write(ws("own" + std::to_string(i) + ".txt")));
    });
  }
  for (auto& thread : threads) thread.join();
  // One record for shared.txt and eight for the threads' own files.
  EXPECT_EQ(manifest_of("1").changes.size(), 9u);  // appends overlapping in time lose nothing
  EXPECT_EQ(read(manager_->turn_dir("1") / "originals" / backup_file_name(ws("shared.txt"))),
            "original");
  ASSERT_TRUE(manager_->restore_to_turn("0"));
  EXPECT_EQ(read(ws("shared.txt")), "original");
}

}  // namespace
}  // namespace vorandel_tools::backup
