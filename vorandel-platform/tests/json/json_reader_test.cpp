/*
 * Builds small record readers from the toolkit's parts and checks what they accept and how they
 * word their faults. A reader takes a JsonView, lets read_struct, read_tagged, read_enum or
 * read_untagged do the matching, and for records passes the status and the filled value to finish,
 * which returns one or the other. The same readers run on JSON text, where faults can carry a line
 * and column, and on nlohmann values, where they carry none. Two table helpers drive these runs,
 * and further tests inspect the values read.
 */
#include "vorandel_platform/json_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorandel_platform {
namespace {

// Small records shaped like the ones the system reads, to exercise the toolkit.

struct Request {
  // Absent and null both leave this empty, while an empty string is kept as a value.
  std::optional<std::string> id;
  std::string method;
  std::optional<nlohmann::json> params;
};

ReadResult<Request> read_request(JsonView v) {
  Request r;
  // The order of this list is also the order of elements when the record arrives as an array:
  // ["a","ping"] sets id to "a" and method to "ping". Reordering the entries changes that format.
  ReadStatus s = read_struct(v, "Request", {
      optional_field("id", r.id),
      field("method", r.method),
      optional_field("params", r.params),
  });
  // The fields were written straight into r, which may be half filled after a fault; finish hands
  // it out only if the status holds no error.
  return finish(std::move(s), std::move(r));
}

struct Counts {
  uint32_t small = 0;
  uint64_t large = 0;
  int64_t signed_value = 0;
  double ratio = 0;
  // Starts as true so that the tests can tell a kept default from a bool that was merely zeroed.
  bool flag = true;
  std::optional<uint32_t> maybe;
  std::optional<uint64_t> loose;
};

ReadResult<Counts> read_counts(JsonView v) {
  Counts c;
  // The four kinds of field differ in what they forgive. A plain field must be present, a
  // defaulted one may be absent but not null, an optional one may be absent or null, and a lenient
  // one also turns a value of the wrong type or range into an empty optional.
  ReadStatus s = read_struct(v, "Counts", {
      field("small", c.small),
      defaulted_field("large", c.large),
      defaulted_field("signed", c.signed_value),
      defaulted_field("ratio", c.ratio),
      defaulted_field("flag", c.flag),
      optional_field("maybe", c.maybe),
      lenient_field("loose", c.loose),
  });
  return finish(std::move(s), std::move(c));
}

struct Text { std::string text; };
struct Image { std::string data; std::string media_type; };
using Item = std::variant<Text, Image>;

ReadResult<Item> read_item(JsonView v) {
  // The index in the result is the position in this list of names, so the branches below depend on
  // the order "text", "image".
  auto t = read_tagged(v, "ToolContent", "type", {"text", "image"});
  if (!t) return Failure{t.error()};
  if (t->index == 0) {
    Text text;
    // The variant name is used only in messages, where it is joined to the enum name as
    // ToolContent::Text.
    ReadStatus s = t->read_fields("Text", {field("text", text.text)});
    return finish(std::move(s), Item(std::move(text)));
  }
  Image image;
  ReadStatus s = t->read_fields("Image", {
      field("data", image.data),
      field("media_type", image.media_type),
  });
  return finish(std::move(s), Item(std::move(image)));
}

struct ToolResult {
  std::vector<Item> content;
  bool is_error = false;
};

ReadResult<ToolResult> read_tool_result(JsonView v) {
  ToolResult r;
  ReadStatus s = read_struct(v, "ToolResult", {
      field("content", r.content, list_of(read_item)),
      defaulted_field("is_error", r.is_error),
  });
  return finish(std::move(s), std::move(r));
}

enum class StopReason { EndTurn, ToolUse, MaxTokens };

ReadResult<StopReason> read_stop_reason(JsonView v) {
  // The order of this table shows in the fault for an unknown name, which lists the accepted names
  // as they stand here.
  return read_enum<StopReason>(v, {{"end_turn", StopReason::EndTurn},
                                   {"tool_use", StopReason::ToolUse},
                                   {"max_tokens", StopReason::MaxTokens}});
}

using UserContent = std::variant<std::string, std::vector<Item>>;

ReadResult<UserContent> read_user_content(JsonView v) {
  // A value that neither reader accepts gives one general fault, and the reader's own fault is
  // lost: a text block without its text is reported as matching no variant, not as a missing
  // field.
  return read_untagged<UserContent>(v, "UserContent", read_string, list_of(read_item));
}

struct Message {
  bool assistant = false;
  // Filled for the user role only; blocks and stop_reason belong to the assistant role and stay
  // empty otherwise.
  UserContent user;
  std::vector<Item> blocks;
  std::optional<StopReason> stop_reason;
};

ReadResult<Message> read_message(JsonView v) {
  auto t = read_tagged(v, "Message", "role", {"user", "assistant"});
  if (!t) return Failure{t.error()};
  Message m;
  // Index 1 is "assistant" in the list given to read_tagged, so the two names must keep their
  // order.
  m.assistant = t->index == 1;
  ReadStatus s = m.assistant
      ? t->read_fields("Assistant", {field("content", m.blocks, list_of(read_item)),
                                     optional_field("stop_reason", m.stop_reason, read_stop_reason)})
      : t->read_fields("User", {field("content", m.user, read_user_content)});
  return finish(std::move(s), std::move(m));
}

struct Case {
  std::string input;
  std::string error;  // empty: reads
};

// Runs the reader on text, so the expected messages include positions. Syntax faults, trailing
// characters and duplicate keys can be tested only this way.
template <class Reader>
void expect_text_cases(Reader reader, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto r = read_json_text(c.input, reader);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.input << " -> " << r.error().message();
    } else {
      ASSERT_FALSE(r) << c.input;
      EXPECT_EQ(r.error().message(), c.error) << c.input;
    }
  }
}

