// The typed-reading toolkit: error texts, primitive readers, records and variants. The texts
// ("invalid type: string \"a\", expected u32", "missing field `id`", ...) are fixed: hosts
// and stored files already expect them.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/json_document.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_platform {

namespace {

// Turns JsonView values into typed results, or into a ReadError that carries a fixed text and,
// where known, a position. Primitive readers check the value's kind and return the value or a
// Failure. Record readers walk a list of FieldSpec entries, storing fields through their
// callbacks, and accept either an object matched by key or an array matched by order. Tagged
// variants take two steps: read_tagged picks the variant index, then TaggedValue::read_fields
// reads the same body and skips the tag. Errors made without a position can get one from the
// enclosing record through fix_member_error.
ReadError positioned(JsonView at, size_t offset, std::string message) {
  ReadError error{std::move(message)};
  // A recorded span wins over the offset. The offset is turned into line and column only for a
  // view that has a position but no span; with neither, the error stays without a position.
  if (const std::optional<SourceSpan> span = at.source_span()) {
    error.line = span->line;
    error.column = span->column;
    error.span = span;
  } else if (at.has_position()) {
    auto [line, column] = at.position_of(offset);
    error.line = line;
    error.column = column;
  }
  return error;
}

std::string one_of(const std::string_view* names, size_t count) {
  if (count == 1) return fmt::format("`{}`", names[0]);
  if (count == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  // An empty list would end up here as a bare "one of ", which is why unknown_variant_impl handles
  // a count of zero before calling.
  std::string out = "one of ";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

ReadError unknown_variant_impl(JsonView at, std::string_view name, const std::string_view* names,
                               size_t count) {
  if (count == 0) return error_at(at, fmt::format("unknown variant `{}`, there are no variants", name));
  return error_at(at, fmt::format("unknown variant `{}`, expected {}", name, one_of(names, count)));
}

template <class Int>
ReadResult<Int> read_integer(JsonView v, const char* type_name) {
  constexpr auto lo = std::numeric_limits<Int>::min();
  constexpr auto hi = std::numeric_limits<Int>::max();
  switch (v.kind()) {
    case JsonKind::Unsigned: {
      const uint64_t u = v.as_unsigned();
      // Compared as uint64_t before narrowing, so nothing is cut off first: 4294967296 read as u32
      // fails here instead of becoming 0.
      if (u <= static_cast<uint64_t>(hi)) return static_cast<Int>(u);
      return Failure{invalid_value(v, type_name)};
    }
    case JsonKind::Signed: {
      const int64_t s = v.as_signed();
      // An unsigned target has no branch here, so -1 read as u32 is an invalid value. For a signed
      // target only the lower bound is tested, because kind_of reports Signed just for negative
      // numbers.
      if constexpr (std::is_signed_v<Int>) {
        if (s >= static_cast<int64_t>(lo)) return static_cast<Int>(s);
      }
      return Failure{invalid_value(v, type_name)};
    }
    default:
      // Floats land here too, even whole ones: 1.0 is an invalid type for u32, not an invalid
      // value.
      return Failure{invalid_type(v, type_name)};
  }
}

// What a record reader says it expected: prefix + name + suffix, built only on failure.
struct Expecting {
  // These are views, not copies, so the texts they point to must outlive the read call.
  std::string_view prefix, name, separator, suffix;
  std::string text() const { return fmt::format("{}{}{}{}", prefix, name, separator, suffix); }
};

ReadStatus read_one(const FieldSpec& f, JsonView value) {
  // For both presences null means "no value" and resets the target. reset is called unchecked
  // here, so such specs must supply one.
  if (f.presence == FieldPresence::Optional || f.presence == FieldPresence::Lenient) {
    if (value.is_null()) {
      f.reset(f.out);
      return {};
    }
    ReadStatus s = f.read(value, f.out, f.reader);
    // A Lenient field swallows the read error and resets the target, so nothing half-read is left
    // in it. An Optional field still reports a bad value that is not null.
    if (!s && f.presence == FieldPresence::Lenient) {
      f.reset(f.out);
      return {};
    }
    return s;
  }
  // Null gets no special treatment for other presences; the field's own reader decides whether to
  // accept it.
  return f.read(value, f.out, f.reader);
}

void leave_absent(const FieldSpec& f) {
  // Without a reset callback the target keeps whatever it held before the read, so a default set
  // by the caller survives.
  if (f.reset) f.reset(f.out);
}

ReadStatus read_object_fields(JsonView v, const Expecting&, std::initializer_list<FieldSpec> fields,
                              std::string_view skip_key) {
  const size_t count = fields.size();
  // Records of up to 32 fields track what was seen on the stack; larger ones use the vector, which
  // otherwise stays empty.
  char small_seen[32] = {};
  std::vector<char> large_seen(count > 32 ? count : 0);
  char* seen = count > 32 ? large_seen.data() : small_seen;
  const FieldSpec* specs = fields.begin();
  const size_t members = v.size();
  size_t index = 0;
  for (const JsonMember& m : v.members()) {
    // Counted before any skip, so index == members marks the last member of the object even when
    // tags or unknown keys came earlier.
    ++index;
    if (!skip_key.empty() && m.key == skip_key) continue;
    size_t k = 0;
    while (k < count && specs[k].key != m.key) ++k;
    if (k == count) continue;  // unknown keys are ignored
    // Only keys that match a spec are checked for repeats; a repeated unknown key has already been
    // passed over. The error points at the second key, not its value.
    if (seen[k]) return Failure{error_at(m.key_view, fmt::format("duplicate field `{}`", m.key))};
    seen[k] = true;
    ReadStatus s = read_one(specs[k], m.value);
    if (!s) return Failure{fix_member_error(std::move(s).error(), v, m.value, index == members)};
  }
  // Runs after all members, so a bad or duplicate member is reported ahead of a missing one.
  // Missing fields are found in spec order, whatever the order in the input.
  for (size_t k = 0; k < count; ++k) {
    if (seen[k]) continue;
    if (specs[k].presence == FieldPresence::Required)
      return Failure{error_at(v, fmt::format("missing field `{}`", specs[k].key))};
    leave_absent(specs[k]);
  }
  return {};
}

ReadStatus read_positional_fields(JsonView v, const Expecting& expecting,
                                  std::initializer_list<FieldSpec> fields, size_t skip) {
  const size_t count = fields.size();
  // The caller must make sure the array holds at least skip elements, or this unsigned subtraction
  // wraps. read_tagged does so by failing on an empty array.
  const size_t given = v.size() - skip;
  const FieldSpec* specs = fields.begin();
  for (size_t k = 0; k < count; ++k) {
    // The array may be shorter than the spec list as long as the specs beyond its end are not
    // Required.
    if (k >= given) {
      if (specs[k].presence == FieldPresence::Required)
        return Failure{invalid_record_length(v, given, expecting.text(), count)};
      leave_absent(specs[k]);
      continue;
    }
    const JsonView element = v.element(skip + k);
    ReadStatus s = read_one(specs[k], element);
    if (!s) return Failure{fix_member_error(std::move(s).error(), v, element, k + 1 == given)};
  }
  if (given > count) {
    const JsonView extra = v.element(skip + count);
    // A parser of JSON text stops right at the surplus value; other sources have no such stop.
    if (extra.has_position() && !extra.source_span())
      return Failure{positioned(extra, extra.begin_offset() + 1, "trailing characters")};
    // given leaves out the tag element: a tag followed by three values for two fields reports
    // length 3.
    return Failure{invalid_length(v, given, "fewer elements in array")};
  }
  return {};
}

ReadStatus read_fields_impl(JsonView v, const Expecting& expecting,
                            std::initializer_list<FieldSpec> fields, std::string_view skip_key,
                            size_t skip_elements) {
  if (v.is_object()) return read_object_fields(v, expecting, fields, skip_key);
  if (v.is_array()) return read_positional_fields(v, expecting, fields, skip_elements);
  return Failure{invalid_type(v, expecting.text())};
}

}  // namespace

std::string ReadError::message() const {
  if (!has_position()) return detail;
  return fmt::format("{} at line {} column {}", detail, line, column);
}

std::string describe_unexpected(JsonView value) {
  switch (value.kind()) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonKind::Unsigned: return fmt::format("integer `{}`", value.as_unsigned());
    case JsonKind::Signed: return fmt::format("integer `{}`", value.as_signed());
    case JsonKind::Float: {
      const double d = value.as_double();
      // Handled before format_json_double, which would write both NaN and infinities as null.
      if (std::isnan(d)) return "floating point `NaN`";
      if (std::isinf(d)) return d < 0 ? "floating point `-inf`" : "floating point `inf`";
      return fmt::format("floating point `{}`", format_json_double(d));
    }
    case JsonKind::String: return "string " + debug_quoted(value.as_string());
    case JsonKind::Array: return "sequence";
    case JsonKind::Object: return "map";
    case JsonKind::DateTime:
      return "datetime";
  }
  return "null";
}

// Points at the end of the value, where a reader that has just consumed it would stand.
ReadError error_at(JsonView at, std::string message) {
  return positioned(at, at.end_offset(), std::move(message));
}

ReadError with_position(ReadError error, JsonView at) {
  // The innermost position is kept: an enclosing record never overwrites one that a nested reader
  // has set.
  if (error.has_position() || !at.has_position()) return error;
  ReadError fixed = error_at(at, std::move(error.detail));
  return fixed;
}

// For {"a":1,"b":"x"}, an error without a position in a is placed at the end of its value 1, while
// one in b is placed at the end of the whole object.
ReadError fix_member_error(ReadError error, JsonView container, JsonView member, bool last) {
  // A reader stops right after the faulty member, and after the closing bracket too when the
  // member was the last one.
  return with_position(std::move(error), last ? container : member);
}

ReadError invalid_type(JsonView found, std::string_view expected) {
  return error_at(found, fmt::format("invalid type: {}, expected {}", describe_unexpected(found), expected));
}

// For a value of an acceptable kind that the target cannot hold, such as an integer out of range;
// a wrong kind goes to invalid_type.
ReadError invalid_value(JsonView found, std::string_view expected) {
  return error_at(found, fmt::format("invalid value: {}, expected {}", describe_unexpected(found), expected));
}

ReadError invalid_length(JsonView at, size_t length, std::string_view expected) {
  return error_at(at, fmt::format("invalid length {}, expected {}", length, expected));
}

// With expecting "struct P", length 1 and two fields, the text is "invalid length 1, expected
// struct P with 2 elements".
ReadError invalid_record_length(JsonView at, size_t length, std::string_view expecting,
                                size_t fields) {
  return invalid_length(
      at, length, fmt::format("{} with {} element{}", expecting, fields, fields == 1 ? "" : "s"));
}

ReadError unknown_variant(JsonView at, std::string_view name,
                          std::initializer_list<std::string_view> expected) {
  return unknown_variant_impl(at, name, expected.begin(), expected.size());
}

ReadError unknown_variant(JsonView at, std::string_view name,
                          const std::vector<std::string_view>& expected) {
  return unknown_variant_impl(at, name, expected.data(), expected.size());
}

// Takes no view, so the error starts without a position.
ReadError untagged_mismatch(std::string_view enum_name) {
  return ReadError{fmt::format("data did not match any variant of untagged enum {}", enum_name)};
}

ReadResult<bool> read_bool(JsonView v) {
  if (v.is_bool()) return v.as_bool();
  return Failure{invalid_type(v, "a boolean")};
}

ReadResult<uint32_t> read_u32(JsonView v) { return read_integer<uint32_t>(v, "u32"); }
ReadResult<uint64_t> read_u64(JsonView v) { return read_integer<uint64_t>(v, "u64"); }
ReadResult<int32_t> read_i32(JsonView v) { return read_integer<int32_t>(v, "i32"); }
ReadResult<int64_t> read_i64(JsonView v) { return read_integer<int64_t>(v, "i64"); }

ReadResult<double> read_f64(JsonView v) {
  // Integers are accepted as well and converted to double, so those beyond 2^53 may be rounded.
  if (v.is_number()) return v.as_double();
  return Failure{invalid_type(v, "f64")};
}

ReadResult<std::string> read_string(JsonView v) {
  if (v.is_string()) return std::string(v.as_string());
  return Failure{invalid_type(v, "a string")};
}

ReadResult<nlohmann::json> read_any(JsonView v) { return v.to_json(); }

// Never fails: a value that is not an array gives an empty list, and other items are dropped, so
// ["a",1,"b"] yields a and b. Indexes in the result therefore need not match the array.
std::vector<std::string> lenient_strings(JsonView array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (size_t i = 0; i < array.size(); ++i) {
    if (JsonView item = array.element(i); item.is_string()) out.emplace_back(item.as_string());
  }
  return out;
}

ReadStatus read_struct(JsonView v, std::string_view name, std::initializer_list<FieldSpec> fields) {
  return read_fields_impl(v, Expecting{"struct ", name, "", ""}, fields, {}, 0);
}

ReadStatus read_fields(JsonView v, std::string_view expecting,
                       std::initializer_list<FieldSpec> fields) {
  return read_fields_impl(v, Expecting{expecting, "", "", ""}, fields, {}, 0);
}

ReadStatus TaggedValue::read_fields(std::string_view variant,
                                    std::initializer_list<FieldSpec> fields) const {
  // The same body still holds the tag, so it is passed over by key in an object and as element 0
  // in an array. On failure the expected text reads like "struct variant E::V".
  return read_fields_impl(body, Expecting{"struct variant ", enum_name, "::", variant}, fields,
                          tag_key, 1);
}

// The result is the name's place in variants, so callers that switch on it depend on the order of
// that list. Matching is exact.
ReadResult<size_t> read_variant_index(JsonView v, std::initializer_list<std::string_view> variants,
                                      std::string_view expecting) {
  if (!v.is_string()) return Failure{invalid_type(v, expecting)};
  const std::string_view s = v.as_string();
  size_t k = 0;
  for (std::string_view name : variants) {
    if (name == s) return k;
    ++k;
  }
  return Failure{unknown_variant(v, s, variants)};
}

ReadResult<TaggedValue> read_tagged(JsonView v, std::string_view enum_name,
                                    std::string_view tag_key,
                                    std::initializer_list<std::string_view> variants) {
  std::optional<size_t> index;
  if (v.is_object()) {
    for (const JsonMember& m : v.members()) {
      if (m.key != tag_key) continue;
      // The loop goes on after the tag is found so that a second tag is caught, wherever it stands
      // among the members.
      if (index) return Failure{error_at(m.key_view, fmt::format("duplicate field `{}`", tag_key))};
      auto k = read_variant_index(m.value, variants);
      if (!k) return Failure{std::move(k).error()};
      index = *k;
    }
  } else if (v.is_array()) {
    if (v.size() > 0) {
      auto k = read_variant_index(v.element(0), variants);
      if (!k) return Failure{std::move(k).error()};
      index = *k;
    }
  } else {
    return Failure{invalid_type(v, fmt::format("internally tagged enum {}", enum_name))};
  }
  // Reached for an object without the tag key and for an empty array.
  if (!index) return Failure{error_at(v, fmt::format("missing field `{}`", tag_key))};
  // The body drops its positions, so errors inside the variant no longer point at the exact
  // member. The tag errors above were made from v and keep theirs.
  return TaggedValue{*index, tag_key, enum_name, v.without_positions()};
}

// Scalars count 0 and an empty container 1. The result stops at limit + 1, which means "too deep":
// with limit 2, [[[]]] gives 3, and so does anything deeper. This also bounds the recursion on
// hostile nesting.
int json_depth(const nlohmann::json& value, int limit) {
  if (!value.is_structured()) return 0;
  if (limit <= 0) return 1;  // past the limit already: no need to look inside
  int deepest = 0;
  for (const auto& item : value) {  // the elements, or the members' values
    deepest = std::max(deepest, json_depth(item, limit - 1));
    if (deepest >= limit) break;
  }
  return deepest + 1;
}

}  // namespace vorandel_platform
