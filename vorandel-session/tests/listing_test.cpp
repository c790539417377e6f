// The session listing against a real directory: what each item says, the order, the shared
// scan and what hides a session.

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deletion/background.h"
#include "session_test_values.h"
#include "store/record_header_stream.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_platform/text.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {
namespace {

namespace fs = std::filesystem;
using vorandel_ai::types::Message;
using vorandel_ai::types::UserContent;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

// Sets a file's modification time to `seconds` and `nanos` after the epoch.
void set_mtime(const fs::path& path, std::int64_t seconds, long nanos) {
  struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class ListingTest : public ::testing::Test {
 protected:
  fs::path sessions() const { return tmp_.path() / "sessions"; }
  SessionStore store() const { return SessionStore(sessions(), tmp_.path() / "images"); }
  // Every store handle starts a background sweep; none may outlive the directory.
  void TearDown() override {
    ASSERT_TRUE(deletion::detail::background_tasks().wait_all_until(
        std::chrono::steady_clock::now() + std::chrono::minutes(5)));
  }

  std::vector<types::SessionMeta> list() const {
    auto metas = store().list();
    EXPECT_TRUE(metas) << metas.error().message();
    return metas ? *metas : std::vector<types::SessionMeta>();
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& meta : list()) out.push_back(meta.session_id);
    return out;
  }

  TempDir tmp_;
};

TEST_F(ListingTest, AMissingDirectoryListsNothing) {
  EXPECT_TRUE(list().empty());
  EXPECT_FALSE(fs::exists(sessions()));
}

TEST_F(ListingTest, EachItemCountsLinesAndReadsTheFirstTimeStamp) {
  fs::create_directories(sessions());
  write_bytes(sessions() / "a.jsonl",
              "\n  "
              R"({"ts":"2024-01-01T00:00:00.000Z","message":{}})"
              "\n\n \n{}\n");
  write_bytes(sessions() / "b.jsonl", "not json\n{}\n");
  write_bytes(sessions() / "c.jsonl.jsonl", R"({"ts":7})");
  write_bytes(sessions() / "d.jsonl", "");
  write_bytes(sessions() / "a.meta.json", "{}");
  write_bytes(sessions() / "a.compaction.json", "{}");
  fs::create_directories(sessions() / ".delete-tombstones");
  set_mtime(sessions() / "a.jsonl", 1714566896, 120000000);
  set_mtime(sessions() / "b.jsonl", 1714566897, 0);
  set_mtime(sessions() / "c.jsonl.jsonl", 1714566895, 1000);
  set_mtime(sessions() / "d.jsonl", 1714566894, 5);

  auto metas = list();
  ASSERT_EQ(metas.size(), 4u);
  EXPECT_EQ(metas[0].session_id, "b");
  EXPECT_EQ(metas[0].updated_at, "2024-05-01T12:34:57+00:00");
  EXPECT_EQ(metas[0].created_at, metas[0].updated_at);  // the first line is not JSON
  EXPECT_EQ(metas[0].message_count, 2u);
  EXPECT_EQ(metas[1].session_id, "a");
  EXPECT_EQ(metas[1].updated_at, "2024-05-01T12:34:56.120+00:00");
  EXPECT_EQ(metas[1].created_at, "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(metas[1].message_count, 2u);  // blank lines are not messages
  EXPECT_EQ(metas[2].session_id, "c");    // both endings go
  EXPECT_EQ(metas[2].updated_at, "2024-05-01T12:34:55.000001+00:00");
  EXPECT_EQ(metas[2].created_at, metas[2].updated_at);  // "ts" is not a string
  EXPECT_EQ(metas[2].message_count, 1u);
  EXPECT_EQ(metas[3].session_id, "d");
  EXPECT_EQ(metas[3].updated_at, "2024-05-01T12:34:54.000000005+00:00");
  EXPECT_EQ(metas[3].message_count, 0u);
}

TEST_F(ListingTest, LongLinesAcrossReadPiecesCountOnce) {
  fs::create_directories(sessions());
  const std::string long_line = R"({"ts":"t0","message":")" + std::string(20000, 'x') + "\"}";
  write_bytes(sessions() / "long.jsonl", long_line + "\n" + long_line + "\r\n" + long_line);
  // Ideographic spaces (three bytes each) before the first record, one of them cut by the end
  // of the first piece read; and a blank line of them.
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "\u3000";
  write_bytes(sessions() / "wide.jsonl", wide + "\n" + wide + R"({"ts":"t1"})");
  auto metas = list();
  ASSERT_EQ(metas.size(), 2u);
  for (const auto& meta : metas) {
    EXPECT_EQ(meta.created_at, meta.session_id == "long" ? "t0" : "t1");
    EXPECT_EQ(meta.message_count, meta.session_id == "long" ? 3u : 1u);
  }
}

// The first line's time stamp is read piece by piece, with the verdict of the reader of whole
// lines on the trimmed line, whatever the pieces.
TEST(FirstRecordHeader, ReadPieceByPieceAsTheWholeLineIsRead) {
  // The least magnitude that overflows a double, 2^1024 - 2^970, and a little less.
  const std::string overflow =
      "1797693134862315807937289714053034150799341327710037826936173778980444968292764750946649"
      "0179775872070963302864166928879109465555478519404026306574886715058206819089020007083836"
      "7627385484581771153176447573027006985557136695962284291481986083493647529271907416844436"
      "5510704342711559699508093042880177904174497792";
  const std::string just_below = overflow.substr(0, overflow.size() - 1) + "1";
  auto nested = [](int levels) {
    return R"({"ts":"t","x":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  auto number = [](const std::string& n) { return R"({"ts":"t","n":)" + n + "}"; };
  const std::vector<std::string> lines = {
      R"({"ts":"2024-01-01T00:00:00.000Z","message":{"role":"user"}})",
      // White space around the value, Unicode's too, but not inside it.
      "  \u3000\u0085{ \"ts\" : \"a\" }\u00a0\r\t",
      "{\"ts\":\"a\"}\u00a0x",
      "{\"ts\":\"a\"\u00a0}",
      R"({"ts":"a"}x)",
      // What a header is: one "ts" of the outermost object, a string, or an array of it alone.
      R"(["a"])",
      R"([ "a" ])",
      R"(["a",1])",
      "[]",
      "[1]",
      R"([["a"]])",
      R"({"ts":1})",
      R"({"ts":null})",
      R"({"ts":"a","ts":"b"})",
      R"({"ts":1,"ts":"b"})",
      R"({"t\u0073":"a"})",
      R"({"tss":"a"})",
      R"({"t":"a"})",
      R"({"a":{"ts":1},"ts":"x","b":{"ts":"y"}})",
      R"({})",
      R"("a")",
      "7",
      "null",
      "",
      // Faults of the JSON anywhere in the line.
      R"({"ts":"a",})",
      R"({"ts":"a" "b":1})",
      R"({"ts" "a"})",
      R"({,})",
      R"({1:2})",
      R"({"ts":"a","m":[1,2,]})",
      R"({"ts":"a","m":[,]})",
      R"({"ts":"a")",
      R"({"ts":"a)",
      R"({"ts":"a","b":true,"c":false,"d":null})",
      R"({"ts":"a","b":tru})",
      R"({"ts":"a","b":nulll})",
      R"({"ts":"a","b":True})",
      nested(254),
      nested(255),
      // Strings: escapes, surrogate pairs, control characters.
      R"({"ts":"\u00e9\ud83d\ude00\n\"\\\/\b\f\r\t\u0000"})",
      "{\"ts\":\"caf\u00e9 \u3000\"}",
      R"({"ts":"\ud800"})",
      R"({"ts":"\udc00"})",
      R"({"ts":"\ud800\u0041"})",
      R"({"ts":"\ud800x"})",
      R"({"ts":"\ud800\n"})",
      R"({"ts":"\x"})",
      R"({"ts":"\u12"})",
      R"({"ts":"\u12G4"})",
      "{\"ts\":\"a\tb\"}",
      "{\"ts\":\"a\x01\"}",
      // Numbers: their form, and whether a double holds them.
      number("0"),
      number("-0"),
      number("01"),
      number("-"),
      number("1."),
      number(".5"),
      number("1e"),
      number("1e+"),
      number("+1"),
      number("1.5.3"),
      number("1-2"),
      number("0x10"),
      number("1.5e-3"),
      number("1E+308"),
      number("1e308"),
      number("1e309"),
      number("-1e309"),
      number("1e-400"),
      number("1.7976931348623157e308"),
      number("1.7976931348623158e308"),
      number("0." + overflow + "e309"),
      number(overflow.substr(0, 1) + "." + overflow.substr(1) + "e308"),
      number(overflow.substr(0, 1) + "." + just_below.substr(1) + "e308"),
      number(overflow + "0000e-1"),
      number(just_below + "99999e-5"),
      number(overflow + "1e-1"),
      number(std::string(400, '9')),
      number("0.00000" + std::string(400, '9') + "e-10"),
      number("0.0e99999999999999999999"),
      number("1e99999999999999999999"),
      number("1e-99999999999999999999"),
      number("18446744073709551616"),
      number("-9223372036854775809"),
  };

  for (const std::string& line : lines) {
    auto whole = read_record_header(vorandel_platform::trim(line));
    const std::optional<std::string> expected =
        whole ? std::optional<std::string>(whole->ts) : std::nullopt;
    for (std::size_t piece : {1u, 2u, 3u, 7u, 1000u}) {
      detail::RecordHeaderReader reader;
      for (std::size_t at = 0; at < line.size();) {
        std::size_t end = vorandel_platform::floor_char_boundary(line, at + piece);
        if (end == at) {
          end = at + static_cast<std::size_t>(vorandel_platform::utf8_sequence_length(line, at));
        }
        reader.take(std::string_view(line).substr(at, end - at));
        at = end;
      }
      EXPECT_EQ(reader.finish(), expected) << "pieces of " << piece << ": " << line;
    }
  }
}

