// Tombstone records, their file form and the small rules of deletion.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_platform/ids.h"
#include "vorandel_platform/testing/fifo.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_session/deletion.h"

namespace vorandel_session::deletion {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::testing::make_fifo;
using vorandel_platform::testing::mode_of;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::without_waiting_on;
using vorandel_platform::testing::write_bytes;

// Fills the optional fields but leaves channel_ref empty, so a left-out key is seen too. The
// spaces in linked_session_id show that its text is kept as given.
SessionDeleteTombstone full_tombstone() {
  SessionDeleteTombstone t;
  t.tombstone_id = "t-1";
  t.session_ids = {"a", "b"};
  t.linked_session_id = " b ";
  t.state = SessionDeleteState::SecondaryPending;
  t.requested_at = 1700000000000;
  t.retry_count = 2;
  t.last_error = "IO error: Is a directory (os error 21)";
  t.next_retry_at = 1700000010000;
  t.abandon_scratch = true;
  t.scratch_root = "/scratch";
  t.channel_patch = ChannelPatchSummary{"weixin", std::nullopt};
  t.purged_at = 1700000020000;
  return t;
}

// The text is compared as a whole, so key order, the two-space indent and the lack of a final line
// feed all belong to the file form. The empty channel_ref leaves no key behind.
TEST(TombstoneFile, ExactBytesInFieldOrder) {
  EXPECT_EQ(tombstone_file_text(full_tombstone()),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"tombstone_id\": \"t-1\",\n"
            "  \"session_ids\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ],\n"
            "  \"linked_session_id\": \" b \",\n"
            "  \"state\": \"secondary_pending\",\n"
            "  \"requested_at\": 1700000000000,\n"
            "  \"retry_count\": 2,\n"
            "  \"last_error\": \"IO error: Is a directory (os error 21)\",\n"
            "  \"next_retry_at\": 1700000010000,\n"
            "  \"abandon_scratch\": true,\n"
            "  \"scratch_root\": \"/scratch\",\n"
            "  \"channel_patch\": {\n"
            "    \"channel\": \"weixin\"\n"
            "  },\n"
            "  \"purged_at\": 1700000020000\n"
            "}");

  // Unset optional fields leave no key, yet a channel_patch that is set but empty is written as
  // {}. The two must stay distinct, so the text is read back to see that {} gives a present patch.
  SessionDeleteTombstone minimal;
  minimal.tombstone_id = "m";
  minimal.channel_patch = ChannelPatchSummary{};
  const std::string text = tombstone_file_text(minimal);
  EXPECT_EQ(text,
            "{\n  \"schema_version\": 1,\n  \"tombstone_id\": \"m\",\n  \"session_ids\": [],\n"
            "  \"state\": \"pending\",\n  \"requested_at\": 0,\n  \"retry_count\": 0,\n"
            "  \"abandon_scratch\": false,\n  \"channel_patch\": {}\n}");
  auto back = read_tombstone_text(text);
  ASSERT_TRUE(back) << back.error().message();
  ASSERT_TRUE(back->channel_patch);  // present, with neither field
  EXPECT_FALSE(back->channel_patch->channel);
  EXPECT_FALSE(back->channel_patch->channel_ref);
}

TEST(TombstoneFile, RoundTripAndStatusForms) {
  auto back = read_tombstone_text(tombstone_file_text(full_tombstone()));
  ASSERT_TRUE(back) << back.error().message();
  // Comparing texts checks the written fields all at once: one the reader lost would be missing
  // from the first text or back at its default.
  EXPECT_EQ(tombstone_file_text(*back), tombstone_file_text(full_tombstone()));

  // The status form leaves out schema_version, abandon_scratch and scratch_root. Its keys ascend
  // because nlohmann::json sorts them, unlike the field order of the file.
  EXPECT_EQ(to_json(to_status(full_tombstone())).dump(),
            R"j({"channel_patch":{"channel":"weixin"},"last_error":"IO error: Is a directory )j"
            R"j((os error 21)","linked_session_id":" b ","next_retry_at":1700000010000,)j"
            R"j("purged_at":1700000020000,"requested_at":1700000000000,"retry_count":2,)j"
            R"j("session_ids":["a","b"],"state":"secondary_pending","tombstone_id":"t-1"})j");

  SessionDeleteTombstone minimal;
  minimal.tombstone_id = "m";
  nlohmann::json status = to_json(to_status(minimal));
  std::vector<std::string> keys;
  for (const auto& item : status.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"requested_at", "retry_count", "session_ids", "state",
                                            "tombstone_id"}));
}

