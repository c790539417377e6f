// The "backup." methods end to end over `vorandel stdio`: turns begun by the host, turns
// recorded in the checkpoint session, and rollbacks that undo them.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "handler/stdio_host.h"
#include "vorandel_tools/backup/manager.h"
#include "vorandel_tools/backup/manifest.h"
#include "vorandel_tools/backup/path_key.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::write_bytes;
using vorandel_tools::backup::manifest::Change;
using vorandel_tools::backup::manifest::ChangeOp;

// Turns come about in two ways: record_turn writes the folder and manifest itself, for exact
// control over what a rollback finds, while run_in_workspace lets the server record what a command
// changed. Both rely on an earlier "backup.begin-turn" for the workspace.
class BackupMethods : public StdioHost {
 protected:
  void SetUp() override {
    StdioHost::SetUp();
    fs::create_directories(dir() / "ws");
    // canonical() fails on a path that does not exist, so the folder is made first. Resolving
    // links matters because the path is hashed to find the session folder and compared as text in
    // the replies.
    workspace_ = fs::canonical(dir() / "ws");
  }

  std::string ws() const { return workspace_.string(); }

  // The one checkpoint session the server made for the workspace.
  fs::path session_dir() const {
    // Only the parent's name can be computed, from the workspace; the session below it is found by
    // looking. If no request has made the parent yet, directory_iterator throws.
    const fs::path parent =
        home() / ".vorandel" / "checkpoints" / vorandel_tools::backup::workspace_hash(workspace_);
    std::vector<fs::path> sessions;
    for (const auto& entry : fs::directory_iterator(parent)) sessions.push_back(entry.path());
    EXPECT_EQ(sessions.size(), 1u);
    // The expectation above does not stop the function, so an empty list must not reach front().
    return sessions.empty() ? parent : sessions.front();
  }

  // Records a turn as the tools would: its manifest and the saved copies it names.
  void record_turn(const std::string& id, const std::vector<Change>& changes,
                   const std::vector<std::pair<std::string, std::string>>& originals) {
    const fs::path turn = session_dir() / ("turn-" + id);
    fs::create_directories(turn / "originals");
    // Only the copies passed in are written. A manifest may name one that is not among them, which
    // is how a lost copy is staged. Names here are relative to originals/, those in a Change to
    // the turn folder.
    for (const auto& [name, bytes] : originals) write_bytes(turn / "originals" / name, bytes);
    auto manifest = vorandel_tools::backup::manifest::new_manifest(id);
    manifest.changes = changes;
    write_bytes(turn / "manifest.json",
                vorandel_tools::backup::manifest::render_manifest(manifest));
  }

  json turns() { return result("backup.list-turns", {{"workspace", ws()}})["turns"]; }

  // The reply to a turn id that cannot name a folder.
  std::string refused_turn_id() const {
    // The message states the longest id allowed, which depends on the home folder, so it is
    // computed and not written out.
    return error_line(-2, fmt::format(vorandel_tools::backup::kInvalidTurnId,
                                      vorandel_tools::backup::max_turn_id_bytes(home())));
  }

  void begin_turn(const std::string& id) {
    EXPECT_EQ(reply("backup.begin-turn", {{"turn_id", id}, {"workspace", ws()}}),
              R"({"id":"t","result":{"ok":true}})")
        << id;
  }

  // Runs a shell command in the workspace through "tool.execute", as the host does; YOLO
  // mode lets it run unasked. Its changes go into the current turn.
  void run_in_workspace(const std::string& command) {
    // Needs allow_runs() first: YOLO mode is switched on for the session id sent here.
    const std::string line =
        reply("tool.execute", {{"name", "run_process"},
                               {"params", {{"mode", "terminal"}, {"command", command}}},
                               {"cwd", ws()},
                               {"workspace", ws()},
                               {"session_id", kSession}});
    // With exceptions off, an unreadable reply becomes a discarded value that contains nothing, so
    // the expectation fails and prints the line.
    const json parsed = json::parse(line, nullptr, false);
    EXPECT_TRUE(parsed.contains("result") && parsed["result"]["is_error"] == false) << line;
  }

  void allow_runs() {
    EXPECT_EQ(result("permission.set_yolo_mode", {{"session_id", kSession}, {"enabled", true}}),
              (json{{"enabled", true}}));
  }