TEST_F(ListingTest, OneUnreadableFileFailsTheWholeListing) {
  fs::create_directories(sessions());
  write_bytes(sessions() / "good.jsonl", "{}\n");
  write_bytes(sessions() / "bad.jsonl", "{}\n\xff\xfe\n");
  auto metas = store().list();
  ASSERT_FALSE(metas);
  EXPECT_EQ(metas.error().message(), "IO error: stream did not contain valid UTF-8");
  // A failed scan is not kept: once the file is mended the listing works.
  write_bytes(sessions() / "bad.jsonl", "{}\n");
  EXPECT_EQ(list().size(), 2u);
}

TEST_F(ListingTest, TheScanIsSharedUntilTheStoreWritesOrItExpires) {
  SessionStore s = store();
  ASSERT_TRUE(s.append("one", user_text("hi")));
  EXPECT_EQ(ids(), std::vector<std::string>{"one"});
  // Written behind the store's back: the cached scan does not see it yet.
  write_bytes(sessions() / "outside.jsonl", "{}\n");
  EXPECT_EQ(ids(), std::vector<std::string>{"one"});
  {
    GlobalStoreCache& cache = global_cache();
    std::unique_lock<std::shared_mutex> guard(cache.lock);
    cache.session_lists[sessions().native()].made -= kSessionListTtl;
  }
  EXPECT_EQ(list().size(), 2u);  // expired: scanned again

  write_bytes(sessions() / "third.jsonl", "{}\n");
  EXPECT_EQ(list().size(), 2u);
  ASSERT_TRUE(s.append("one", user_text("again")));  // a write through the store drops it
  EXPECT_EQ(list().size(), 3u);
}

TEST_F(ListingTest, SessionsPendingDeletionAreHiddenEvenFromACachedScan) {
  SessionStore s = store();
  ASSERT_TRUE(s.append("keep", user_text("a")));
  ASSERT_TRUE(s.append("gone", user_text("b")));
  EXPECT_EQ(list().size(), 2u);
  deletion::SessionDeleteIntentInput intent;
  intent.session_ids = {"gone"};
  ASSERT_TRUE(s.delete_intent(intent));
  EXPECT_EQ(ids(), std::vector<std::string>{"keep"});
}

}  // namespace
}  // namespace vorandel_session::store
