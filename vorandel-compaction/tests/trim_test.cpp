/*
 * Checks the shortening of tool results at three levels, a single text, the content of one result
 * and a whole message list, and then the rendering of messages as a transcript. A shortened text
 * becomes a notice with the original length, followed by a preview. The size limit is measured in
 * bytes but the preview in characters, which the multibyte case keeps apart.
 */
#include "vorandel_compaction/trim.h"

#include <gtest/gtest.h>

#include "message_builders.h"

namespace vorandel_compaction {
namespace {

using namespace testing;
using trim::trim_old_tool_results;
using trim::trim_tool_result_content;
using trim::trim_tool_result_text;

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(unit);
  return out;
}

// A text of exactly 4000 bytes is within the limit and gives nullopt, meaning nothing to replace;
// one byte more gives the notice.
TEST(TrimToolResultText, ShortensOnlyAboveTheByteLimit) {
  EXPECT_EQ(trim_tool_result_text(std::string(4000, 'a'), 4000, 200), std::nullopt);
  std::string long_text = std::string(4001, 'a');
  EXPECT_EQ(trim_tool_result_text(long_text, 4000, 200),
            "[旧工具结果已裁剪]\n原始长度约 4001 chars，仅保留前 200 chars 预览。\n\n" +
                std::string(200, 'a'));
}

TEST(TrimToolResultText, PreviewCountsCharactersAndIsTrimmed) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t preview_chars;
    std::string expected;
  };
  const std::string head = "[旧工具结果已裁剪]\n";
  // The length in the notice is the byte count: 1500 characters of 3 bytes are reported as 4500.
  // The preview is cut first and trimmed afterwards, so 200 leading spaces leave nothing to show,
  // and "  x" followed by spaces leaves just "x".
  const Case cases[] = {
      // 1500 characters of 3 bytes: over the byte limit, preview of 200 characters.
      {"multibyte", repeat("读", 1500), 200,
       head + "原始长度约 4500 chars，仅保留前 200 chars 预览。\n\n" + repeat("读", 200)},
      {"blank preview leaves out the empty line", std::string(200, ' ') + std::string(4000, 'b'),
       200, head + "原始长度约 4200 chars，仅保留前 200 chars 预览。"},
      // The info line reports 200 even though the trimmed preview is shorter.
      {"info line is not the trimmed length", "  x" + std::string(4100, ' '), 200,
       head + "原始长度约 4103 chars，仅保留前 200 chars 预览。\n\nx"},
      {"no preview", std::string(5000, 'c'), 0,
       head + "原始长度约 5000 chars，仅保留前 0 chars 预览。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_tool_result_text(c.text, 4000, c.preview_chars), c.expected) << c.name;
  }
}

TEST(TrimToolResultContent, JoinsTextBlocksAndNeverTouchesImages) {
  using Blocks = ai::ToolResultContent::Blocks;
  // Each text is under 4000 bytes, so neither would be shortened alone. Joined with a one-byte
  // separator they make 3000 + 1 + 3000 = 6001, and the outcome is a single text block.
  ai::ToolResultContent texts{Blocks{{ai::ToolResultBlock::Text{std::string(3000, 'a')}},
                                     {ai::ToolResultBlock::Text{std::string(3000, 'b')}}}};
  auto trimmed = trim_tool_result_content(texts, 4000, 10);
  ASSERT_TRUE(trimmed.changed);
  EXPECT_EQ(trimmed.content,
            (ai::ToolResultContent{Blocks{{ai::ToolResultBlock::Text{
                "[旧工具结果已裁剪]\n原始长度约 6001 chars，仅保留前 10 chars 预览。\n\naaaaaaaaaa"}}}}));

  // The text alone is far over the limit, yet one image beside it keeps the whole content as it
  // was.
  ai::ToolResultContent with_image{
      Blocks{{ai::ToolResultBlock::Text{std::string(9000, 'a')}},
             {ai::ToolResultBlock::Image{ai::ImageSource{"base64", {}, "AA", {}}}}}};
  auto kept = trim_tool_result_content(with_image, 4000, 200);
  EXPECT_FALSE(kept.changed);
  EXPECT_EQ(kept.content, with_image);
}

