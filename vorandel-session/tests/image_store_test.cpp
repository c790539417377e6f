/*
 * Checks the image store against real temporary directories, from naming rules up to whole
 * conversations. Saving decodes strict base64, names the file by the SHA-256 of the decoded bytes
 * plus an extension, puts it in a directory made from the conversation id and returns a ref. That
 * ref is then the way back in: it is turned into a path, parsed in a stricter form, read or copied
 * to another conversation. Much of the rest concerns what must be refused, such as malformed refs
 * and symbolic links, and whether a failure means that the image is missing or that it cannot be
 * read.
 */
#include "vorandel_session/image_store.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_test_values.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_session::image_store {
namespace {

namespace fs = std::filesystem;
using vorandel_platform::testing::mode_of;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

TEST(ImageNaming, ConversationIdsAndMediaTypes) {
  struct Case { std::string id, dir; };
  // Characters other than ASCII letters, digits, hyphen and underscore become an underscore, one
  // per character and not per byte: the two bytes of the accented letter give a single one. The
  // literal is split because the 1 would otherwise be read as part of the hex escape. Different
  // ids can share a directory, as "a b" and "a_b" would.
  for (const auto& c : std::vector<Case>{{"a/b c.d", "a_b_c_d"}, {"\xC3\xA9" "1", "_1"},
                                         {"Ab-9", "Ab-9"}, {"a_b", "a_b"}, {"", ""}}) {
    EXPECT_EQ(sanitize_conversation_id(c.id), c.dir) << c.id;
  }
  struct Ext { std::string media, ext; };
  // The match is exact and case-sensitive; whatever is not recognized, such as "IMAGE/JPEG" or
  // "image/bmp", falls back to .png.
  for (const auto& c : std::vector<Ext>{{"image/gif", ".gif"}, {"image/jpeg", ".jpg"},
                                        {"image/webp", ".webp"}, {"image/png", ".png"},
                                        {"IMAGE/JPEG", ".png"}, {"image/bmp", ".png"}}) {
    EXPECT_EQ(ext_for_media_type(c.media), c.ext) << c.media;
  }
  EXPECT_EQ(build_image_ref("c1", "x.png"), "vorandel-image://c1/x.png");
  EXPECT_EQ(sha256_hex("hello"), kHelloSha);
}

// The file name depends only on content and media type, so saving the same image twice in a
// conversation gives the same ref and a single file, while another conversation gets its own ref.
TEST(ImageStore, SaveIsContentAddressedAndPrivate) {
  TempDir tmp;
  ImageStore store(tmp.path() / "images");
  auto first = store.save("conv 1", "image/jpeg", kHelloBase64);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, std::string("vorandel-image://conv_1/") + kHelloSha + ".jpg");
  auto again = store.save("conv 1", "image/jpeg", kHelloBase64);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  auto other = store.save("conv-2", "image/jpeg", kHelloBase64);
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, std::string("vorandel-image://conv-2/") + kHelloSha + ".jpg");

  // The space in "conv 1" became an underscore, in the ref and on disk alike.
  fs::path file = tmp.path() / "images" / "conv_1" / (std::string(kHelloSha) + ".jpg");
  EXPECT_EQ(read_bytes(file), "hello");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  // Only the owner may read or write the file, and the same holds for both directory levels,
  // including the root that save had to create.
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(mode_of(tmp.path() / "images"), 0700u);
}

TEST(ImageStore, SaveRejectsLooseBase64) {
  TempDir tmp;
  ImageStore store(tmp.path());
  // In order: padding missing, a line break inside, the URL alphabet, unused bits set in the last
  // digit, and a leading space. In the fourth, 9 stands for 61, binary 111101; the last two bits
  // carry no data and have to be zero, as they are in 8, which is 60.
  for (const char* data : {"aGVsbG8", "aGVs\nbG8=", "_-8=", "aGVsbG9=", " aGVsbG8="}) {
    auto saved = store.save("c", "image/png", data);
    ASSERT_FALSE(saved) << data;
    EXPECT_EQ(saved.error().kind, ImageStoreError::Kind::Base64Decode) << data;
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // decoder's own wording open.
    EXPECT_EQ(saved.error().message().rfind("Base64 decode error: ", 0), 0u);
  }
}

// An empty id stays empty when sanitized, and joining it to the root gives the root itself.
// Without the refusal, deleting it would remove every conversation, so "keep" has to survive.
TEST(ImageStore, EmptyConversationIdNeverNamesTheRoot) {
  TempDir tmp;
  ImageStore store(tmp.path() / "images");
  ASSERT_TRUE(store.save("keep", "image/png", kHelloBase64));
  EXPECT_FALSE(store.save("", "image/png", kHelloBase64));
  auto deleted = store.delete_conversation("");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind, ImageStoreError::Kind::Io);
  EXPECT_TRUE(fs::exists(tmp.path() / "images" / "keep"));
}

