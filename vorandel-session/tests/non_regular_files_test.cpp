// Files named like store files that are no regular files (a FIFO, a directory): no request ever
// waits on one. Walks and listings pass over them, a direct load of one fails with the IO error.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "deletion/background.h"
#include "session_test_values.h"
#include "vorandel_platform/testing/fifo.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_session/migration.h"
#include "vorandel_session/store.h"

namespace vorandel_session::store {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::testing::make_fifo;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::without_waiting_on;
using vorandel_platform::testing::write_bytes;

const std::string kNotRegularFileError = "IO error: not a regular file";

// The error text of a call that must fail, or a note that it did not.
template <class R>
std::string failure_text(const R& result) {
  return result ? "(no error)" : result.error().message();
}

class NonRegularFilesTest : public ::testing::Test {
 protected:
  fs::path sessions() const { return tmp_.path() / "sessions"; }
  fs::path images() const { return tmp_.path() / "images"; }
  SessionStore store() const { return SessionStore(sessions(), images()); }
  void TearDown() override {
    ASSERT_TRUE(deletion::detail::background_tasks().wait_all_until(
        std::chrono::steady_clock::now() + std::chrono::minutes(5)));
  }

  // Makes a FIFO the calls of this test must never wait on.
  fs::path fifo(const fs::path& path) {
    make_fifo(path);
    fifos_.push_back(path);
    return path;
  }
  template <class F>
  auto promptly(F&& call) {
    return without_waiting_on(fifos_, std::forward<F>(call));
  }

  TempDir tmp_;
  std::vector<fs::path> fifos_;
};

TEST_F(NonRegularFilesTest, SessionFilesThatAreNoRegularFiles) {
  SessionStore s = store();
  ASSERT_TRUE(s.append("a", user_text("the only prompt")));
  fifo(sessions() / "a.meta.json");  // the host's metadata of a real session
  fifo(sessions() / "pipe.jsonl");
  fifo(sessions() / "pipe.compaction.json");
  fs::create_symlink(sessions() / "pipe.jsonl", sessions() / "link-to-pipe.jsonl");
  fs::create_symlink(s.file_path("a"), sessions() / "link-to-a.jsonl");
  fs::create_directory(sessions() / "dir.jsonl");

  // The listing and the prompt-history walk pass over them (a link to a session still counts).
  auto listed = promptly([&] { return s.list(); });
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::string> ids;
  for (const auto& meta : *listed) ids.push_back(meta.session_id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "link-to-a"}));
  auto step = promptly([&] { return s.prompt_history_step(PromptHistoryQuery{}); });
  ASSERT_TRUE(step) << step.error().message();
  ASSERT_TRUE(*step);
  EXPECT_EQ((*step)->value, "the only prompt");

  // A direct load of one fails at once with the IO error, and nothing is written into it.
  EXPECT_EQ(failure_text(promptly([&] { return s.load("pipe"); })), kNotRegularFileError);
  EXPECT_EQ(failure_text(promptly([&] { return s.load_ui_records("pipe"); })),
            kNotRegularFileError);
  EXPECT_EQ(failure_text(promptly([&] { return s.load_stored_records("pipe"); })),
            kNotRegularFileError);
  EXPECT_EQ(failure_text(promptly([&] { return s.load_compaction("pipe"); })),
            kNotRegularFileError);
  EXPECT_EQ(failure_text(promptly([&] { return s.fork("pipe", 1); })), kNotRegularFileError);
  EXPECT_EQ(failure_text(promptly([&] { return s.append("pipe", user_text("x")); })),
            kNotRegularFileError);
  EXPECT_EQ(failure_text(promptly([&] { return s.load("link-to-pipe"); })), kNotRegularFileError);
  EXPECT_EQ(failure_text(s.load("dir")), "IO error: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_fifo(sessions() / "pipe.jsonl"));

  // The real session is untouched by all of it.
  auto loaded = promptly([&] { return s.load("a"); });
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->size(), 1u);
}

TEST_F(NonRegularFilesTest, ImagesThatAreNoRegularFiles) {
  image_store::ImageStore images_store(images());
  auto saved = images_store.save("conv", "image/png", kHelloBase64);
  ASSERT_TRUE(saved) << saved.error().message();
  const std::string file_name = image_store::sha256_hex("other") + ".png";
  fs::path planted = fifo(images() / "conv" / file_name);

  auto read = promptly(
      [&] { return images_store.read_ref_bytes(image_store::build_image_ref("conv", file_name)); });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), kNotRegularFileError);
  // Storing the same bytes again does not wait for a reader of what sits in their place.
  auto again = promptly([&] { return images_store.save("conv", "image/png", "b3RoZXI="); });
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), kNotRegularFileError);
  EXPECT_TRUE(fs::is_fifo(planted));
  EXPECT_TRUE(images_store.read_ref_bytes(*saved));
}