// A user turn, a call and its long result, repeated: turns at 0, 3, 6, 9.
std::vector<ai::Message> turns_with_long_results(std::size_t turns) {
  std::vector<ai::Message> messages;
  for (std::size_t i = 0; i < turns; ++i) {
    std::string id = "call-" + std::to_string(i);
    messages.push_back(user("turn " + std::to_string(i)));
    messages.push_back(tool_call(id, "read", {{"path", "/f"}}));
    // Each turn adds three messages, so the result of turn i sits at index 3 * i + 2. Its 4001
    // bytes are one over the limit used below.
    messages.push_back(tool_result(id, std::string(4001, 'r')));
  }
  return messages;
}

// Works only on a user message whose first block is a tool result with string content; std::get
// throws on anything else. Ask it about result indices only.
bool is_trimmed(const ai::Message& message) {
  const auto& blocks = std::get<ai::UserContent::Blocks>(std::get<ai::Message::User>(message.value).content.value);
  const auto& result = std::get<ai::UserContentBlock::ToolResult>(blocks[0].value);
  return std::get<std::string>(result.content.value).starts_with("[旧工具结果已裁剪]");
}

TEST(TrimOldToolResults, KeepsTheResultsOfTheNewestTurnsWhole) {
  auto messages = turns_with_long_results(4);
  auto trimmed = trim_old_tool_results(messages, 2, 4000, 200);
  ASSERT_EQ(trimmed.size(), messages.size());
  // The boundary is the second-to-last user turn (index 6).
  EXPECT_TRUE(is_trimmed(trimmed[2]));
  EXPECT_TRUE(is_trimmed(trimmed[5]));
  EXPECT_FALSE(is_trimmed(trimmed[8]));
  EXPECT_FALSE(is_trimmed(trimmed[11]));
  // Every index except 2 and 5 must compare equal, so calls and user turns before the boundary
  // stay untouched too.
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(trimmed[i], messages[i]) << i;
  // The tool use id and error flag stay.
  const auto& blocks = std::get<ai::UserContent::Blocks>(std::get<ai::Message::User>(trimmed[2].value).content.value);
  EXPECT_EQ(std::get<ai::UserContentBlock::ToolResult>(blocks[0].value).tool_use_id, "call-0");
}

TEST(TrimOldToolResults, ChangesNothingWhenOffOrTooFewTurns) {
  // With two turns present and two to keep, no result is old enough to shorten.
  auto messages = turns_with_long_results(2);
  EXPECT_EQ(trim_old_tool_results(messages, 2, 4000, 200), messages);
  auto more = turns_with_long_results(4);
  // Zero turns to keep, or a zero byte limit, switches trimming off instead of shortening
  // everything.
  EXPECT_EQ(trim_old_tool_results(more, 0, 4000, 200), more);
  EXPECT_EQ(trim_old_tool_results(more, 2, 0, 200), more);
}

TEST(RenderMessagesForSummary, WritesSpeakersBlocksAndCutsLongResults) {
  std::vector<ai::Message> messages = {
      user("  read the file  "),
      user("   "),  // blank: left out
      assistant({{ai::ContentBlock::Thinking{"private"}}}),  // only thinking: left out
      assistant({text(" Let me look. "), tool_use("t1", "read", {{"path", "/a"}}),
                 {ai::ContentBlock::Image{ai::ImageSource{}}}}),
      user_blocks({result_block("t1", "0123456789"), text_block(" "),
                   image_block(ai::ImageMediaType::Jpeg), text_block("thanks")}),
      tool_call("t2", "write", {{"text", std::string(600, 'w')}}),
  };
  // Messages are separated by an empty line and blocks by a newline; blank blocks leave no line
  // behind. The limit of 5 cuts the result to "01234". Tool input has its own limit of 500 bytes
  // of JSON: 9 bytes of opening and 491 of the letter w, so the closing quote and brace are lost.
  std::string expected =
      "User: read the file\n\n"
      "Assistant: Let me look.\n[tool_use:read] {\"path\":\"/a\"}\n[image]\n\n"
      "User: [tool_result:t1] 01234\n[image:image/jpeg]\nthanks\n\n"
      "Assistant: [tool_use:write] " +
      ("{\"text\":\"" + std::string(600, 'w')).substr(0, 500);
  EXPECT_EQ(trim::render_messages_for_summary(messages, 5), expected);
}

}  // namespace
}  // namespace vorandel_compaction