TEST(TombstoneFile, ReadingRules) {
  // Holds the required fields with no closing brace, so that a case can add fields before it
  // closes the object.
  const std::string head =
      R"({"schema_version":1,"tombstone_id":"t","session_ids":["a"],"state":"pending",)"
      R"("requested_at":5,"retry_count":0)";
  struct Case {
    std::string text;
    bool ok;
    std::string error;  // a part of the reader's text
  };
  // Null stands for an unset optional field and an unknown key is skipped, but null for a plain
  // boolean, a repeated key, an unknown state or a missing required field is refused. Numbers are
  // checked against their range: 4294967296 is 2^32, one past what 32 unsigned bits hold, and
  // requested_at may not be negative.
  const std::vector<Case> cases = {
      {head + "}", true, ""},
      {head + R"(,"next_retry_at":null,"last_error":null,"extra":[1]})", true, ""},
      {head + R"(,"abandon_scratch":null})", false, "invalid type: null, expected a boolean"},
      {head + R"(,"retry_count":1})", false, "duplicate field `retry_count`"},
      {R"({"schema_version":1,"tombstone_id":"t","session_ids":[],"state":"gone",)"
       R"("requested_at":5,"retry_count":0})",
       false, "unknown variant `gone`"},
      {R"({"schema_version":1,"tombstone_id":"t","session_ids":[],"state":"pending",)"
       R"("requested_at":5,"retry_count":4294967296})",
       false, "invalid value"},
      {R"({"schema_version":1,"tombstone_id":"t","session_ids":[],"state":"pending",)"
       R"("requested_at":-1,"retry_count":0})",
       false, "invalid value"},
      {R"({"schema_version":1,"tombstone_id":"t","state":"pending","requested_at":5,)"
       R"("retry_count":0})",
       false, "missing field `session_ids`"},
      {R"({"schema_version":1,"tombstone_id":"t","session_ids":[],"state":"pending",)"
       R"("requested_at":5,"retry_count":0,"channel_patch":{"channel":1}})",
       false, "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    auto read = read_tombstone_text(c.text);
    EXPECT_EQ(bool(read), c.ok) << c.text;
    if (read && c.ok) {
      EXPECT_FALSE(read->abandon_scratch);
      EXPECT_FALSE(read->next_retry_at);
    }
    if (!read) {
      EXPECT_NE(read.error().message().find(c.error), std::string::npos) << read.error().message();
      EXPECT_TRUE(read.error().has_position()) << read.error().message();
    }
  }
}

// Reads session ids out of text the strict reader may refuse, so that a damaged tombstone can
// still name its sessions. Ids come out trimmed, without blanks or repeats, in order of first
// sight; a syntax fault ends the reading but keeps what was found before it.
TEST(TombstoneFile, NamedSessionIdsReadAsFarAsTheTextGoes) {
  const std::string whole = tombstone_file_text(full_tombstone());
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> ids;
  };
  // An id counts once its closing quote has been read: when the text stops inside "d, c is kept
  // and d is dropped, as the rest of its name is unknown. A byte that is not UTF-8 does not stop
  // the reading; E9 becomes U+FFFD within the id. In the case with an unquoted pending, c stands
  // before the fault and is kept, while the later d is not reached.
  const std::vector<Case> cases = {
      {"whole", whole, {"a", "b"}},
      {"cut right after the list",
       R"({"schema_version":1,"tombstone_id":"t","session_ids": ["c"])",
       {"c"}},
      {"cut inside the list", R"({"session_ids":["c", "d)", {"c"}},
      {"cut inside an escape", R"({"session_ids":["c", "d\u00)", {"c"}},
      {"cut before the list", R"({"schema_version":1,"session_id)", {}},
      {"byte-order mark", "\xEF\xBB\xBF" + whole, {"a", "b"}},
      {"not UTF-8 before the list", "{\"last_error\":\"\xFF\xFE\",\"session_ids\":[\"c\"]}", {"c"}},
      {"not UTF-8 in an id", "{\"session_ids\":[\"c\xE9\",\"d\"]}", {"c\uFFFD", "d"}},
      {"escapes and white space", R"({"session_ids":["\u0063", " c ", "\t", "d"]})", {"c", "d"}},
      {"every list of the root",
       R"({"session_ids":["c"],"state":"x","session_ids":["d","c"]})",
       {"c", "d"}},
      {"only strings of the list",
       R"({"session_ids":["c",1,null,["x"],{"session_ids":["y"]},"d"]})",
       {"c", "d"}},
      {"only the root's lists", R"({"channel_patch":{"session_ids":["x"]},"session_ids":"y"})", {}},
      {"after a fault elsewhere",
       R"({"session_ids":["c"],"state":pending,"session_ids":["d"]})",
       {"c"}},
      {"nothing after the root", R"({"session_ids":["c"]}{"session_ids":["d"]})", {"c"}},
      {"no object", R"(["c"])", {}},
      {"a string", R"("c")", {}},
      {"empty", "", {}},
      {"zero bytes", std::string(64, '\0'), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(named_session_ids(c.text), c.ids) << c.name;
}

TEST(DeletionRules, RetryDelaysAndCollectionWindow) {
  // From 1 on the delay doubles from 5000 ms: 4 gives 5000 * 2^3 = 40000, and 5 would give 80000
  // but is held at 60000. The counts 64 and UINT32_MAX check that a huge count still lands on the
  // cap instead of overflowing.
  const std::vector<std::pair<std::uint32_t, std::uint64_t>> delays = {
      {0, 5000},  {1, 5000},  {2, 10000},  {3, 20000},
      {4, 40000}, {5, 60000}, {64, 60000}, {UINT32_MAX, 60000}};
  for (const auto& [n, ms] : delays) EXPECT_EQ(next_retry_delay_ms(n), ms) << n;

  SessionDeleteTombstone t;
  EXPECT_FALSE(is_gc_expired(t, UINT64_MAX));  // never purged
  t.purged_at = 1000;
  // The window is 60000 ms and its end is included: purged at 1000, the record expires at 61000
  // and not a millisecond sooner.
  EXPECT_FALSE(is_gc_expired(t, 60999));
  EXPECT_TRUE(is_gc_expired(t, 61000));
  // Adding 60000 here would wrap round to a small number and make the record look expired at once.
  // The end of the window stops at UINT64_MAX instead, so only that last instant counts as
  // expired.
  t.purged_at = UINT64_MAX - 10;
  EXPECT_FALSE(is_gc_expired(t, UINT64_MAX - 1));
  EXPECT_TRUE(is_gc_expired(t, UINT64_MAX));
  EXPECT_GT(now_ms(), 1600000000000u);
}

TEST(DeletionRules, IdForms) {
  // Ids are trimmed before they are compared, so " a " and "a" are one id, kept at its first
  // place. Trimming covers Unicode white space too: U+3000 and U+00A0 around c are removed.
  EXPECT_EQ(normalize_session_ids({" a ", "b", "a", "", "  ", "\u3000c\u00a0"}),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(vorandel_platform::file_name_form("a/b c"), "a_b_c");
  // The accented letter takes two bytes in UTF-8 but gives one underscore, so the replacement goes
  // by character and not by byte.
  EXPECT_EQ(vorandel_platform::file_name_form("\u00e91"), "_1");
  EXPECT_EQ(vorandel_platform::scratch_form("a.b/c"), "a.b-c");

  for (const char* bad : {"", ".", "..", "a/b", "/x", "a\\b", "../x"}) {
    EXPECT_FALSE(is_valid_tombstone_id(bad)) << bad;
  }
  // The explicit length keeps the zero byte in the view; a plain literal would end at a and pass
  // as a good id.
  EXPECT_FALSE(is_valid_tombstone_id(std::string_view("a\0b", 3)));
  for (const char* good : {"t-1", "a.b", "...", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"}) {
    EXPECT_TRUE(is_valid_tombstone_id(good)) << good;
  }
}

TEST(DeletionRules, ErrorTexts) {
  EXPECT_EQ(DeleteError::io("x").message(), "IO error: x");
  EXPECT_EQ(DeleteError::serialize("x").message(), "Serialize error: x");
  EXPECT_EQ(DeleteError::invalid_intent("missing session_ids").message(),
            "invalid delete intent: missing session_ids");
  EXPECT_EQ(DeleteError::invalid_id("'..'").message(), "invalid tombstone id: '..'");
}

// GoogleTest builds a new fixture object per test, so each test starts with its own tmp_ and with
// no sessions folder in it.
class TombstoneFilesTest : public ::testing::Test {
 protected:
  fs::path sessions() const { return tmp_.path() / "sessions"; }
  fs::path tombstones() const { return sessions() / ".delete-tombstones"; }
  // Each call builds a new controller over the same paths, so a test that writes and then loads
  // does not lean on one object's memory.
  SessionDeleteController controller() const {
    return SessionDeleteController(sessions(), image_store::ImageStore(tmp_.path() / "images"));
  }
  // The write also creates the tombstone folder when it is missing, which tests rely on before
  // they put files there by hand. A failed ASSERT leaves only this helper, and the calling test
  // goes on.
  void write_valid(const std::string& id) {
    SessionDeleteTombstone t;
    t.tombstone_id = id;
    t.session_ids = {"s-" + id};
    ASSERT_TRUE(controller().write_tombstone(t));
  }

  TempDir tmp_;
};

// The modes give nothing to group or others. The listing must hold t1.json alone: a temporary file
// left by the write would show up as a second name.
TEST_F(TombstoneFilesTest, WriteIsPrivateAndLeavesNoTemporaryFile) {
  write_valid("t1");
  EXPECT_EQ(mode_of(tombstones()), 0700u);
  EXPECT_EQ(mode_of(tombstones() / "t1.json"), 0600u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tombstones())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"t1.json"});
  auto loaded = controller().load_tombstone("t1");
  ASSERT_TRUE(loaded);
  // The result has two layers: the outer one says whether the load worked, the inner one whether
  // the tombstone exists. A missing file is a success with an empty inner value.
  ASSERT_TRUE(*loaded);
  EXPECT_EQ((*loaded)->session_ids, std::vector<std::string>{"s-t1"});
  auto missing = controller().load_tombstone("nope");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST_F(TombstoneFilesTest, ReadAllSetsApartWhatCannotBeDriven) {
  auto none = controller().read_tombstones();
  ASSERT_TRUE(none);  // no directory yet
  EXPECT_TRUE(none->tombstones.empty());
  EXPECT_TRUE(none->unreadable.empty());

  write_valid("t1");
  // Not tombstones at all: other names.
  write_bytes(tombstones() / "x.tmp.123.1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", "garbage");
  // The suffix is matched with its case, and .json alone has no id before it. The contents are
  // garbage, so a name wrongly taken for a tombstone would appear in the unreadable list.
  write_bytes(tombstones() / "x.JSON", "garbage");
  write_bytes(tombstones() / ".json", "garbage");
  // Named like tombstones, but no regular files: never read, never waited on.
  fs::create_directories(tombstones() / "y.json");
  // The target is a valid tombstone, so following the link would not give the expected error.
  fs::create_symlink(tombstones() / "t1.json", tombstones() / "link.json");
  // Opening a pipe for reading normally blocks until something opens it for writing, so the calls
  // that meet this one run inside without_waiting_on.
  make_fifo(tombstones() / "pipe.json");
  auto all = without_waiting_on({tombstones() / "pipe.json"},
                                [&] { return controller().read_tombstones(); });
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->tombstones.size(), 1u);
  EXPECT_EQ(all->tombstones[0].tombstone_id, "t1");
  std::map<std::string, std::string> unreadable;
  for (const auto& u : all->unreadable) {
    EXPECT_TRUE(u.session_ids.empty()) << u.path;
    unreadable[u.path.filename().string()] = u.error.message();
  }
  // The whole map is compared, which also shows that the three other names above were passed over
  // and not reported.
  EXPECT_EQ(unreadable,
            (std::map<std::string, std::string>{
                {"y.json", "IO error: Is a directory (os error 21)"},
                {"link.json", "IO error: Too many levels of symbolic links (os error 40)"},
                {"pipe.json", "IO error: not a regular file"}}));
  auto piped = without_waiting_on({tombstones() / "pipe.json"},
                                  [&] { return controller().load_tombstone("pipe"); });
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error().message(), "IO error: not a regular file");
}

TEST_F(TombstoneFilesTest, ACorruptFileIsSetApartWithTheSessionsItNames) {
  write_valid("t1");
  write_bytes(tombstones() / "bad.json", "{\"schema_version\":1,");
  // Valid JSON with an unknown state, so the strict reader refuses it while the ids can still be
  // read: " s1 " and "s1" become one, 2 is skipped and s2 is kept.
  write_bytes(tombstones() / "typo.json",
              R"({"schema_version":1,"tombstone_id":"typo","session_ids":[" s1 ","s1",2,"s2"],)"
              R"("state":"gone","requested_at":1,"retry_count":0})");
  // A file is driven by its name: one whose id field names another tombstone is corrupt.
  SessionDeleteTombstone other;
  other.tombstone_id = "elsewhere";
  other.session_ids = {"s3"};
  write_bytes(tombstones() / "t2.json", tombstone_file_text(other));

  auto all = controller().read_tombstones();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->tombstones.size(), 1u);
  EXPECT_EQ(all->tombstones[0].tombstone_id, "t1");
  std::map<std::string, std::pair<std::vector<std::string>, std::string>> unreadable;
  for (const auto& u : all->unreadable) {
    unreadable[u.path.filename().string()] = {u.session_ids, u.error.message()};
  }
  // The count comes before the lookups, because operator[] on a map adds a missing name with empty
  // values.
  ASSERT_EQ(unreadable.size(), 3u);
  EXPECT_TRUE(unreadable["bad.json"].first.empty());
  EXPECT_EQ(unreadable["bad.json"].second.rfind("Serialize error: EOF while parsing", 0), 0u)
      << unreadable["bad.json"].second;
  EXPECT_EQ(unreadable["typo.json"].first, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(unreadable["typo.json"].second.rfind("Serialize error: ", 0), 0u)
      << unreadable["typo.json"].second;
  EXPECT_EQ(unreadable["t2.json"], std::make_pair(std::vector<std::string>{"s3"},
                                                  std::string("Serialize error: tombstone_id "
                                                              "`elsewhere` does not match the file "
                                                              "name `t2.json`")));
  EXPECT_FALSE(controller().load_tombstone("bad"));
  EXPECT_FALSE(controller().load_tombstone("t2"));
}

TEST_F(TombstoneFilesTest, DamagedBytesKeepTheSessionsTheyNameHeldBack) {
  auto text_of = [](const std::string& id, const std::string& session) {
    SessionDeleteTombstone t;
    t.tombstone_id = id;
    t.session_ids = {session};
    return tombstone_file_text(t);
  };
  std::string latin = text_of("latin", "e");
  // Inserts a field whose text ends in the byte E9, which opens a multi-byte sequence that the
  // closing quote breaks. The JSON is sound apart from that byte.
  latin.insert(latin.find("\"state\""), "\"last_error\": \"caf\xE9\",\n  ");
  struct Case {
    std::string id;
    std::string bytes;
    std::vector<std::string> ids;
    std::string error;
  };
  // The cut text is 61 bytes long, hence column 61. The strict reader refuses the byte-order mark
  // at column 1 though the id reader steps over it, and bad UTF-8 is reported as an IO error
  // rather than a parse error.
  const std::vector<Case> cases = {
      {"cut",
       R"({"schema_version":1,"tombstone_id":"cut","session_ids": ["c"])",
       {"c"},
       "Serialize error: EOF while parsing an object at line 1 column 61"},
      {"bom",
       "\xEF\xBB\xBF" + text_of("bom", "d"),
       {"d"},
       "Serialize error: expected value at line 1 column 1"},
      {"latin", latin, {"e"}, "IO error: stream did not contain valid UTF-8"},
  };
  fs::create_directories(tombstones());
  for (const auto& c : cases) write_bytes(tombstones() / (c.id + ".json"), c.bytes);

  auto all = controller().read_tombstones();
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_TRUE(all->tombstones.empty());
  std::map<std::string, std::pair<std::vector<std::string>, std::string>> unreadable;
  for (const auto& u : all->unreadable) {
    unreadable[u.path.stem().string()] = {u.session_ids, u.error.message()};
  }
  for (const auto& c : cases) {
    EXPECT_EQ(unreadable[c.id], std::make_pair(c.ids, c.error)) << c.id;
    auto loaded = controller().load_tombstone(c.id);
    ASSERT_FALSE(loaded) << c.id;
    EXPECT_EQ(loaded.error().message(), c.error) << c.id;
  }
}

TEST_F(TombstoneFilesTest, AFileLargerThanTheCapIsReadNoFurther) {
  fs::create_directories(tombstones());
  // The ids in the first kMaxTombstoneBytes bytes count; what lies beyond is never read.
  const std::string head = R"({"schema_version":1,"session_ids":["c",)";
  // The padding makes the first part exactly kMaxTombstoneBytes long, so "d" begins at the first
  // byte beyond the cap and must not be among the ids.
  write_bytes(tombstones() / "over.json",
              head + std::string(kMaxTombstoneBytes - head.size(), ' ') + R"("d"]})");
  // Sparse, so that its size costs nothing on disk; read whole, it would fill the memory.
  write_bytes(tombstones() / "huge.json", head);
  // The size is 20 GiB; the 20 is widened first because the shift would overflow an int.
  fs::resize_file(tombstones() / "huge.json", std::uintmax_t{20} << 30);
  // Exactly as large as a tombstone may be.
  SessionDeleteTombstone full;
  full.tombstone_id = "full";
  full.session_ids = {"f"};
  std::string text = tombstone_file_text(full);
  // Spaces go in just before the closing brace, where JSON allows them. Their number is the cap
  // minus the current size, so the file is exactly 1048576 bytes long and must still be accepted.
  text.insert(text.size() - 1, kMaxTombstoneBytes - text.size(), ' ');
  write_bytes(tombstones() / "full.json", text);

  auto all = controller().read_tombstones();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->tombstones.size(), 1u);
  EXPECT_EQ(all->tombstones[0].session_ids, std::vector<std::string>{"f"});
  const std::string too_large = "IO error: file is larger than 1048576 bytes";
  std::map<std::string, std::pair<std::vector<std::string>, std::string>> unreadable;
  for (const auto& u : all->unreadable) {
    unreadable[u.path.stem().string()] = {u.session_ids, u.error.message()};
  }
  using Named = std::pair<std::vector<std::string>, std::string>;
  EXPECT_EQ(unreadable, (std::map<std::string, Named>{{"over", {{"c"}, too_large}},
                                                      {"huge", {{"c"}, too_large}}}));
  auto loaded = controller().load_tombstone("huge");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), too_large);
}