// With the conversation directory replaced by a link, a save would write outside the root; it has
// to fail before anything lands in the target.
TEST(ImageStore, SaveRefusesALinkedConversationDirectory) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "images");
  fs::create_directories(tmp.path() / "elsewhere");
  fs::create_directory_symlink(tmp.path() / "elsewhere", tmp.path() / "images" / "c");
  ImageStore store(tmp.path() / "images");
  auto saved = store.save("c", "image/png", kHelloBase64);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, ImageStoreError::Kind::Io);
  EXPECT_TRUE(fs::is_empty(tmp.path() / "elsewhere"));
}

TEST(ImageStore, ResolveRef) {
  // Resolving works on the text of the ref, so the root does not have to exist and no temporary
  // directory is needed.
  ImageStore store(fs::path("/root/images"));
  auto ok = store.resolve_ref("vorandel-image://conv_1/abc.png");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, fs::path("/root/images/conv_1/abc.png"));
  // Not a store ref: handed back as the path it already is.
  for (const char* plain : {"/etc/passwd", "VORANDEL-IMAGE://c/f.png", "x.png"}) {
    auto path = store.resolve_ref(plain);
    ASSERT_TRUE(path) << plain;
    EXPECT_EQ(*path, fs::path(plain));
  }
  // Once the prefix is there, the text must be a ref and is never handed back as a path. It needs
  // one directory and one file name, both non-empty; a dot may occur inside a file name, but "."
  // and ".." are refused, as are spaces, further slashes and non-ASCII letters.
  for (const char* bad : {"vorandel-image://", "vorandel-image://nofile", "vorandel-image:///f.png",
                          "vorandel-image://c/", "vorandel-image://c/a/b.png",
                          "vorandel-image://c/a b.png", "vorandel-image://c d/f.png",
                          "vorandel-image://../f.png", "vorandel-image://c/..",
                          "vorandel-image://./f.png", "vorandel-image://c/\xC3\xA9.png"}) {
    auto path = store.resolve_ref(bad);
    ASSERT_FALSE(path) << bad;
    EXPECT_EQ(path.error().message(), std::string("Invalid image ref: ") + bad);
  }
}

// The strict form narrows what resolve_ref takes: the file name must be 64 lowercase hex digits
// followed by one of the extensions the store itself writes.
TEST(ImageStore, StrictRefForm) {
  const std::string hex(kHelloSha);
  for (const std::string& good : std::vector<std::string>{"vorandel-image://c_1-A/" + hex + ".png",
                                  "vorandel-image://c/" + hex + ".webp",
                                  "vorandel-image://c/" + hex + ".jpg",
                                  "vorandel-image://c/" + hex + ".gif"}) {
    EXPECT_TRUE(parse_strict_image_ref(good)) << good;
  }
  std::string upper = hex;
  // Replaces one digit and keeps the length at 64, so the capital letter alone is what gets
  // refused.
  upper[0] = 'C';
  // A plain path, which resolve_ref hands back, is an error here. The entry cut with substr(1) has
  // 63 digits and fails on length alone.
  for (const std::string& bad : std::vector<std::string>{"/etc/passwd", "vorandel-image://c/" + hex,
                                 "vorandel-image://c/" + hex + ".txt",
                                 "vorandel-image://c/" + upper + ".png",
                                 "vorandel-image://c/" + hex.substr(1) + ".png",
                                 "vorandel-image://../" + hex + ".png",
                                 "vorandel-image://c.d/" + hex + ".png",
                                 "vorandel-image://c/" + hex + ".png/x",
                                 "vorandel-image:///" + hex + ".png"}) {
    auto parsed = parse_strict_image_ref(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().message(), "Invalid image ref: " + bad);
  }
}

// Reading is stricter than resolving: plain paths are refused, and so is a well-formed ref that
// leads through a link.
TEST(ImageStore, ReadRefBytesStaysInsideTheRoot) {
  TempDir tmp;
  fs::path root = tmp.path() / "images";
  ImageStore store(root);
  auto ref = store.save("c", "image/png", kHelloBase64);
  ASSERT_TRUE(ref);
  auto bytes = store.read_ref_bytes(*ref);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "hello");

  write_bytes(tmp.path() / "config.toml", "api_key = \"secret\"");
  const std::string name = std::string(kHelloSha) + ".png";
  // A file planted as a link to a secret, and a conversation directory that is a link.
  fs::create_directories(root / "d");
  // The link carries a valid image name, so the text check passes and the refusal has to come from
  // opening the file.
  fs::create_symlink(tmp.path() / "config.toml", root / "d" / name);
  // This link stays inside the root and leads to a real image, which shows that a linked directory
  // is refused wherever it points.
  fs::create_directory_symlink(root / "c", root / "e");
  for (const std::string& hostile : std::vector<std::string>
       {(tmp.path() / "config.toml").string(), std::string("vorandel-image://../config.toml"),
        "vorandel-image://d/" + name, "vorandel-image://e/" + name}) {
    auto read = store.read_ref_bytes(hostile);
    EXPECT_FALSE(read) << hostile;
  }
  // Missing image: the system's not-found text.
  auto missing = store.read_ref_bytes("vorandel-image://c/" + std::string(64, 'a') + ".png");
  // Sixty-four times "a" is a valid hash in form, so this failure comes from the file system and
  // not from parsing.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "IO error: No such file or directory (os error 2)");
}

