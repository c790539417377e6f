// Record forms: file-name forms, exact line bytes, the line reader, compaction file bytes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorandel_session/store.h"

namespace vorandel_session::store {
namespace {

namespace fs = std::filesystem;

TEST(SessionFiles, FileNameForms) {
  SessionStore store(fs::path("/s"), fs::path("/i"));
  struct Case { std::string id, stem; };
  // The mapping is many-to-one: "a.b", "a b", "a/b" and "a_b" all give the stem "a_b", so an id
  // cannot be recovered from its file name. Letters, digits, "-" and "_" stay as they are.
  // Replacement goes by character, not by byte: the three UTF-8 bytes between "x" and "y" become
  // one "_". "../.." turns into five underscores, so no separator or parent step reaches the path.
  for (const auto& c : std::vector<Case>{{"a.b", "a_b"}, {"a b", "a_b"}, {"a/b", "a_b"},
                                         {"a_b", "a_b"}, {"Upper-9", "Upper-9"},
                                         {"x\xE4\xB8\xAD" "y", "x_y"}, {"../..", "_____"}}) {
    EXPECT_EQ(store.file_path(c.id), fs::path("/s") / (c.stem + ".jsonl")) << c.id;
    EXPECT_EQ(store.meta_path(c.id), fs::path("/s") / (c.stem + ".meta.json")) << c.id;
    EXPECT_EQ(store.compaction_path(c.id), fs::path("/s") / (c.stem + ".compaction.json"));
  }
}

TEST(SessionFiles, ExactLineBytes) {
  // The input's keys are deliberately out of order and its é is an escape. The expected body has
  // sorted keys at each level and é as raw UTF-8, while the line feed inside the text stays
  // escaped, so a record never spans two lines.
  nlohmann::json message = nlohmann::json::parse(
      R"({"role":"user","content":[{"type":"text","text":"h\u00e9 \"q\"\n"}],"z":{"b":1,"a":[]}})");
  struct Case { std::optional<std::string> id; std::string line; };
  const std::string body =
      R"("message":{"content":[{"text":"hé \"q\"\n","type":"text"}],"role":"user","z":{"a":[],"b":1}}})";
  // A record without an id leaves the key out instead of writing null. The closing "\n" belongs to
  // the line the function returns.
  for (const auto& c : std::vector<Case>{
           {"r-1", R"({"record_id":"r-1","ts":"2024-05-01T12:34:56.789Z",)" + body + "\n"},
           {std::nullopt, R"({"ts":"2024-05-01T12:34:56.789Z",)" + body + "\n"}}) {
    auto line = stored_record_line({c.id, "2024-05-01T12:34:56.789Z", message});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, c.line);
  }
}

TEST(SessionFiles, ReadingRecordLines) {
  struct Case {
    std::string line;
    bool ok;
    std::optional<std::string> id;
  };
  // A null id and an absent one both read as nullopt, but an empty string is kept as "". The
  // message may be any JSON value, null included, yet its key must be there. Unknown keys and any
  // key order pass; a repeated key, a numeric id or an unclosed object fails.
  for (const auto& c : std::vector<Case>{
           {R"({"record_id":"a","ts":"t","message":{"role":"user","content":"x"}})", true, "a"},
           {R"({"record_id":null,"ts":"t","message":5})", true, std::nullopt},
           {R"({"ts":"t","message":null,"extra":[1]})", true, std::nullopt},
           {R"({"message":{},"ts":"t","record_id":""})", true, ""},
           {R"({"record_id":"a","message":{}})", false, {}},
           {R"({"record_id":"a","ts":"t"})", false, {}},
           {R"({"ts":"t","ts":"u","message":{}})", false, {}},
           {R"({"ts":"t","message":{})", false, {}},
           {R"({"record_id":7,"ts":"t","message":{}})", false, {}}}) {
    auto record = read_stored_record(c.line);
    ASSERT_EQ(record.ok(), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(record->record_id, c.id) << c.line;
    }
  }
  auto missing = read_stored_record(R"({"record_id":"a","message":{}})");
  // Comparing rfind at position 0 with 0 is a prefix check, so text after the field name, such as
  // a position, does not matter.
  EXPECT_EQ(missing.error().rfind("missing field `ts`", 0), 0u) << missing.error();
  EXPECT_TRUE(read_record_header(R"({"record_id":"a","ts":"t","message":1})"));
  EXPECT_FALSE(read_record_header(R"({"record_id":"a"})"));
}

