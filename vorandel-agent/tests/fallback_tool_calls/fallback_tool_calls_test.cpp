/*
 * Checks how tool calls that a model wrote out as plain text become structured tool uses. The
 * tests go from whole replies, where wrappers are found inside text blocks, down to the wrapper's
 * contents, single argument values, entity decoding and ids. A call must parse completely or its
 * text stays as it was, and many cases pin down that border. Ids come from a counter that keeps
 * running between calls, so tests compare them by prefix and order, not by fixed values.
 */
#include "vorandel_agent/fallback_tool_calls.h"

#include <string>

#include <gtest/gtest.h>

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;
using nlohmann::json;

ai::ContentBlock text(std::string t) { return {ai::ContentBlock::Text{std::move(t)}}; }

// Starts from EndTurn so that a switch to ToolUse shows up, and carries a recognisable usage that
// normalising must pass through.
ai::AssistantMessage reply(std::vector<ai::ContentBlock> blocks) {
  return {std::move(blocks), ai::StopReason::EndTurn, ai::TokenUsage{7, 3, {}, {}}};
}

// Both at() and std::get throw on a mismatch, so a missing block or one of another kind fails the
// test instead of reading garbage.
const ai::ContentBlock::ToolUse& use_at(const ai::AssistantMessage& message, std::size_t i) {
  return std::get<ai::ContentBlock::ToolUse>(message.content.at(i).value);
}

// The prefix is 18 characters long, so "fallback_tool_use_12" gives 12. The expectation does not
// stop the function; a malformed id then makes substr or stoull throw.
std::uint64_t id_number(const std::string& id) {
  EXPECT_TRUE(id.starts_with("fallback_tool_use_")) << id;
  return std::stoull(id.substr(18));
}

TEST(NormalizeAssistantToolCalls, TurnsAHashCallIntoAToolUse) {
  auto message = normalize_assistant_tool_calls(reply({text(
      "Let me look.\n[TOOL_CALL]{tool => function, args => {--tool read --path /tmp/a.txt "
      "--limit 20}}[/TOOL_CALL]")}));
  // Nothing follows the closing tag, and no empty text block is added for it.
  ASSERT_EQ(message.content.size(), 2u);
  EXPECT_EQ(message.content[0], text("Let me look.\n"));
  EXPECT_EQ(use_at(message, 1).name, "read");
  // Values are read as JSON where possible, so 20 becomes a number while the path stays a string.
  EXPECT_EQ(use_at(message, 1).input, (json{{"path", "/tmp/a.txt"}, {"limit", 20}}));
  // Called for its check of the id's form; the number itself is not needed here.
  id_number(use_at(message, 1).id);
  EXPECT_EQ(message.stop_reason, ai::StopReason::ToolUse);
  EXPECT_EQ(message.usage, (ai::TokenUsage{7, 3, {}, {}}));
}

TEST(NormalizeAssistantToolCalls, LeavesMessagesAloneUnlessACallParses) {
  const std::string wrapped_call =
      "[TOOL_CALL]{tool => function, args => {--tool read --path /a}}[/TOOL_CALL]";
  // Each message must come back unchanged. Its first block has to be text, because the failure
  // message below reads it with std::get.
  const ai::AssistantMessage cases[] = {
      // A structured tool use wins: wrappers in its text stay text.
      reply({text(wrapped_call), {ai::ContentBlock::ToolUse{"t1", "ls", json::object()}}}),
      reply({text("no calls here")}),
      reply({text("")}),
      // Unparsable wrappers: the text block is not split either.
      reply({text("a [TOOL_CALL]{\"name\": \"read\", \"arguments\": {}}[/TOOL_CALL] b")}),
      reply({text("[TOOL_CALL]{tool => 'function', args => {--tool read}}[/TOOL_CALL]")}),
      reply({text("[TOOL_CALL]{tool => function, args => {--path /a}}[/TOOL_CALL]")}),
      reply({text("[TOOL_CALL]{tool => function, args => {--tool read stray --path /a}}[/TOOL_CALL]")}),
      reply({text("[TOOL_CALL]<invoke name=\"a\"></invoke> stray <invoke name=\"b\"></invoke>"
                  "[/TOOL_CALL]")}),
      reply({text("[TOOL_CALL]&lt;invoke name=\"a\"&gt;&lt;/invoke&gt;[/TOOL_CALL]")}),
      reply({text("[TOOL_CALL]{tool => function, args => {--tool read}}")}),  // not closed
  };
  for (const auto& message : cases) {
    // Comparing whole messages also covers the stop reason, which must stay EndTurn when no call
    // was found.
    EXPECT_EQ(normalize_assistant_tool_calls(message), message)
        << std::get<ai::ContentBlock::Text>(message.content[0].value).text;
  }
}

