/*
 * Checks two helpers: the token estimate for one message, and the test for whether an error means
 * that the context was exceeded. The estimate is four bytes to a token, rounded up, with a flat
 * 1000 for an image. Overflow is recognised from a plain text or from a model error.
 */
#include "vorandel_compaction/utils.h"

#include <gtest/gtest.h>

#include "message_builders.h"

namespace vorandel_compaction {
namespace {

using namespace testing;
using utils::estimate_message_tokens;

struct EstimateCase {
  const char* name;
  ai::Message message;
  std::uint32_t tokens;
};

TEST(EstimateMessageTokens, CountsBytesOverFourAndImagesAsAThousand) {
  // Tool ids add nothing: in the user blocks case, 8 bytes of text give 2, the image 1000 and the
  // 3-byte result 1, however long the id is. Text and images nested in a tool result count as they
  // do outside one. Thinking of 9 bytes gives 3, while redacted data gives 0.
  const EstimateCase cases[] = {
      {"empty string", user(""), 0},
      {"four bytes", user("abcd"), 1},
      {"five bytes round up", user("abcde"), 2},
      {"multibyte counts bytes", user("读文件"), 3},  // 9 bytes
      {"user blocks",
       user_blocks({text_block("abcdefgh"), image_block(),
                    result_block("id-not-counted", "abc")}),
       2 + 1000 + 1},
      {"tool result blocks",
       user_blocks({result_block(
           "x", ai::ToolResultContent{ai::ToolResultContent::Blocks{
                    {ai::ToolResultBlock::Text{"abcde"}},
                    {ai::ToolResultBlock::Image{ai::ImageSource{"base64", {}, "AA", {}}}}}})}),
       2 + 1000},
      {"assistant text and image",
       assistant({text("abc"), {ai::ContentBlock::Image{ai::ImageSource{}}}}), 1 + 1000},
      // name "read" = 1; {"path":"/a"} is 13 bytes = 4
      {"tool use counts name and compact input", tool_call("id", "read", {{"path", "/a"}}), 1 + 4},
      {"thinking counts, redacted does not",
       assistant({{ai::ContentBlock::Thinking{"abcdefghi"}},
                  {ai::ContentBlock::RedactedThinking{"very long opaque data"}}}),
       3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(estimate_message_tokens(c.message), c.tokens) << c.name;
  }
}

TEST(IsContextOverflow, FindsThePhrasesInAnyCase) {
  // A status code or a failed request is not enough by itself: refused connections, rate limits
  // and an empty text must all give false.
  const std::pair<const char*, bool> cases[] = {
      {"HTTP 400: This model's maximum context length is 8192 tokens", true},
      {"Exceeded the Context Window of the model", true},
      {"invalid max_tokens value", true},
      {"prompt is too long: 210000 tokens > 200000 maximum", true},
      {"HTTP 413: Payload Too Large", true},
      {"The input token count (1048577) exceeds the maximum", true},
      {"HTTP request failed: connection refused", false},
      {"Rate limited: slow down", false},
      {"", false},
  };
  for (const auto& [text, overflow] : cases) {
    EXPECT_EQ(utils::is_context_overflow(text), overflow) << text;
  }
}

TEST(IsContextOverflow, AModelErrorByItsKindOrItsWords) {
  using vorandel_ai::error::LlmError;
  // The first case is decided by its kind, as its text names no limit. The next two share the
  // RequestFailed kind, so there the words decide.
  const std::pair<LlmError, bool> cases[] = {
      {{LlmError::Kind::ContextOverflow, "too much"}, true},
      {{LlmError::Kind::RequestFailed, "HTTP 400: prompt is too long"}, true},
      {{LlmError::Kind::RequestFailed, "HTTP 400: bad request"}, false},
      {{LlmError::Kind::StreamError, "Request aborted"}, false},
  };
  for (const auto& [error, overflow] : cases) {
    // These cases carry no name, so the error's debug text identifies a failing one.
    EXPECT_EQ(utils::is_context_overflow(error), overflow) << error.debug();
  }
}

}  // namespace
}  // namespace vorandel_compaction
