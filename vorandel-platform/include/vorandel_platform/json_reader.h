#pragma once

// Strict JSON reading: outside text becomes a JsonDocument (every value keeps its position,
// object members keep their order and their duplicates), and typed readers turn documents, or
// values already held as nlohmann::json, into records. Failures are values whose text is the
// one hosts and stored files expect ("missing field `text`", "duplicate field `is_error`",
// "invalid type: string \"x\", expected u32 at line 1 column 9").
//
// A record reader:
//
//   struct Usage { uint32_t input = 0; uint32_t output = 0; std::optional<uint32_t> cached; };
//
//   ReadResult<Usage> read_usage(JsonView v) {
//     Usage u;
//     ReadStatus s = read_struct(v, "TokenUsage", {
//         field("input_tokens", u.input),                        // required
//         field("output_tokens", u.output),
//         optional_field("cache_read_input_tokens", u.cached),   // missing or null: nullopt
//     });
//     return finish(std::move(s), std::move(u));
//   }
//
//   ReadResult<Usage> r = read_json_text(line, read_usage);  // parse, then read
//   if (!r) reply(r.error().message());    // "missing field `output_tokens` at line 1 column 20"
//   read_usage(some_nlohmann_json);      // the same reader on an already parsed value
//
// Records read from an object ignore unknown keys and reject a known key given twice. They may
// also be given as an array of their fields in declaration order ("positional form"): missing
// trailing fields that are not `field(...)` take their defaults; a missing required one fails
// with "invalid length 1, expected struct TokenUsage with 4 elements".
//
// Field kinds (each takes an optional reader: a function or small lambda JsonView ->
// ReadResult<T>, e.g. list_of(read_block); without one, JsonReader<T> is used, which knows bool,
// integers, double, std::string, nlohmann::json, std::vector<T>, std::map<std::string, T> and
// std::optional<T>):
//   field(key, out)            required; every JSON value must read as T (null too).
//   defaulted_field(key, out)  missing keeps `out` as it was; present must read as T.
//   optional_field(key, opt)   missing or null -> nullopt; otherwise must read as T.
//   lenient_field(key, opt)    missing, null or unreadable -> nullopt (handler params).
//
// Tagged variants ("type" anywhere in the object):
//
//   ReadResult<Item> read_item(JsonView v) {
//     auto t = read_tagged(v, "ToolContent", "type", {"text", "image"});
//     if (!t) return Failure{t.error()};
//     if (t->index == 0) {
//       Item::Text text;
//       ReadStatus s = t->read_fields("Text", {field("text", text.text)});
//       return finish(std::move(s), Item{std::move(text)});
//     }
//     ...
//   }
//
// Untagged alternatives: read_untagged<UserContent>(v, "UserContent", read_text, read_blocks).
// String enumerations: read_enum<StopReason>(v, {{"end_turn", StopReason::EndTurn}, ...}).
//
// Positions: values parsed from text carry their position, and an error reports the line and
// the column (1-based, counted in bytes) where the faulty value ends; values from nlohmann::json
// have none. Inside tagged and untagged values the fields are read without positions and an
// error takes the position of the enclosing record's member. The whole text is parsed before
// it is typed, so a syntax fault anywhere is reported before a type fault.
//
// Other source forms (config.toml) are read by the same readers through a JsonDocumentBuilder:
// each value keeps the span it had in its source, and an error about it carries that span.
//
// Lenient lookups, for request params where a value of the wrong type means "use the default":
//
//   std::string cwd = lenient_member<std::string>(params, "cwd").value_or(".");
//   uint32_t turns = lenient_member<uint32_t>(params, "max_turns").value_or(64);
//
// Views point into their document's storage (which stays put when the document is moved) or
// into the nlohmann::json they were made from; either must outlive them, so never keep a view
// of a temporary beyond the statement. Names passed to the readers (record, enum, variant and
// key names) are expected to be literals.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/result.h"

namespace vorandel_platform {

// ---------------------------------------------------------------------------------------------
// Errors

// Where a value of a built document stood in its source: 1-based lines and columns counted as
// that source counts them, the end just past the value.
struct SourceSpan {
  uint32_t line = 0;
  uint32_t column = 0;
  uint32_t end_line = 0;
  uint32_t end_column = 0;
};

struct ReadError {
  std::string detail;    // "missing field `x`"
  uint32_t line = 0;     // 0: no position known
  uint32_t column = 0;
  // Errors about a value of a built document: the whole value (`line` and `column` are its
  // start).
  std::optional<SourceSpan> span = std::nullopt;

