// Copying a legacy store into a target store.

#include "vorandel_session/migration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "deletion/background.h"
#include "migration/resources.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_session/store.h"

namespace vorandel_session::migration {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_ai::types::ImageMediaType;
using vorandel_ai::types::ImageSource;
using vorandel_ai::types::Message;
using vorandel_ai::types::UserContent;
using vorandel_ai::types::UserContentBlock;
using vorandel_platform::testing::mode_of;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

// The same payload goes into the image store and into the message source, so a test can later
// search a loaded record for this text.
constexpr const char* kPngBase64 = "aGVsbG8=";

// Paths come back relative to `dir`, with directories listed as well as files, so an expected list
// must name both "pics-only" and "pics-only/p.png". A missing directory gives an empty list
// instead of the exception the iterator would throw.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).string());
  }
  // Directory iteration has no specified order, so without the sort the comparisons with a literal
  // list and the use of element 0 would depend on the file system.
  std::sort(names.begin(), names.end());
  return names;
}

// Legacy and target stores are siblings under one temporary directory. A test fills the legacy
// side, sometimes plants files on the target side to provoke conflicts, runs the migration through
// `migrate` and then reads the target files directly. Nothing under "target" exists until a test
// or the migration creates it, which lets a test prove that a refused run left no trace.
class MigrationTest : public ::testing::Test {
 protected:
  fs::path legacy_sessions() const { return tmp_.path() / "legacy" / "sessions"; }
  fs::path legacy_images() const { return tmp_.path() / "legacy" / "images"; }
  fs::path target_sessions() const { return tmp_.path() / "target" / "sessions"; }
  fs::path target_images() const { return tmp_.path() / "target" / "images"; }
  fs::path legacy_tombstones() const { return legacy_sessions() / ".delete-tombstones"; }
  fs::path target_tombstones() const { return target_sessions() / ".delete-tombstones"; }
  // This runs before `tmp_` is destroyed, so background work started by a store handle has ended
  // before its directory is removed. The five minutes are a deadline, and passing it fails the
  // test.
  void TearDown() override {
    ASSERT_TRUE(deletion::detail::background_tasks().wait_all_until(
        std::chrono::steady_clock::now() + std::chrono::minutes(5)));
  }

  // Both id maps stay empty here, which is the state of a first run. Tests change single fields of
  // the returned copy.
  LegacyStoreMigrationInput input() const {
    LegacyStoreMigrationInput in;
    in.legacy_sessions_dir = legacy_sessions().string();
    in.legacy_images_dir = legacy_images().string();
    in.target_sessions_dir = target_sessions().string();
    in.target_images_dir = target_images().string();
    in.account_scope_id = "acct";
    in.migration_id = "m-1";
    return in;
  }
  // For runs that must succeed. A failure is recorded but does not stop the test: the caller goes
  // on with a default result, whose maps are empty, so a later `.at()` on them throws. Tests that
  // expect an error call `migrate_legacy_store` directly.
  LegacyStoreMigrationResult migrate(LegacyStoreMigrationInput in) {
    auto result = migrate_legacy_store(std::move(in));
    EXPECT_TRUE(result) << result.error().message();
    return result ? *result : LegacyStoreMigrationResult{};
  }
  // Feeds both returned maps into an otherwise unchanged input, as a caller does who kept the
  // result of the first run. Calling `migrate(input())` again is the other kind of rerun, where
  // the ids have to be worked out anew.
  LegacyStoreMigrationResult rerun(const LegacyStoreMigrationResult& previous) {
    LegacyStoreMigrationInput in = input();
    in.session_id_map = previous.session_id_map;
    in.tombstone_id_map = previous.tombstone_id_map;
    return migrate(in);
  }