TEST_F(TombstoneFilesTest, ATombstoneLargerThanTheCapIsNeverWritten) {
  // A file its own reader would refuse would hold its sessions back and never be driven.
  SessionDeleteTombstone t;
  t.tombstone_id = "t";
  // The id alone is as long as the cap, so the JSON around it pushes the text over.
  t.session_ids = {std::string(kMaxTombstoneBytes, 'x')};
  auto written = controller().write_tombstone(t);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "IO error: refused to write " +
                                           std::to_string(tombstone_file_text(t).size()) +
                                           " bytes: the file may hold at most 1048576 bytes");
  EXPECT_FALSE(fs::exists(tombstones() / "t.json"));
}

TEST_F(TombstoneFilesTest, AFileItMayNotReadIsSetApartAFolderFailsTheScan) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write_valid("t1");
  write_valid("locked");
  // Nothing of its text can be known, so it holds no session back.
  fs::permissions(tombstones() / "locked.json", fs::perms::none);
  auto all = controller().read_tombstones();
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->tombstones.size(), 1u);
  EXPECT_EQ(all->tombstones[0].tombstone_id, "t1");
  ASSERT_EQ(all->unreadable.size(), 1u);
  EXPECT_TRUE(all->unreadable[0].session_ids.empty());
  EXPECT_EQ(all->unreadable[0].error.message(), "IO error: Permission denied (os error 13)");

  // A folder that can be listed but not searched refuses every file alike: setting them all
  // apart would let every deletion under way through.
  fs::permissions(tombstones(), fs::perms::owner_read);
  auto refused = controller().read_tombstones();
  // Restored before the assertions, since a failed ASSERT returns at once and would leave the
  // folder closed to the cleanup after the test.
  fs::permissions(tombstones(), fs::perms::owner_all);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "IO error: Permission denied (os error 13)");
}