// Tags match in any letter case, even when the opening and closing ones differ. The middle block
// yields five pieces, which with the untouched blocks on either side make seven.
TEST(NormalizeAssistantToolCalls, KeepsTextAroundAndUnparsableWrappersInOrder) {
  ai::ContentBlock thinking{ai::ContentBlock::Thinking{"hmm"}};
  auto message = normalize_assistant_tool_calls(reply(
      {thinking,
       text("A <MINIMAX:TOOL_CALL><INVOKE name=\"ls\"></INVOKE></minimax:tool_call> B "
            "[tool_call]oops[/tool_call][TOOL_CALL]<invoke name='x'></invoke>[/TOOL_CALL]"),
       text("")}));
  ASSERT_EQ(message.content.size(), 7u);
  EXPECT_EQ(message.content[0], thinking);
  EXPECT_EQ(message.content[1], text("A "));
  EXPECT_EQ(use_at(message, 2).name, "ls");
  EXPECT_EQ(use_at(message, 2).input, json::object());
  EXPECT_EQ(message.content[3], text(" B "));
  // Once another wrapper in the block parses, a bad one is kept word for word as a text block of
  // its own, not joined to " B ".
  EXPECT_EQ(message.content[4], text("[tool_call]oops[/tool_call]"));
  EXPECT_EQ(use_at(message, 5).name, "x");
  EXPECT_EQ(message.content[6], text(""));
  // Ids are handed out in the order the calls appear in the text.
  EXPECT_LT(id_number(use_at(message, 2).id), id_number(use_at(message, 5).id));
}

TEST(ParseFallbackToolUses, ReadsBothNotations) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, json>> calls;  // name, input
  };
  // A repeated --tool replaces the name instead of starting a second call: a with x 1, then b with
  // x 2, gives one call b with x 2. Entities are decoded once, so a&amp;lt;b becomes a&lt;b and
  // not a<b, and the blanks around an invoke name are trimmed.
  const Case cases[] = {
      {"hash, quoted function and values",
       R"( { tool => "function" , args => { --tool "grep", --pattern "a \"b\"" , --n -3.5 } } )",
       {{"grep", {{"pattern", "a \"b\""}, {"n", -3.5}}}}},
      {"hash, later pairs win", "{tool => function, args => {--tool a --x 1 --tool b --x 2}}",
       {{"b", {{"x", 2}}}}},
      {"hash, single-quoted value keeps its quotes", "{tool=>function,args=>{--tool r --p 'a b'}}",
       {{"r", {{"p", "'a b'"}}}}},
      {"hash, Unicode whitespace and key",
       "{tool\u3000=> function, args => {--tool\u00a0read --länge 5}}",
       {{"read", {{"länge", 5}}}}},
      {"invoke, two elements, whitespace between",
       "\n<invoke name=\"read\">\n  <parameter name=\"path\">/a</parameter>\n</invoke>\n"
       "<Invoke NAME = 'ls' >  <PARAMETER name=depth>2</PARAMETER></INVOKE>\n",
       {{"read", {{"path", "/a"}}}, {"ls", {{"depth", 2}}}}},
      {"invoke, entity-decoded names and values",
       "<invoke name=\" a&amp;lt;b \"><parameter name=\"q&quot;\">&lt;tag&gt; &amp;amp;"
       "</parameter></invoke>",
       {{"a&lt;b", {{"q\"", "<tag> &amp;"}}}}},
      {"invoke, later parameter wins and an empty one is the empty string",
       "<invoke name=\"w\"><parameter name=\"a\">1</parameter><parameter name=\"a\">"
       "{\"k\": [1]}</parameter><parameter name=\"b\"></parameter></invoke>",
       {{"w", {{"a", {{"k", {1}}}}, {"b", ""}}}}},
      {"fenced", "\n```json\n{tool => function, args => {--tool read --path /a}}\n```\n",
       {{"read", {{"path", "/a"}}}}},
      {"fence without language", "```\n<invoke name=\"ls\"></invoke>\n```", {{"ls", json::object()}}},
  };
  for (const auto& c : cases) {
    auto blocks = parse_fallback_tool_uses(c.text);
    // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(blocks.size(), c.calls.size()) << c.name;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const auto& use = std::get<ai::ContentBlock::ToolUse>(blocks[i].value);
      EXPECT_EQ(use.name, c.calls[i].first) << c.name;
      EXPECT_EQ(use.input, c.calls[i].second) << c.name;
    }
  }
}