  static constexpr const char* kSession = "s1";

  fs::path workspace_;
};

TEST_F(BackupMethods, ParameterErrorsAndUntouchedWorkspaces) {
  struct Case {
    std::string method;
    json params;
    std::string line;
  };
  // When both params are wrong the turn id is named first. Listing is more lenient than the other
  // two methods: a missing, mistyped or unknown workspace gives an empty list.
  const std::vector<Case> cases = {
      {"backup.begin-turn", nullptr, error_line(-2, "missing params")},
      {"backup.begin-turn", {{"workspace", ws()}}, error_line(-2, "missing params.turn_id")},
      {"backup.begin-turn",
       {{"turn_id", "1"}, {"workspace", 7}},
       error_line(-2, "missing params.workspace")},
      {"backup.rollback", {{"turn_id", 1}}, error_line(-2, "missing params.turn_id")},
      {"backup.rollback", {{"turn_id", "1"}}, error_line(-2, "missing params.workspace")},
      {"backup.list-turns", nullptr, R"({"id":"t","result":{"turns":[]}})"},
      {"backup.list-turns", {{"workspace", 1}}, R"({"id":"t","result":{"turns":[]}})"},
      {"backup.list-turns",
       {{"workspace", "/nowhere/touched"}},
       R"({"id":"t","result":{"turns":[]}})"},
      {"backup.undo", nullptr, error_line(-1, "unknown backup method: backup.undo")},
      // A turn id names a folder: one that cannot is refused.
      {"backup.begin-turn", {{"turn_id", "../up"}, {"workspace", ws()}}, refused_turn_id()},
      // Rolling back a workspace no request touched makes its (empty) checkpoint session.
      {"backup.rollback",
       {{"turn_id", "t1"}, {"workspace", "/other/ws"}},
       error_line(-3, "rollback failed: turn t1 not found")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    EXPECT_EQ(reply(c.method, c.params), c.line);
  }
  EXPECT_TRUE(fs::exists(home() / ".vorandel" / "checkpoints" /
                         vorandel_tools::backup::workspace_hash("/other/ws")));
}

// Ids compare as strings, so the order is "1", "10", "2", and a rollback undoes the turns that
// sort after its target while keeping the target itself.
TEST_F(BackupMethods, RollbackUndoesTheLaterTurnsInStringOrder) {
  EXPECT_EQ(result("backup.begin-turn", {{"turn_id", "1"}, {"workspace", ws()}}),
            (json{{"ok", true}}));
  EXPECT_EQ(result("backup.begin-turn", {{"turn_id", "2"}, {"workspace", ws()}}),
            (json{{"ok", true}}));
  EXPECT_EQ(turns(), json::array());  // nothing recorded yet

  const std::string a = (workspace_ / "a.txt").string();
  const std::string created = (workspace_ / "new.txt").string();
  // A Modify names the copy saved before the change; a Create has none, since undoing it means
  // deleting the file. Turn 1 saved a-v0 and turn 2 saved a-v1, so the file on disk is now at
  // a-v2.
  record_turn("1", {Change{ChangeOp::Modify, a, "originals/a1.bak"}}, {{"a1.bak", "a-v0"}});
  record_turn("10", {Change{ChangeOp::Create, created, std::nullopt}}, {});
  record_turn("2", {Change{ChangeOp::Modify, a, "originals/a2.bak"}}, {{"a2.bak", "a-v1"}});
  write_bytes(a, "a-v2");
  write_bytes(created, "made in turn 10");
  fs::create_directories(session_dir() / "turn-99");  // no manifest: not a turn
  EXPECT_EQ(turns(), (json{"1", "10", "2"}));

  // Only "2" sorts after "10". Its saved copy brings a.txt back to a-v1, and the turn leaves the
  // list.
  EXPECT_EQ(result("backup.rollback", {{"turn_id", "10"}, {"workspace", ws()}}),
            (json{{"removed", json::array()}, {"restored", {a}}, {"rolled_back_turns", {"2"}}}));
  EXPECT_EQ(read_bytes(a), "a-v1");
  EXPECT_EQ(turns(), (json{"1", "10"}));
  // Nothing sorts after "10" any more; that is a success with empty lists, not an error.
  EXPECT_EQ(result("backup.rollback", {{"turn_id", "10"}, {"workspace", ws()}}),
            (json{{"removed", json::array()},
                  {"restored", json::array()},
                  {"rolled_back_turns", json::array()}}));

  // Undoes turn 10 by deleting the file it created. Turn 1 is the target, so its a-v0 copy is not
  // used and a.txt is not among the restored files.
  EXPECT_EQ(
      result("backup.rollback", {{"turn_id", "1"}, {"workspace", ws()}}),
      (json{{"removed", {created}}, {"restored", json::array()}, {"rolled_back_turns", {"10"}}}));
  EXPECT_FALSE(fs::exists(created));
  EXPECT_EQ(turns(), (json{"1"}));

  const std::string log = stderr_text();
  EXPECT_NE(log.find("backup: turn started turn_id=2"), std::string::npos) << log;
  EXPECT_NE(log.find("backup: rollback complete turn_id=1 restored=0 removed=1 rolled_back=1"),
            std::string::npos)
      << log;
}

TEST_F(BackupMethods, AnUntrustworthyTurnFailsTheRollbackBeforeAnythingChanges) {
  // Called for its side effect: the server makes the checkpoint session that record_turn writes
  // into.
  result("backup.begin-turn", {{"turn_id", "1"}, {"workspace", ws()}});
  const std::string a = (workspace_ / "a.txt").string();
  record_turn("1", {}, {});
  record_turn("2", {Change{ChangeOp::Modify, a, "originals/a.bak"}}, {{"a.bak", "old"}});
  record_turn("3", {Change{ChangeOp::Create, (workspace_ / "x").string(), std::nullopt}}, {});
  // Replaces the valid manifest just recorded. Turn 2 stays fully restorable, so a rollback that
  // worked turn by turn could have changed a.txt before meeting this one.
  write_bytes(session_dir() / "turn-3" / "manifest.json", "{ not json");
  write_bytes(a, "new");

  const std::string line = reply("backup.rollback", {{"turn_id", "1"}, {"workspace", ws()}});
  EXPECT_TRUE(line.starts_with(
      R"({"id":"t","error":{"code":-3,"message":"rollback failed: invalid manifest: )"))
      << line;
  // "old" here would mean turn 2 was undone before turn 3's manifest was read.
  EXPECT_EQ(read_bytes(a), "new");
  // Turn 3 is still listed: a manifest that cannot be parsed counts for the listing, unlike a
  // folder that has none.
  EXPECT_EQ(turns(), (json{"1", "2", "3"}));
  EXPECT_NE(stderr_text().find("backup: rollback failed turn_id=1 error="), std::string::npos);
}

TEST_F(BackupMethods, ChangesThatCannotBeUndoneAreNamed) {
  result("backup.begin-turn", {{"turn_id", "1"}, {"workspace", ws()}});
  const std::string a = (workspace_ / "a.txt").string();
  record_turn("1", {}, {});
  // The manifest names a copy that is never written.
  record_turn("2", {Change{ChangeOp::Modify, a, "originals/lost.bak"}}, {});
  write_bytes(a, "changed");
  // The rollback still succeeds and counts turn 2 as rolled back; the file it could not bring back
  // is reported under "not_restored" and keeps its present content.
  EXPECT_EQ(result("backup.rollback", {{"turn_id", "1"}, {"workspace", ws()}}),
            (json{{"not_restored", {a}},
                  {"removed", json::array()},
                  {"restored", json::array()},
                  {"rolled_back_turns", {"2"}}}));
  EXPECT_EQ(read_bytes(a), "changed");
}

TEST_F(BackupMethods, AnyTurnIdThatNamesAFolderRecordsListsAndRollsBack) {
  allow_runs();
  write_bytes(workspace_ / "notes.txt", "v0\n");
  // Begun in byte order, so that the turns sort as they happened.
  const std::vector<std::string> ids = {"2026-12-14T19:00:00Z", "2026-12-14T20:00:00Z", "a+b@c",
                                        "turn 3", "第三轮 ✓"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    begin_turn(ids[i]);
    // Turn i leaves "i" in notes.txt and creates made<i>.txt, so the content tells which turn the
    // workspace is at. The index stands in for the id, which may hold spaces or colons.
    run_in_workspace(fmt::format("echo {0} > notes.txt && echo {0} > made{0}.txt", i));
  }
  EXPECT_EQ(turns(), json(ids));
  const std::string made2 = (workspace_ / "made2.txt").string();
  // Shows that the commands really create files; without it the checks below that made3 and made4
  // are gone could pass for nothing.
  ASSERT_TRUE(fs::exists(made2));

  EXPECT_EQ(
      result("backup.rollback", {{"turn_id", "a+b@c"}, {"workspace", ws()}})["rolled_back_turns"],
      (json{"turn 3", "第三轮 ✓"}));
  EXPECT_EQ(read_bytes(workspace_ / "notes.txt"), "2\n");
  EXPECT_FALSE(fs::exists(workspace_ / "made3.txt"));
  EXPECT_FALSE(fs::exists(workspace_ / "made4.txt"));

  // Turns are named in ascending order but undone newest first, as made2 before made1 shows.
  // notes.txt appears once per turn: turn 2's copy puts back "1", then turn 1's puts back "0". The
  // other way round it would end at "1".
  EXPECT_EQ(result("backup.rollback", {{"turn_id", ids[0]}, {"workspace", ws()}}),
            (json{{"removed", {made2, (workspace_ / "made1.txt").string()}},
                  {"restored",
                   {(workspace_ / "notes.txt").string(), (workspace_ / "notes.txt").string()}},
                  {"rolled_back_turns", {ids[1], "a+b@c"}}}));
  EXPECT_EQ(read_bytes(workspace_ / "notes.txt"), "0\n");
  EXPECT_TRUE(fs::exists(workspace_ / "made0.txt"));
  EXPECT_EQ(turns(), json({ids[0]}));
}

TEST_F(BackupMethods, ARefusedTurnIdLeavesTheTurnInProgress) {
  allow_runs();
  const std::size_t max_bytes = vorandel_tools::backup::max_turn_id_bytes(home());
  begin_turn("t1");
  // The explicit length keeps the zero byte, where a plain literal would end at "a". The last id
  // is one byte over the limit, and the longest allowed one is accepted further down.
  for (const std::string& id :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
        std::string("a\0b", 3), std::string(max_bytes + 1, 'x')}) {
    EXPECT_EQ(reply("backup.begin-turn", {{"turn_id", id}, {"workspace", ws()}}), refused_turn_id())
        << ::testing::PrintToString(id);
  }
  // What the tools change next is recorded in the turn that went on.
  run_in_workspace("echo later > later.txt");
  EXPECT_EQ(turns(), (json{"t1"}));
  begin_turn(std::string(max_bytes, 'x'));  // the longest id still names a folder
  // Overwrites the file that t1 created, so this turn saves "later" as the copy to return to.
  run_in_workspace("echo longest > later.txt");
  EXPECT_EQ(turns(), (json{"t1", std::string(max_bytes, 'x')}));
  EXPECT_EQ(
      result("backup.rollback", {{"turn_id", "t1"}, {"workspace", ws()}})["rolled_back_turns"],
      (json{std::string(max_bytes, 'x')}));
  // The long id sorts after "t1" and is undone. The file goes back to what t1 wrote and is not
  // deleted, because t1, which created it, is kept.
  EXPECT_EQ(read_bytes(workspace_ / "later.txt"), "later\n");
}

// Another program's link in place of a manifest, leading to no file: the turn is not listed,
// and the listing says so once, however often the host asks.
TEST_F(BackupMethods, AManifestThatLeadsToNoFileIsPassedOverOnce) {
  begin_turn("1");
  record_turn("1", {}, {});
  const fs::path manifest = session_dir() / "turn-2" / "manifest.json";
  fs::create_directories(manifest.parent_path());
  // A relative target is resolved from the link's own folder, so this link points at itself and
  // never reaches a file.
  fs::create_symlink("manifest.json", manifest);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(turns(), (json{"1"}));

  const std::string log = stderr_text();
  const std::string warning =
      "passing over " + manifest.string() + ": a symbolic link that leads to no file";
  const auto first = log.find(warning);
  EXPECT_NE(first, std::string::npos) << log;
  // Looks for a second occurrence past the first. If there was none at all, npos + 1 wraps to 0
  // and the search fails again, leaving the check above to report it.
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace vorandel_cli_core::testing