// Runs the reader on a value that nlohmann has already parsed, so the expected messages have no
// position. That parse folds duplicate keys into one and sorts the keys, which means the order
// written in a case does not reach the reader.
template <class Reader>
void expect_value_cases(Reader reader, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const nlohmann::json value = nlohmann::json::parse(c.input);
    auto r = reader(value);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.input << " -> " << r.error().message();
    } else {
      ASSERT_FALSE(r) << c.input;
      EXPECT_EQ(r.error().message(), c.error) << c.input;
    }
  }
}

TEST(JsonReader, RequestTexts) {
  // A wrong value is reported at its last byte, a duplicate at the closing quote of the second
  // key, and a missing field at the closing brace. For {"id":"a"} that brace is column 10. An
  // array may stop early if the fields left over are optional, so ["a","ping"] reads, but ["a"]
  // lacks the method.
  expect_text_cases(read_request, {
      {R"({"method":"ping"})", ""},
      {R"({"id":"a","method":"ping","params":null,"extra":1})", ""},
      {R"(["a","ping"])", ""},
      {R"([null,"ping",{"x":1}])", ""},
      {R"({"id":7,"method":"ping"})", "invalid type: integer `7`, expected a string at line 1 column 7"},
      {R"({"id":"a","id":"b","method":"ping"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a"})", "missing field `method` at line 1 column 10"},
      {"{\n  \"id\": \"a\"\n}", "missing field `method` at line 3 column 1"},
      {R"({"method":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"("x")", "invalid type: string \"x\", expected struct Request at line 1 column 3"},
      {"42", "invalid type: integer `42`, expected struct Request at line 1 column 2"},
      {"hello", "expected value at line 1 column 1"},
      {R"(["a"])", "invalid length 1, expected struct Request with 3 elements at line 1 column 5"},
      {R"(["a","b",null,1])", "trailing characters at line 1 column 15"},
      {R"({"method":"ping"} x)", "trailing characters at line 1 column 19"},
  });
}

TEST(JsonReader, RequestFieldsAndUnknownDuplicates) {
  // The repeated key "x" is no fault because the record does not know it; only known fields are
  // checked for duplicates.
  auto r = read_json_text(R"({"x":1,"x":2,"method":"m","params":[1]})", read_request);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(r->id);
  EXPECT_EQ(r->method, "m");
  EXPECT_EQ(*r->params, nlohmann::json::array({1}));
  auto empty_id = read_json_text(R"({"id":"","method":"m","params":null})", read_request);
  ASSERT_TRUE(empty_id);
  EXPECT_EQ(empty_id->id, "");
  EXPECT_FALSE(empty_id->params);
}