  // A legacy session made through the store, with one image whose ref names its directory.
  std::string make_legacy_session(const std::string& id) {
    // The image is saved before the message is built because the message has to carry the ref that
    // `save` returns. The compaction and the metadata follow, so the session has one file of each
    // kind the migration copies.
    store::SessionStore legacy(legacy_sessions(), legacy_images());
    auto ref = legacy.image_store().save(id, "image/png", kPngBase64);
    EXPECT_TRUE(ref);
    ImageSource source{"base64", ImageMediaType::Png, kPngBase64, *ref};
    Message message{Message::User{
        UserContent{UserContent::Blocks{UserContentBlock{UserContentBlock::Text{"look"}},
                                        UserContentBlock{UserContentBlock::Image{source}}}}}};
    EXPECT_TRUE(legacy.append(id, message));
    EXPECT_TRUE(legacy.save_compaction(id, types::CompactionData{"sum", 1, std::nullopt}));
    // The ref is repeated in the metadata so that tests can see it rewritten there too. The keys
    // are deliberately unsorted and on one line: the copy comes out sorted and indented, which
    // shows that it was parsed and written again.
    write_bytes(legacy_sessions() / (id + ".meta.json"),
                R"({"title":"t","cover":")" + *ref + R"("})");
    return *ref;
  }

  // The file name is passed apart from the value, so a test can make it disagree with the
  // `tombstone_id` inside. The indented form also differs in bytes from a plain `dump()` of the
  // same value.
  void write_legacy_tombstone(const std::string& file_stem, const json& value) {
    fs::create_directories(legacy_tombstones());
    write_bytes(legacy_tombstones() / (file_stem + ".json"), value.dump(2));
  }

  TempDir tmp_;
};

// These exact values matter beyond their form: a rerun without maps recognises its earlier copies
// only by deriving the same id again. A change to the derivation would make such a rerun copy
// everything a second time. Sessions get the eight hex digits as a suffix, tombstones as part of a
// prefix.
TEST(MigrationIds, ConflictIds) {
  EXPECT_EQ(build_conflict_session_id("abc"), "abc__legacy_2e2b954d");
  EXPECT_EQ(build_conflict_tombstone_id("tomb-1"), "legacy-aa96ac3d-tomb-1");
  EXPECT_EQ(short_hex(""), "e3b0c442");
}

TEST(MigrationRecords, InputAndResultForms) {
  // The object form goes by field name: the unknown "other" is ignored, and the scope id, the
  // migration id and the tombstone map may be left out.
  auto object = vorandel_platform::read_json_text(
      R"({"legacy_sessions_dir":"a","legacy_images_dir":"b","target_sessions_dir":"c",)"
      R"("target_images_dir":"d","session_id_map":{"x":"y"},"other":1})",
      read_legacy_store_migration_input);
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(object->target_images_dir, "d");
  EXPECT_EQ(object->session_id_map.at("x"), "y");
  EXPECT_TRUE(object->tombstone_id_map.empty());
  // In the array form the position decides: four directories, the scope id, the migration id, then
  // the session map and the tombstone map. Reordering the fields would silently change what "m"
  // and the last object mean.
  auto positional = vorandel_platform::read_json_text(R"(["a","b","c","d","s","m",{},{"t":"u"}])",
                                                      read_legacy_store_migration_input);
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->migration_id, "m");
  EXPECT_EQ(positional->tombstone_id_map.at("t"), "u");
  // Unlike the maps, a directory has no default, and the error names the absent field.
  auto missing = vorandel_platform::read_json_text(
      R"({"legacy_sessions_dir":"a","legacy_images_dir":"b","target_sessions_dir":"c"})",
      read_legacy_store_migration_input);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail, "missing field `target_images_dir`");

  // `completed` is true without being set here, so a default result already claims completion. The
  // keys come out in alphabetical order because the JSON object type keeps them sorted.
  LegacyStoreMigrationResult result;
  result.migration_id = "m";
  result.session_id_map = {{"a", "a"}};
  EXPECT_EQ(to_json(result).dump(),
            R"({"account_scope_id":"","completed":true,"migration_id":"m",)"
            R"("session_id_map":{"a":"a"},"stats":{"conflicts":0,"migrated_images":0,)"
            R"("migrated_sessions":0,"migrated_tombstones":0,"skipped_sessions":0},)"
            R"("tombstone_id_map":{}})");
}

