/*
 * Pins path hashes as literal hex values, so a change in normalization, case folding or the hash
 * itself shows up as a mismatch. Workspace hashes are compared across spellings of one path, file
 * hashes and keys across letter case and invalid UTF-8. The last test uses real files to show when
 * symbolic links are resolved.
 */
#include "vorandel_tools/backup/path_key.h"

#include <gtest/gtest.h>

#include "vorandel_platform/hash.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::backup {
namespace {

TEST(WorkspaceHashTest, SameFolderForSpellingsOfOnePath) {
  // A trailing or doubled separator and an inner "." must vanish before hashing.
  for (const char* spelling : {"/tmp/ws", "/tmp/ws/", "/tmp//ws", "/tmp/./ws"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(workspace_hash(spelling), "107f7365b4e8a98d");
  }
  EXPECT_EQ(workspace_hash("/tmp/w6"), "05231234ba7e93c2");  // padded to 16 digits
  // Letter case counts here whatever kFoldPathCase says, unlike in path_hash below.
  for (const char* other : {"/TMP/ws", "/tmp/ws/..", "./tmp/ws", "/tmp/wsx"}) {
    SCOPED_TRACE(other);
    EXPECT_NE(workspace_hash(other), "107f7365b4e8a98d");
    EXPECT_EQ(workspace_hash(other).size(), 16u);
  }
  // A "." opening a relative path counts; one after a separator does not.
  EXPECT_NE(workspace_hash("./a"), workspace_hash("a"));
  EXPECT_EQ(workspace_hash("a/./b"), workspace_hash("a/b"));
}

TEST(PathHashTest, KnownValuesAndCaseIdentity) {
  EXPECT_EQ(path_hash("/tmp/ws/a.txt"), "1adcf929784574eb");
  EXPECT_EQ(path_hash("/tmp/ws/data.txt"), "e7f4572a986d412");  // 15 digits, no padding
  EXPECT_EQ(backup_file_name("/tmp/ws/a.txt"), "1adcf929784574eb.bak");
  // Where letter case is folded, the folded text is what gets hashed.
  EXPECT_EQ(vorandel_platform::siphash13_hex(vorandel_platform::to_lower("/TMP/WS/A.TXT") + "\xFF"),
            "1adcf929784574eb");
  // Only the branch matching the build's setting runs; the check above covers the folded hash in
  // either build.
  if (kFoldPathCase) {
    EXPECT_EQ(path_hash("/TMP/WS/A.TXT"), "1adcf929784574eb");
    EXPECT_EQ(PathKey("/a/B.txt"), PathKey("/a/b.txt"));
  } else {
    EXPECT_NE(path_hash("/TMP/WS/A.TXT"), "1adcf929784574eb");
    EXPECT_NE(PathKey("/a/B.txt"), PathKey("/a/b.txt"));
  }
}

TEST(PathKeyTest, InvalidUtf8IsReplacedAndThePathKept) {
  // The byte 0xFF cannot occur in UTF-8. The identity gets U+FFFD (EF BF BD) in its place, while
  // path() keeps the original bytes, which are needed to reach the file on disk.
  const PathKey key(std::filesystem::path("/w/a\xFF.txt"));
  EXPECT_EQ(key.identity(), "/w/a\xEF\xBF\xBD.txt");
  EXPECT_EQ(key.path().native(), "/w/a\xFF.txt");
  EXPECT_EQ(path_hash("/w/a\xFF.txt"), path_hash("/w/a\xEF\xBF\xBD.txt"));
  EXPECT_EQ(key, PathKey(std::filesystem::path("/w/a\xEF\xBF\xBD.txt")));
}

TEST(CanonicalPathTest, ResolvesWhatExistsAndKeepsTheRest) {
  vorandel_platform::testing::TempDir temp("vorandel-backup");
  // The temporary folder may itself lie behind a link, so it is resolved first; otherwise the
  // expected paths could differ from the resolved results.
  const auto dir = std::filesystem::canonical(temp.path());
  std::filesystem::create_directory(dir / "real");
  vorandel_platform::testing::write_bytes(dir / "real" / "f.txt", "x");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(canonicalize_or_normalize(dir / "link" / "." / "f.txt"), dir / "real" / "f.txt");
  // new.txt does not exist, so the path is only normalized and even the existing "link" part stays
  // unresolved.
  EXPECT_EQ(canonicalize_or_normalize(dir / "link" / "new.txt"), dir / "link" / "new.txt");
}

}  // namespace
}  // namespace vorandel_tools::backup
