/*
 * Assembles JSON documents by hand through JsonDocumentBuilder and reads them back with the same
 * views and readers that serve parsed text. Calls to the builder follow document order: begin a
 * container, add a key before each value of an object, end the container, then finish on an rvalue
 * to take the document out. Each key, value and container start carries a source span, and the
 * tests follow that span into the read errors. Further tests cover values that JSON text cannot
 * express and the wording of length errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_platform/json_reader.h"

namespace vorandel_platform {
namespace {

// A document as a TOML file would give it: one line per value, spans made up but distinct.
struct Server {
  std::string host;
  uint32_t port = 0;
  std::optional<std::string> name;
  std::vector<std::string> tags;
};

// read_struct fills s through the field references and reports the outcome as a status, which
// finish joins with s into one result. host and port are required; name may be missing and stays
// empty, and tags falls back to an empty list. The order of the fields matters too, since an array
// is read into them by position.
ReadResult<Server> read_server(JsonView v) {
  Server s;
  ReadStatus status = read_struct(v, "Server",
                                  {
                                      field("host", s.host),
                                      field("port", s.port),
                                      optional_field("name", s.name),
                                      defaulted_field("tags", s.tags),
                                  });
  return finish(std::move(status), std::move(s));
}

// The end column lies one past the last character: "example.org" with its quotes is 13 characters
// long, so starting at column 8 it ends at 21.
SourceSpan line(uint32_t n, uint32_t column, uint32_t end_column) {
  return {n, column, n, end_column};
}

// Builds {"host": host, "port": <port>} where `port` adds the port's value on line 2.
template <class AddPort>
JsonDocument server_document(AddPort add_port) {
  JsonDocumentBuilder b;
  b.begin_object({1, 1, 3, 1});
  b.add_key("host", line(1, 1, 5));
  b.add_string("example.org", line(1, 8, 21));
  b.add_key("port", line(2, 1, 5));
  // The key "port" is already waiting, so add_port has to add exactly one value before the object
  // is closed.
  add_port(b);
  b.end_object();
  return std::move(b).finish();
}

TEST(JsonDocumentBuilder, BuiltDocumentsReadLikeParsedOnes) {
  JsonDocumentBuilder b;
  b.begin_object({1, 1, 4, 1});
  b.add_key("host", line(1, 1, 5));
  b.add_string("example.org", line(1, 8, 21));
  b.add_key("port", line(2, 1, 5));
  b.add_integer(8080, line(2, 8, 12));
  b.add_key("tags", line(3, 1, 5));
  b.begin_array(line(3, 8, 20));
  b.add_string("a", line(3, 9, 12));
  b.add_string("b", line(3, 14, 17));
  b.end_array();
  b.end_object();
  const JsonDocument doc = std::move(b).finish();

  auto server = read_server(doc.root());
  ASSERT_TRUE(server) << server.error().message();
  EXPECT_EQ(server->host, "example.org");
  EXPECT_EQ(server->port, 8080u);
  EXPECT_FALSE(server->name);
  EXPECT_EQ(server->tags, (std::vector<std::string>{"a", "b"}));
  // Turning the built document back into JSON gives the same value as parsing the equivalent text,
  // so a reader cannot tell the two apart by content.
  EXPECT_EQ(doc.root().to_json(),
            nlohmann::json::parse(R"({"host":"example.org","port":8080,"tags":["a","b"]})"));
}

TEST(JsonDocumentBuilder, ErrorsCarryTheSpanOfTheOffendingValue) {
  struct Case {
    std::string name;
    JsonDocument doc;
    std::string detail;
    SourceSpan span;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong type", server_document([](JsonDocumentBuilder& b) {
                     b.add_bool(true, line(2, 8, 12));
                   }),
                   "invalid type: boolean `true`, expected u32", line(2, 8, 12)});
  cases.push_back({"out of range", server_document([](JsonDocumentBuilder& b) {
                     b.add_integer(-1, line(2, 8, 10));
                   }),
                   "invalid value: integer `-1`, expected u32", line(2, 8, 10)});
  cases.push_back({"date-time", server_document([](JsonDocumentBuilder& b) {
                     b.add_date_time("1979-05-27", line(2, 8, 18));
                   }),
                   "invalid type: datetime, expected u32", line(2, 8, 18)});
  {
    JsonDocumentBuilder b;
    b.begin_object({1, 1, 2, 1});
    b.add_key("port", line(1, 1, 5));
    b.add_integer(1, line(1, 8, 9));
    b.end_object();
    // A missing field has no value to point at, so the error carries the span of the object that
    // should have held it.
    cases.push_back({"missing field", std::move(b).finish(), "missing field `host`", {1, 1, 2, 1}});
  }
  {
    JsonDocumentBuilder b;
    // An array is read into the struct by position: "h" is host, 1 is port, null leaves name empty
    // and [] is tags. The fifth element has no field left.
    b.begin_array(line(1, 1, 30));
    b.add_string("h", line(1, 2, 5));
    b.add_integer(1, line(1, 7, 8));
    b.add_null(line(1, 10, 14));
    b.begin_array(line(1, 16, 18));
    b.end_array();
    b.add_integer(5, line(1, 20, 21));
    b.end_array();
    // No text to stop in: a surplus value is a length fault of the whole array.
    cases.push_back({"surplus", std::move(b).finish(),
                     "invalid length 5, expected fewer elements in array", line(1, 1, 30)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = read_server(c.doc.root());
    ASSERT_FALSE(server);
    const ReadError& error = server.error();
    EXPECT_EQ(error.detail, c.detail);
    ASSERT_TRUE(error.span);
    EXPECT_EQ(error.span->line, c.span.line);
    EXPECT_EQ(error.span->column, c.span.column);
    EXPECT_EQ(error.span->end_line, c.span.end_line);
    EXPECT_EQ(error.span->end_column, c.span.end_column);
    // The separate line and column of the error repeat the start of its span.
    EXPECT_EQ(error.line, c.span.line);
    EXPECT_EQ(error.column, c.span.column);
  }
}

TEST(JsonDocumentBuilder, ValuesJsonLacksStayReadable) {
  JsonDocumentBuilder b;
  b.begin_array(line(1, 1, 40));
  // These values have no form of their own in JSON, yet each keeps its kind in the document, so
  // that an error can name it as a datetime, NaN or an infinity.
  b.add_date_time("07:32:00", line(1, 2, 10));
  b.add_float(std::numeric_limits<double>::quiet_NaN(), line(1, 12, 15));
  b.add_float(std::numeric_limits<double>::infinity(), line(1, 17, 20));
  b.add_float(-std::numeric_limits<double>::infinity(), line(1, 22, 26));
  b.end_array();
  const JsonDocument doc = std::move(b).finish();
  const JsonView root = doc.root();

  EXPECT_EQ(root.element(0).kind(), JsonKind::DateTime);
  EXPECT_EQ(describe_unexpected(root.element(0)), "datetime");
  EXPECT_EQ(describe_unexpected(root.element(1)), "floating point `NaN`");
  EXPECT_EQ(describe_unexpected(root.element(2)), "floating point `inf`");
  EXPECT_EQ(describe_unexpected(root.element(3)), "floating point `-inf`");
  // A typed read is strict: a date-time is not accepted as a string, although to_json below writes
  // it out as one. NaN and both infinities turn into null there.
  auto text = read_string(root.element(0));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().detail, "invalid type: datetime, expected a string");
  // Where any value is taken, a host gets what JSON can carry.
  EXPECT_EQ(root.to_json(), nlohmann::json::parse(R"(["07:32:00", null, null, null])"));
}

TEST(JsonDocumentBuilder, ViewsWithoutPositionsHaveNoSpan) {
  const JsonDocument doc =
      server_document([](JsonDocumentBuilder& b) { b.add_bool(true, line(2, 8, 12)); });
  // The document knows its spans, but a view from without_positions hides them, and errors read
  // through that view have no position either. Text parsed by parse_json has no spans to begin
  // with.
  EXPECT_TRUE(doc.root().source_span());
  EXPECT_FALSE(doc.root().without_positions().source_span());
  auto server = read_server(doc.root().without_positions());
  ASSERT_FALSE(server);
  EXPECT_FALSE(server.error().span);
  EXPECT_FALSE(server.error().has_position());

  auto parsed = parse_json(R"({"host":"h","port":true})");
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->root().source_span());
  EXPECT_FALSE(read_server(parsed->root()).error().span);
}

TEST(JsonDocumentBuilder, NestedContainersKeepTheirChildren) {
  JsonDocumentBuilder b;
  // Only the nesting is under test, so all spans are the same.
  b.begin_object(line(1, 1, 2));
  b.add_key("a", line(1, 1, 2));
  b.begin_object(line(1, 1, 2));
  b.add_key("b", line(1, 1, 2));
  b.begin_array(line(1, 1, 2));
  b.add_integer(1, line(1, 1, 2));
  // An empty object between two numbers: closing it has to lead back to the array, so that the 2
  // added next becomes the array's third element and not part of the object.
  b.begin_object(line(1, 1, 2));
  b.end_object();
  b.add_integer(2, line(1, 1, 2));
  b.end_array();
  b.add_key("c", line(1, 1, 2));
  b.add_string("x", line(1, 1, 2));
  b.end_object();
  b.add_key("d", line(1, 1, 2));
  b.add_null(line(1, 1, 2));
  b.end_object();
  EXPECT_EQ(std::move(b).finish().root().to_json(),
            nlohmann::json::parse(R"({"a":{"b":[1,{},2],"c":"x"},"d":null})"));

  // A builder that was given nothing finishes as null, and the root need not be a container: a
  // single string works as well.
  EXPECT_TRUE(JsonDocumentBuilder().finish().root().is_null());
  JsonDocumentBuilder scalar;
  scalar.add_string("only", line(1, 1, 7));
  // The finished document is a temporary that lasts until the end of this statement, so its root
  // is used within the same expression.
  EXPECT_EQ(std::move(scalar).finish().root().as_string(), "only");
}

TEST(JsonReader, RecordLengthTexts) {
  const nlohmann::json empty = nlohmann::json::array();
  // Only the wording is checked: the number of elements found is quoted as given, and "element"
  // takes its plural from the expected count, singular for 1.
  EXPECT_EQ(invalid_record_length(empty, 0, "struct A", 1).detail,
            "invalid length 0, expected struct A with 1 element");
  EXPECT_EQ(invalid_record_length(empty, 3, "struct B", 2).detail,
            "invalid length 3, expected struct B with 2 elements");
}

}  // namespace
}  // namespace vorandel_platform
