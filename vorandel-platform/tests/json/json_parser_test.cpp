/*
 * Feeds JSON texts to the parser's entry points and pins down both the values read and the exact
 * fault messages. parse_json yields a document read through JsonView, parse_json_value yields an
 * nlohmann value, and parse_json_outline yields a document whose nested containers stay as source
 * text until they are read. A fault has a detail and a position, which message() joins, so a
 * change in wording or in column counting fails here. The outline is measured against the whole
 * parse, which must accept the same texts and report the same faults.
 */
#include "vorandel_platform/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "vorandel_platform/json.h"

namespace vorandel_platform {
namespace {

struct FaultCase {
  std::string input;
  // Full message with its position, compared as a whole string.
  std::string error;
};

TEST(JsonParser, FaultsAreWordedAndPositioned) {
  const FaultCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"hello", "expected value at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trx", "expected ident at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {R"("a\x")", "invalid escape at line 1 column 4"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"[\n1,\n2\n", "EOF while parsing a list at line 4 column 0"},
      {"{\n  \"a\": tru\n}", "expected ident at line 3 column 0"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
  };
  for (const auto& c : cases) {
    auto doc = parse_json(c.input);
    // The assertion leaves the test here if the text parsed, because there would be no error to
    // read below.
    ASSERT_FALSE(doc) << c.input;
    EXPECT_EQ(doc.error().message(), c.error) << c.input;
  }
}

TEST(JsonParser, ReadsEveryKindOfValue) {
  auto doc = parse_json(
      R"( {"n":null,"t":true,"f":false,"u":18446744073709551615,"i":-9223372036854775808,)"
      R"("big":18446744073709551616,"d":1.5e2,"z":-0,"tiny":-1e-400,)"
      R"("s":"a\"\u00e9\ud83d\ude00","a":[1,[]],"o":{}} )");
  ASSERT_TRUE(doc) << doc.error().message();
  JsonView root = doc->root();
  ASSERT_TRUE(root.is_object());
  EXPECT_EQ(root.size(), 12u);
  EXPECT_TRUE(root.find("n")->is_null());
  EXPECT_TRUE(root.find("t")->as_bool());
  EXPECT_FALSE(root.find("f")->as_bool());
  // The kind follows from the digits: 18446744073709551615 is the largest 64-bit unsigned value,
  // and one more turns "big" into a Float. A leading minus gives Signed, except that -0 becomes a
  // Float so that its sign survives into the "-0.0" written below.
  EXPECT_EQ(root.find("u")->kind(), JsonKind::Unsigned);
  EXPECT_EQ(root.find("u")->as_unsigned(), 18446744073709551615ull);
  EXPECT_EQ(root.find("i")->kind(), JsonKind::Signed);
  EXPECT_EQ(root.find("i")->as_signed(), INT64_MIN);
  EXPECT_EQ(root.find("big")->kind(), JsonKind::Float);
  EXPECT_EQ(root.find("d")->as_double(), 150.0);
  EXPECT_EQ(root.find("z")->kind(), JsonKind::Float);
  EXPECT_EQ(root.find("tiny")->as_double(), 0.0);  // below the smallest double: rounded
  EXPECT_EQ(root.find("s")->as_string(), "a\"é😀");
  EXPECT_EQ(root.find("a")->size(), 2u);
  EXPECT_EQ(root.find("a")->element(1).size(), 0u);
  EXPECT_TRUE(root.find("o")->is_object());
  EXPECT_FALSE(root.find("missing"));
  // Keys come out sorted because nlohmann::json keeps objects in an ordered map by default, so the
  // expected text differs from the input order. Floats keep a decimal point or exponent, which
  // lets 1.5e2 return as 150.0 and still read as a Float.
  EXPECT_EQ(write_json(root.to_json()),
            R"({"a":[1,[]],"big":1.8446744073709552e19,"d":150.0,"f":false,"i":-9223372036854775808,)"
            R"("n":null,"o":{},"s":"a\"é😀","t":true,"tiny":-0.0,)"
            R"("u":18446744073709551615,"z":-0.0})");
}

// Plain runs of a string are skipped many bytes at a time: whatever ends or interrupts the
// run (quote, escape, control byte, multi-byte character, invalid byte) must be seen wherever
// it falls.
TEST(JsonParser, StringsSeeEveryByteThatNeedsAttention) {
  // Run lengths 0 to 69 put the interesting byte at each offset of an 8, 16, 32 or 64 byte block
  // and also past the first such block. The tail of 0 to 4 bytes varies how much text is left
  // after it.
  for (std::size_t at = 0; at < 70; ++at) {
    const std::string run(at, 'a');
    const std::string tail(at % 5, 'z');
    auto read = [](const std::string& text) { return parse_json_value("\"" + text + "\""); };

    // A second string follows directly, so a scan that overran the first closing quote would show
    // up as a wrong value or a fault.
    auto quoted = parse_json_value("[\"" + run + "\",\"" + tail + "\"]");
    ASSERT_TRUE(quoted) << at;
    EXPECT_EQ(*quoted, nlohmann::json::array({run, tail})) << at;
    auto escaped = read(run + "\\n" + tail);
    ASSERT_TRUE(escaped) << at;
    EXPECT_EQ(*escaped, run + "\n" + tail) << at;
    auto accented = read(run + "\xC3\xA9" + tail);
    ASSERT_TRUE(accented) << at;
    EXPECT_EQ(*accented, run + "\xC3\xA9" + tail) << at;

    auto control = read(run + "\t" + tail);
    ASSERT_FALSE(control) << at;
    EXPECT_EQ(control.error().detail,
              "control character (\\u0000-\\u001F) found while parsing a string")
        << at;
    // The opening quote is column 1 and the run fills the next bytes, so the tab sits at column at
    // + 2; with an empty run that is column 2.
    EXPECT_EQ(control.error().column, at + 2) << at;
    auto invalid = read(run + "\xFF" + tail);
    ASSERT_FALSE(invalid) << at;
    EXPECT_EQ(invalid.error().detail, "invalid unicode code point") << at;
  }
}

TEST(JsonParser, KeepsMembersInOrderWithDuplicates) {
  auto doc = parse_json(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(doc);
  std::string keys;
  // members() walks the source order and keeps both "b" entries, whereas find() and to_json()
  // below settle on one value per key.
  for (const JsonMember& m : doc->root().members()) keys += std::string(m.key) + ",";
  EXPECT_EQ(keys, "b,a,b,");
  EXPECT_EQ(doc->root().find("b")->as_unsigned(), 3u);  // last one wins
  EXPECT_EQ(doc->root().to_json(), nlohmann::json({{"a", 2}, {"b", 3}}));
}

TEST(JsonParser, RefusesHostileNesting) {
  // The default limit accepts 127 open containers and refuses the 128th, at the column of the
  // bracket that opens it.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(ok));
  auto deep = parse_json(std::string(128, '[') + std::string(128, ']'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "recursion limit exceeded at line 1 column 128");
  // The brackets are never closed, yet the depth fault must come first: parsing has to stop at the
  // limit and not recurse a million levels or run on to the end of input.
  auto hostile = parse_json(std::string(1'000'000, '['));
  ASSERT_FALSE(hostile);
  EXPECT_EQ(hostile.error().detail, "recursion limit exceeded");
}

TEST(JsonParser, ReadersOfTheirOwnFilesMayAllowDeeperNesting) {
  const std::string deeper = std::string(200, '[') + std::string(200, ']');
  EXPECT_FALSE(parse_json(deeper));
  EXPECT_TRUE(parse_json(deeper, 256));
  // The limit passed in is itself the first refused depth, just as 128 is by default, so 256
  // levels fail under a limit of 256.
  auto too_deep = parse_json_value(std::string(256, '[') + std::string(256, ']'), 256);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().detail, "recursion limit exceeded");
}

TEST(JsonParser, DepthOfValues) {
  struct Case {
    const char* text;
    int limit;
    int depth;
  };
  // A scalar has depth 0 and a container is one deeper than its deepest child. Counting stops just
  // past the limit: six nested arrays under limit 3 give 4, meaning "too deep", and not the true
  // 6.
  for (const Case& c : {Case{"1", 5, 0}, Case{"[]", 5, 1}, Case{R"({"a":[1,{"b":[]}]})", 5, 4},
                        Case{"[[[[[[1]]]]]]", 3, 4}, Case{"[[[[[[1]]]]]]", 6, 6},
                        Case{R"([1,[2,[3]],{"x":{}}])", 9, 3}}) {
    EXPECT_EQ(json_depth(nlohmann::json::parse(c.text), c.limit), c.depth) << c.text;
  }
}

// The outline must refuse exactly what the whole parse refuses, with the same text and
// position, wherever the fault sits: every cut and every one-byte change of a document
// whose members nest strings with escapes, numbers of each form and containers.
TEST(JsonOutline, FaultsMatchTheWholeParseEverywhere) {
  const std::string document =
      "{\"id\":\"a\",\"params\":{\"list\":[1,-2.5e3,0,\"s\\u00e9\\n\\ud83d\\ude00\",true,null],"
      "\"o\":{\"k\":[[]],\"é\":false}},\"tail\":[{\"x\":1E+2}]}";
  ASSERT_TRUE(parse_json(document));
  // Success is compared before the messages because some edits leave the text valid, such as
  // another letter inside a string. A failed assertion leaves only this lambda, so the remaining
  // texts are still tried.
  auto same_fault = [](const std::string& text) {
    auto whole = parse_json(text);
    auto outline = parse_json_outline(text);
    ASSERT_EQ(whole.ok(), outline.ok()) << text;
    if (!whole) {
      EXPECT_EQ(outline.error().message(), whole.error().message()) << text;
    }
  };
  for (std::size_t cut = 0; cut < document.size(); ++cut) same_fault(document.substr(0, cut));
  for (std::size_t at = 0; at < document.size(); ++at) {
    // These bytes can open, close or separate values, break a literal or number, or be illegal
    // inside a string. Where the replacement equals the original byte the text is unchanged and
    // must still be accepted by both.
    for (char replacement : {'"', '\\', ',', ']', '}', ':', 'x', '1', '\x01', '\xff', ' '}) {
      std::string changed = document;
      changed[at] = replacement;
      same_fault(changed);
    }
  }
  // Faults an outline could miss by merely skipping over a member: numbers beyond the range of a
  // double and nesting beyond the limit. In the last text the member alone has 127 levels, but the
  // enclosing object makes it 128, so depth has to be counted from the root.
  for (const std::string& text :
       {std::string("{\"p\":[1e400]}"), "{\"p\":[" + std::string(400, '9') + "]}",
        "{\"p\":" + std::string(200, '[') + std::string(200, ']') + "}",
        "{\"p\":[" + std::string(126, '[') + std::string(126, ']') + "]}"}) {
    same_fault(text);
  }
}

TEST(JsonOutline, MembersKeepTheirTextAndReadOnDemand) {
  const std::string text = R"( {"id":"a\"b","n":-7,"p":{"a":[1,{"b":"c\n"}],"d":1.5e3},"q":[]} )";
  auto outline = parse_json_outline(text);
  ASSERT_TRUE(outline) << outline.error().message();
  JsonView root = outline->root();
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(root.find("id")->as_string(), "a\"b");
  EXPECT_EQ(root.find("n")->as_signed(), -7);
  JsonView packed = *root.find("p");
  EXPECT_TRUE(packed.is_object());
  // A packed object reports no members although its text holds two, so size() cannot tell whether
  // it is empty.
  EXPECT_EQ(packed.size(), 0u);
  // The slice is the source as written: the \n here is still a backslash and a letter, not a
  // decoded newline.
  EXPECT_EQ(packed.text(), R"({"a":[1,{"b":"c\n"}],"d":1.5e3})");
  EXPECT_EQ(root.to_json(), *parse_json_value(text));
  EXPECT_EQ(root.find("q")->text(), "[]");
  // Faults about a packed value read as those of the whole parse.
  auto whole = parse_json(text);
  ASSERT_TRUE(whole);
  EXPECT_EQ(invalid_type(packed, "a string").message(),
            invalid_type(*whole->root().find("p"), "a string").message());
}

TEST(JsonParser, DocumentSurvivesMoves) {
  auto doc = parse_json(R"({"key":"value with \n escape","plain":"x"})");
  ASSERT_TRUE(doc);
  JsonDocument moved = std::move(*doc);
  JsonView root = moved.root();
  // The view was taken before this second move and is read after it, so views must point at
  // storage that keeps its place when the document moves. One string has an escape and the other
  // has none, which covers decoded and plain text.
  JsonDocument again = std::move(moved);
  EXPECT_EQ(root.find("key")->as_string(), "value with \n escape");
  EXPECT_EQ(root.find("plain")->as_string(), "x");
}

TEST(JsonParser, ParsesToNlohmann) {
  auto value = parse_json_value(R"([1,"two",{"three":3.0}])");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, nlohmann::json::parse(R"([1,"two",{"three":3.0}])"));
  EXPECT_FALSE(parse_json_value("[1,"));
}

}  // namespace
}  // namespace vorandel_platform