// The legacy directories are never created here, and the run still succeeds and makes the target
// directories, private to the owner.
TEST_F(MigrationTest, AnEmptyLegacyStoreCopiesNothing) {
  LegacyStoreMigrationInput in = input();
  // No legacy item has the id "kept", yet the entry comes back unchanged. It adds no conflict
  // although the two ids differ, because conflicts are counted for ids that were found.
  in.session_id_map = {{"kept", "as-is"}};
  LegacyStoreMigrationResult result = migrate(in);
  EXPECT_TRUE(result.completed);
  EXPECT_EQ(result.account_scope_id, "acct");
  EXPECT_EQ(result.migration_id, "m-1");
  EXPECT_EQ(result.session_id_map, in.session_id_map);
  EXPECT_TRUE(result.tombstone_id_map.empty());
  EXPECT_EQ(to_json(result)["stats"], json({{"conflicts", 0},
                                            {"migrated_images", 0},
                                            {"migrated_sessions", 0},
                                            {"migrated_tombstones", 0},
                                            {"skipped_sessions", 0}}));
  EXPECT_TRUE(fs::is_directory(target_sessions()));
  EXPECT_TRUE(fs::is_directory(target_images()));
  EXPECT_EQ(mode_of(target_sessions()), 0700u);
}

// The legacy store is absent in these runs, so the map entries are refused for their own sake, not
// because some item would have used them.
TEST_F(MigrationTest, BlankTargetsAndHostileMapTargetsAreRefusedFirst) {
  struct Case {
    std::string sessions, images;
    std::map<std::string, std::string> session_map, tombstone_map;
    std::string message;
  };
  // Each row gives the two target directories, the session map, the tombstone map and the message.
  // White space alone counts as blank, and when both directories are blank the sessions directory
  // is the one reported.
  const std::vector<Case> cases = {
      {"  ", target_images().string(), {}, {}, "Invalid input: missing target_sessions_dir"},
      {target_sessions().string(), " ", {}, {}, "Invalid input: missing target_images_dir"},
      {"", "", {}, {}, "Invalid input: missing target_sessions_dir"},
      {target_sessions().string(),
       target_images().string(),
       {{"a", ""}},
       {},
       "Invalid input: session_id_map maps 'a' to '', which names no file"},
      {target_sessions().string(),
       target_images().string(),
       {},
       {{"t", "../../escape"}},
       "Invalid input: tombstone_id_map maps 't' to '../../escape', which is not a plain file "
       "name"},
  };
  // The backslash is refused like the slash, although it is an ordinary file name character on
  // Linux.
  for (const std::string bad : {"..", ".", "", "a\\b", "a/b"}) {
    LegacyStoreMigrationInput in = input();
    in.tombstone_id_map = {{"t", bad}};
    EXPECT_FALSE(migrate_legacy_store(in)) << bad;
  }
  for (const Case& c : cases) {
    LegacyStoreMigrationInput in = input();
    in.target_sessions_dir = c.sessions;
    in.target_images_dir = c.images;
    in.session_id_map = c.session_map;
    in.tombstone_id_map = c.tombstone_map;
    auto result = migrate_legacy_store(in);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LegacyStoreMigrationError::Kind::InvalidInput);
    EXPECT_EQ(result.error().message(), c.message);
  }
  // The checks come before any directory is created, so even the rows with two valid target paths
  // leave nothing behind.
  EXPECT_FALSE(fs::exists(tmp_.path() / "target"));
}

