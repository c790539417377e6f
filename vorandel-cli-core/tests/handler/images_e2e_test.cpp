// The "images." methods end to end over `vorandel stdio`.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "handler/stdio_host.h"

namespace vorandel_cli_core::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vorandel_platform::testing::read_bytes;

// The tests send requests to a running server and check both sides of each answer: the reply and
// what is then on disk. The fixture puts the image root named in requests and the one named in the
// environment in two separate directories, so a file that lands in the wrong one shows. Requests
// get their root through params(), and files_in() reads back what a save left. This constant is
// the name the store gives to the bytes "hello", which most saves here send.
constexpr const char* kHelloSha =
    "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

class ImageMethods : public StdioHost {
 protected:
  // Set in the constructor because it runs before SetUp, so the variable is there when the server
  // starts.
  ImageMethods() { extra_env_ = {{"VORANDEL_IMAGES_DIR", (dir() / "env-images").string()}}; }

  fs::path root() const { return dir() / "images"; }

  // Works on its own copy and replaces an images_dir already in it. The argument has to be an
  // object or null, as a key cannot be added to an array.
  json params(json extra) const {
    extra["images_dir"] = root().string();
    return extra;
  }

  // The order of the names is whatever the directory gives, so the tests compare only listings of
  // no file or one.
  std::vector<std::string> files_in(const fs::path& path) const {
    std::vector<std::string> names;
    // The iterator would throw on a missing directory; here that counts as holding no files.
    if (!fs::exists(path)) return names;
    for (const auto& entry : fs::directory_iterator(path)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(ImageMethods, SaveIsContentAddressedPerConversation) {
  const json save =
      params({{"conversation_id", "c-1"}, {"media_type", "image/png"}, {"data", "aGVsbG8="}});
  const std::string expected = std::string("vorandel-image://c-1/") + kHelloSha + ".png";
  EXPECT_EQ(result("images.save", save), (json{{"ref", expected}}));
  EXPECT_EQ(result("images.save", save), (json{{"ref", expected}}));  // same bytes, same ref
  // The second save added no file beside the first.
  EXPECT_EQ(files_in(root() / "c-1"), std::vector<std::string>{std::string(kHelloSha) + ".png"});
  EXPECT_EQ(read_bytes(root() / "c-1" / (std::string(kHelloSha) + ".png")), "hello");
  EXPECT_FALSE(fs::exists(dir() / "env-images"));  // the param wins over the environment

  struct Case {
    std::string conversation;
    std::string media_type;
    std::string ref;
  };
  // The slash and the blank in "a/b c" each become an underscore, giving a_b_c. SVG has no
  // extension of its own here and is stored as .png, while the three saves under x share one hash
  // and differ only in extension.
  for (const Case& c : std::vector<Case>{
           {"a/b c", "image/svg+xml", std::string("vorandel-image://a_b_c/") + kHelloSha + ".png"},
           {"x", "image/jpeg", std::string("vorandel-image://x/") + kHelloSha + ".jpg"},
           {"x", "image/gif", std::string("vorandel-image://x/") + kHelloSha + ".gif"},
           {"x", "image/webp", std::string("vorandel-image://x/") + kHelloSha + ".webp"},
       }) {
    SCOPED_TRACE(c.conversation + " " + c.media_type);
    EXPECT_EQ(result("images.save", params({{"conversation_id", c.conversation},
                                            {"media_type", c.media_type},
                                            {"data", "aGVsbG8="}}))["ref"],
              c.ref);
  }

  // Without images_dir the environment names the root.
  result("images.save",
         {{"conversation_id", "e"}, {"media_type", "image/png"}, {"data", "aGVsbG8="}});
  // The same directory was absent after the saves with images_dir, so this save made it.
  EXPECT_TRUE(fs::exists(dir() / "env-images" / "e" / (std::string(kHelloSha) + ".png")));
}

TEST_F(ImageMethods, ErrorsAndRefusals) {
  // A conversation saved first, so that a refused delete that removed too much would be noticed
  // below.
  result("images.save",
         params({{"conversation_id", "kept"}, {"media_type", "image/png"}, {"data", "aGVsbG8="}}));
  struct Case {
    std::string method;
    json params;
    int code;
    std::string message;
  };
  // The codes tell the stages apart: -2 for a parameter that is absent, null or of the wrong type
  // (data given as 1 counts as missing), -3 for a value the image store refuses, and -1 for a
  // method it does not know.
  const std::vector<Case> cases = {
      {"images.save", nullptr, -2, "missing params"},
      {"images.save", params({{"media_type", "image/png"}, {"data", "AA=="}}), -2,
       "missing params.conversation_id"},
      {"images.save", params({{"conversation_id", "c"}, {"data", "AA=="}}), -2,
       "missing params.media_type"},
      {"images.save", params({{"conversation_id", "c"}, {"media_type", "image/png"}, {"data", 1}}),
       -2, "missing params.data"},
      {"images.resolve-ref", nullptr, -2, "missing params"},
      {"images.resolve-ref", params({{"ref", nullptr}}), -2, "missing params.ref"},
      {"images.delete-conversation", params(json::object()), -2, "missing params.conversation_id"},
      {"images.resolve-ref", params({{"ref", "vorandel-image://../x.png"}}), -3,
       "Invalid image ref: vorandel-image://../x.png"},
      {"images.resolve-ref", params({{"ref", "vorandel-image://c"}}), -3,
       "Invalid image ref: vorandel-image://c"},
      // An id without a usable character would name the image root itself.
      {"images.save",
       params({{"conversation_id", ""}, {"media_type", "image/png"}, {"data", "AA=="}}), -3,
       "IO error: conversation id has no usable characters"},
      {"images.delete-conversation", params({{"conversation_id", ""}}), -3,
       "IO error: conversation id has no usable characters"},
      {"images.list", nullptr, -1, "unknown images method: images.list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    EXPECT_EQ(reply(c.method, c.params), error_line(c.code, c.message));
  }
  EXPECT_TRUE(fs::exists(root() / "kept"));  // the root and its conversations are still there

  // Invalid base64 is refused after the conversation's directory was made.
  const std::string bad = reply(
      "images.save",
      params({{"conversation_id", "b"}, {"media_type", "image/png"}, {"data", "not base64!"}}));
  // Only the start is compared, which leaves the decoder free in how it words the details.
  EXPECT_TRUE(bad.starts_with(R"({"id":"t","error":{"code":-3,"message":"Base64 decode error: )"))
      << bad;
  EXPECT_TRUE(fs::is_directory(root() / "b"));
  // The refused save leaves no partial file behind.
  EXPECT_TRUE(files_in(root() / "b").empty());
}

TEST_F(ImageMethods, ResolveAndDeleteConversation) {
  // A ref without the image scheme is taken as a plain path and comes back unchanged.
  EXPECT_EQ(result("images.resolve-ref", params({{"ref", "/some/plain/path.png"}})),
            (json{{"path", "/some/plain/path.png"}}));
  // Resolving only computes the path: this test never saves c/f.png.
  EXPECT_EQ(result("images.resolve-ref", params({{"ref", "vorandel-image://c/f.png"}})),
            (json{{"path", (root() / "c" / "f.png").string()}}));

  // Deleting a conversation that was never saved succeeds too, so a repeated delete is no error.
  EXPECT_EQ(result("images.delete-conversation", params({{"conversation_id", "none"}})), "ok");
  result(
      "images.save",
      params({{"conversation_id", "gone.1"}, {"media_type", "image/png"}, {"data", "aGVsbG8="}}));
  result("images.save",
         params({{"conversation_id", "kept"}, {"media_type", "image/png"}, {"data", "aGVsbG8="}}));
  // The dot in gone.1 becomes an underscore on disk. Without this check, the absence tested after
  // the delete would prove nothing if the directory had another name.
  ASSERT_TRUE(fs::exists(root() / "gone_1"));
  EXPECT_EQ(result("images.delete-conversation", params({{"conversation_id", "gone.1"}})), "ok");
  EXPECT_FALSE(fs::exists(root() / "gone_1"));
  EXPECT_TRUE(fs::exists(root() / "kept"));
}

}  // namespace
}  // namespace vorandel_cli_core::testing
