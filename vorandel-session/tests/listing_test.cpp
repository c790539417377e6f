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
#include "vorandel_platform/testing/temp_dir.h"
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
  auto metas = list();
  ASSERT_EQ(metas.size(), 1u);
  EXPECT_EQ(metas[0].created_at, "t0");
  EXPECT_EQ(metas[0].message_count, 3u);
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