// Rejection is all or nothing: a complete invoke followed by stray text yields no calls at all. An
// empty result is the one sign of failure.
TEST(ParseFallbackToolUses, RejectsWhatIsNotACompleteCall) {
  const char* cases[] = {
      "",
      "{\"tool\": \"read\", \"args\": {\"path\": \"/a\"}}",
      "{TOOL => function, args => {--tool read}}",          // the words are lower case
      "{tool => functions, args => {--tool read}}",
      "{tool => function, args => {--tool \"\" --path /a}}",  // blank tool name
      "{tool => function, args => {--tool 5}}",             // tool name not a string
      "<invoke name=\"a\"><parameter name=\"p\">1</parameter> junk</invoke>",
      "<invoke name=\"a\"></invoke> trailing",
      "<invoke name=\"a\">",
  };
  for (const char* text : cases) EXPECT_TRUE(parse_fallback_tool_uses(text).empty()) << text;
}

TEST(ParseFallbackToolValue, TakesJsonWhenItParses) {
  // An exponent is the exception to the rule: 1e5 is valid JSON yet stays a string. A JSON string
  // loses its quotes, blank input becomes the empty string, and entities are decoded before the
  // JSON is read, so &quot;x&quot; gives x.
  const std::pair<const char*, json> cases[] = {
      {"42", 42},
      {" -3.5 ", -3.5},
      {"1e5", "1e5"},
      {"007", "007"},
      {"true", true},
      {"null", nullptr},
      {"{\"a\": [1, 2]}", {{"a", {1, 2}}}},
      {"{broken", "{broken"},
      {"\"quoted\"", "quoted"},
      {"'single'", "'single'"},
      {"/tmp/a b.txt", "/tmp/a b.txt"},
      {"", ""},
      {"  \n ", ""},
      {"&quot;x&quot;", "x"},
      {"٤٢", "٤٢"},
  };
  for (const auto& [raw, value] : cases) EXPECT_EQ(parse_fallback_tool_value(raw), value) << raw;
}

TEST(DecodeToolCallText, DecodesFiveEntitiesInOrder) {
  EXPECT_EQ(decode_tool_call_text("&quot;&apos;&lt;&gt;&amp;"), "\"'<>&");
  // The ampersand has to be decoded last. Done first, it would turn &amp;lt; into &lt; and then
  // into <.
  EXPECT_EQ(decode_tool_call_text("&amp;lt;"), "&lt;");
  // Other named or numeric entities pass through, and the names are case-sensitive.
  EXPECT_EQ(decode_tool_call_text("&nbsp;&#39;&AMP;"), "&nbsp;&#39;&AMP;");
}

TEST(CreateFallbackToolUseId, CountsUp) {
  // Earlier tests may already have moved the counter, so the check is relative to the first id
  // taken here.
  auto first = id_number(create_fallback_tool_use_id());
  EXPECT_EQ(id_number(create_fallback_tool_use_id()), first + 1);
}

// A reply of a few hundred kilobytes, with and without calls, parses in one pass: no
// recursion that grows with the text, no backtracking blow-up.
TEST(NormalizeAssistantToolCalls, HandlesLargeReplies) {
  std::string big;
  for (int i = 0; i < 2000; ++i) {
    // One round adds 162 characters, so 2000 rounds make 324000, well above the size asserted
    // below.
    big += "[TOOL_CALL]<invoke name=\"t\"><parameter name=\"p\">" + std::string(80, 'x') +
           "</parameter></invoke>[/TOOL_CALL]\n";
  }
  ASSERT_GT(big.size(), 200000u);
  auto message = normalize_assistant_tool_calls(reply({text(big)}));
  EXPECT_EQ(message.content.size(), 4000u);  // each call and its line feed

  // The wrapper never closes, so the parser meets 200000 opening braces without finding an end and
  // must give the text back unchanged.
  std::string unclosed = "[TOOL_CALL]{tool => function, args => {" + std::string(200000, '{');
  EXPECT_EQ(normalize_assistant_tool_calls(reply({text(unclosed)})), reply({text(unclosed)}));

  // The open brackets are not valid JSON, so the value falls back to the raw string while the call
  // around it still parses. Recursing once per bracket could exhaust the stack at this depth.
  std::string deep = "[TOOL_CALL]{tool => function, args => {--tool a --v " +
                     std::string(100000, '[') + "}}[/TOOL_CALL]";
  auto deep_message = normalize_assistant_tool_calls(reply({text(deep)}));
  ASSERT_EQ(deep_message.content.size(), 1u);
  EXPECT_EQ(use_at(deep_message, 0).input["v"], std::string(100000, '['));
}

}  // namespace
}  // namespace vorandel_agent::agent_loop