  bool has_position() const { return line != 0; }
  // The detail followed by " at line L column C" when the position is known.
  std::string message() const;
};

template <class T>
using ReadResult = Result<T, ReadError>;
using ReadStatus = Result<void, ReadError>;

// The value, or the error of `status`.
template <class T>
ReadResult<T> finish(ReadStatus status, T value) {
  if (!status) return Failure{std::move(status).error()};
  return ReadResult<T>(std::move(value));
}

// Deepest nesting of arrays and objects a document may have.
inline constexpr int kMaxJsonDepth = 128;
// The longest text parse_json() reads, in bytes (a little less than 4 GiB): a longer one fails
// with "JSON text too long".
inline constexpr size_t kMaxJsonText = 0xFFFFFFF0u;

// ---------------------------------------------------------------------------------------------
// Documents and views

// DateTime: a date, time or date-time of a source form that has them (TOML), which JSON lacks;
// only built documents hold one. It reads as its source text where any value is accepted and
// as no typed value.
enum class JsonKind : uint8_t {
  Null,
  Bool,
  Unsigned,
  Signed,
  Float,
  String,
  Array,
  Object,
  DateTime
};

class JsonDocument;
class JsonView;

namespace json_detail {
struct Node;
struct DocumentData;
}  // namespace json_detail

struct JsonMember;
class JsonMembers;

// A cheap handle to one value of a JsonDocument or of an nlohmann::json.
class JsonView {
 public:
  JsonView(const nlohmann::json& value) : json_(&value) {}  // NOLINT: implicit on purpose

  JsonKind kind() const;
  bool is_null() const { return kind() == JsonKind::Null; }
  bool is_bool() const { return kind() == JsonKind::Bool; }
  bool is_number() const;
  bool is_string() const { return kind() == JsonKind::String; }
  bool is_array() const { return kind() == JsonKind::Array; }
  bool is_object() const { return kind() == JsonKind::Object; }

  // Accessors for the matching kind only.
  bool as_bool() const;
  uint64_t as_unsigned() const;
  int64_t as_signed() const;
  double as_double() const;       // any number
  std::string_view as_string() const;  // strings, and the source text of a DateTime

  size_t size() const;                          // elements or members, else 0
  JsonView element(size_t index) const;         // arrays: index < size()

  JsonMembers members() const;  // objects: in order, duplicates kept
  std::optional<JsonView> find(std::string_view key) const;  // last member with that key

  // A copy as nlohmann::json; of duplicate keys the last one wins. Values JSON cannot hold
  // (found only in built documents) become what a JSON host can read: a DateTime its source
  // text, a float that is not finite null.
  nlohmann::json to_json() const;
  // The value's JSON text as it stands in the parsed text; empty for values of an
  // nlohmann::json or of a built document.
  std::string_view text() const;

  // The same value, reporting no positions (used inside buffered tagged/untagged values).
  JsonView without_positions() const;
  bool has_position() const { return doc_ != nullptr && positioned_; }
  // Position (1-based line; column as bytes before it on its line) of byte offset `offset`.
  std::pair<uint32_t, uint32_t> position_of(size_t offset) const;
  // Byte offsets of the value in its text (0 when it has none).
  size_t begin_offset() const;
  size_t end_offset() const;
  // The span of a value of a built document (none for parsed text, nlohmann values and views
  // without positions).
  std::optional<SourceSpan> source_span() const;

 private:
  friend class JsonDocument;
  friend class JsonMemberIterator;
  friend class JsonMembers;
  JsonView(const json_detail::DocumentData* doc, const json_detail::Node* node)
      : doc_(doc), node_(node) {}

  const json_detail::DocumentData* doc_ = nullptr;
  const json_detail::Node* node_ = nullptr;
  const nlohmann::json* json_ = nullptr;
  bool positioned_ = true;
};

struct JsonMember {
  std::string_view key;
  JsonView key_view;   // the key as a string value (for its position)
  JsonView value;
};

class JsonMemberIterator {
 public:
  JsonMember operator*() const;
  JsonMemberIterator& operator++();
  bool operator==(const JsonMemberIterator& other) const;

