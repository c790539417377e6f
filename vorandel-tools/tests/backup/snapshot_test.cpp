/*
 * Checks that file changes made by an outside process can be recorded and undone. A snapshot
 * stages the tracked files of the workspace, the run changes them, and the commit compares the two
 * states and adds the differences to the current turn's manifest, from which a restore works. The
 * order snapshot, run, commit is essential, because the old contents exist only in the staged
 * copies once the run has begun. Other tests cover which files and folders are looked at,
 * overlapping runs, and files that could not be staged.
 */
#include "vorandel_tools/backup/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "backup/backup_test_support.h"

namespace vorandel_tools::backup {
namespace {

namespace fs = std::filesystem;
using manifest::ChangeOp;
using testing::BackupTest;

using Strings = std::vector<std::string>;

TEST(TrackedFilesTest, ExtensionsNamesAndSkippedFolders) {
  struct Case {
    std::string name;
    bool tracked;
  };
  // Extensions match in any letter case, but whole names such as Makefile only exactly. Only the
  // last extension counts, so a.tar.gz is judged by "gz", and ".txt" is a bare name without an
  // extension. A name that is not valid UTF-8 is not tracked, even with a known extension.
  const std::vector<Case> cases = {
      {"main.rs", true},    {"data.JSON", true},  {"notes.TXT", true},  {"Makefile", true},
      {"makefile", false},  {".env", true},       {".env.local", true}, {".gitignore", true},
      {"image.png", false}, {"README", false},    {"a.tar.gz", false},  {"trailing.", false},
      {"lib.so", false},    {"x\xFF.txt", false}, {".txt", false},      {"Dockerfile", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_tracked_file(fs::path("/w/sub") / c.name), c.tracked);
  }
  for (const char* skipped : {".git", "node_modules", "build", "target", "__pycache__", ".venv"}) {
    EXPECT_TRUE(should_skip_dir(skipped)) << skipped;
  }
  // Folder names are compared whole and with case, so "Build", "builds" and ".github" are still
  // entered.
  for (const char* entered : {"Build", "src", "builds", ".github"}) {
    EXPECT_FALSE(should_skip_dir(entered)) << entered;
  }
}

// Tests record into turn "1" and restore to turn "0", which holds one change of its own and so is
// listed as a turn.
class SnapshotTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    begin("0");
    save_and_write(ws("before.txt"), "an earlier turn");
    begin("1");
  }

  // Snapshot, run, commit, as a process-running tool does.
  template <class Run>
  void record_run(Run run) {
    // A failed ASSERT in this helper ends only the helper; the calling test goes on.
    auto snapshot = snapshot_workspace(*manager_, workspace_);
    ASSERT_TRUE(snapshot);
    run();
    auto committed = commit_snapshot(*manager_, std::move(*snapshot), workspace_);
    ASSERT_TRUE(committed) << committed.error().message();
  }

