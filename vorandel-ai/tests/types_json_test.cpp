/*
 * Fixes the JSON form of messages, tool schemas and token usage in both directions, down to the
 * exact output text and the exact error wording. Message input is parsed by nlohmann::json, read
 * by deserialize_message into typed values, and written back through serialize and write_json; a
 * second read must give an equal value. Separate tables hold the accepted forms and the refused
 * ones, since reading drops or fills in some fields and rejects others. The last tests cover the
 * plain text of tool results and the media type names. These strings are the contract: changing
 * one changes what is stored or sent.
 */
#include <string>

#include <gtest/gtest.h>

#include "vorandel_ai/types_json.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::types {
namespace {

using nlohmann::json;
using vorandel_platform::write_json;

// One accepted message. Input and output differ on purpose where reading normalises: key order,
// unknown keys, nulls and defaults.
struct RoundTripCase {
  std::string name;
  std::string input;
  std::string output;  // compact text of the value written back
};

class MessageRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Compares text first and values second. The text check catches a changed format, and the second
// read catches output that the reader itself would refuse or understand differently.
TEST_P(MessageRoundTrip, ReadsAndWritesTheExactForm) {
  const RoundTripCase& c = GetParam();
  auto message = deserialize_message(json::parse(c.input));
  // Stops with the reader's own message, because the lines below dereference the result.
  ASSERT_TRUE(message) << message.error().message();
  // Keys come out in alphabetical order since the json object type sorts them, so "content"
  // precedes "role" whatever the input order.
  EXPECT_EQ(write_json(serialize(*message)), c.output);
  // What was written reads back to the same value.
  auto again = deserialize_message(serialize(*message));
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, *message);
}