TEST_F(MigrationTest, AFreeSessionIsCopiedUnderItsOwnId) {
  const std::string ref = make_legacy_session("abc");
  // The records file as a host might have left it: CRLF endings and a blank line.
  const std::string stored = read_bytes(legacy_sessions() / "abc.jsonl");
  // Cutting the last byte removes the newline of the stored record. The first "\r\n" then ends
  // that record and the second one forms the blank line. The added record has "ts" before
  // "message" to show that the copy sorts its keys.
  write_bytes(legacy_sessions() / "abc.jsonl",
              stored.substr(0, stored.size() - 1) + "\r\n\r\n" +
                  R"({"ts":"t2","message":{"role":"assistant","content":[]}})" + "\r\n");
  fs::create_directories(legacy_images() / "abc" / "nested");
  write_bytes(legacy_images() / "abc" / "nested" / "deep.png", "deep");

  LegacyStoreMigrationResult result = migrate(input());
  EXPECT_EQ(result.session_id_map, (std::map<std::string, std::string>{{"abc", "abc"}}));
  EXPECT_EQ(result.stats.migrated_sessions, 1u);
  // Files are counted, not directories: the image saved by the helper and nested/deep.png.
  EXPECT_EQ(result.stats.migrated_images, 2u);
  EXPECT_EQ(result.stats.conflicts, 0u);

  const std::string copied = read_bytes(target_sessions() / "abc.jsonl");
  // Three lines went in and two come out: the blank one is dropped and each record ends in a bare
  // newline.
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 2);
  EXPECT_EQ(copied.find('\r'), std::string::npos);
  EXPECT_NE(copied.find(R"({"message":{"content":[],"role":"assistant"},"ts":"t2"})"
                        "\n"),
            std::string::npos)
      << copied;
  EXPECT_NE(copied.find(ref), std::string::npos);
  // The compaction arrives byte for byte, while the metadata below is written anew with sorted
  // keys and an indent of two.
  EXPECT_EQ(read_bytes(target_sessions() / "abc.compaction.json"),
            read_bytes(legacy_sessions() / "abc.compaction.json"));
  EXPECT_EQ(read_bytes(target_sessions() / "abc.meta.json"),
            "{\n  \"cover\": \"" + ref + "\",\n  \"title\": \"t\"\n}");
  EXPECT_EQ(read_bytes(target_images() / "abc" / "nested" / "deep.png"), "deep");
  // Private, and no temporary file left anywhere.
  EXPECT_EQ(mode_of(target_sessions() / "abc.jsonl"), 0600u);
  EXPECT_EQ(mode_of(target_images() / "abc" / "nested"), 0700u);
  for (const auto& name : names_in(tmp_.path() / "target")) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }

  // A rerun with the returned maps copies nothing and returns the same maps.
  LegacyStoreMigrationResult again = rerun(result);
  // With abc mapped to itself the session counts as skipped. Its existing target files are not
  // taken for a conflict, since the map already settles the id.
  EXPECT_EQ(again.session_id_map, result.session_id_map);
  EXPECT_EQ(again.stats.migrated_sessions, 0u);
  EXPECT_EQ(again.stats.migrated_images, 0u);
  EXPECT_EQ(again.stats.skipped_sessions, 1u);
  EXPECT_EQ(again.stats.conflicts, 0u);
}

TEST_F(MigrationTest, ATakenIdGetsItsConflictIdAndItsRefsFollow) {
  const std::string ref = make_legacy_session("abc");
  make_legacy_session("other");
  fs::create_directories(target_sessions());
  // An empty file is enough to take the id: its existence counts, not its content.
  write_bytes(target_sessions() / "abc.jsonl", "");
  fs::create_directories(target_images() / "other");  // only an image directory there

  LegacyStoreMigrationResult result = migrate(input());
  EXPECT_EQ(result.session_id_map.at("abc"), "abc__legacy_2e2b954d");
  // The target has no records file for "other". The image directory alone takes the id, since
  // copying into it would mix the images of two sessions.
  EXPECT_EQ(result.session_id_map.at("other"), build_conflict_session_id("other"));
  EXPECT_EQ(result.stats.conflicts, 2u);
  EXPECT_EQ(result.stats.migrated_sessions, 2u);
  EXPECT_EQ(read_bytes(target_sessions() / "abc.jsonl"), "");  // never overwritten

  const std::string moved_ref =
      "vorandel-image://abc__legacy_2e2b954d/" + ref.substr(ref.rfind('/') + 1);
  const std::string copied = read_bytes(target_sessions() / "abc__legacy_2e2b954d.jsonl");
  EXPECT_EQ(copied.find(ref), std::string::npos);
  EXPECT_NE(copied.find(moved_ref), std::string::npos);
  EXPECT_NE(read_bytes(target_sessions() / "abc__legacy_2e2b954d.meta.json").find(moved_ref),
            std::string::npos);

  // The copy loads through the target store, images and all.
  store::SessionStore target(target_sessions(), target_images());
  auto records = target.load_ui_records("abc__legacy_2e2b954d");
  ASSERT_TRUE(records) << records.error().message();
  ASSERT_EQ(records->size(), 1u);
  EXPECT_NE(types::to_json((*records)[0]).dump().find(kPngBase64), std::string::npos);

  // Without the maps a rerun finds the conflict copies present and copies nothing more.
  LegacyStoreMigrationResult again = migrate(input());
  EXPECT_EQ(again.session_id_map, result.session_id_map);
  EXPECT_EQ(again.stats.migrated_sessions + again.stats.migrated_images, 0u);
}