TEST_F(NonRegularFilesTest, TheMigrationPassesOverThem) {
  const fs::path legacy = tmp_.path() / "legacy";
  const fs::path legacy_sessions = legacy / "sessions";
  fs::create_directories(legacy_sessions / ".delete-tombstones");
  fs::create_directories(legacy / "images" / "b");
  // Keys ascending: the copy writes every record so.
  const std::string record = R"({"message":{"content":"hi","role":"user"},"ts":"t"})";
  fifo(legacy_sessions / "a.jsonl");
  write_bytes(legacy_sessions / "a.meta.json", "{}");
  write_bytes(legacy_sessions / "b.jsonl", record + "\n");
  fifo(legacy_sessions / "b.compaction.json");
  fifo(legacy_sessions / "c.jsonl");  // nothing else of c: never even named
  write_bytes(legacy / "images" / "b" / "y.png", "png");
  fifo(legacy / "images" / "b" / "x.png");
  fifo(legacy_sessions / ".delete-tombstones" / "t.json");

  migration::LegacyStoreMigrationInput input;
  input.legacy_sessions_dir = legacy_sessions.string();
  input.legacy_images_dir = (legacy / "images").string();
  input.target_sessions_dir = sessions().string();
  input.target_images_dir = images().string();
  auto result = promptly([&] { return migration::migrate_legacy_store(input); });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(result->completed);
  EXPECT_EQ(result->session_id_map, (std::map<std::string, std::string>{{"a", "a"}, {"b", "b"}}));
  EXPECT_EQ(result->stats.migrated_sessions, 2u);  // a by its metadata, b by its records
  EXPECT_EQ(result->stats.migrated_images, 1u);
  EXPECT_EQ(result->stats.migrated_tombstones, 0u);
  EXPECT_EQ(read_bytes(sessions() / "b.jsonl"), record + "\n");
  EXPECT_EQ(read_bytes(sessions() / "a.meta.json"), "{}");
  EXPECT_FALSE(fs::exists(sessions() / "a.jsonl"));
  EXPECT_FALSE(fs::exists(sessions() / "b.compaction.json"));
  EXPECT_EQ(read_bytes(images() / "b" / "y.png"), "png");
  EXPECT_FALSE(fs::exists(images() / "b" / "x.png"));
}

// A symbolic link that loops or names nothing is passed over like a FIFO; a direct request for
// it gets the system's error.
TEST_F(NonRegularFilesTest, LinksThatLeadToNoFile) {
  SessionStore s = store();
  ASSERT_TRUE(s.append("a", user_text("the only prompt")));
  fs::create_symlink("loop.jsonl", sessions() / "loop.jsonl");
  fs::create_symlink("nowhere.jsonl", sessions() / "dangling.jsonl");
  fs::create_symlink("a.meta.json", sessions() / "a.meta.json");
  const std::string loops = "IO error: Too many levels of symbolic links (os error 40)";
  const std::string missing = "IO error: No such file or directory (os error 2)";

  auto listed = s.list();
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().session_id, "a");
  auto step = s.prompt_history_step(PromptHistoryQuery{});
  ASSERT_TRUE(step) << step.error().message();
  ASSERT_TRUE(*step);
  EXPECT_EQ((*step)->value, "the only prompt");
  // The walk list is kept a while: a session that turns into such a link meanwhile is passed
  // over when the walk opens it.
  fs::rename(s.file_path("a"), sessions() / "a.jsonl.old");
  fs::create_symlink("a.jsonl", s.file_path("a"));
  step = s.prompt_history_step(PromptHistoryQuery{});
  ASSERT_TRUE(step) << step.error().message();
  EXPECT_FALSE(*step);

  EXPECT_EQ(failure_text(s.load("loop")), loops);
  EXPECT_EQ(failure_text(s.load_stored_records("dangling")), missing);
  EXPECT_EQ(failure_text(s.load("dangling")), missing);
  EXPECT_EQ(failure_text(s.load_compaction("a")), "(no error)");
  fs::create_symlink("a.compaction.json", sessions() / "a.compaction.json");
  EXPECT_EQ(failure_text(s.load_compaction("a")), loops);

  // A legacy store: a link in place of a session's metadata does not stop the migration.
  const fs::path legacy_sessions = tmp_.path() / "legacy" / "sessions";
  fs::create_directories(legacy_sessions);
  write_bytes(legacy_sessions / "b.jsonl", R"({"message":{"content":"hi","role":"user"},"ts":"t"})"
                                           "\n");
  fs::create_symlink("b.meta.json", legacy_sessions / "b.meta.json");
  fs::create_symlink("nowhere.json", legacy_sessions / "b.compaction.json");
  migration::LegacyStoreMigrationInput input;
  input.legacy_sessions_dir = legacy_sessions.string();
  input.legacy_images_dir = (tmp_.path() / "legacy" / "images").string();
  input.target_sessions_dir = (tmp_.path() / "migrated").string();
  input.target_images_dir = images().string();
  auto result = migration::migrate_legacy_store(input);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(result->completed);
  EXPECT_EQ(result->stats.migrated_sessions, 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp_.path() / "migrated" / "b.meta.json")));
}

}  // namespace
}  // namespace vorandel_session::store