TEST(SessionFiles, LinesNestedDeeperThanOutsideInputStillRead) {
  // A message as deep as the host or a model could ever send, inside the line's own levels.
  auto line = [](int depth) {
    return R"({"ts":"t","message":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // 131 arrays inside the record's own object make 132 levels, and both readers have to accept
  // them.
  EXPECT_TRUE(read_stored_record(line(131)));
  EXPECT_TRUE(read_record_header(line(131)));
  // Extreme depth has to come back as an ordinary error, not exhaust the stack.
  auto hostile = read_stored_record(line(100000));
  ASSERT_FALSE(hostile);
  EXPECT_EQ(hostile.error().rfind("recursion limit exceeded", 0), 0u) << hostile.error();
}

TEST(SessionFiles, CompactionFileForm) {
  types::CompactionData data{"sum \"x\"", 12, "2024-05-01T12:34:56.789Z"};
  // Here the keys are not sorted: the summary comes first, the indent is two spaces and no line
  // feed ends the file.
  EXPECT_EQ(types::compaction_file_text(data),
            "{\n  \"summary\": \"sum \\\"x\\\"\",\n  \"covered_message_count\": 12,\n"
            "  \"updated_at\": \"2024-05-01T12:34:56.789Z\"\n}");
  // Without a time the key disappears along with the comma before it.
  data.updated_at.reset();
  EXPECT_EQ(types::compaction_file_text(data),
            "{\n  \"summary\": \"sum \\\"x\\\"\",\n  \"covered_message_count\": 12\n}");

  auto no_time = types::read_compaction_data(R"({"summary":"s","covered_message_count":1})");
  ASSERT_TRUE(no_time);
  EXPECT_FALSE(no_time->updated_at);
  EXPECT_TRUE(types::read_compaction_data(
      R"({"summary":"s","covered_message_count":1,"updated_at":null,"x":2})"));
  EXPECT_FALSE(types::read_compaction_data(R"({"summary":"s"})"));
  EXPECT_FALSE(types::read_compaction_data(R"({"summary":"s","summary":"t","covered_message_count":1})"));
  EXPECT_FALSE(types::read_compaction_data(R"({"summary":"s","covered_message_count":-1})"));
}

TEST(SessionFiles, ErrorTexts) {
  // An index equal to the length is already out of bounds.
  EXPECT_EQ(SessionError::index_out_of_bounds(5, 5).message(), "Index 5 out of bounds (len=5)");
  EXPECT_EQ(SessionError::pending_deletion("a b").message(), "Session 'a b' is pending deletion");
  EXPECT_EQ(SessionError::io("x").message(), "IO error: x");
  EXPECT_EQ(SessionError::deletion("x").message(), "Delete error: x");
  EXPECT_EQ(SessionError::serialize("x").message(), "Serialize error: x");
  EXPECT_EQ(SessionError::deserialize("x").message(), "Deserialize error: x");
  // The inner error's own prefix is kept behind the outer one.
  EXPECT_EQ(SessionError::image(image_store::ImageStoreError::invalid_ref("r")).message(),
            "Image store error: Invalid image ref: r");
}

TEST(SessionFiles, TimeStampsAndRecordIds) {
  std::string ts = now_iso();
  // The form is "2024-05-01T12:34:56.789Z": "T" at index 10, "." at 19 and "Z" at 23 make 24
  // characters.
  ASSERT_EQ(ts.size(), 24u) << ts;
  EXPECT_EQ(ts[10], 'T');
  EXPECT_EQ(ts[19], '.');
  EXPECT_EQ(ts.back(), 'Z');
  std::string id = new_record_id();
  ASSERT_EQ(id.size(), 36u);
  // In the 8-4-4-4-12 UUID layout, index 14 opens the third group and holds the version digit.
  EXPECT_EQ(id[14], '4');
  EXPECT_NE(id, new_record_id());

  // Absent, whitespace-only and empty ids all count as missing, so three of the four records get a
  // new one and "keep" is untouched.
  std::vector<StoredSessionRecord> records = {
      {"keep", "t", 1}, {std::nullopt, "t", 2}, {" \t", "t", 3}, {"", "t", 4}};
  EXPECT_EQ(fill_missing_record_ids(records), 3u);
  EXPECT_EQ(records[0].record_id, "keep");
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].record_id->size(), 36u);
}

TEST(SessionFiles, FilterHiddenMetas) {
  std::vector<types::SessionMeta> metas = {{"a", "", "", 0}, {"b", "", "", 0}, {"c", "", "", 0}};
  // The remaining entries keep their relative order.
  auto kept = filter_hidden_metas(metas, {"b"});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].session_id, "a");
  EXPECT_EQ(kept[1].session_id, "c");
}

}  // namespace
}  // namespace vorandel_session::store