// Session ids are collected from three places: records files, image directories and the
// `session_ids` of tombstones. Each place supplies one id here, and all three must appear in the
// returned map.
TEST_F(MigrationTest, MapsIdsOnlyImagesAndEmptyNames) {
  make_legacy_session("abc");
  fs::create_directories(legacy_images() / "pics-only");
  write_bytes(legacy_images() / "pics-only" / "p.png", "p");
  write_legacy_tombstone("t1", {{"tombstone_id", "t1"}, {"session_ids", {" ghost ", 7}}});
  // A file whose id would have no file-name form: its image directory would be the root.
  write_bytes(legacy_sessions() / ".jsonl", "{}\n");

  LegacyStoreMigrationInput in = input();
  in.session_id_map = {{"abc", "xyz"}};
  LegacyStoreMigrationResult result = migrate(in);
  // " ghost " is trimmed before it becomes an id, and the number 7 beside it is passed over. The
  // file with the empty id adds no entry.
  EXPECT_EQ(result.session_id_map,
            (std::map<std::string, std::string>{
                {"abc", "xyz"}, {"ghost", "ghost"}, {"pics-only", "pics-only"}}));
  EXPECT_TRUE(fs::exists(target_sessions() / "xyz.jsonl"));
  EXPECT_FALSE(fs::exists(target_sessions() / "abc.jsonl"));
  EXPECT_EQ(read_bytes(target_images() / "pics-only" / "p.png"), "p");
  // Any id that ends up different counts as a conflict, even when the caller's map chose the new
  // one and the old one was free.
  EXPECT_EQ(result.stats.conflicts, 1u);          // abc -> xyz
  EXPECT_EQ(result.stats.migrated_sessions, 1u);  // abc
  // Skipped means that no session file was copied. The image of pics-only is still copied and is
  // one of the two counted below.
  EXPECT_EQ(result.stats.skipped_sessions, 2u);   // ghost, pics-only
  EXPECT_EQ(result.stats.migrated_images, 2u);
  EXPECT_FALSE(fs::exists(target_sessions() / ".jsonl"));
  // The image directory follows the mapped id, while the file inside keeps its name. Element 0 is
  // the single image that the helper saved for abc.
  EXPECT_EQ(names_in(target_images()),
            (std::vector<std::string>{"pics-only", "pics-only/p.png", "xyz",
                                      "xyz/" + names_in(legacy_images() / "abc")[0]}));
}