 private:
  friend class JsonMembers;
  explicit JsonMemberIterator(JsonView owner) : owner_(owner) {}
  JsonView owner_;
  size_t index_ = 0;
  nlohmann::json::const_iterator it_;
};

class JsonMembers {
 public:
  explicit JsonMembers(JsonView owner) : owner_(owner) {}
  JsonMemberIterator begin() const;
  JsonMemberIterator end() const;

 private:
  JsonView owner_;
};

inline JsonMembers JsonView::members() const { return JsonMembers(*this); }

// The parsed form of one JSON text, or a built one. Movable (views stay valid), not copyable.
class JsonDocument {
 public:
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  JsonView root() const;

 private:
  friend class JsonParser;
  friend class JsonDocumentBuilder;
  JsonDocument();

  std::unique_ptr<json_detail::DocumentData> data_;
};

// Builds a document from a source form other than JSON text, value by value and depth first:
// a container's values go between its begin_ and end_ call, each object member as add_key()
// followed by its value. Every value takes the span it had in its source.
//
//   JsonDocumentBuilder b;
//   b.begin_object({1, 1, 2, 1});
//   b.add_key("port", {1, 1, 1, 5});
//   b.add_integer(8080, {1, 8, 1, 12});
//   b.end_object();
//   JsonDocument doc = std::move(b).finish();
class JsonDocumentBuilder {
 public:
  JsonDocumentBuilder();
  JsonDocumentBuilder(JsonDocumentBuilder&&) noexcept;
  JsonDocumentBuilder& operator=(JsonDocumentBuilder&&) noexcept;
  ~JsonDocumentBuilder();

  void add_null(SourceSpan at);
  void add_bool(bool value, SourceSpan at);
  void add_integer(int64_t value, SourceSpan at);
  void add_float(double value, SourceSpan at);  // not-finite values allowed
  void add_string(std::string_view value, SourceSpan at);
  void add_date_time(std::string_view source_text, SourceSpan at);
  void begin_array(SourceSpan at);
  void end_array();
  void begin_object(SourceSpan at);
  void add_key(std::string_view key, SourceSpan at);
  void end_object();

