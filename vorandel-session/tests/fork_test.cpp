// Forking a session against a real directory: what the copy holds, and that it owns its
// images.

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
using vorandel_ai::types::ImageMediaType;
using vorandel_ai::types::ImageSource;
using vorandel_ai::types::Message;
using vorandel_ai::types::UserContent;
using vorandel_ai::types::UserContentBlock;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

constexpr const char* kByeBase64 = "Ynll";  // "bye"

// Builds one user message with an image block per source, in the given order. A source listed
// twice gives two blocks, which the tests use to check that repeated refs are treated alike.
Message user_images(const std::vector<ImageSource>& sources) {
  UserContent::Blocks blocks;
  for (const auto& source : sources)
    blocks.push_back(UserContentBlock{UserContentBlock::Image{source}});
  return Message{Message::User{UserContent{std::move(blocks)}}};
}

// Fits only messages whose content is an array of image blocks: looking up a missing key in a
// const nlohmann::json is not allowed, so a text message must not be passed in.
std::vector<std::string> refs_of(const nlohmann::json& message) {
  std::vector<std::string> refs;
  for (const auto& block : message["content"]) refs.push_back(block["source"]["ref"]);
  return refs;
}

class ForkTest : public ::testing::Test {
 protected:
  fs::path sessions() const { return tmp_.path() / "sessions"; }
  fs::path images() const { return tmp_.path() / "images"; }
  SessionStore store() const { return SessionStore(sessions(), images()); }
  // Waits for deletion workers while tmp_ still exists, since members are destroyed only after
  // TearDown.
  void TearDown() override {
    ASSERT_TRUE(deletion::detail::background_tasks().wait_all_until(
        std::chrono::steady_clock::now() + std::chrono::minutes(5)));
  }

  // Reads the records through a fresh handle, so the result comes from disk. EXPECT_TRUE is used
  // because ASSERT_TRUE cannot stand in a function that returns a value; a failed read is recorded
  // and gives an empty list.
  std::vector<StoredSessionRecord> stored(const std::string& id) const {
    auto records = store().load_stored_records(id);
    EXPECT_TRUE(records) << records.error().message();
    return records ? *records : std::vector<StoredSessionRecord>();
  }

  TempDir tmp_;
};

// The fork index is a count of leading records to keep: 2 copies records 0 and 1, 0 copies none
// but still creates the file, and 100 stops at the three there are.
TEST_F(ForkTest, KeepsTheLeadingRecordsWithTheirIds) {
  SessionStore s = store();
  fs::create_directories(sessions());
  // Written as raw lines to get the three id cases side by side: present, missing and blank.
  write_bytes(s.file_path("src"),
              R"({"record_id":"r1","ts":"t1","message":{"content":"one","role":"user"}})"
              "\n"
              R"({"ts":"t2","message":{"content":"two","role":"user"}})"
              "\n"
              R"({"record_id":" ","ts":"t3","message":{"content":"three","role":"user"}})"
              "\n");
  const std::string source_text = read_bytes(s.file_path("src"));

  struct Case {
    std::uint64_t from_index;
    std::size_t kept;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{100, 3}}) {
    SCOPED_TRACE(c.from_index);
    auto forked = s.fork("src", c.from_index);
    ASSERT_TRUE(forked) << forked.error().message();
    EXPECT_EQ(forked->size(), 36u);
    // The text form is 8-4-4-4-12 digits with hyphens, 36 characters in all. The third group
    // starts at 8+1+4+1 = 14, and its first digit is the version.
    EXPECT_EQ((*forked)[14], '4');  // a UUID version 4
    ASSERT_TRUE(fs::exists(s.file_path(*forked)));
    auto copy = stored(*forked);
    ASSERT_EQ(copy.size(), c.kept);
    auto original = stored("src");
    for (std::size_t i = 0; i < c.kept; ++i) {
      EXPECT_EQ(copy[i].ts, original[i].ts);
      EXPECT_EQ(copy[i].message, original[i].message);
      ASSERT_TRUE(copy[i].record_id);
      // "r1" has 2 characters and is kept. Records 1 and 2 had a missing and a blank id, so the
      // copy gives each a new one of 36 characters.
      EXPECT_EQ(copy[i].record_id->size(), i == 0 ? 2u : 36u);  // only missing ids are new
    }
  }
  EXPECT_EQ(read_bytes(s.file_path("src")), source_text);  // the source is not touched
}

// A source without a file is no error. The new session still gets a file, with no bytes in it, so
// it exists from the start.
TEST_F(ForkTest, ASourceWithoutAFileForksIntoAnEmptySession) {
  auto forked = store().fork("nothing-here", 5);
  ASSERT_TRUE(forked) << forked.error().message();
  EXPECT_TRUE(fs::exists(store().file_path(*forked)));
  EXPECT_EQ(read_bytes(store().file_path(*forked)), "");
}

