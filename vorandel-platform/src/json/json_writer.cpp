// Compact and pretty JSON text of nlohmann values, written by walking the value: nlohmann's own
// dump throws on invalid UTF-8 and does not always give the shortest double.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_platform {
namespace {

// Writes nlohmann values as JSON text by walking them recursively and appending to one output
// string. Writer handles layout and nesting, and hands strings to write_json_string_to and floats
// to format_json_double_to, which can also be called on their own. Invalid UTF-8 is replaced and
// non-finite numbers become null, so neither makes the writer fail. The same template serves json
// and ordered_json, and the public functions only choose the type, the layout and whether to
// append.
constexpr std::string_view kHex = "0123456789abcdef";

// Bytes from 0x80 up are not escaped in the end, but they must stop the fast copy so that their
// UTF-8 can be checked.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

template <class Json>
class Writer {
 public:
  Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  // Reads each value through a pointer to its stored type, which avoids conversions and copies. It
  // calls itself once per nesting level, so the stack grows with the depth of the value.
  void value(const Json& j) {
    switch (j.type()) {
      case nlohmann::json::value_t::null:
      case nlohmann::json::value_t::discarded:
        out_ += "null";
        break;
      case nlohmann::json::value_t::boolean:
        out_ += *j.template get_ptr<const typename Json::boolean_t*>() ? "true" : "false";
        break;
      case nlohmann::json::value_t::number_integer:
        integer(*j.template get_ptr<const typename Json::number_integer_t*>());
        break;
      case nlohmann::json::value_t::number_unsigned:
        integer(*j.template get_ptr<const typename Json::number_unsigned_t*>());
        break;
      case nlohmann::json::value_t::number_float:
        format_json_double_to(out_, *j.template get_ptr<const typename Json::number_float_t*>());
        break;
      case nlohmann::json::value_t::string:
        write_json_string_to(out_, *j.template get_ptr<const typename Json::string_t*>());
        break;
      case nlohmann::json::value_t::binary: {
        // JSON has no binary type, so the bytes are written as an array of numbers from 0 to 255.
        const auto& bytes = *j.template get_ptr<const typename Json::binary_t*>();
        open('[');
        for (size_t i = 0; i < bytes.size(); ++i) {
          element(i == 0);
          integer(static_cast<uint64_t>(bytes[i]));
        }
        close(']', !bytes.empty());
        break;
      }
      case nlohmann::json::value_t::array: {
        const auto& items = *j.template get_ptr<const typename Json::array_t*>();
        open('[');
        bool first = true;
        for (const auto& item : items) {
          element(first);
          first = false;
          value(item);
        }
        close(']', !items.empty());
        break;
      }
      case nlohmann::json::value_t::object: {
        const auto& members = *j.template get_ptr<const typename Json::object_t*>();
        open('{');
        bool first = true;
        // Follows the container's own order: sorted by key for json, insertion order for
        // ordered_json.
        for (const auto& [key, item] : members) {
          element(first);
          first = false;
          write_json_string_to(out_, key);
          out_ += pretty_ ? ": " : ":";
          value(item);
        }
        close('}', !members.empty());
        break;
      }
    }
  }

 private:
  template <class Int>
  void integer(Int v) {
    // Large enough for any 64-bit integer, which needs at most 20 characters with its sign.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }
  void open(char c) {
    out_ += c;
    ++depth_;
  }
  // Call before each item. The comma is written ahead of every item but the first, so none is left
  // trailing.
  void element(bool first) {
    if (!first) out_ += ',';
    if (pretty_) newline();
  }
  void close(char c, bool had_items) {
    // The depth drops before the line break so that the closing bracket lines up with the line
    // that opened it. Empty containers get no break and stay as [] or {}.
    --depth_;
    if (pretty_ && had_items) newline();
    out_ += c;
  }
  void newline() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  bool pretty_;
  size_t depth_ = 0;
};

template <class Json>
std::string write(const Json& value, bool pretty) {
  std::string out;
  Writer<Json>(out, pretty).value(value);
  return out;
}

}  // namespace

void write_json_string_to(std::string& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  // Room for the text and its two quotes; escapes may still make the string grow.
  out.reserve(out.size() + n + 2);
  out += '"';
  size_t i = 0;
  while (i < n) {
    size_t run = i;
    while (run < n && !needs_escape(s[run])) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c >= 0x80) {
      // A valid sequence is copied; an invalid one's maximal subpart becomes one U+FFFD.
      const int len = utf8_sequence_length(text, i);
      if (len > 0) {
        out.append(text.data() + i, static_cast<size_t>(len));
        i += static_cast<size_t>(len);
      } else {
        out += "\xEF\xBF\xBD";
        // A negative length gives the number of bad bytes to step over, so the loop moves on past
        // them.
        i += static_cast<size_t>(-len);
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out += '"';
}

// The shortest digits that read back to the same double, laid out in plain decimal with at
// least one fractional digit ("1.0", "0.0001") for decimal exponents from -5 to 15 and in
// scientific form ("1e300", "1.5e-7") outside.
void format_json_double_to(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    // Zero is handled apart to keep the sign of negative zero.
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  char buf[40];
  // Without a precision, to_chars gives the shortest digits that read back to the same double; the
  // code below only rearranges them.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[20];
  int length = 0;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') digits[length++] = *p;
    ++p;
  }
  int exp10 = 0;
  // from_chars rejects a leading plus, so it is stepped over; a minus is parsed as part of the
  // number.
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exp10);
  // For 1234.5 the digits are 12345 and exp10 is 3, so kk is 4 and k is -1.
  const int kk = exp10 + 1;      // value = 0.digits * 10^kk
  const int k = kk - length;     // value = digits * 10^k
  if (k >= 0 && kk <= 16) {
    // Whole numbers: 1500 has digits 15, kk 4 and k 2, so two zeros and ".0" are added to give
    // 1500.0.
    out.append(digits, length);
    out.append(k, '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: with kk 4, 12345 splits into 1234.5.
    out.append(digits, kk);
    out += '.';
    out.append(digits + kk, length - kk);
  } else if (kk > -5 && kk <= 0) {
    // For 0.00015 the digits are 15 and kk is -3, so three zeros go in after the point.
    out += "0.";
    out.append(-kk, '0');
    out.append(digits, length);
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits + 1, length - 1);
    }
    out += 'e';
    char e[8];
    // kk - 1 is exp10 again. Writing it as a plain int drops the plus sign and padding zeros, so
    // e-07 comes out as e-7.
    const auto er = std::to_chars(e, e + sizeof e, kk - 1);
    out.append(e, er.ptr);
  }
}

std::string format_json_double(double value) {
  std::string out;
  format_json_double_to(out, value);
  return out;
}

std::string write_json(const nlohmann::json& value) { return write(value, false); }
std::string write_json(const nlohmann::ordered_json& value) { return write(value, false); }
// Appends to out and keeps what is already there.
void write_json_to(std::string& out, const nlohmann::json& value) {
  Writer<nlohmann::json>(out, false).value(value);
}
void write_json_to(std::string& out, const nlohmann::ordered_json& value) {
  Writer<nlohmann::ordered_json>(out, false).value(value);
}
std::string write_json_pretty(const nlohmann::json& value) { return write(value, true); }
std::string write_json_pretty(const nlohmann::ordered_json& value) { return write(value, true); }

// Escapes one key for use in a JSON Pointer. Each input character is replaced in a single pass, so
// the tilde of a new ~1 is not escaped again: a/b~c becomes a~1b~0c.
std::string json_pointer_token(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vorandel_platform