// A caller can tell an image that is not there from one that cannot be read.
TEST(ImageStore, CopyTellsAMissingImageFromOneThatCannotBeRead) {
  TempDir tmp;
  fs::path root = tmp.path() / "images";
  ImageStore store(root);
  auto ref = store.save("c", "image/png", kHelloBase64);
  ASSERT_TRUE(ref);
  const std::string name = std::string(kHelloSha) + ".png";
  write_bytes(tmp.path() / "secret", "s");
  fs::create_directories(root / "linked");
  fs::create_symlink(tmp.path() / "secret", root / "linked" / name);
  fs::create_directories(root / "dangling");
  // Following this link would report a missing file. It still must not count as missing, because
  // something does stand in the image's place.
  fs::create_symlink(tmp.path() / "gone", root / "dangling" / name);
  fs::create_directories(root / "empty");

  struct Case {
    std::string dir;
    bool copied;
    bool not_found;
  };
  // "empty" lacks the file and "no-such-dir" the whole directory, and both count as missing. The
  // two link cases fail without being missing, which is the difference a fork relies on to go on
  // or to stop.
  for (const Case& c : std::vector<Case>{{"c", true, false},
                                         {"empty", false, true},
                                         {"no-such-dir", false, true},
                                         {"linked", false, false},
                                         {"dangling", false, false}}) {
    SCOPED_TRACE(c.dir);
    // The parsed ref is built directly from its parts. The hyphen in "to-" survives sanitizing, so
    // the target directory can be looked up under the same name.
    auto copy = store.copy_to_conversation(StrictImageRef{c.dir, name}, "to-" + c.dir);
    ASSERT_EQ(bool(copy), c.copied);
    if (c.copied) {
      EXPECT_EQ(*copy, "vorandel-image://to-c/" + name);
      EXPECT_EQ(read_bytes(root / "to-c" / name), "hello");
      continue;
    }
    EXPECT_EQ(copy.error().not_found(), c.not_found) << copy.error().message();
    EXPECT_EQ(copy.error().kind, ImageStoreError::Kind::Io);
    EXPECT_FALSE(fs::exists(root / ("to-" + c.dir)));  // nothing written
  }
  // Without an images root at all, every image is missing.
  auto rootless = ImageStore(tmp.path() / "none").copy_to_conversation({"c", name}, "x");
  ASSERT_FALSE(rootless);
  EXPECT_TRUE(rootless.error().not_found());
  // An error made from the same words does not count as missing: the answer does not come from the
  // message text.
  EXPECT_FALSE(ImageStoreError::io("No such file or directory").not_found());
}

// Deletion takes one conversation and leaves its neighbour alone. A conversation that was never
// saved is deleted with success, so callers need not check first.
TEST(ImageStore, DeleteConversation) {
  TempDir tmp;
  fs::path root = tmp.path() / "images";
  ImageStore store(root);
  ASSERT_TRUE(store.save("a", "image/png", kHelloBase64));
  ASSERT_TRUE(store.save("b", "image/png", kHelloBase64));
  EXPECT_TRUE(store.delete_conversation("a"));
  EXPECT_FALSE(fs::exists(root / "a"));
  EXPECT_TRUE(fs::exists(root / "b"));
  EXPECT_TRUE(store.delete_conversation("never-saved"));
  // A link in a conversation's place is removed, never what it points to.
  fs::create_directory_symlink(root / "b", root / "link");
  EXPECT_TRUE(store.delete_conversation("link"));
  EXPECT_FALSE(fs::exists(root / "link"));
  // Conversation "b" still holds its one image after the link to it was deleted.
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "b"), fs::directory_iterator()), 1);
}

// The variable belongs to the whole process, so it is unset again before the test ends.
TEST(ImageStore, RootFromEnvironment) {
  ::setenv("VORANDEL_IMAGES_DIR", " /custom/images ", 1);
  // A value with visible text is used exactly as given, surrounding spaces included.
  EXPECT_EQ(ImageStore().root(), fs::path(" /custom/images "));
  ::setenv("VORANDEL_IMAGES_DIR", "  ", 1);
  // A value of spaces alone counts as not set, and the default root applies; only its last part,
  // "images", is checked, as the rest can differ between machines.
  EXPECT_EQ(ImageStore().root().filename(), "images");
  EXPECT_NE(ImageStore().root(), fs::path("  "));
  ::unsetenv("VORANDEL_IMAGES_DIR");
  // With a root passed in, neither the variable nor the default plays a part.
  EXPECT_EQ(ImageStore(fs::path("given")).root(), fs::path("given"));
}

}  // namespace
}  // namespace vorandel_session::image_store