// Only images stored under the source's own conversation are copied and get a new ref; an image of
// another conversation keeps its ref, because deleting the source does not remove it.
TEST_F(ForkTest, TheCopyOwnsItsImagesSoDeletingTheSourceLeavesItWhole) {
  SessionStore s = store();
  auto own = s.image_store().save("src", "image/png", kHelloBase64);
  auto other = s.image_store().save("elsewhere", "image/jpeg", kByeBase64);
  ASSERT_TRUE(own && other);
  ImageSource own_image{"base64", ImageMediaType::Png, kHelloBase64, *own};
  ImageSource other_image{"base64", ImageMediaType::Jpeg, kByeBase64, *other};
  // The same image stands first and last, so both blocks have to end up with the same new ref. The
  // fork at 1 leaves out the text message that follows.
  ASSERT_TRUE(s.append("src", user_images({own_image, other_image, own_image})));
  ASSERT_TRUE(s.append("src", user_text("after")));

  auto forked = s.fork("src", 1);
  ASSERT_TRUE(forked) << forked.error().message();
  auto copy = stored(*forked);
  ASSERT_EQ(copy.size(), 1u);
  const std::string moved = "vorandel-image://" + *forked + own->substr(own->find('/', 17));
  EXPECT_EQ(refs_of(copy[0].message), (std::vector<std::string>{moved, *other, moved}));
  EXPECT_EQ(refs_of(stored("src")[0].message), (std::vector<std::string>{*own, *other, *own}));

  // Takes away the source's images, so the load below can succeed only if the fork does not depend
  // on them.
  ASSERT_TRUE(s.image_store().delete_conversation("src"));
  auto loaded = s.load(*forked);
  ASSERT_TRUE(loaded) << loaded.error().message();
  // Data and media type stay equal to the original; the ref is the one field that changes.
  ImageSource moved_image = own_image;
  moved_image.ref = moved;
  EXPECT_EQ(*loaded, std::vector<Message>{user_images({moved_image, other_image, moved_image})});
}

TEST_F(ForkTest, AMissingImageKeepsItsRefAndTheForkGoesOn) {
  SessionStore s = store();
  auto kept = s.image_store().save("src", "image/png", kHelloBase64);
  auto lost = s.image_store().save("src", "image/jpeg", kByeBase64);
  ASSERT_TRUE(kept && lost);
  ImageSource kept_image{"base64", ImageMediaType::Png, kHelloBase64, *kept};
  ImageSource lost_image{"base64", ImageMediaType::Jpeg, kByeBase64, *lost};
  // The lost image comes first, so the fork has to get past it to reach the one that can be
  // copied.
  ASSERT_TRUE(s.append("src", user_images({lost_image, kept_image, lost_image})));
  // One past the last slash gives the bare file name for building paths; the moved ref below keeps
  // the slash.
  const std::string lost_file = lost->substr(lost->rfind('/') + 1);
  fs::remove(images() / "src" / lost_file);

  auto forked = s.fork("src", 1);
  ASSERT_TRUE(forked) << forked.error().message();
  const std::string moved = "vorandel-image://" + *forked + kept->substr(kept->rfind('/'));
  EXPECT_EQ(refs_of(stored(*forked)[0].message), (std::vector<std::string>{*lost, moved, *lost}));
  EXPECT_EQ(read_bytes(images() / *forked / kept->substr(kept->rfind('/') + 1)), "hello");
  EXPECT_FALSE(fs::exists(images() / *forked / lost_file));

  // With the source's whole image directory gone, every ref stays and nothing is copied.
  ASSERT_TRUE(s.image_store().delete_conversation("src"));
  // Differs from the first fork in that nothing can be copied, so not even an empty image
  // directory may appear for the new session.
  auto bare = s.fork("src", 1);
  ASSERT_TRUE(bare) << bare.error().message();
  EXPECT_EQ(refs_of(stored(*bare)[0].message), (std::vector<std::string>{*lost, *kept, *lost}));
  EXPECT_FALSE(fs::exists(images() / *bare));
}

// An image that is absent is tolerated, but one that is present and refused stops the fork, and
// whatever was already written for the new session is removed again.
TEST_F(ForkTest, AnImageThatCannotBeReadFailsTheForkAndLeavesNothing) {
  SessionStore s = store();
  auto own = s.image_store().save("src", "image/png", kHelloBase64);
  auto linked = s.image_store().save("src", "image/jpeg", kByeBase64);
  ASSERT_TRUE(own && linked);
  // The good image goes first, so one copy has been made by the time the second fails and there is
  // something to undo.
  ASSERT_TRUE(s.append(
      "src", user_images({ImageSource{"base64", ImageMediaType::Png, kHelloBase64, *own},
                          ImageSource{"base64", ImageMediaType::Jpeg, kByeBase64, *linked}})));
  // The second image is a link planted in its place: it is refused, not taken as missing.
  const fs::path linked_path = images() / "src" / linked->substr(linked->rfind('/') + 1);
  // The file has to go first, as create_symlink fails on an existing path. The link's target does
  // exist, so the refusal is about the link and not about a missing file.
  fs::remove(linked_path);
  write_bytes(tmp_.path() / "secret", "s");
  fs::create_symlink(tmp_.path() / "secret", linked_path);

  auto forked = s.fork("src", 1);
  ASSERT_FALSE(forked);
  EXPECT_EQ(forked.error().message(), "IO error: refusing to follow a symbolic link");
  // Only .jsonl names are collected, so other files the store may keep in this directory do not
  // affect the result.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(sessions())) {
    if (entry.path().extension() == ".jsonl") left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<fs::path>{"src.jsonl"});
  // The first image had been copied; the copy went with the failed fork.
  std::vector<fs::path> image_dirs;
  for (const auto& entry : fs::directory_iterator(images())) {
    image_dirs.push_back(entry.path().filename());
  }
  EXPECT_EQ(image_dirs, std::vector<fs::path>{"src"});
}

// Forking reads the source, so it passes the same gate. No wait is needed after the intent: the id
// is refused whether or not the worker has finished.
TEST_F(ForkTest, ASourcePendingDeletionIsRefused) {
  SessionStore s = store();
  ASSERT_TRUE(s.append("src", user_text("a")));
  deletion::SessionDeleteIntentInput intent;
  intent.session_ids = {"src"};
  ASSERT_TRUE(s.delete_intent(intent));
  auto forked = s.fork("src", 1);
  ASSERT_FALSE(forked);
  EXPECT_EQ(forked.error().message(), "Session 'src' is pending deletion");
}

}  // namespace
}  // namespace vorandel_session::store