TEST_F(MigrationTest, TombstonesAreCopiedWithMappedIdsAndConflictIds) {
  make_legacy_session("abc");
  fs::create_directories(target_sessions());
  write_bytes(target_sessions() / "abc.jsonl", "");  // abc will be a conflict
  // The legacy file holds this value indented and the target file holds it compact, so the two are
  // equal only when compared as JSON, not as bytes.
  const json same = {{"tombstone_id", "same"}, {"session_ids", {"zzz"}}, {"state", "pending"}};
  const json legacy_tomb = {{"schema_version", 1},
                            {"tombstone_id", "tomb-1"},
                            {"session_ids", {"abc", 3, "q"}},
                            {"linked_session_id", "abc"},
                            {"state", "pending"},
                            {"requested_at", 5},
                            {"retry_count", 0}};
  write_legacy_tombstone("same", same);
  write_legacy_tombstone("tomb-1", legacy_tomb);
  fs::create_directories(target_tombstones());
  write_bytes(target_tombstones() / "same.json", same.dump());  // equal content
  write_bytes(target_tombstones() / "tomb-1.json", R"({"tombstone_id":"tomb-1"})");  // differs
  // Names the copy never takes: no extension, not a plain file name, not a regular file.
  write_bytes(legacy_tombstones() / ".json", "{}");
  write_bytes(legacy_tombstones() / "a\\b.json", R"({"tombstone_id":"a\\b"})");
  fs::create_directories(legacy_tombstones() / "dir.json");

  LegacyStoreMigrationResult result = migrate(input());
  // The exact map also proves that the three odd names written above were passed over without
  // failing the run.
  EXPECT_EQ(result.tombstone_id_map, (std::map<std::string, std::string>{
                                         {"same", "same"}, {"tomb-1", "legacy-aa96ac3d-tomb-1"}}));
  // Only tomb-1 is written. The equal tombstone keeps its id and is not counted, and its target
  // file stays in the compact form.
  EXPECT_EQ(result.stats.migrated_tombstones, 1u);
  EXPECT_EQ(result.stats.conflicts, 2u);  // abc and tomb-1
  EXPECT_EQ(read_bytes(target_tombstones() / "same.json"), same.dump());
  EXPECT_FALSE(fs::exists(target_tombstones() / "a\\b.json"));

  auto written = json::parse(read_bytes(target_tombstones() / "legacy-aa96ac3d-tomb-1.json"));
  // The id inside follows the new file name. The session ids go through the session map: "abc"
  // becomes its conflict id, 3 is dropped as it is no string, and "q" maps to itself.
  EXPECT_EQ(written["tombstone_id"], "legacy-aa96ac3d-tomb-1");
  EXPECT_EQ(written["session_ids"], json({"abc__legacy_2e2b954d", "q"}));
  EXPECT_EQ(written["linked_session_id"], "abc__legacy_2e2b954d");
  EXPECT_EQ(mode_of(target_tombstones() / "legacy-aa96ac3d-tomb-1.json"), 0600u);

  // A rerun without maps reaches the same conflict id, finds it and writes nothing.
  LegacyStoreMigrationResult again = migrate(input());
  EXPECT_EQ(again.tombstone_id_map, result.tombstone_id_map);
  EXPECT_EQ(again.stats.migrated_tombstones, 0u);
  // With the maps, nothing is compared or written either.
  EXPECT_EQ(rerun(result).stats.migrated_tombstones, 0u);
}

TEST_F(MigrationTest, CopiedTombstonesAreDrivenByTheTargetStore) {
  make_legacy_session("abc");
  // Its id field names another tombstone: the copy goes by the file name.
  write_legacy_tombstone("t-file", {{"schema_version", 1},
                                    {"tombstone_id", "t-inner"},
                                    {"session_ids", {"abc"}},
                                    {"state", "pending"},
                                    {"requested_at", 5},
                                    {"retry_count", 0}});
  migrate(input());
  // Opening the store starts the background work that carries out the copied pending deletion. The
  // wait below has to come before the states are read, or the tombstone might not be purged yet.
  store::SessionStore target(target_sessions(), target_images());
  ASSERT_TRUE(deletion::detail::background_tasks().wait_all_until(std::chrono::steady_clock::now() +
                                                                  std::chrono::minutes(5)));
  auto states = target.list_delete_states(std::nullopt);
  ASSERT_TRUE(states) << states.error().message();
  ASSERT_EQ(states->size(), 1u);
  // The target store reports the file's name, not "t-inner", so the copy must have replaced the id
  // field.
  EXPECT_EQ((*states)[0].tombstone_id, "t-file");
  EXPECT_EQ((*states)[0].state, deletion::SessionDeleteState::Purged);
  EXPECT_FALSE(fs::exists(target_sessions() / "abc.jsonl"));
  // The tombstone goes on blocking its session id after the purge, so loading gives the deletion
  // error and not one about a missing file.
  EXPECT_EQ(target.load("abc").error().message(), "Session 'abc' is pending deletion");
}