TEST_F(TombstoneFilesTest, HostileTombstoneIdsNeverTouchAPath) {
  // From the tombstone folder, ../../ leads to tmp_.path(), so ../../victim with .json added would
  // reach exactly this file if ids were joined to the path unchecked.
  write_bytes(tmp_.path() / "victim.json", tombstone_file_text(SessionDeleteTombstone{}));
  for (const char* id : {"../../victim", "..", ".", "", "a/b", "a\\b"}) {
    auto path = controller().tombstone_path(id);
    ASSERT_FALSE(path) << id;
    EXPECT_EQ(path.error().kind, DeleteError::Kind::InvalidId);
    EXPECT_FALSE(controller().load_tombstone(id)) << id;
    EXPECT_FALSE(controller().remove_tombstone_file(id)) << id;
    EXPECT_FALSE(controller().advance_tombstone_by_id(id)) << id;
    SessionDeleteTombstone t;
    t.tombstone_id = id;
    EXPECT_FALSE(controller().write_tombstone(t)) << id;
  }
  EXPECT_TRUE(fs::exists(tmp_.path() / "victim.json"));
  EXPECT_EQ(controller().tombstone_path("../../victim").error().message(),
            "invalid tombstone id: '../../victim'");
}

TEST(RemovalHelpers, MissingIsSuccessAndLinksAreNotFollowed) {
  TempDir tmp;
  EXPECT_TRUE(remove_file_if_exists(tmp.path() / "none"));
  EXPECT_TRUE(remove_dir_if_exists(tmp.path() / "none"));

  fs::create_directories(tmp.path() / "keep");
  write_bytes(tmp.path() / "keep" / "f", "x");
  fs::create_directories(tmp.path() / "tree" / "sub");
  // Deleting the tree must remove this link as an entry and not go through it, or keep/f would be
  // lost.
  fs::create_directory_symlink(tmp.path() / "keep", tmp.path() / "tree" / "sub" / "into-keep");
  fs::create_directory_symlink(tmp.path() / "keep", tmp.path() / "link");
  EXPECT_TRUE(remove_dir_if_exists(tmp.path() / "link"));
  EXPECT_TRUE(remove_dir_if_exists(tmp.path() / "tree"));
  // symlink_status looks at the link itself; a plain exists would follow it and call a dangling
  // link absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path() / "link")));
  EXPECT_FALSE(fs::exists(tmp.path() / "tree"));
  EXPECT_EQ(read_bytes(tmp.path() / "keep" / "f"), "x");

  // A file removal never takes a directory.
  auto refused = remove_file_if_exists(tmp.path() / "keep");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "IO error: Is a directory (os error 21)");
}

}  // namespace
}  // namespace vorandel_session::deletion
