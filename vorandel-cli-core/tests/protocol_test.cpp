/*
 * Pins the line protocol in both directions: how an input line becomes a request or a described
 * error, and how replies and events become output lines. Output is compared as exact text, so key
 * order and escaping are part of what is held fixed. The last test covers the two predicates that
 * sort methods into streaming and cancellable ones.
 */
#include <gtest/gtest.h>

#include "handler/dispatcher.h"
#include "vorandel_cli_core/protocol.h"

namespace vorandel_cli_core::protocol {
namespace {

using nlohmann::json;

// A null id or params reads the same as an absent one, and unknown keys are ignored. In the array
// form the positions are id, method, params, and the last may be left out.
TEST(ParseRequest, ReadsObjectsAndPositionalArrays) {
  struct Case {
    const char* text;
    std::optional<std::string> id;
    std::string method;
    std::optional<json> params;
  };
  const Case cases[] = {
      {R"({"method":"ping"})", std::nullopt, "ping", std::nullopt},
      {R"({"id":"a","method":"ping","params":null,"extra":1})", "a", "ping", std::nullopt},
      {R"({"id":null,"method":"x","params":[1,{"k":"v"}]})", std::nullopt, "x",
       json::parse(R"([1,{"k":"v"}])")},
      {R"({"id":"","method":"ping","params":"text"})", "", "ping", json("text")},
      {R"(["r1","ping"])", "r1", "ping", std::nullopt},
      {R"([null,"tool.list",{"kind":"all"}])", std::nullopt, "tool.list",
       json::parse(R"({"kind":"all"})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = parse_request(c.text);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->id, c.id);
    EXPECT_EQ(request->method, c.method);
    EXPECT_EQ(request->params, c.params);
  }
}

TEST(ParseRequest, RejectsUnreadableLinesWithPositionedDescriptions) {
  struct Case {
    const char* text;
    const char* error_start;
  };
  // A number is not converted into a string id, and an array needs two or three elements. Params
  // are parsed in full with the line, so a syntax error deep inside them rejects the whole
  // request.
  const Case cases[] = {
      {"hello", "expected value at line 1 column 1"},
      {R"({"id":7,"method":"ping"})", "invalid type: integer `7`, expected a string at line 1"},
      {R"({"id":"a","id":"b","method":"ping"})", "duplicate field `id` at line 1"},
      {R"({"id":"a"})", "missing field `method`"},
      {R"({"id":"a","method":1})", "invalid type: integer `1`"},
      {"42", "invalid type: integer `42`, expected struct Request"},
      {"null", "invalid type: null, expected struct Request"},
      {R"({"method":"ping"} x)", "trailing characters at line 1"},
      {R"(["only-id"])", "invalid length 1"},
      {R"(["a","ping",null,4])", ""},
      {R"({"id":"a","method":"x","params":{"k":[1,{"z":]}]}})", "expected value at line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto request = parse_request(c.text);
    ASSERT_FALSE(request);
    // Just the start of each message is fixed; the check below asks that a position follows
    // somewhere in it.
    EXPECT_TRUE(request.error().starts_with(c.error_start)) << request.error();
    EXPECT_NE(request.error().find(" at line "), std::string::npos) << request.error();
  }
}

// The id comes before "error" although sorted keys would put it after. Inside a result the keys
// are sorted, so {"b", "a"} comes out as a, b. A newline in text is escaped, which keeps a reply
// on one line.
TEST(ResponseLine, WritesIdFirstAndBodiesInDeclaredOrder) {
  EXPECT_EQ(to_line(Response::ok(std::nullopt, "pong")), R"({"id":null,"result":"pong"})");
  EXPECT_EQ(to_line(Response::ok("", json{{"b", 1}, {"a", 2}})),
            R"({"id":"","result":{"a":2,"b":1}})");
  EXPECT_EQ(to_line(Response::err("x", kInvalidRequest, "missing params")),
            R"({"id":"x","error":{"code":-2,"message":"missing params"}})");
  EXPECT_EQ(to_line(Response::ok("u", json("héllo\n"))), "{\"id\":\"u\",\"result\":\"héllo\\n\"}");
  EXPECT_EQ(to_line(Response::ok("n", json(nullptr))),
            R"({"id":"n","result":null})");
}

// nlohmann::json throws by default when it dumps invalid UTF-8. Here the byte 0xFF is replaced by
// U+FFFD, written as EF BF BD, so the caller still gets its reply.
TEST(ResponseLine, TextThatIsNotUtf8StillGivesAReply) {
  std::string line = to_line(Response::ok("a", json(std::string("bad \xff byte"))));
  EXPECT_EQ(line, "{\"id\":\"a\",\"result\":\"bad \xEF\xBF\xBD byte\"}");
}

TEST(EventLine, WritesDataEventIdInAscendingOrder) {
  EXPECT_EQ(event_line("r1", "text_delta", json{{"text", "hi"}}),
            R"({"data":{"text":"hi"},"event":"text_delta","id":"r1"})");
  // Without data the key is left out, not written as null.
  EXPECT_EQ(event_line("r1", "agent_start"), R"({"event":"agent_start","id":"r1"})");
}

// Streaming goes by the case-sensitive prefix "agent.", dot included. Cancellable methods are
// picked singly: session.append is one, session.load is not, and the streaming agent.chat is not
// either.
TEST(MethodClasses, StreamingAndCancellable) {
  using handler::is_cancellable_method;
  using handler::is_streaming_method;
  EXPECT_TRUE(is_streaming_method("agent."));
  EXPECT_TRUE(is_streaming_method("agent.chat"));
  EXPECT_FALSE(is_streaming_method("agent"));
  EXPECT_FALSE(is_streaming_method("Agent.chat"));
  for (const char* method :
       {"tool.execute", "ocr.check", "ocr.install", "ocr.recognize", "images.save",
        "images.delete-conversation", "session.append", "session.append-all", "session.delete",
        "session.edit-message", "session.delete-intent", "session.delete-message",
        "session.save-compaction"}) {
    EXPECT_TRUE(is_cancellable_method(method)) << method;
  }
  for (const char* method : {"session.load", "tool.list", "ocr.status", "ping", "agent.chat"}) {
    EXPECT_FALSE(is_cancellable_method(method)) << method;
  }
}

}  // namespace
}  // namespace vorandel_cli_core::protocol
