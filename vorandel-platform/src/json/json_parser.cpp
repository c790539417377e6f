// The strict JSON parser: one pass over the text into a flat node array, no allocation per
// byte (strings without escapes point into the document's copy of the text), nesting limited
// so that hostile input cannot exhaust the stack. Each fault has a fixed text and a line and
// column (see position_of_offset); hosts and stored files already know those texts. An
// outline checks what lies below the root's members with the same code, without keeping it.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "json/json_document.h"
#include "os/number_text.h"
#include "vorandel_platform/text.h"

namespace vorandel_platform {

namespace {

// The double nearest to the number [begin, end), which has JSON's form; a magnitude too small
// for a double rounds to zero, nullopt for one too large.
std::optional<double> nearest_double(const char* begin, const char* end) {
#if defined(__cpp_lib_to_chars)
  double value = 0;
  auto [stop, error] = std::from_chars(begin, end, value);
  if (error == std::errc() && stop == end) return value;
#endif
  return os::decimal_to_double(std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidUnicode = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Integers with fewer digits always convert to a finite double.
constexpr size_t kSafeIntegerDigits = 300;

// The first position from `i` on whose byte a string scan must look at: a quote, a backslash,
// a control character or a non-ASCII byte (or `n`). Long texts are mostly plain ASCII, so they
// are tested sixteen bytes at a time: as signed bytes, control characters and non-ASCII bytes
// are exactly those below 0x20.
size_t skip_plain_string_bytes(const unsigned char* u, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                     _mm_cmplt_epi8(bytes, space));
    if (const int mask = _mm_movemask_epi8(special); mask != 0) {
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (i < n && u[i] >= 0x20 && u[i] < 0x80 && u[i] != '"' && u[i] != '\\') ++i;
  return i;
}

// Length of the valid UTF-8 sequence at s[i], 0 when invalid.
size_t utf8_length(const char* s, size_t n, size_t i) {
  const int length = utf8_sequence_length(std::string_view(s, n), i);
  return length > 0 ? static_cast<size_t>(length) : 0;
}
}  // namespace

namespace json_detail {
std::pair<uint32_t, uint32_t> position_of_offset(const char* text, size_t size, size_t offset) {
  if (offset > size) offset = size;
  uint32_t line = 1;
  size_t line_start = 0;
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', text + offset - p)));
       ++p) {
    ++line;
    line_start = static_cast<size_t>(p - text) + 1;
  }
  return {line, static_cast<uint32_t>(offset - line_start)};
}
}  // namespace json_detail

using json_detail::Node;

namespace {
// Growing buffers reused by the parses of one thread; a document gets an exact-size copy.
struct ParseBuffers {
  std::vector<Node> stack;   // children of the containers being parsed
  std::vector<Node> nodes;   // finished nodes
  std::string scratch;       // the text of a string with escapes

  void trim() {
    constexpr size_t kKeep = 1 << 16;
    if (stack.capacity() > kKeep) std::vector<Node>().swap(stack);
    if (nodes.capacity() > kKeep) std::vector<Node>().swap(nodes);
    if (scratch.capacity() > kKeep) std::string().swap(scratch);
  }
};
thread_local ParseBuffers buffers;
}  // namespace

class JsonParser {
 public:
  enum class Mode { Whole, Outline };

  JsonParser(std::string_view input, int max_depth, Mode mode)
      : max_depth_(max_depth),
        depth_left_(max_depth),
        outline_(mode == Mode::Outline),
        stack_(buffers.stack),
        nodes_(buffers.nodes),
        scratch_(buffers.scratch) {
    stack_.clear();
    nodes_.clear();
    data_ = std::make_unique<json_detail::DocumentData>();
    if (outline_) {
      data_->source = input.data();  // the caller keeps the text
    } else {
      data_->text = std::make_unique_for_overwrite<char[]>(input.size() + 1);
      if (!input.empty()) std::memcpy(data_->text.get(), input.data(), input.size());
      data_->text[input.size()] = '\0';
      data_->source = data_->text.get();
    }
    data_->text_size = input.size();
    s_ = data_->source;
    n_ = input.size();
  }
  ~JsonParser() { buffers.trim(); }

  ReadResult<JsonDocument> run() {
    if (n_ > kMaxJsonText) return Failure{ReadError{"JSON text too long"}};
    Node root;
    if (!value(root)) return Failure{std::move(error_)};
    skip_ws();
    if (i_ < n_) {
      fail_peek(kTrailingCharacters);
      return Failure{std::move(error_)};
    }
    nodes_.push_back(root);
    data_->nodes.assign(nodes_.begin(), nodes_.end());
    JsonDocument doc;
    doc.data_ = std::move(data_);
    return doc;
  }