// An absent stop_reason is written as null, but absent usage and null cache counts are left out; a
// cache count of 0 is kept. Unknown keys vanish, among them a thinking block's signature and a
// text block's cache_control. Redacted thinking without data gets an empty string. A null ref is
// dropped and a present one kept. For tool results is_error is written when true and omitted when
// false. Tool input passes through with its nulls and number kinds intact, and an input that is
// null itself stays null.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageRoundTrip,
    testing::Values(
        RoundTripCase{"user_text", R"({"role":"user","content":"hi"})",
                      R"({"content":"hi","role":"user"})"},
        RoundTripCase{"role_after_content", R"({"content":"hi","role":"user"})",
                      R"({"content":"hi","role":"user"})"},
        RoundTripCase{"assistant_minimal", R"({"role":"assistant","content":[]})",
                      R"({"content":[],"role":"assistant","stop_reason":null})"},
        RoundTripCase{"assistant_null_optionals",
                      R"({"role":"assistant","content":[],"stop_reason":null,"usage":null})",
                      R"({"content":[],"role":"assistant","stop_reason":null})"},
        RoundTripCase{
            "assistant_every_block",
            R"({"role":"assistant","stop_reason":"tool_use","content":[
                {"type":"thinking","thinking":"hmm","signature":"sig"},
                {"type":"redacted_thinking","data":"opaque"},
                {"type":"text","text":"Let me look."},
                {"type":"image","source":{"type":"base64","media_type":"image/webp","data":"AAA"}},
                {"type":"tool_use","id":"t1","name":"read","input":{"path":"a","opts":{"z":1,"a":[true,null,1.5]}}}],
              "usage":{"output_tokens":7,"input_tokens":12,"cache_read_input_tokens":3,"cache_creation_input_tokens":0}})",
            R"({"content":[{"thinking":"hmm","type":"thinking"},{"data":"opaque","type":"redacted_thinking"},)"
            R"({"text":"Let me look.","type":"text"},)"
            R"({"source":{"data":"AAA","media_type":"image/webp","type":"base64"},"type":"image"},)"
            R"({"id":"t1","input":{"opts":{"a":[true,null,1.5],"z":1},"path":"a"},"name":"read","type":"tool_use"}],)"
            R"("role":"assistant","stop_reason":"tool_use","usage":{"cache_creation_input_tokens":0,)"
            R"("cache_read_input_tokens":3,"input_tokens":12,"output_tokens":7}})"},
        RoundTripCase{"usage_without_cache_counts",
                      R"({"role":"assistant","content":[],"stop_reason":"end_turn","usage":{"input_tokens":1,"output_tokens":2,"cache_read_input_tokens":null}})",
                      R"({"content":[],"role":"assistant","stop_reason":"end_turn","usage":{"input_tokens":1,"output_tokens":2}})"},
        RoundTripCase{"every_stop_reason",
                      R"({"role":"assistant","content":[],"stop_reason":"max_tokens"})",
                      R"({"content":[],"role":"assistant","stop_reason":"max_tokens"})"},
        RoundTripCase{"stop_sequence",
                      R"({"role":"assistant","content":[],"stop_reason":"stop_sequence"})",
                      R"({"content":[],"role":"assistant","stop_reason":"stop_sequence"})"},
        RoundTripCase{"redacted_without_data",
                      R"({"role":"assistant","content":[{"type":"redacted_thinking"}]})",
                      R"({"content":[{"data":"","type":"redacted_thinking"}],"role":"assistant","stop_reason":null})"},
        RoundTripCase{"tool_use_null_input",
                      R"({"role":"assistant","content":[{"type":"tool_use","id":"x","name":"n","input":null}]})",
                      R"({"content":[{"id":"x","input":null,"name":"n","type":"tool_use"}],"role":"assistant","stop_reason":null})"},
        RoundTripCase{"user_empty_blocks", R"({"role":"user","content":[]})",
                      R"({"content":[],"role":"user"})"},
        RoundTripCase{
            "user_blocks_unknown_keys_dropped",
            R"({"id":"m1","role":"user","content":[{"type":"text","text":"a","cache_control":{"type":"ephemeral"}},
                {"type":"image","source":{"type":"url","media_type":"image/gif","data":"https://x/y.gif","ref":null}},
                {"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"","ref":"vorandel-image://c/ab.jpg"}}]})",
            R"({"content":[{"text":"a","type":"text"},)"
            R"({"source":{"data":"https://x/y.gif","media_type":"image/gif","type":"url"},"type":"image"},)"
            R"({"source":{"data":"","media_type":"image/jpeg","ref":"vorandel-image://c/ab.jpg","type":"base64"},"type":"image"}],"role":"user"})"},
        RoundTripCase{
            "tool_results",
            R"({"role":"user","content":[
                {"type":"tool_result","tool_use_id":"a","content":"ok"},
                {"type":"tool_result","tool_use_id":"b","content":"bad","is_error":true},
                {"type":"tool_result","tool_use_id":"c","is_error":false,"content":[
                   {"type":"text","text":"t"},
                   {"type":"image","source":{"type":"base64","media_type":"image/png","data":"P"}}]}]})",
            R"({"content":[{"content":"ok","tool_use_id":"a","type":"tool_result"},)"
            R"({"content":"bad","is_error":true,"tool_use_id":"b","type":"tool_result"},)"
            R"({"content":[{"text":"t","type":"text"},{"source":{"data":"P","media_type":"image/png","type":"base64"},"type":"image"}],)"
            R"("tool_use_id":"c","type":"tool_result"}],"role":"user"})"}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// One refused message with the full error text it must give. The input is valid JSON, so the
// failure comes from the reader and not from the parser.
struct ReadErrorCase {
  std::string name;
  std::string input;
  std::string error;
};

class MessageReadError : public testing::TestWithParam<ReadErrorCase> {};

// Compares the entire text, so a change of wording, quoting or order of alternatives fails.
TEST_P(MessageReadError, FailsWithTheExactText) {
  auto message = deserialize_message(json::parse(GetParam().input));
  // Stops here if the message was accepted, since there would be no error to read.
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error().message(), GetParam().error);
}

// User content is either a string or a list of blocks, and a failure within either gives this one
// text, losing the inner reason. A text block without text reads "missing field `text`" in an
// assistant message but this in a user message. Content that is absent altogether is still
// reported as a missing field.
constexpr const char* kUserContentMismatch =
    "data did not match any variant of untagged enum UserContent";

