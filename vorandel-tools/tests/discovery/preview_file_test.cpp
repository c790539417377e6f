/*
 * Runs the media preview tool on files in a temporary folder and compares its complete replies.
 * Success gives a one-line JSON descriptor, which a fixture helper rebuilds for comparison;
 * failure gives an error result with an exact message. The extension table behind the descriptors
 * and the tool's own description are tested without files.
 */
#include "vorandel_tools/discovery/preview_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tool_test_support.h"

namespace vorandel_tools::preview_file {
namespace {

using testing::run;
using testing::text_of;

class PreviewMediaTest : public testing::TempDirTest {
 protected:
  types::ToolResult preview(const std::string& path) const {
    return run(PreviewMediaTool(dir_.string()), {{"path", path}});
  }
  std::string descriptor(const std::string& file_name, const std::string& media_type,
                         const std::string& mime_type, const std::string& relative,
                         std::size_t size) const {
    // nlohmann::json sorts object keys, so the order written here does not matter. The path is the
    // fixture folder joined with the relative part, since the tool reports full paths even for
    // relative arguments.
    return nlohmann::json{{"fileName", file_name},
                          {"mediaType", media_type},
                          {"mimeType", mime_type},
                          {"path", path(relative).string()},
                          {"size", size}}
        .dump();
  }
};

TEST_F(PreviewMediaTest, DescribesMediaFiles) {
  // The sizes expected below are the byte counts written here, for example 5 for "12345".
  // Mixed-case extensions must find their type while the reported name keeps its case, and an
  // empty file is still valid.
  write("a/b.png", "12345");
  write("Photo.JPG", "xy");
  write("clip.MKV", "");
  write("song.Flac", "abc");
  struct Case {
    std::string argument;  // relative ones are resolved against the working directory
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {"a/b.png", descriptor("b.png", "image", "image/png", "a/b.png", 5)},
           {path("Photo.JPG").string(),
            descriptor("Photo.JPG", "image", "image/jpeg", "Photo.JPG", 2)},
           {"clip.MKV", descriptor("clip.MKV", "video", "video/x-matroska", "clip.MKV", 0)},
           {"song.Flac", descriptor("song.Flac", "audio", "audio/flac", "song.Flac", 3)},
           // ".." stays in the reported path.
           {"a/../a/b.png", descriptor("b.png", "image", "image/png", "a/../a/b.png", 5)},
       }) {
    const auto result = preview(c.argument);
    EXPECT_FALSE(result.is_error) << c.argument << ": " << text_of(result);
    EXPECT_EQ(text_of(result), c.text);
  }
}

TEST_F(PreviewMediaTest, FollowsSymbolicLinksToTheirTarget) {
  write("real.gif", "GIF89a");
  // The name and type come from the link, the size from its target: a .webp link to the six bytes
  // "GIF89a" is reported as image/webp with size 6.
  std::filesystem::create_symlink(path("real.gif"), path("link.webp"));
  EXPECT_EQ(text_of(preview("link.webp")),
            descriptor("link.webp", "image", "image/webp", "link.webp", 6));
}

TEST_F(PreviewMediaTest, ReportsWhatCannotBePreviewed) {
  write("notes.md", "# notes");
  write("README", "text");
  write("archive.tar.gz", "");
  // A folder with a supported extension, so it can be refused only for not being a regular file.
  std::filesystem::create_directories(path("x.png"));
  // The link itself exists but its target does not; this must be reported like a missing file,
  // under the link's path.
  std::filesystem::create_symlink(path("gone.png"), path("dangling.png"));
  struct Case {
    nlohmann::json arguments;
    std::string error;
  };
  const std::string dir = dir_.string();
  const std::string no_such_file = " (No such file or directory (os error 2))";
  // A path that is not a string counts as absent. An unsupported type is named by its last
  // extension only, ".gz" for archive.tar.gz, and by a bare "." when there is none. The strings
  // holding a NUL need explicit lengths, 13 for "notes.md", the NUL and ".png", and 14 with the
  // leading slash, because construction from a plain literal would stop at the NUL.
  for (const Case& c : std::vector<Case>{
           {nlohmann::json::object(), "Error: path is required"},
           {{{"path", 3}}, "Error: path is required"},
           {{{"path", "missing.png"}},
            "Error: file not found: " + dir + "/missing.png" + no_such_file},
           {{{"path", "dangling.png"}},
            "Error: file not found: " + dir + "/dangling.png" + no_such_file},
           {{{"path", "notes.md/x.png"}},
            "Error: file not found: " + dir + "/notes.md/x.png (Not a directory (os error 20))"},
           // The name would end at the NUL and name another file.
           {{{"path", std::string("notes.md\0.png", 13)}},
            "Error: file not found: " + dir + std::string("/notes.md\0.png", 14) +
                " (file name contained an unexpected NUL byte)"},
           {{{"path", "x.png"}}, "Error: not a file: " + dir + "/x.png"},
           {{{"path", "notes.md"}}, "Error: unsupported file type: .md"},
           {{{"path", "archive.tar.gz"}}, "Error: unsupported file type: .gz"},
           {{{"path", "README"}}, "Error: unsupported file type: ."},
       }) {
    const auto result = run(PreviewMediaTool(dir), c.arguments);
    EXPECT_TRUE(result.is_error) << c.arguments;
    // The whole message is compared, so the system's error text and number are part of the
    // expected output.
    EXPECT_EQ(text_of(result), c.error);
  }
}

TEST(MediaKindTest, KnowsTheMediaTableInAnyLetterCase) {
  struct Case {
    std::string extension;
    std::string mime_type;
    std::string media_type;
  };
  for (const Case& c : std::vector<Case>{
           {"jpg", "image/jpeg", "image"},     {"JPEG", "image/jpeg", "image"},
           {"png", "image/png", "image"},      {"gif", "image/gif", "image"},
           {"webp", "image/webp", "image"},    {"bmp", "image/bmp", "image"},
           {"Svg", "image/svg+xml", "image"},  {"mp3", "audio/mpeg", "audio"},
           {"wav", "audio/wav", "audio"},      {"ogg", "audio/ogg", "audio"},
           {"m4a", "audio/mp4", "audio"},      {"flac", "audio/flac", "audio"},
           {"aac", "audio/aac", "audio"},      {"mp4", "video/mp4", "video"},
           {"webm", "video/webm", "video"},    {"mov", "video/quicktime", "video"},
           {"avi", "video/x-msvideo", "video"}, {"mkv", "video/x-matroska", "video"},
       }) {
    const auto kind = media_kind(c.extension);
    // Must be an ASSERT, because kind is dereferenced on the next lines.
    ASSERT_TRUE(kind) << c.extension;
    EXPECT_EQ(kind->mime_type, c.mime_type);
    EXPECT_EQ(kind->media_type, c.media_type);
  }
  // The extension is expected without its dot and is not trimmed, so ".png" and "jpg " find
  // nothing. Image formats outside the table, such as tiff, are refused as well.
  for (const char* other : {"", "md", "txt", "tiff", "heic", "jpg ", ".png"}) {
    EXPECT_FALSE(media_kind(other)) << other;
  }
}

TEST(PreviewMediaToolTest, DescribesItself) {
  const PreviewMediaTool tool("/w");
  EXPECT_EQ(tool.name(), "preview_media");
  EXPECT_FALSE(tool.deferred());
  EXPECT_TRUE(tool.tags().empty());
  const auto guidelines = tool.prompt_guidelines();
  ASSERT_TRUE(guidelines);
  // Stops the test before the indexing below could run past the end of a shorter list.
  ASSERT_EQ(guidelines->size(), 5u);
  EXPECT_EQ((*guidelines)[2], "Always provide an absolute file path");
  EXPECT_EQ((*guidelines)[4], "NEVER use this tool for text-based files such as .md, .txt, "
                              ".json, .csv, .log, .html \u2014 use the read tool instead");
  // Compares the entire schema, so an added key fails too. In this brace notation {"path"} becomes
  // a JSON array of one string, while a list of key-value pairs becomes an object.
  EXPECT_EQ(tool.parameters(),
            (nlohmann::json{{"type", "object"},
                            {"required", {"path"}},
                            {"properties",
                             {{"path",
                               {{"type", "string"},
                                {"description",
                                 "The absolute path to the media file to preview."}}}}}}));
}

}  // namespace
}  // namespace vorandel_tools::preview_file