  // The document of the one root value added, every container closed.
  JsonDocument finish() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Parses exactly one JSON value (surrounding JSON white space allowed). Faults read like
// "expected value at line 1 column 1", "EOF while parsing an object at line 1 column 1",
// "trailing characters at line 1 column 4", "recursion limit exceeded at line 1 column 128".
// Arrays and objects may nest `max_depth - 1` levels deep; a reader of text this system wrote
// gives itself more room than outside input gets.
ReadResult<JsonDocument> parse_json(std::string_view text, int max_depth = kMaxJsonDepth);

// Checks the whole text as parse_json does (the same faults at the same positions) but
// unpacks only the outermost value: the members or elements of the root keep their kind,
// position and text(), and those that are arrays or objects are left packed: they have no
// elements or members (size() is 0), and to_json() reads them from their text. For
// envelopes whose payload belongs to someone else: a huge payload costs one scan, no tree.
// The document does not copy `text`, which must outlive it and its views.
ReadResult<JsonDocument> parse_json_outline(std::string_view text);

// Parses and converts to nlohmann::json (of duplicate keys the last one wins).
ReadResult<nlohmann::json> parse_json_value(std::string_view text, int max_depth = kMaxJsonDepth);

// Parses `text` and reads its root with `reader` (a callable JsonView -> ReadResult<T>).
template <class F>
auto read_json_text(std::string_view text, F&& reader, int max_depth = kMaxJsonDepth)
    -> decltype(reader(std::declval<JsonView>())) {
  auto doc = parse_json(text, max_depth);
  if (!doc) return Failure{std::move(doc).error()};
  return reader(doc->root());
}

// How deeply arrays and objects nest in `value`: 0 for a scalar, 1 for [] or {}. Stops
// counting past `limit` (returns limit + 1), so that a caller testing a bound never walks
// further than it.
int json_depth(const nlohmann::json& value, int limit);

// ---------------------------------------------------------------------------------------------
// Error texts, for readers written by hand

// How an offending value is named: "null", "boolean `true`", "integer `-1`",
// "floating point `1.5`" ("NaN", "inf", "-inf" for floats that are not finite), "string \"x\"",
// "sequence", "map", "datetime".
std::string describe_unexpected(JsonView value);

// "invalid type: {found}, expected {expected}", positioned at the end of `found`.
ReadError invalid_type(JsonView found, std::string_view expected);
// "invalid value: {found}, expected {expected}".
ReadError invalid_value(JsonView found, std::string_view expected);
// "invalid length {length}, expected {expected}", positioned at the end of `at`.
ReadError invalid_length(JsonView at, size_t length, std::string_view expected);
// "invalid length {length}, expected {expecting} with {fields} element(s)": a record's
// positional form with another number of values than it takes.
ReadError invalid_record_length(JsonView at, size_t length, std::string_view expecting,
                                size_t fields);
// "unknown variant `{name}`, expected `a` or `b`" / "expected one of `a`, `b`, `c`".
ReadError unknown_variant(JsonView at, std::string_view name,
                          std::initializer_list<std::string_view> expected);
ReadError unknown_variant(JsonView at, std::string_view name,
                          const std::vector<std::string_view>& expected);
// Any message, positioned at the end of `at`.
ReadError error_at(JsonView at, std::string message);
// Gives `error` the position of the end of `at` when it has none yet.
ReadError with_position(ReadError error, JsonView at);

// ---------------------------------------------------------------------------------------------
// Primitive readers

ReadResult<bool> read_bool(JsonView v);                // expected "a boolean"
ReadResult<uint32_t> read_u32(JsonView v);             // non-negative integer in range
ReadResult<uint64_t> read_u64(JsonView v);
ReadResult<int32_t> read_i32(JsonView v);
ReadResult<int64_t> read_i64(JsonView v);
ReadResult<double> read_f64(JsonView v);               // any number
ReadResult<std::string> read_string(JsonView v);       // expected "a string"
ReadResult<nlohmann::json> read_any(JsonView v);       // any value, null included

template <class T>
struct JsonReader;  // specialise with `static ReadResult<T> read(JsonView)` for your own types

template <> struct JsonReader<bool> { static ReadResult<bool> read(JsonView v) { return read_bool(v); } };
template <> struct JsonReader<uint32_t> { static ReadResult<uint32_t> read(JsonView v) { return read_u32(v); } };
template <> struct JsonReader<uint64_t> { static ReadResult<uint64_t> read(JsonView v) { return read_u64(v); } };
template <> struct JsonReader<int32_t> { static ReadResult<int32_t> read(JsonView v) { return read_i32(v); } };
template <> struct JsonReader<int64_t> { static ReadResult<int64_t> read(JsonView v) { return read_i64(v); } };
template <> struct JsonReader<double> { static ReadResult<double> read(JsonView v) { return read_f64(v); } };
template <> struct JsonReader<std::string> { static ReadResult<std::string> read(JsonView v) { return read_string(v); } };
template <> struct JsonReader<nlohmann::json> { static ReadResult<nlohmann::json> read(JsonView v) { return read_any(v); } };

template <class T>
ReadResult<T> read_as(JsonView v) { return JsonReader<T>::read(v); }

// ---------------------------------------------------------------------------------------------
// Lenient lookups

// The value read as T, or nothing when it does not read as T (null included). For u32 that is
// exactly the integers 0 to 4294967295: a negative, larger or fractional number is no value,
// never a wrapped one.
template <class T>
std::optional<T> lenient_as(JsonView v) {
  auto r = JsonReader<T>::read(v);
  if (!r) return std::nullopt;
  return std::optional<T>(std::move(*r));
}

// The member `key` of `object` read as T; nothing when `object` is not an object, has no such
// member or the member does not read as T.
template <class T>
std::optional<T> lenient_member(JsonView object, std::string_view key) {
  const std::optional<JsonView> value = object.find(key);
  if (!value) return std::nullopt;
  return lenient_as<T>(*value);
}

// The string elements of `array` in order, other elements skipped; empty when it is not an
// array.
std::vector<std::string> lenient_strings(JsonView array);

// The member `key` of `object` as it stands, for callers that keep the raw value; null when
// `object` is not an object or has no such member.
inline const nlohmann::json* find_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Gives the position of an element-level error without one (see "Positions" above).
ReadError fix_member_error(ReadError error, JsonView container, JsonView member, bool last);

// A JSON array read element by element with `reader`; expected "a sequence".
template <class F>
auto read_list(JsonView v, F&& reader)
    -> ReadResult<std::vector<typename decltype(reader(std::declval<JsonView>()))::value_type>> {
  using T = typename decltype(reader(std::declval<JsonView>()))::value_type;
  if (!v.is_array()) return Failure{invalid_type(v, "a sequence")};
  std::vector<T> out;
  const size_t n = v.size();
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    JsonView element = v.element(i);
    auto item = reader(element);
    if (!item) return Failure{fix_member_error(std::move(item).error(), v, element, i + 1 == n)};
    out.push_back(std::move(*item));
  }
  return out;
}

// A reader of lists usable as a field reader: field("content", m.content, list_of(read_block)).
template <class F>
auto list_of(F reader) {
  return [reader](JsonView v) { return read_list(v, reader); };
}

template <class T>
struct JsonReader<std::vector<T>> {
  static ReadResult<std::vector<T>> read(JsonView v) { return read_list(v, &JsonReader<T>::read); }
};

// A JSON object as a map; expected "a map"; of duplicate keys the last one wins.
template <class F>
auto read_map(JsonView v, F&& reader)
    -> ReadResult<std::map<std::string, typename decltype(reader(std::declval<JsonView>()))::value_type>> {
  using T = typename decltype(reader(std::declval<JsonView>()))::value_type;
  if (!v.is_object()) return Failure{invalid_type(v, "a map")};
  std::map<std::string, T> out;
  const size_t n = v.size();
  size_t i = 0;
  for (const JsonMember& m : v.members()) {
    ++i;
    auto item = reader(m.value);
    if (!item) return Failure{fix_member_error(std::move(item).error(), v, m.value, i == n)};
    out.insert_or_assign(std::string(m.key), std::move(*item));
  }
  return out;
}

template <class T>
struct JsonReader<std::map<std::string, T>> {
  static ReadResult<std::map<std::string, T>> read(JsonView v) {
    return read_map(v, &JsonReader<T>::read);
  }
};

// null reads as nullopt, anything else as T.
template <class T>
struct JsonReader<std::optional<T>> {
  static ReadResult<std::optional<T>> read(JsonView v) {
    if (v.is_null()) return std::optional<T>();
    auto r = JsonReader<T>::read(v);
    if (!r) return Failure{std::move(r).error()};
    return std::optional<T>(std::move(*r));
  }
};

// ---------------------------------------------------------------------------------------------
// Records

enum class FieldPresence : uint8_t { Required, Defaulted, Optional, Lenient };

// One field of a record: its key, its presence rule, where its value goes and how it is read.
// Made by the field functions below; the reader is copied into the FieldSpec, so it must be a
// small trivially copyable callable (a function, a lambda capturing a few references).
struct FieldSpec {
  static constexpr size_t kReaderSize = 32;