 private:
  // Some faults are placed at the last byte read, others at the next byte.
  bool fail_at(std::string_view message, size_t offset) {
    auto [line, column] = json_detail::position_of_offset(s_, n_, offset);
    error_ = ReadError{std::string(message), line, column};
    return false;
  }
  bool fail(std::string_view message) { return fail_at(message, i_); }
  bool fail_peek(std::string_view message) { return fail_at(message, std::min(n_, i_ + 1)); }

  void skip_ws() {
    while (i_ < n_) {
      const char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
  }

  bool value(Node& out) {
    skip_ws();
    if (i_ >= n_) return fail_peek(kEofValue);
    out.begin = static_cast<uint32_t>(i_);
    bool ok;
    switch (s_[i_]) {
      case 'n': ++i_; ok = ident("ull"); out.kind = JsonKind::Null; break;
      case 't': ++i_; ok = ident("rue"); out.kind = JsonKind::Bool; out.boolean = true; break;
      case 'f': ++i_; ok = ident("alse"); out.kind = JsonKind::Bool; out.boolean = false; break;
      case '-': ++i_; ok = number(out, false); break;
      case '"': ++i_; ok = string(out); break;
      case '[': ok = array(out); break;
      case '{': ok = object(out); break;
      default:
        if (is_ascii_digit(s_[i_])) {
          ok = number(out, true);
        } else {
          return fail_peek(kExpectedValue);
        }
    }
    out.end = static_cast<uint32_t>(i_);
    return ok;
  }

  bool ident(const char* rest) {
    for (; *rest; ++rest) {
      if (i_ >= n_) return fail(kEofValue);
      if (s_[i_++] != *rest) return fail(kExpectedIdent);
    }
    return true;
  }

  bool number(Node& out, bool positive) {
    const size_t start = positive ? i_ : i_ - 1;
    if (i_ >= n_) return fail(kEofValue);
    const char first = s_[i_++];
    if (first == '0') {
      if (i_ < n_ && is_ascii_digit(s_[i_])) return fail_peek(kInvalidNumber);
    } else if (first >= '1' && first <= '9') {
      while (i_ < n_ && is_ascii_digit(s_[i_])) ++i_;
    } else {
      return fail(kInvalidNumber);
    }
    const size_t integer_digits = i_ - (positive ? start : start + 1);
    bool is_float = false;
    if (i_ < n_ && s_[i_] == '.') {
      ++i_;
      const size_t digits = i_;
      while (i_ < n_ && is_ascii_digit(s_[i_])) ++i_;
      if (i_ == digits) return fail_peek(i_ < n_ ? kInvalidNumber : kEofValue);
      is_float = true;
    }
    bool has_exponent = false;
    if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= n_) return fail(kEofValue);
      if (!is_ascii_digit(s_[i_++])) return fail(kInvalidNumber);
      while (i_ < n_ && is_ascii_digit(s_[i_])) ++i_;
      is_float = true;
      has_exponent = true;
    }
    // A value that is not kept needs converting only when the conversion could fail: without
    // an exponent only a magnitude beyond the range of a double (309 digits) can.
    if (skimming_ && !has_exponent && integer_digits < kSafeIntegerDigits) return true;
    const char* begin = s_ + start;
    const char* end = s_ + i_;
    if (!is_float) {
      uint64_t magnitude = 0;
      const char* digits = positive ? begin : begin + 1;
      auto r = std::from_chars(digits, end, magnitude);
      if (r.ec == std::errc()) {
        if (positive) {
          out.kind = JsonKind::Unsigned;
          out.unsigned_number = magnitude;
          return true;
        }
        if (magnitude == 0) {  // "-0" is a float: an integer has no negative zero
          out.kind = JsonKind::Float;
          out.float_number = -0.0;
          return true;
        }
        if (magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
          out.kind = JsonKind::Signed;
          out.signed_number = static_cast<int64_t>(0 - magnitude);
          return true;
        }
      }
      // Integers beyond 64 bits are read as floats.
    }
    return float_number(out, begin, end);
  }

  bool float_number(Node& out, const char* begin, const char* end) {
    auto value = nearest_double(begin, end);
    if (!value) return fail(kNumberOutOfRange);
    out.kind = JsonKind::Float;
    out.float_number = *value;
    return true;
  }