TEST(JsonReader, NumberRanges) {
  // An integer outside the target's range is an invalid value, whereas a number with a fraction
  // part is an invalid type, even 1.0. 18446744073709551616 does not fit 64 bits and is already a
  // float when the reader sees it, hence the type fault; 9223372036854775808 still fits unsigned,
  // so for i64 it is a range fault.
  expect_text_cases(read_counts, {
      {R"({"small":4294967295,"large":18446744073709551615,"signed":-9223372036854775808})", ""},
      {R"({"small":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"({"small":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {R"({"small":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 12"},
      {R"({"small":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 12"},
      {R"({"small":"7"})", "invalid type: string \"7\", expected u32 at line 1 column 12"},
      {R"({"small":1,"large":-5})", "invalid value: integer `-5`, expected u64 at line 1 column 21"},
      {R"({"small":1,"large":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 39"},
      {R"({"small":1,"signed":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 39"},
      {R"({"small":1,"ratio":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 22"},
  });
  // The strictness goes one way: an integer is accepted where a double is wanted.
  auto c = read_json_text(R"({"small":3,"ratio":2})", read_counts);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ratio, 2.0);
}

TEST(JsonReader, NullAbsentAndWrongTypeStayApart) {
  // Null is refused for the defaulted flag and the required small, and a string is refused for the
  // optional maybe. Only the lenient field lets a wrong type pass.
  expect_value_cases(read_counts, {
      {R"({"small":1,"flag":null})", "invalid type: null, expected a boolean"},
      {R"({"small":1,"maybe":"x"})", "invalid type: string \"x\", expected u32"},
      {R"({"small":null})", "invalid type: null, expected u32"},
      {R"({"flag":true})", "missing field `small`"},
  });
  struct Row {
    std::string input;
    bool flag;
    std::optional<uint32_t> maybe;
    std::optional<uint64_t> loose;
  };
  // The last two rows matter most: "5" and -5 in the lenient field leave it empty without failing
  // the record, the same result as an absent or null value.
  const Row rows[] = {
      {R"({"small":1})", true, std::nullopt, std::nullopt},
      {R"({"small":1,"flag":false,"maybe":null,"loose":null})", false, std::nullopt, std::nullopt},
      {R"({"small":1,"maybe":4,"loose":5})", true, 4u, 5u},
      {R"({"small":1,"loose":"5"})", true, std::nullopt, std::nullopt},
      {R"({"small":1,"loose":-5})", true, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    auto c = read_counts(nlohmann::json::parse(row.input));
    ASSERT_TRUE(c) << row.input;
    EXPECT_EQ(c->flag, row.flag) << row.input;
    EXPECT_EQ(c->maybe, row.maybe) << row.input;
    EXPECT_EQ(c->loose, row.loose) << row.input;
  }
}

TEST(JsonReader, PositionalArrays) {
  // Elements are matched by position to the seven fields. Only the first is required, so [1] is
  // enough, while [] fails. An eighth element is a length fault here; on text the same mistake is
  // reported as trailing characters.
  expect_value_cases(read_counts, {
      {"[1]", ""},
      {"[1,2,3,4.5,false,null,\"x\"]", ""},
      {"[]", "invalid length 0, expected struct Counts with 7 elements"},
      {"[1,2,3,4,true,null,null,8]", "invalid length 8, expected fewer elements in array"},
      {"[1,\"x\"]", "invalid type: string \"x\", expected u64"},
  });
  // Fields past the end of the array keep the values the record started with, so flag is still
  // true.
  auto c = read_counts(nlohmann::json::parse("[1,2,-3]"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->small, 1u);
  EXPECT_EQ(c->large, 2u);
  EXPECT_EQ(c->signed_value, -3);
  EXPECT_TRUE(c->flag);
  expect_text_cases(read_tool_result, {
      {R"([[{"type":"text","text":"a"}]])", ""},
      {"[[],true]", ""},
      {"[]", "invalid length 0, expected struct ToolResult with 2 elements at line 1 column 2"},
  });
}

TEST(JsonReader, ToolResultTexts) {
  // Faults about the tag point at the tag or its object. Faults about the other fields of a tagged
  // item take the item's place in the list instead: the closing bracket, column 28, if the item is
  // the last one, or the item's own closing brace, column 27, if another follows.
  expect_text_cases(read_tool_result, {
      {R"({"content":[{"type":"text","text":"a"},{"media_type":"image/png","data":"x","type":"image"}]})", ""},
      {R"({"content":[],"is_error":true,"is_error":false})", "duplicate field `is_error` at line 1 column 40"},
      {R"({"is_error":true})", "missing field `content` at line 1 column 17"},
      {R"({"content":[{"type":"x"}]})", "unknown variant `x`, expected `text` or `image` at line 1 column 23"},
      {R"({"content":[{"type":"text"}]})", "missing field `text` at line 1 column 28"},
      {R"({"content":[{"type":"text"},{"type":"text","text":"b"}]})", "missing field `text` at line 1 column 27"},
      {R"({"content":[{"type":"text","text":1}],"is_error":false})", "invalid type: integer `1`, expected a string at line 1 column 37"},
      {R"({"content":[5]})", "invalid type: integer `5`, expected internally tagged enum ToolContent at line 1 column 13"},
      {R"({"content":[{"type":3}]})", "invalid type: integer `3`, expected variant identifier at line 1 column 21"},
      {R"({"content":[{"type":"text","type":"text","text":"a"}]})", "duplicate field `type` at line 1 column 33"},
      {R"({"content":[{"text":"a"}]})", "missing field `type` at line 1 column 24"},
      {R"({"content":"done"})", "invalid type: string \"done\", expected a sequence at line 1 column 17"},
      {"true", "invalid type: boolean `true`, expected struct ToolResult at line 1 column 4"},
      {R"({"content":[{"type":"text","text":"a","text":"b"}]})", "duplicate field `text` at line 1 column 50"},
  });
  // In array form the first element is the tag and is not counted as a field, so ["text"] has
  // length 0 and ["image","d"] has length 1.
  expect_value_cases(read_tool_result, {
      {R"({"content":[["text"]]})", "invalid length 0, expected struct variant ToolContent::Text with 1 element"},
      {R"({"content":[["image","d"]]})", "invalid length 1, expected struct variant ToolContent::Image with 2 elements"},
      {R"({"content":[{"type":"image","data":"d"}]})", "missing field `media_type`"},
  });
  auto r = read_tool_result(nlohmann::json::parse(R"({"content":[["text","hi"]],"extra":{}})"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(std::get<Text>(r->content.at(0)).text, "hi");
  EXPECT_FALSE(r->is_error);
}

TEST(JsonReader, TaggedAndUntaggedMessages) {
  // The tag may stand after the other members, and unknown members such as "id" are ignored. The
  // same bad block gives different faults by role: the assistant's list keeps "missing field",
  // while the user's untagged content reduces it to the general message.
  expect_value_cases(read_message, {
      {R"({"content":"hi","role":"user"})", ""},
      {R"({"role":"user","content":[]})", ""},
      {R"({"role":"assistant","content":[],"stop_reason":null,"id":"x"})", ""},
      {R"({"role":"system","content":"x"})", "unknown variant `system`, expected `user` or `assistant`"},
      {R"({"role":1,"content":"x"})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"content":"x"})", "missing field `role`"},
      {R"({"role":"user"})", "missing field `content`"},
      {"5", "invalid type: integer `5`, expected internally tagged enum Message"},
      {"[]", "missing field `role`"},
      {R"({"role":"user","content":null})", "data did not match any variant of untagged enum UserContent"},
      {R"({"role":"user","content":[{"type":"text"}]})", "data did not match any variant of untagged enum UserContent"},
      {R"({"role":"assistant","content":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"role":"assistant","content":[{"type":"text"}]})", "missing field `text`"},
      {R"({"role":"assistant","content":[],"stop_reason":"refusal"})",
       "unknown variant `refusal`, expected one of `end_turn`, `tool_use`, `max_tokens`"},
      {R"({"role":"assistant","content":[],"stop_reason":7})", "invalid type: integer `7`, expected string or map"},
  });
  // Inside tagged values fields carry no position of their own; the fault takes the position
  // of the member that holds the tagged value, or the end of the enclosing record.
  auto r = read_json_text(R"({"role":"assistant","content":"x"})", read_message);
  ASSERT_FALSE(r);
  // The tagged value is the whole text here, so there is no enclosing member to supply a position
  // and the message ends without one.
  EXPECT_EQ(r.error().message(), "invalid type: string \"x\", expected a sequence");

  auto user = read_message(nlohmann::json::parse(
      R"({"role":"user","content":[{"type":"image","data":"d","media_type":"image/png"}]})"));
  ASSERT_TRUE(user) << user.error().message();
  const auto& blocks = std::get<std::vector<Item>>(user->user);
  EXPECT_EQ(std::get<Image>(blocks.at(0)).media_type, "image/png");
  auto stop = read_message(nlohmann::json::parse(
      R"({"content":[],"stop_reason":"tool_use","role":"assistant"})"));
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->stop_reason, StopReason::ToolUse);
}

TEST(JsonReader, NestedRecordErrorsTakeTheMemberPosition) {
  struct Outer {
    Message message;
    uint32_t n = 0;
  };
  auto read_outer = [](JsonView v) -> ReadResult<Outer> {
    Outer o;
    ReadStatus s = read_struct(v, "Outer", {field("message", o.message, read_message),
                                            defaulted_field("n", o.n)});
    return finish(std::move(s), std::move(o));
  };
  // The two texts differ only in whether a member follows. With "n" after it, the fault sits at
  // the closing brace of the message, column 38; without it, at the closing brace of the outer
  // record, column 39.
  expect_text_cases(read_outer, {
      {R"({"message":{"role":"user","content":5},"n":1})",
       "data did not match any variant of untagged enum UserContent at line 1 column 38"},
      {R"({"message":{"role":"user","content":5}})",
       "data did not match any variant of untagged enum UserContent at line 1 column 39"},
  });
}

TEST(JsonReader, MapsAndLists) {
  auto m = read_as<std::map<std::string, uint32_t>>(nlohmann::json::parse(R"({"b":2,"a":1})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at("a"), 1u);
  // Unlike a record's known fields, a map accepts a repeated key and keeps the last value.
  auto dup = read_json_text(R"({"a":1,"a":2})", &JsonReader<std::map<std::string, uint32_t>>::read);
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->at("a"), 2u);
  auto bad = read_json_text(R"({"a":1,"b":"x"})", &JsonReader<std::map<std::string, uint32_t>>::read);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid type: string \"x\", expected u32 at line 1 column 14");
  auto list = read_json_text("[1,2,-3]", &JsonReader<std::vector<uint32_t>>::read);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(), "invalid value: integer `-3`, expected u32 at line 1 column 7");
  // An empty array is still a sequence and does not pass for an empty map.
  auto not_map = read_as<std::map<std::string, uint32_t>>(nlohmann::json::array());
  ASSERT_FALSE(not_map);
  EXPECT_EQ(not_map.error().message(), "invalid type: sequence, expected a map");
}

TEST(JsonReader, DescribesOffendingValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"false", "boolean `false`"},
      {"-12", "integer `-12`"},
      {"1e300", "floating point `1e300`"},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [input, described] : cases) {
    auto doc = parse_json(input);
    ASSERT_TRUE(doc) << input;
    EXPECT_EQ(describe_unexpected(doc->root()), described) << input;
  }
}

TEST(JsonReader, LenientU32RejectsWhatDoesNotFit) {
  EXPECT_EQ(lenient_as<uint32_t>(nlohmann::json(0)), 0u);
  EXPECT_EQ(lenient_as<uint32_t>(nlohmann::json(4294967295ull)), 4294967295u);
  // One past the largest u32 must come back empty and not wrap round to 0.
  EXPECT_EQ(lenient_as<uint32_t>(nlohmann::json(4294967296ull)), std::nullopt);
  EXPECT_EQ(lenient_as<uint32_t>(nlohmann::json(-1)), std::nullopt);
  // A float is refused even when it has no fraction, as in the strict reader.
  EXPECT_EQ(lenient_as<uint32_t>(nlohmann::json(5.0)), std::nullopt);
  EXPECT_EQ(lenient_as<uint32_t>(nlohmann::json("5")), std::nullopt);
  EXPECT_EQ(lenient_as<uint32_t>(nlohmann::json()), std::nullopt);
}

TEST(JsonReader, LenientMembersOfAnotherTypeCountAsAbsent) {
  const auto params = nlohmann::json::parse(
      R"({"name":"n","flag":true,"count":7,"negative":-7,"ratio":1.5,"none":null})");
  // An empty result covers a missing key, a null and a value of another type alike, so callers
  // cannot tell these apart. Numbers follow the strict rules: 7 reads as a double, but -7 and 1.5
  // do not read as uint64_t.
  EXPECT_EQ(lenient_member<std::string>(params, "name"), "n");
  EXPECT_EQ(lenient_member<std::string>(params, "flag"), std::nullopt);
  EXPECT_EQ(lenient_member<std::string>(params, "none"), std::nullopt);
  EXPECT_EQ(lenient_member<std::string>(params, "missing"), std::nullopt);
  EXPECT_EQ(lenient_member<bool>(params, "flag"), true);
  EXPECT_EQ(lenient_member<bool>(params, "count"), std::nullopt);
  EXPECT_EQ(lenient_member<uint64_t>(params, "count"), 7u);
  EXPECT_EQ(lenient_member<uint64_t>(params, "negative"), std::nullopt);
  EXPECT_EQ(lenient_member<uint64_t>(params, "ratio"), std::nullopt);
  EXPECT_EQ(lenient_member<double>(params, "count"), 7.0);
  EXPECT_EQ(lenient_member<double>(params, "ratio"), 1.5);
  // Something that is not an object has no members, so an array containing the string "name" gives
  // an empty result and no fault.
  EXPECT_EQ(lenient_member<std::string>(nlohmann::json::array({"name"}), "name"), std::nullopt);
  EXPECT_EQ(lenient_member<std::string>(nlohmann::json(), "name"), std::nullopt);

  // Parsed text: of a key given twice the last one counts.
  auto doc = parse_json(R"({"name":1,"name":"second"})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(lenient_member<std::string>(doc->root(), "name"), "second");
}

}  // namespace
}  // namespace vorandel_platform