TEST_F(MigrationTest, BrokenLegacyFilesFailTheRun) {
  fs::create_directories(legacy_sessions());
  // The first line is valid and the second is not. One bad line fails the whole run, and the good
  // line before it must not leave a partial records file in the target.
  write_bytes(legacy_sessions() / "bad.jsonl", "{\"ts\":1}\n{oops\n");
  auto result = migrate_legacy_store(input());
  ASSERT_FALSE(result);
  // Searching backwards from position 0 tests for a prefix, so the position details that follow in
  // the message are not pinned down.
  EXPECT_EQ(result.error().message().rfind("Deserialize error: key must be a string", 0), 0u)
      << result.error().message();
  EXPECT_FALSE(fs::exists(target_sessions() / "bad.jsonl"));

  // With the bad session gone, the next failure can come only from the tombstone.
  fs::remove(legacy_sessions() / "bad.jsonl");
  write_legacy_tombstone("x", json::object());
  // The helper can write nothing but valid JSON, so it is used to create the directory and the
  // file, which is then overwritten.
  write_bytes(legacy_tombstones() / "x.json", "not json");
  result = migrate_legacy_store(input());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, LegacyStoreMigrationError::Kind::Deserialize);
}

TEST(MigrationHelpers, RefRewritingAndFileSteps) {
  json record = json::parse(
      R"({"message":{"content":[{"source":{"ref":"vorandel-image://a_b/x.png","type":"file_ref"},)"
      R"("type":"image"},{"text":"vorandel-image://a_b/in text","type":"text"},)"
      R"({"source":{"ref":"vorandel-image://other/y.png"}}]}})");
  json expected = record;
  // Refs hold the directory form of an id, in which "a.b" is a_b and "new id" is new_id.
  rewrite_managed_image_refs(record, "a.b", "a.b");  // same directory name: nothing changes
  EXPECT_EQ(record, expected);
  rewrite_managed_image_refs(record, "a.b", "new id");
  EXPECT_EQ(record["message"]["content"][0]["source"]["ref"], "vorandel-image://new_id/x.png");
  // The prefix is replaced in any string value, plain text included, and not only in "ref" fields.
  // A ref to another session's directory stays as it is.
  EXPECT_EQ(record["message"]["content"][1]["text"], "vorandel-image://new_id/in text");
  EXPECT_EQ(record["message"]["content"][2]["source"]["ref"], "vorandel-image://other/y.png");

  TempDir tmp;
  // Neither "new" nor "new/dir" exists yet: the write creates the missing parents itself.
  ASSERT_TRUE(detail::write_json_atomic(tmp.path() / "new" / "dir" / "t1.json", json::object()));
  EXPECT_EQ(read_bytes(tmp.path() / "new" / "dir" / "t1.json"), "{}");
  fs::create_symlink(tmp.path() / "missing", tmp.path() / "dangling");
  auto exists = detail::path_exists(tmp.path() / "dangling");
  ASSERT_TRUE(exists);
  // The check follows the link, so a link to nothing is reported as absent, and as a successful
  // answer rather than an error.
  EXPECT_FALSE(*exists);
  auto listed = detail::list_dir_entries(tmp.path());
  ASSERT_TRUE(listed);
  for (const auto& entry : *listed) {
    if (entry.file_name == "dangling") EXPECT_FALSE(entry.is_file || entry.is_dir);
    if (entry.file_name == "new") EXPECT_TRUE(entry.is_dir);
  }
  // A missing directory lists as empty, so callers need no existence check of their own.
  auto none = detail::list_dir_entries(tmp.path() / "none");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace vorandel_session::migration