  // The turn's changes as "op path", sorted.
  Strings recorded(const std::string& turn_id) const {
    Strings out;
    for (const auto& change : manifest_of(turn_id).changes) {
      // The relative path is computed from the text alone, so it also works for files the run has
      // deleted.
      out.push_back((change.op == ChangeOp::Modify ? "modify " : "create ") +
                    fs::path(change.path).lexically_relative(workspace_).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  Strings entries_of(const fs::path& dir) const {
    Strings out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SnapshotTest, RunThatCreatesModifiesAndDeletesIsRolledBack) {
  write(ws("a.txt"), "a before");
  write(ws("b.py"), "print('b')");
  write(ws("sub/c.md"), "same");
  write(ws("node_modules/x.js"), "dependency");
  write(ws("image.png"), "pixels");
  record_run([&] {
    write(ws("a.txt"), "a after the run");
    fs::remove(ws("b.py"));
    write(ws("new.ts"), "created");
    write(ws("sub/deeper/e.yaml"), "created too");
    write(ws("node_modules/x.js"), "dependency changed");
    write(ws("image.png"), "other pixels");
  });
  // The deleted b.py is recorded as "modify": it existed before the run, so undoing means writing
  // its contents back. "create" is for files that undoing must remove.
  EXPECT_EQ(recorded("1"),
            (Strings{"create new.ts", "create sub/deeper/e.yaml", "modify a.txt", "modify b.py"}));
  // Only the backups of the changed and the deleted file are kept.
  Strings backups{backup_file_name(ws("a.txt")), backup_file_name(ws("b.py"))};
  std::sort(backups.begin(), backups.end());
  EXPECT_EQ(entries_of(manager_->turn_dir("1") / "originals"), backups);
  // The staging folder must be gone after the commit, leaving just the manifest and the kept
  // backups.
  EXPECT_EQ(entries_of(manager_->turn_dir("1")), (Strings{"manifest.json", "originals"}));

  // Restoring to turn "0" keeps that turn's state and undoes turn "1".
  auto restored = manager_->restore_to_turn("0");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(read(ws("a.txt")), "a before");
  EXPECT_EQ(read(ws("b.py")), "print('b')");
  EXPECT_FALSE(fs::exists(ws("new.ts")));
  EXPECT_FALSE(fs::exists(ws("sub/deeper/e.yaml")));
  EXPECT_EQ(read(ws("sub/c.md")), "same");
  EXPECT_EQ(read(ws("node_modules/x.js")), "dependency changed");  // never tracked
}

TEST_F(SnapshotTest, ARunThatChangesNothingLeavesNothing) {
  write(ws("a.txt"), "a");
  record_run([] {});
  // Without changes no manifest is written, and the turn is then not listed although its folder
  // exists.
  EXPECT_EQ(entries_of(manager_->turn_dir("1")), Strings{"originals"});
  EXPECT_TRUE(entries_of(manager_->turn_dir("1") / "originals").empty());
  EXPECT_EQ(turns(), Strings{"0"});
}

TEST_F(SnapshotTest, ATouchedFileCountsAsModified) {
  write(ws("a.txt"), "a");
  record_run([&] {
    // The contents stay the same and the time moves by one nanosecond, so the comparison must use
    // the file's time at full resolution, not just its bytes or size.
    fs::last_write_time(ws("a.txt"),
                        fs::last_write_time(ws("a.txt")) + std::chrono::nanoseconds(1));
  });
  EXPECT_EQ(recorded("1"), Strings{"modify a.txt"});
}

TEST_F(SnapshotTest, AFileRecordedEarlierInTheTurnKeepsItsFirstBackup) {
  write(ws("a.txt"), "original");
  // Saving before writing backs up "original". The later snapshot stages "written by a tool", a
  // state from the middle of the turn that must not replace the first backup.
  save_and_write(ws("a.txt"), "written by a tool");
  save_and_write(ws("fresh.txt"), "created by a tool");
  record_run([&] {
    write(ws("a.txt"), "changed by the run");
    write(ws("fresh.txt"), "changed by the run too");
  });
  record_run([&] { write(ws("a.txt"), "changed by a second run"); });
  // fresh.txt existed when the runs began but not when the turn did, so it stays "create" and the
  // restore removes it.
  EXPECT_EQ(recorded("1"), (Strings{"create fresh.txt", "modify a.txt"}));

  ASSERT_TRUE(manager_->restore_to_turn("0"));
  EXPECT_EQ(read(ws("a.txt")), "original");
  EXPECT_FALSE(fs::exists(ws("fresh.txt")));
}

TEST_F(SnapshotTest, OverlappingRunsRecordAFileOnce) {
  write(ws("a.txt"), "original");
  // Both snapshots hold "original" and both commits see the same change. The one that commits last
  // must find the file already recorded and add no second entry. Separate staging folders keep one
  // commit from disturbing the other's copies.
  auto first = snapshot_workspace(*manager_, workspace_);
  auto second = snapshot_workspace(*manager_, workspace_);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->staging_dir, second->staging_dir);
  write(ws("a.txt"), "changed by both runs");
  ASSERT_TRUE(commit_snapshot(*manager_, std::move(*second), workspace_));
  ASSERT_TRUE(commit_snapshot(*manager_, std::move(*first), workspace_));
  EXPECT_EQ(recorded("1"), Strings{"modify a.txt"});
  ASSERT_TRUE(manager_->restore_to_turn("0"));
  EXPECT_EQ(read(ws("a.txt")), "original");
}

TEST_F(SnapshotTest, WhatTheWalksDoNotSee) {
  fs::create_directories(base_ / "other");
  write(base_ / "other" / "f.txt", "outside");
  // A linked folder inside the workspace is not entered, so the change to its target goes
  // unrecorded.
  fs::create_directory_symlink(base_ / "other", ws("linked"));
  record_run([&] {
    write(base_ / "other" / "f.txt", "changed through the link");
    write(ws("build/out.txt"), "build output");
    write(ws(".git/config.toml"), "version control");
  });
  EXPECT_EQ(entries_of(manager_->turn_dir("1")), Strings{"originals"});

  // A workspace that is itself a skipped folder is never recorded; one given
  // as a link is followed.
  fs::create_directories(base_ / "build");
  auto built = BackupManager::create_session_in(root_, base_ / "build");
  ASSERT_TRUE(built && (*built)->begin_turn("1"));
  auto snapshot = snapshot_workspace(**built, base_ / "build");
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->staged.files.empty());

  fs::create_directory_symlink(workspace_, base_ / "ws-link");
  write(ws("seen.txt"), "seen");
  auto through_link = snapshot_workspace(*manager_, base_ / "ws-link");
  ASSERT_TRUE(through_link);
  // The key uses the real workspace path, not ws-link, so a file has one key whichever way the
  // workspace was given.
  EXPECT_TRUE(through_link->staged.files.contains(PathKey(ws("seen.txt"))));
  ASSERT_TRUE(commit_snapshot(*manager_, std::move(*through_link), base_ / "ws-link"));
}

TEST_F(SnapshotTest, AFileThatCouldNotBeStagedIsNeverTakenForCreated) {
  write(ws("kept.txt"), "existed before");
  // Built by hand to imitate a file that was seen but could not be copied. Were it missing from
  // both sets, as after the clear() below, it would look created by the run, and a rollback would
  // delete a file that was there before.
  StagedWorkspace staged;
  staged.files.emplace(PathKey(ws("before.txt")), FileStamp{});
  staged.unstaged.insert(PathKey(ws("kept.txt")));
  EXPECT_TRUE(diff_workspace(workspace_, staged).created.empty());

  staged.unstaged.clear();
  EXPECT_EQ(diff_workspace(workspace_, staged).created, std::vector<fs::path>{ws("kept.txt")});
}

TEST_F(SnapshotTest, NoSnapshotWithoutATurn) {
  auto fresh = BackupManager::create_session_in(root_, workspace_);
  ASSERT_TRUE(fresh);
  ASSERT_FALSE((*fresh)->begin_turn(".."));  // a refused id begins no turn
  // Having no current turn gives an empty result, which callers must tell apart from a snapshot
  // with no files.
  EXPECT_EQ(snapshot_workspace(**fresh, workspace_), std::nullopt);
}

}  // namespace
}  // namespace vorandel_tools::backup