  // After the opening quote.
  bool string(Node& out) {
    const auto* u = reinterpret_cast<const unsigned char*>(s_);
    const size_t start = i_;
    bool bad_utf8 = false;
    for (;;) {
      i_ = skip_plain_string_bytes(u, i_, n_);
      if (i_ >= n_) return fail_at(kEofString, n_);
      const unsigned char c = u[i_];
      if (c == '"') {
        out.kind = JsonKind::String;
        out.chars = s_ + start;
        out.size = static_cast<uint32_t>(i_ - start);
        ++i_;
        if (bad_utf8) return fail(kInvalidUnicode);
        return true;
      }
      if (c == '\\') return escaped_string(out, start, bad_utf8);
      if (c < 0x20) {
        ++i_;
        return fail(kControlCharacter);
      }
      const size_t len = utf8_length(s_, n_, i_);
      if (len == 0) {
        bad_utf8 = true;
        ++i_;
      } else {
        i_ += len;
      }
    }
  }

  // Continues a string at its first backslash, collecting the text in scratch_.
  bool escaped_string(Node& out, size_t start, bool bad_utf8) {
    const auto* u = reinterpret_cast<const unsigned char*>(s_);
    scratch_.clear();
    put(std::string_view(s_ + start, i_ - start));
    for (;;) {
      const size_t run = i_;
      i_ = skip_plain_string_bytes(u, i_, n_);
      put(std::string_view(s_ + run, i_ - run));
      if (i_ >= n_) return fail_at(kEofString, n_);
      const unsigned char c = u[i_];
      if (c == '"') {
        ++i_;
        if (bad_utf8) return fail(kInvalidUnicode);
        if (skimming_) return true;  // checked; nobody reads it
        char* copy = static_cast<char*>(data_->arena.allocate(scratch_.size() + 1, 1));
        std::memcpy(copy, scratch_.data(), scratch_.size());
        copy[scratch_.size()] = '\0';
        out.kind = JsonKind::String;
        out.chars = copy;
        out.size = static_cast<uint32_t>(scratch_.size());
        return true;
      }
      if (c < 0x20) {
        ++i_;
        return fail(kControlCharacter);
      }
      if (c >= 0x80) {
        const size_t len = utf8_length(s_, n_, i_);
        if (len == 0) {
          bad_utf8 = true;
          put(std::string_view(s_ + i_, 1));
          ++i_;
        } else {
          put(std::string_view(s_ + i_, len));
          i_ += len;
        }
        continue;
      }
      ++i_;  // the backslash
      if (i_ >= n_) return fail_at(kEofString, n_);
      const char e = s_[i_++];
      switch (e) {
        case '"':
          put("\"");
          break;
        case '\\':
          put("\\");
          break;
        case '/':
          put("/");
          break;
        case 'b':
          put("\b");
          break;
        case 'f':
          put("\f");
          break;
        case 'n':
          put("\n");
          break;
        case 'r':
          put("\r");
          break;
        case 't':
          put("\t");
          break;
        case 'u':
          if (!unicode_escape()) return false;
          break;
        default:
          return fail(kInvalidEscape);
      }
    }
  }

  bool hex4(uint32_t& out) {
    if (i_ + 4 > n_) {
      i_ = n_;
      return fail(kEofString);
    }
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = vorandel_platform::ascii_hex_value(s_[i_++]);
      if (h < 0) return fail(kInvalidEscape);
      out = out << 4 | static_cast<uint32_t>(h);
    }
    return true;
  }

