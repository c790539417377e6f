// The Gemini request: URL, headers and the body translated from the conversation.

#include "providers/google/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/conversation_values.h"
#include "vorandel_platform/json.h"

namespace vorandel_ai::providers::google {
namespace {

using nlohmann::json;
using types::ContentBlock;
using types::Message;
using types::StreamOptions;
using types::UserContent;
using types::UserContentBlock;

// Builds the plain string form of user content, while user_blocks builds the list form. The body
// builder has to accept both.
Message user_text(std::string text) { return {Message::User{UserContent{std::move(text)}}}; }
Message user_blocks(std::vector<UserContentBlock> blocks) {
  return {Message::User{UserContent{std::move(blocks)}}};
}
Message assistant(std::vector<ContentBlock> blocks) {
  return {Message::Assistant{std::move(blocks), std::nullopt, std::nullopt}};
}
// An omitted input is an empty object, written as {}. Pass nullptr to get a JSON null instead,
// since the tests tell the two apart.
ContentBlock call(std::string id, std::string name, json input = json::object()) {
  return {ContentBlock::ToolUse{std::move(id), std::move(name), std::move(input)}};
}
UserContentBlock result(std::string id, types::ToolResultContent content) {
  return {UserContentBlock::ToolResult{std::move(id), std::move(content)}};
}

// Compares written JSON rather than values, so key order and the difference between {} and null
// show in a failure. at() throws if the body has no "contents".
std::string contents_of(const StreamOptions& options) {
  return vorandel_platform::write_json(build_request_body(options).at("contents"));
}

TEST(GeminiRequest, UrlKeepsTheKeyOutAndEncodesTheModel) {
  struct Case {
    std::optional<std::string> base;
    std::string model;
    std::string url;
  };
  // A missing base selects the public Gemini host, but an empty one counts as given and yields a
  // path with no host. Trailing slashes on the base are dropped. In the model, letters, digits and
  // "-", "_", "." and "~" stay as they are; other bytes are percent-encoded one by one, so the two
  // UTF-8 bytes of the accented letter become %C3%A9. A colon in the model turns into %3A, while
  // the one before the method name stays literal.
  const std::vector<Case> cases = {
      {std::nullopt, "gemini-2.5-pro",
       "https://generativelanguage.googleapis.com/v1beta/models/"
       "gemini-2.5-pro:streamGenerateContent?alt=sse"},
      {"http://h//", "m", "http://h/v1beta/models/m:streamGenerateContent?alt=sse"},
      {"http://h", "", "http://h/v1beta/models/:streamGenerateContent?alt=sse"},
      {"http://h", "../x?y#z/a:b c~_.",
       "http://h/v1beta/models/..%2Fx%3Fy%23z%2Fa%3Ab%20c~_.:streamGenerateContent?alt=sse"},
      {"http://h", "mod\xc3\xa9l",
       "http://h/v1beta/models/mod%C3%A9l:streamGenerateContent?alt=sse"},
      {"", "m", "/v1beta/models/m:streamGenerateContent?alt=sse"},
  };
  for (const Case& c : cases) EXPECT_EQ(endpoint_url(c.base, c.model), c.url) << c.model;
}

TEST(GeminiRequest, KeyTravelsInItsOwnHeader) {
  EXPECT_EQ(build_headers("AIza-1"), (provider::HeaderList{{"content-type", "application/json"},
                                                           {"x-goog-api-key", "AIza-1"}}));
  // A line break cannot be part of a header value, so the key header is left out as a whole and
  // the content type remains.
  EXPECT_EQ(build_headers("a\nb"), (provider::HeaderList{{"content-type", "application/json"}}));
}

TEST(GeminiRequest, FullBodyGolden) {
  StreamOptions options;
  options.model = "m";
  options.system = "be brief";
  // The float is widened to double before it is written, so the body shows 0.699999988079071
  // rather than 0.7.
  options.temperature = 0.7f;
  options.thinking_budget = 2048;  // never sent to Gemini
  // Both tools end up in one entry of the "tools" array, under a shared functionDeclarations list
  // and in the order given here.
  options.tools = std::vector<types::ToolSchema>{
      {"read", "Read", json{{"type", "object"}, {"required", {"path"}}}},
      {"ls", "List", json{{"type", "object"}}}};
  // The expected body carries only the data and the MIME type; the image reference in the last
  // field must not appear in it.
  types::ImageSource image{"base64", types::ImageMediaType::Webp, "QUJD",
                           "vorandel-image://c/i.webp"};
  // The result holds just the id "t1", while Gemini wants a function name. The builder finds
  // "read" in the assistant message before it. The empty user text is kept as a part next to the
  // image.
  options.messages = {
      user_blocks({{UserContentBlock::Text{""}}, {UserContentBlock::Image{image}}}),
      assistant({text("Let me check"), call("t1", "read", json{{"path", "a.txt"}})}),
      user_blocks({result("t1", types::ToolResultContent{"body"})}),
  };
  // Golden text in sorted key order, not in the order the options were set. Assistant messages
  // take the role "model", and tool results go out under "user".
  EXPECT_EQ(
      vorandel_platform::write_json(build_request_body(options)),
      R"({"contents":[{"parts":[{"text":""},{"inlineData":{"data":"QUJD","mimeType":"image/webp"}}],)"
      R"("role":"user"},{"parts":[{"text":"Let me check"},{"functionCall":{"args":{"path":"a.txt"},)"
      R"("name":"read"}}],"role":"model"},{"parts":[{"functionResponse":{"name":"read",)"
      R"("response":{"content":"body"}}}],"role":"user"}],)"
      R"("generationConfig":{"maxOutputTokens":8192,"temperature":0.699999988079071},)"
      R"("systemInstruction":{"parts":[{"text":"be brief"}]},)"
      R"("tools":[{"functionDeclarations":[{"description":"Read","name":"read","parameters":)"
      R"({"required":["path"],"type":"object"}},{"description":"List","name":"ls",)"
      R"("parameters":{"type":"object"}}]}]})");
}

TEST(GeminiRequest, MinimalBodyAndOptionalKeys) {
  StreamOptions options;
  // An optional holding an empty list must act like no tools at all, so the body has no "tools"
  // key. The empty system text differs: it is still sent, and only reset() removes
  // systemInstruction.
  options.tools.emplace();  // present but empty
  options.system = "";
  options.max_tokens = 4096;
  EXPECT_EQ(vorandel_platform::write_json(build_request_body(options)),
            R"({"contents":[],"generationConfig":{"maxOutputTokens":4096},)"
            R"("systemInstruction":{"parts":[{"text":""}]}})");
  options.system.reset();
  EXPECT_EQ(vorandel_platform::write_json(build_request_body(options)),
            R"({"contents":[],"generationConfig":{"maxOutputTokens":4096}})");
}

TEST(GeminiRequest, MessagesWithoutPartsAreLeftOut) {
  types::ImageSource image{"base64", types::ImageMediaType::Png, "", std::nullopt};
  StreamOptions options;
  // One of these four messages survives. Thinking, redacted thinking, images and empty text give
  // no part in an assistant message, and an empty block list gives none either. The empty user
  // string does become a part, so empty text is dropped for the assistant but kept for the user.
  options.messages = {
      assistant({ContentBlock{ContentBlock::Thinking{"hm"}}}),
      assistant({text(""), ContentBlock{ContentBlock::Image{image}},
                 ContentBlock{ContentBlock::RedactedThinking{"x"}}}),
      user_blocks({}),
      user_text(""),
  };
  EXPECT_EQ(contents_of(options), R"([{"parts":[{"text":""}],"role":"user"}])");
}

TEST(GeminiRequest, FunctionResponsesAreNamedAfterTheirCall) {
  types::ImageSource image{"base64", types::ImageMediaType::Png, "", std::nullopt};
  // Text blocks are joined with a newline and the image between them is skipped, so this becomes
  // "a\nb" in the response.
  types::ToolResultContent mixed{
      types::ToolResultContent::Blocks{{types::ToolResultBlock::Text{"a"}},
                                       {types::ToolResultBlock::Image{image}},
                                       {types::ToolResultBlock::Text{"b"}}}};
  StreamOptions options;
  // The id "dup" is used by two calls, and its result must take "first", the call before it, not
  // "second". "later" has no earlier call, so the one in the following message names it. "unknown"
  // matches no call and falls back to the id itself.
  options.messages = {
      assistant({call("dup", "first"), call("null", "n", nullptr)}),
      user_blocks({result("dup", types::ToolResultContent{"1"}), result("unknown", mixed),
                   result("later", types::ToolResultContent{"3"})}),
      assistant({call("dup", "second"), call("later", "found_later")}),
  };
  EXPECT_EQ(
      contents_of(options),
      R"([{"parts":[{"functionCall":{"args":{},"name":"first"}},)"
      R"({"functionCall":{"args":null,"name":"n"}}],"role":"model"},)"
      R"({"parts":[{"functionResponse":{"name":"first","response":{"content":"1"}}},)"
      R"({"functionResponse":{"name":"unknown","response":{"content":"a\nb"}}},)"
      R"({"functionResponse":{"name":"found_later","response":{"content":"3"}}}],"role":"user"},)"
      R"({"parts":[{"functionCall":{"args":{},"name":"second"}},)"
      R"({"functionCall":{"args":{},"name":"found_later"}}],"role":"model"}])");
}

}  // namespace
}  // namespace vorandel_ai::providers::google