// Absent and null are not the same: redacted thinking may lack data but may not have it null, and
// likewise is_error. Names are case-sensitive, and image/jpg is no alias of image/jpeg. Two
// alternatives are joined by "or", longer lists begin with "one of". Token counts must fit 32
// unsigned bits: -1 and 4294967296, one above the maximum, are an invalid value, while 1.5 is an
// invalid type. Each wrong type is named with its value, as in integer `5` or string "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageReadError,
    testing::Values(
        ReadErrorCase{"not_an_object", "5",
                      "invalid type: integer `5`, expected internally tagged enum Message"},
        ReadErrorCase{"missing_role", R"({"content":"x"})", "missing field `role`"},
        ReadErrorCase{"unknown_role", R"({"role":"system","content":"x"})",
                      "unknown variant `system`, expected `user` or `assistant`"},
        ReadErrorCase{"role_case_sensitive", R"({"role":"User","content":"x"})",
                      "unknown variant `User`, expected `user` or `assistant`"},
        ReadErrorCase{"role_not_string", R"({"role":1,"content":"x"})",
                      "invalid type: integer `1`, expected variant identifier"},
        ReadErrorCase{"user_missing_content", R"({"role":"user"})", "missing field `content`"},
        ReadErrorCase{"user_null_content", R"({"role":"user","content":null})",
                      kUserContentMismatch},
        ReadErrorCase{"user_text_block_without_text",
                      R"({"role":"user","content":[{"type":"text"}]})", kUserContentMismatch},
        ReadErrorCase{"user_unknown_block", R"({"role":"user","content":[{"type":"tool_use"}]})",
                      kUserContentMismatch},
        ReadErrorCase{"user_bad_tool_result_content",
                      R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"a","content":5}]})",
                      kUserContentMismatch},
        ReadErrorCase{"user_null_is_error",
                      R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"a","content":"","is_error":null}]})",
                      kUserContentMismatch},
        ReadErrorCase{"user_upper_case_media_type",
                      R"({"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"IMAGE/PNG","data":""}}]})",
                      kUserContentMismatch},
        ReadErrorCase{"assistant_string_content", R"({"role":"assistant","content":"x"})",
                      "invalid type: string \"x\", expected a sequence"},
        ReadErrorCase{"assistant_block_not_object", R"({"role":"assistant","content":[5]})",
                      "invalid type: integer `5`, expected internally tagged enum ContentBlock"},
        ReadErrorCase{"assistant_text_without_text",
                      R"({"role":"assistant","content":[{"type":"text"}]})",
                      "missing field `text`"},
        ReadErrorCase{"assistant_block_missing_type", R"({"role":"assistant","content":[{}]})",
                      "missing field `type`"},
        ReadErrorCase{"assistant_unknown_block",
                      R"({"role":"assistant","content":[{"type":"video"}]})",
                      "unknown variant `video`, expected one of `text`, `image`, `tool_use`, "
                      "`thinking`, `redacted_thinking`"},
        ReadErrorCase{"tool_use_without_input",
                      R"({"role":"assistant","content":[{"type":"tool_use","id":"a","name":"b"}]})",
                      "missing field `input`"},
        ReadErrorCase{"thinking_not_string",
                      R"({"role":"assistant","content":[{"type":"thinking","thinking":5}]})",
                      "invalid type: integer `5`, expected a string"},
        ReadErrorCase{"redacted_null_data",
                      R"({"role":"assistant","content":[{"type":"redacted_thinking","data":null}]})",
                      "invalid type: null, expected a string"},
        ReadErrorCase{"unknown_stop_reason",
                      R"({"role":"assistant","content":[],"stop_reason":"refusal"})",
                      "unknown variant `refusal`, expected one of `end_turn`, `tool_use`, "
                      "`max_tokens`, `stop_sequence`"},
        ReadErrorCase{"jpg_media_type",
                      R"({"role":"assistant","content":[{"type":"image","source":{"type":"base64","media_type":"image/jpg","data":""}}]})",
                      "unknown variant `image/jpg`, expected one of `image/jpeg`, `image/png`, "
                      "`image/gif`, `image/webp`"},
        ReadErrorCase{"source_not_object",
                      R"({"role":"assistant","content":[{"type":"image","source":"x"}]})",
                      "invalid type: string \"x\", expected struct ImageSource"},
        ReadErrorCase{"source_missing_data",
                      R"({"role":"assistant","content":[{"type":"image","source":{"type":"base64","media_type":"image/png"}}]})",
                      "missing field `data`"},
        ReadErrorCase{"usage_missing_output",
                      R"({"role":"assistant","content":[],"usage":{"input_tokens":1}})",
                      "missing field `output_tokens`"},
        ReadErrorCase{"usage_not_object", R"({"role":"assistant","content":[],"usage":true})",
                      "invalid type: boolean `true`, expected struct TokenUsage"},
        ReadErrorCase{"usage_negative",
                      R"({"role":"assistant","content":[],"usage":{"input_tokens":-1,"output_tokens":0}})",
                      "invalid value: integer `-1`, expected u32"},
        ReadErrorCase{"usage_too_large",
                      R"({"role":"assistant","content":[],"usage":{"input_tokens":4294967296,"output_tokens":0}})",
                      "invalid value: integer `4294967296`, expected u32"},
        ReadErrorCase{"usage_fraction",
                      R"({"role":"assistant","content":[],"usage":{"input_tokens":1.5,"output_tokens":0}})",
                      "invalid type: floating point `1.5`, expected u32"}),
    [](const testing::TestParamInfo<ReadErrorCase>& info) { return info.param.name; });

