/*
 * Pins the exact JSON text of a turn's manifest and the rules for reading it back. Literal strings
 * fix field order and layout, a render-parse-render comparison covers the round trip, and a table
 * of small documents separates accepted from refused input. The last test reads from a folder on
 * disk, where an absent file and an unparsable one must give different error kinds.
 */
#include "vorandel_tools/backup/manifest.h"

#include <gtest/gtest.h>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_tools::backup::manifest {
namespace {

TEST(ManifestTest, RendersFieldOrderPrettyWithoutFinalNewline) {
  // The second change has no backup, and its key must then be left out of the text, not written as
  // null.
  Manifest manifest{"t1",
                    "1700000000",
                    {{ChangeOp::Modify, "/tmp/ws/a.txt", "originals/1adcf929784574eb.bak"},
                     {ChangeOp::Create, "/tmp/ws/b.txt", std::nullopt}}};
  EXPECT_EQ(render_manifest(manifest),
            "{\n"
            "  \"turn_id\": \"t1\",\n"
            "  \"started_at\": \"1700000000\",\n"
            "  \"changes\": [\n"
            "    {\n"
            "      \"op\": \"modify\",\n"
            "      \"path\": \"/tmp/ws/a.txt\",\n"
            "      \"backup\": \"originals/1adcf929784574eb.bak\"\n"
            "    },\n"
            "    {\n"
            "      \"op\": \"create\",\n"
            "      \"path\": \"/tmp/ws/b.txt\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(render_manifest({"t2", "0", {}}),
            "{\n  \"turn_id\": \"t2\",\n  \"started_at\": \"0\",\n  \"changes\": []\n}");
}

TEST(ManifestTest, RoundTripsAndStartsNow) {
  const Manifest started = new_manifest("t9");
  EXPECT_EQ(started.turn_id, "t9");
  // started_at is text, so it is converted first; std::stoll throws if the text does not begin
  // with a number, which also fails the test.
  EXPECT_GT(std::stoll(started.started_at), 1600000000);
  EXPECT_TRUE(started.changes.empty());

  const Manifest manifest{"t", "5", {{ChangeOp::Modify, "/w/\xC3\xA9.md", "originals/1.bak"}}};
  // Comparing two renderings checks every rendered field at once: whatever parsing lost or altered
  // would show in the second text. The path holds a two-byte UTF-8 character, so non-ASCII text
  // must survive too.
  auto parsed = parse_manifest(render_manifest(manifest));
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(render_manifest(*parsed), render_manifest(manifest));
}

TEST(ManifestTest, ReadingRules) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Unknown keys are ignored at both levels, while a missing, repeated or wrongly typed field, or
  // an unknown op, refuses the whole document.
  const std::vector<Case> cases = {
      {R"({"turn_id":"t","started_at":"1","changes":[]})", true},
      {R"({"turn_id":"t","started_at":"1","changes":[{"op":"modify","path":"/a","backup":null}],"extra":1})",
       true},
      {R"({"turn_id":"t","started_at":"1","changes":[{"op":"create","path":"/a","more":[1]}]})",
       true},
      {R"({"turn_id":"t","started_at":"1"})", false},
      {R"({"turn_id":"t","changes":[]})", false},
      {R"({"turn_id":"t","turn_id":"u","started_at":"1","changes":[]})", false},
      {R"({"turn_id":"t","started_at":1,"changes":[]})", false},
      {R"({"turn_id":"t","started_at":"1","changes":[{"op":"delete","path":"/a"}]})", false},
      {R"({"turn_id":"t","started_at":"1","changes":[{"path":"/a"}]})", false},
      {R"({"turn_id":"t","started_at":"1","changes":[{"op":"create"}]})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_manifest(c.text).ok(), c.valid);
  }
  // Depends on the null-backup document staying at index 1 of the table.
  auto with_null = parse_manifest(cases[1].text);
  ASSERT_TRUE(with_null);
  EXPECT_EQ(with_null->changes.at(0).backup, std::nullopt);
}

TEST(ManifestTest, ReadFromTurnFolder) {
  vorandel_platform::testing::TempDir temp("vorandel-manifest");
  // The folder exists but is still empty, so the system's error code must come through unchanged.
  auto missing = read_manifest(temp.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, BackupError::Kind::Io);
  EXPECT_EQ(missing.error().os_code, ENOENT);

  // Both started_at and changes are absent here, so the expected message stops before the field
  // name and either may be reported.
  vorandel_platform::testing::write_bytes(temp.path() / "manifest.json", R"({"turn_id":"t"})");
  auto invalid = read_manifest(temp.path());
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, BackupError::Kind::InvalidData);
  EXPECT_TRUE(invalid.error().message().starts_with("invalid manifest: missing field `"))
      << invalid.error().message();
}

}  // namespace
}  // namespace vorandel_tools::backup::manifest