  // After "\u".
  bool unicode_escape() {
    uint32_t n1;
    if (!hex4(n1)) return false;
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail(kLoneSurrogate);
    if (n1 < 0xD800 || n1 > 0xDBFF) {
      if (!skimming_) append_utf8(scratch_, n1);
      return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    for (char expected : {'\\', 'u'}) {
      if (i_ >= n_) return fail_at(kEofString, n_);
      if (s_[i_++] != expected) return fail(kUnexpectedEndOfHex);
    }
    uint32_t n2;
    if (!hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(kLoneSurrogate);
    if (!skimming_) append_utf8(scratch_, (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
  }

  bool enter() {
    if (--depth_left_ == 0) return fail_peek(kRecursionLimit);
    ++i_;
    return true;
  }

  // While skimming, a plain integer (the bulk of a long list of numbers) is checked in
  // place: digits after an optional minus, no leading zero, no fraction or exponent, too few
  // digits to overflow a double. Anything else, a fault included, is left to value(), so
  // faults read the same.
  bool skim_plain_integer() {
    size_t j = i_;
    if (j < n_ && s_[j] == '-') ++j;
    const size_t digits = j;
    if (j >= n_ || !is_ascii_digit(s_[j])) return false;
    if (s_[j] == '0') {
      ++j;
    } else {
      while (j < n_ && is_ascii_digit(s_[j])) ++j;
    }
    if (j - digits >= kSafeIntegerDigits) return false;
    if (j < n_ && (s_[j] == '.' || s_[j] == 'e' || s_[j] == 'E' || is_ascii_digit(s_[j]))) {
      return false;
    }
    i_ = j;
    return true;
  }

  // Text of a string with escapes, unless it is only being checked.
  void put(std::string_view bytes) {
    if (!skimming_) scratch_.append(bytes);
  }

  // Called after enter(): whether the container just entered is a member or element of the
  // root of an outline, checked but not unpacked. Skimming then lasts until it closes.
  bool starts_packed() const { return outline_ && !skimming_ && max_depth_ - depth_left_ == 2; }

  // Closes a container: its children collected on stack_ since `base` become its own, or,
  // when it was only checked, nothing is kept.
  void close(Node& out, size_t base, size_t count, bool packed) {
    ++i_;
    ++depth_left_;
    if (packed) {
      skimming_ = false;
      out.packed = true;
      out.size = 0;
    } else if (!skimming_) {
      commit(out, base, count);
    }
  }

  // Moves the children collected on stack_ since `base` into the node array.
  void commit(Node& out, size_t base, size_t count) {
    out.first = nodes_.size();
    out.size = static_cast<uint32_t>(count);
    nodes_.insert(nodes_.end(), stack_.begin() + static_cast<ptrdiff_t>(base), stack_.end());
    stack_.resize(base);
  }

  bool array(Node& out) {
    if (!enter()) return false;
    out.kind = JsonKind::Array;
    const bool packed = starts_packed();
    if (packed) skimming_ = true;
    const size_t base = stack_.size();
    for (bool first = true;; first = false) {
      skip_ws();
      if (i_ >= n_) return fail_peek(kEofList);
      if (s_[i_] == ']') break;
      if (!first) {
        if (s_[i_] != ',') return fail_peek(kExpectedListCommaOrEnd);
        ++i_;
        skip_ws();
        if (i_ >= n_) return fail_peek(kEofValue);
        if (s_[i_] == ']') return fail_peek(kTrailingComma);
      }
      if (skimming_ && skim_plain_integer()) continue;
      Node element;
      if (!value(element)) return false;
      if (!skimming_) stack_.push_back(element);
    }
    close(out, base, stack_.size() - base, packed);
    return true;
  }

  bool object(Node& out) {
    if (!enter()) return false;
    out.kind = JsonKind::Object;
    const bool packed = starts_packed();
    if (packed) skimming_ = true;
    const size_t base = stack_.size();
    for (bool first = true;; first = false) {
      skip_ws();
      if (i_ >= n_) return fail_peek(kEofObject);
      if (s_[i_] == '}') break;
      if (!first) {
        if (s_[i_] != ',') return fail_peek(kExpectedObjectCommaOrEnd);
        ++i_;
        skip_ws();
        if (i_ >= n_) return fail_peek(kEofValue);
        if (s_[i_] == '}') return fail_peek(kTrailingComma);
      }
      if (s_[i_] != '"') return fail_peek(kKeyMustBeString);
      Node key;
      key.begin = static_cast<uint32_t>(i_++);
      if (!string(key)) return false;
      key.end = static_cast<uint32_t>(i_);
      skip_ws();
      if (i_ >= n_) return fail_peek(kEofObject);
      if (s_[i_] != ':') return fail_peek(kExpectedColon);
      ++i_;
      Node member;
      if (!value(member)) return false;
      if (!skimming_) {
        stack_.push_back(key);
        stack_.push_back(member);
      }
    }
    close(out, base, (stack_.size() - base) / 2, packed);
    return true;
  }

  std::unique_ptr<json_detail::DocumentData> data_;
  const char* s_ = nullptr;
  size_t n_ = 0;
  size_t i_ = 0;
  const int max_depth_;
  int depth_left_;
  const bool outline_;
  bool skimming_ = false;  // inside a packed container: check, keep nothing
  std::vector<Node>& stack_;
  std::vector<Node>& nodes_;
  std::string& scratch_;
  ReadError error_;
};

JsonDocument::JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonView JsonDocument::root() const {
  return JsonView(data_.get(), &data_->nodes.back());
}

ReadResult<JsonDocument> parse_json(std::string_view text, int max_depth) {
  return JsonParser(text, max_depth, JsonParser::Mode::Whole).run();
}

ReadResult<JsonDocument> parse_json_outline(std::string_view text) {
  return JsonParser(text, kMaxJsonDepth, JsonParser::Mode::Outline).run();
}

ReadResult<nlohmann::json> parse_json_value(std::string_view text, int max_depth) {
  auto doc = parse_json(text, max_depth);
  if (!doc) return Failure{std::move(doc).error()};
  return doc->root().to_json();
}

}  // namespace vorandel_platform