TEST(MessageRead, ErrorsFromTextCarryTheirPosition) {
  // Goes from raw text to a message in one call, with the reader passed as a function, unlike the
  // tables above, which parse first.
  auto message = vorandel_platform::read_json_text(R"({"role":"assistant","content":"x"})",
                                                   &deserialize_message);
  ASSERT_FALSE(message);
  // Compares detail and not message(): it holds the reader's wording alone, equal to that for the
  // same input in the table above.
  EXPECT_EQ(message.error().detail, "invalid type: string \"x\", expected a sequence");
}

TEST(ToolSchemaJson, ReadsAndWritesWithSortedSchema) {
  // Has an unknown key "x" and properties listed as b, a, to show that the first is dropped and
  // the second sorted.
  auto schema = deserialize_tool_schema(json::parse(
      R"({"name":"grep","description":"Search","input_schema":{"type":"object","properties":{"b":{},"a":{}}},"x":1})"));
  ASSERT_TRUE(schema) << schema.error().message();
  // Sorting reaches into the nested schema too, so the same schema gives the same bytes however it
  // was first written.
  EXPECT_EQ(write_json(serialize(*schema)),
            R"({"description":"Search","input_schema":{"properties":{"a":{},"b":{}},"type":"object"},"name":"grep"})");
}

TEST(ToolSchemaJson, ReadErrors) {
  // An array is taken as the positional form of the struct, so [] is refused for its length and
  // not its type, whereas a string is refused for its type. The schema is required, as is the
  // name, and a number is not converted to a string.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"a","description":"b"})", "missing field `input_schema`"},
      {R"({"description":"b","input_schema":{}})", "missing field `name`"},
      {R"([])", "invalid length 0, expected struct ToolSchema with 3 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct ToolSchema"},
      {R"({"name":1,"description":"b","input_schema":{}})",
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& [input, error] : cases) {
    auto schema = deserialize_tool_schema(json::parse(input));
    // Adds the input to the failure, since all rows share this one test and would otherwise look
    // alike.
    ASSERT_FALSE(schema) << input;
    EXPECT_EQ(schema.error().message(), error) << input;
  }
}

