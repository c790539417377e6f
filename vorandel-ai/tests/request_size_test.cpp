/*
 * Checks that the byte count computed for a request equals the length of the JSON really written,
 * and that this size switches the no-progress timeout at exact limits. The written_request helper
 * produces the reference text through serialize and write_json, and both tests rely on it. The
 * first test feeds it values whose written length is hard to predict; the second pads one user
 * message until the reference has the wanted size. A change to the written form must therefore be
 * matched in the measure.
 */
#include <string>

#include <gtest/gtest.h>

#include "types/json_size.h"
#include "vorandel_ai/retry.h"
#include "vorandel_ai/types_json.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::types {
namespace {

using nlohmann::json;

// The request's conversation part written out, as the measure must see it.
std::string written_request(const std::optional<std::string>& system,
                            const std::vector<Message>& messages,
                            const std::vector<ToolSchema>& tools) {
  // A missing system prompt is written as null, not left out, and empty lists stay as []. The
  // smallest request, {"messages":[],"system":null,"tools":[]}, is thus 40 bytes.
  json out{{"messages", json::array()}, {"system", system ? json(*system) : json(nullptr)},
           {"tools", json::array()}};
  for (const Message& m : messages) out["messages"].push_back(serialize(m));
  for (const ToolSchema& t : tools) out["tools"].push_back(serialize(t));
  return vorandel_platform::write_json(out);
}

Message user_text(std::string text) { return Message{Message::User{UserContent{std::move(text)}}}; }

TEST(RequestSize, MeasureEqualsTheWrittenLength) {
  const ImageSource source{"base64", ImageMediaType::Gif, "R0lGOD", "vorandel-image://c/x.gif"};
  std::vector<Message> messages = {
      user_text("plain"),
      user_text(std::string("quote\" back\\ nl\n cr\r tab\t bs\b ff\f nul") + '\0' +
                "\x01\x1f del\x7f é 😀"),
      user_text("bad utf-8: \xFF \xC3 \xE2\x82 \xF0\x9F\x98 \xED\xA0\x80 end\xF4"),
      Message{Message::User{UserContent{UserContent::Blocks{
          UserContentBlock{UserContentBlock::Text{"t"}},
          UserContentBlock{UserContentBlock::Image{source}},
          UserContentBlock{UserContentBlock::ToolResult{"id1", ToolResultContent{std::string("r")}, true}},
          UserContentBlock{UserContentBlock::ToolResult{
              "id2",
              ToolResultContent{ToolResultContent::Blocks{
                  ToolResultBlock{ToolResultBlock::Text{"a"}},
                  ToolResultBlock{ToolResultBlock::Image{source}}}},
              false}}}}}},
      Message{Message::User{UserContent{UserContent::Blocks{}}}},
      Message{Message::Assistant{
          {ContentBlock{ContentBlock::Thinking{"why"}},
           ContentBlock{ContentBlock::RedactedThinking{""}},
           ContentBlock{ContentBlock::Text{"ok"}},
           ContentBlock{ContentBlock::Image{ImageSource{"url", ImageMediaType::Jpeg, "u", {}}}},
           ContentBlock{ContentBlock::ToolUse{
               "t", "grep",
               json::parse(R"({"z":[1,-2,0.1,1e300,-0.0,true,false,null,"s"],"a":{},"m":[],"u":18446744073709551615})")}}},
          StopReason::ToolUse,
          TokenUsage{1, 22, 333, 4444}}},
      Message{Message::Assistant{{}, std::nullopt, TokenUsage{0, 0, std::nullopt, std::nullopt}}},
      Message{Message::Assistant{{}, StopReason::EndTurn, std::nullopt}},
  };
  std::vector<ToolSchema> tools = {
      {"read", "Reads a file", json::parse(R"({"type":"object","properties":{"path":{"type":"string"}}})")},
      {"x", "", json(nullptr)},
  };
  // Absent and empty differ in size: null takes four bytes, "" takes two.
  for (const std::optional<std::string>& system :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("You are \"helpful\".\n")}) {
    EXPECT_EQ(request_json_size(system, messages, tools),
              written_request(system, messages, tools).size());
  }
  EXPECT_EQ(request_json_size(std::nullopt, {}, {}), written_request(std::nullopt, {}, {}).size());
  // Measures each message alone as well, so that errors in two messages cannot cancel out in the
  // total.
  for (const Message& m : messages) {
    EXPECT_EQ(compact_json_size(m), vorandel_platform::write_json(serialize(m)).size());
  }
}

TEST(RequestSize, NoProgressTimeoutChangesAtTheExactBytes) {
  // The frame is the request around an empty text, 68 bytes. An 'x' needs no escape and adds
  // exactly one byte, so a total of 200003 takes 199935 of them.
  const std::size_t frame = written_request(std::nullopt, {user_text("")}, {}).size();
  struct Case {
    std::size_t total;
    std::uint64_t timeout;
  };
  for (const Case c : {Case{200003, 90000}, Case{200004, 180000}, Case{400003, 180000},
                       Case{400004, 300000}}) {
    const std::vector<Message> messages = {user_text(std::string(c.total - frame, 'x'))};
    // Confirms the padding first, so a failure below points at the limit and not at the test's own
    // arithmetic.
    ASSERT_EQ(written_request(std::nullopt, messages, {}).size(), c.total);
    EXPECT_EQ(retry::resolve_no_progress_timeout_ms(std::nullopt, messages, {}), c.timeout)
        << c.total;
    // Size changes just the timeout; the other policy values stay at their defaults.
    EXPECT_EQ(retry::resolve_retry_policy(std::nullopt, messages, {}),
              (retry::RetryPolicy{500, 8000, 3, c.timeout}));
  }
}

}  // namespace
}  // namespace vorandel_ai::types