  std::string_view key;
  FieldPresence presence = FieldPresence::Required;
  ReadStatus (*read)(JsonView value, void* out, const void* reader) = nullptr;
  void (*reset)(void* out) = nullptr;   // Optional and Lenient fields: clear to nullopt
  void* out = nullptr;
  alignas(std::max_align_t) unsigned char reader[kReaderSize] = {};
};

namespace json_detail {
template <class T, class F>
ReadStatus read_into(JsonView v, void* out, const void* reader) {
  auto r = (*std::launder(static_cast<const F*>(reader)))(v);
  if (!r) return Failure{std::move(r).error()};
  *static_cast<T*>(out) = std::move(*r);
  return {};
}
template <class T, class F>
ReadStatus read_into_optional(JsonView v, void* out, const void* reader) {
  auto r = (*std::launder(static_cast<const F*>(reader)))(v);
  if (!r) return Failure{std::move(r).error()};
  static_cast<std::optional<T>*>(out)->emplace(std::move(*r));
  return {};
}
template <class T>
void reset_optional(void* out) { static_cast<std::optional<T>*>(out)->reset(); }

template <class T, class F>
FieldSpec make_field(std::string_view key, FieldPresence presence, void* out, F reader,
                     bool optional) {
  static_assert(std::is_trivially_copyable_v<F> && sizeof(F) <= FieldSpec::kReaderSize &&
                    alignof(F) <= alignof(std::max_align_t),
                "a field reader must be a function or a small lambda capturing references");
  FieldSpec spec;
  spec.key = key;
  spec.presence = presence;
  spec.read = optional ? &read_into_optional<T, F> : &read_into<T, F>;
  spec.reset = optional ? &reset_optional<T> : nullptr;
  spec.out = out;
  ::new (static_cast<void*>(spec.reader)) F(reader);
  return spec;
}

template <class T>
using DefaultReader = ReadResult<T> (*)(JsonView);
}  // namespace json_detail

template <class T, class F = json_detail::DefaultReader<T>>
FieldSpec field(std::string_view key, T& out, F reader = &JsonReader<T>::read) {
  return json_detail::make_field<T>(key, FieldPresence::Required, &out, reader, false);
}
template <class T, class F = json_detail::DefaultReader<T>>
FieldSpec defaulted_field(std::string_view key, T& out, F reader = &JsonReader<T>::read) {
  return json_detail::make_field<T>(key, FieldPresence::Defaulted, &out, reader, false);
}
template <class T, class F = json_detail::DefaultReader<T>>
FieldSpec optional_field(std::string_view key, std::optional<T>& out,
                         F reader = &JsonReader<T>::read) {
  return json_detail::make_field<T>(key, FieldPresence::Optional, &out, reader, true);
}
template <class T, class F = json_detail::DefaultReader<T>>
FieldSpec lenient_field(std::string_view key, std::optional<T>& out,
                        F reader = &JsonReader<T>::read) {
  return json_detail::make_field<T>(key, FieldPresence::Lenient, &out, reader, true);
}

// Reads a record from an object (or its positional array form); `name` is the record's name
// as it appears in "invalid type: ..., expected struct {name}".
ReadStatus read_struct(JsonView v, std::string_view name, std::initializer_list<FieldSpec> fields);

// The same with the whole expectation text given ("struct variant ToolContent::Text").
ReadStatus read_fields(JsonView v, std::string_view expecting,
                       std::initializer_list<FieldSpec> fields);

// ---------------------------------------------------------------------------------------------
// Variants

// An internally tagged value whose tag has been read.
struct TaggedValue {
  size_t index = 0;              // position of the tag in the list given to read_tagged
  std::string_view tag_key;
  std::string_view enum_name;
  JsonView body;                 // the object (or array) without positions
  // Reads the chosen variant's fields from the object, the tag key excluded, or from the
  // elements after the tag in the positional form. `variant` names it in messages:
  // "struct variant {enum_name}::{variant}".
  ReadStatus read_fields(std::string_view variant, std::initializer_list<FieldSpec> fields) const;
};

// Finds `tag_key` anywhere in the object (or first in an array) and matches its value against
// `variants`. Faults: "invalid type: {found}, expected internally tagged enum {enum_name}",
// "missing field `type`", "duplicate field `type`", "invalid type: {found}, expected variant
// identifier", "unknown variant `x`, expected ...".
ReadResult<TaggedValue> read_tagged(JsonView v, std::string_view enum_name,
                                    std::string_view tag_key,
                                    std::initializer_list<std::string_view> variants);

// A string naming one of `variants`; returns its index. Faults: "unknown variant ...", and
// "invalid type: {found}, expected {expecting}" for a value that is not a string.
ReadResult<size_t> read_variant_index(JsonView v, std::initializer_list<std::string_view> variants,
                                      std::string_view expecting = "variant identifier");

// A string enumeration: read_enum<StopReason>(v, {{"end_turn", StopReason::EndTurn}, ...}).
template <class E>
ReadResult<E> read_enum(JsonView v, std::initializer_list<std::pair<std::string_view, E>> names) {
  if (!v.is_string()) return Failure{invalid_type(v, "string or map")};
  const std::string_view s = v.as_string();
  for (const auto& [name, value] : names)
    if (name == s) return value;
  std::vector<std::string_view> expected;
  expected.reserve(names.size());
  for (const auto& entry : names) expected.push_back(entry.first);
  return Failure{unknown_variant(v, s, expected)};
}

// Tries each alternative (callables JsonView -> ReadResult<T> or ReadResult<U> convertible to T)
// in order on the value without positions; when none reads it, fails with
// "data did not match any variant of untagged enum {enum_name}".
ReadError untagged_mismatch(std::string_view enum_name);

template <class T, class... Alternatives>
ReadResult<T> read_untagged(JsonView v, std::string_view enum_name, const Alternatives&... alts) {
  const JsonView plain = v.without_positions();
  std::optional<T> found;
  auto attempt = [&](const auto& alt) {
    if (found) return;
    auto r = alt(plain);
    if (r) found.emplace(T(std::move(*r)));
  };
  (attempt(alts), ...);
  if (found) return std::move(*found);
  return Failure{untagged_mismatch(enum_name)};
}

}  // namespace vorandel_platform