TEST(AssistantMessageJson, WritesStopReasonAlwaysAndUsageWhenPresent) {
  // Starts with neither stop reason nor usage; the same object is filled in below to show what
  // each addition changes.
  AssistantMessage message{{ContentBlock{ContentBlock::Text{"hi"}}}, std::nullopt, std::nullopt};
  // A bare assistant message has no role key. The role belongs to the Message around it.
  EXPECT_EQ(write_json(serialize(message)),
            R"({"content":[{"text":"hi","type":"text"}],"stop_reason":null})");
  message.stop_reason = StopReason::EndTurn;
  // The third value is the cache creation count and the fourth the cache read count, so just the
  // read count appears in the output below. Swapping the two would compile without a warning.
  message.usage = TokenUsage{5, 6, std::nullopt, 2};
  EXPECT_EQ(write_json(serialize(message)),
            R"({"content":[{"text":"hi","type":"text"}],"stop_reason":"end_turn",)"
            R"("usage":{"cache_read_input_tokens":2,"input_tokens":5,"output_tokens":6}})");
  // Wrapping the message with to_message is what brings the role in.
  EXPECT_EQ(serialize(to_message(message))["role"], "assistant");
  // Written alone, usage follows the same rule: missing cache counts leave no key, not a null.
  EXPECT_EQ(write_json(serialize(TokenUsage{1, 2, std::nullopt, std::nullopt})),
            R"({"input_tokens":1,"output_tokens":2})");
}

// Images are skipped without leaving an empty line, so "a", image, "b" gives "a\nb". The line feed
// goes between text blocks even if they are empty: two empty ones give "\n". Images alone and an
// empty list both give "", so a caller cannot tell from the text whether there was any.
TEST(ToolResultText, JoinsTextBlocksWithLineFeeds) {
  const ToolResultBlock image{ToolResultBlock::Image{ImageSource{"base64", ImageMediaType::Png, "", {}}}};
  auto text = [](std::string t) { return ToolResultBlock{ToolResultBlock::Text{std::move(t)}}; };
  EXPECT_EQ(as_text(ToolResultContent{std::string("plain")}), "plain");
  EXPECT_EQ(as_text(ToolResultContent{ToolResultContent::Blocks{text("a"), image, text("b")}}),
            "a\nb");
  EXPECT_EQ(as_text(ToolResultContent{ToolResultContent::Blocks{image, image}}), "");
  EXPECT_EQ(as_text(ToolResultContent{ToolResultContent::Blocks{text(""), text("")}}), "\n");
  EXPECT_EQ(as_text(ToolResultContent{ToolResultContent::Blocks{}}), "");
}

// Stricter than as_text: a result is found just for a plain string or a list of exactly one text
// block. Several texts are not joined, and an image beside the text rules it out.
TEST(ToolResultText, IsTheStringOrTheOneTextBlock) {
  const ToolResultBlock image{
      ToolResultBlock::Image{ImageSource{"base64", ImageMediaType::Png, "", {}}}};
  auto text = [](std::string t) { return ToolResultBlock{ToolResultBlock::Text{std::move(t)}}; };
  const struct {
    ToolResultContent content;
    // No value stands for a null pointer. This keeps "nothing found" apart from a found empty
    // string, which as_text would show alike.
    std::optional<std::string> expected;
  } cases[] = {
      {ToolResultContent{std::string("plain")}, "plain"},
      {ToolResultContent{std::string()}, ""},
      {ToolResultContent{ToolResultContent::Blocks{text("one")}}, "one"},
      {ToolResultContent{ToolResultContent::Blocks{text("a"), text("b")}}, std::nullopt},
      {ToolResultContent{ToolResultContent::Blocks{image}}, std::nullopt},
      {ToolResultContent{ToolResultContent::Blocks{text("a"), image}}, std::nullopt},
      {ToolResultContent{ToolResultContent::Blocks{}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string* found = text_result_text(c.content);
    // Copies the text into an optional so that contents are compared, not addresses, and a null
    // pointer is never dereferenced. The joined text is printed to tell the rows apart.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected)
        << as_text(c.content);
  }
}

// These are the same names the reader accepts in media_type, so writing and reading must change
// together.
TEST(MediaTypeText, IsTheMimeType) {
  EXPECT_EQ(media_type_text(ImageMediaType::Jpeg), "image/jpeg");
  EXPECT_EQ(media_type_text(ImageMediaType::Png), "image/png");
  EXPECT_EQ(media_type_text(ImageMediaType::Gif), "image/gif");
  EXPECT_EQ(media_type_text(ImageMediaType::Webp), "image/webp");
}

}  // namespace
}  // namespace vorandel_ai::types
