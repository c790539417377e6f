#include "store/record_header_stream.h"

#include <algorithm>
#include <cstring>

#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_session::store::detail {

namespace {

// The least magnitude a double cannot hold: 2^1024 - 2^970, halfway between the largest double
// and 2^1024, which a correctly rounding conversion rounds up (to even). Its 309 digits put it
// between 10^308 and 10^309; its last digit is not 0.
constexpr std::string_view kOverflowDigits =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497792";
constexpr std::int64_t kOverflowPower = 308;
// Far beyond every power of ten that matters, and far from overflowing once added to the
// position of a digit in a line.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

constexpr bool has_zero_byte(std::uint64_t word) {
  return ((word - kEveryByte) & ~word & (kEveryByte * 0x80)) != 0;
}

// How many bytes at the start of `text` a string holds as they stand: no quote, backslash or
// control character. Eight at a time where it can: long lines are mostly the text of a string.
std::size_t plain_string_bytes(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // A control character is a byte whose top three bits are clear.
    if (has_zero_byte(word ^ (kEveryByte * '"')) || has_zero_byte(word ^ (kEveryByte * '\\')) ||
        has_zero_byte(word & (kEveryByte * 0xE0))) {
      break;
    }
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\' || c < 0x20) break;
  }
  return i;
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How many bytes at the start of `text` are JSON's white space.
std::size_t json_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
    ++at;
  }
  return at;
}

}  // namespace

void RecordHeaderReader::take(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t used = 0;
    switch (mode_) {
      case Mode::Failed:
        return;
      case Mode::Leading:
      case Mode::Trailing:
        used = white_space_around(bytes);
        break;
      case Mode::Value:
      case Mode::ArrayFirst:
      case Mode::ArrayNext:
      case Mode::MemberFirst:
      case Mode::MemberNext:
      case Mode::Colon:
      case Mode::AfterValue:
        used = structure(bytes);
        break;
      case Mode::String:
        used = string_part(bytes);
        break;
      case Mode::Escape:
        used = escape(bytes[0]);
        break;
      case Mode::Hex:
        used = hex_digit(bytes[0]);
        break;
      case Mode::PairBackslash:
      case Mode::PairU:
        used = pair_escape(bytes[0]);
        break;
      case Mode::Literal:
        used = literal_part(bytes);
        break;
      case Mode::Number:
        used = number_part(bytes);
        break;
    }
    taken_ += used;
    bytes.remove_prefix(used);
  }
}

std::optional<std::string> RecordHeaderReader::finish() {
  if (mode_ != Mode::Trailing) return std::nullopt;
  return std::move(time_stamp_);
}

std::size_t RecordHeaderReader::white_space_around(std::string_view rest) {
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t next = at;
    if (!vorandel_platform::is_white_space(vorandel_platform::next_char(rest, next))) {
      // The value begins; after it, nothing but white space may follow.
      mode_ = mode_ == Mode::Trailing ? Mode::Failed : Mode::Value;
      return at;
    }
    at = next;
  }
  return at;
}

// One step between values: white space, or the one byte the grammar wants there.
std::size_t RecordHeaderReader::structure(std::string_view rest) {
  if (const std::size_t skipped = json_white_space(rest); skipped > 0) return skipped;
  const char c = rest[0];
  switch (mode_) {
    case Mode::ArrayFirst:
      if (c == ']') {
        leave();
        return 1;
      }
      return start_value(c);
    case Mode::ArrayNext:
      if (c == ']') {  // a trailing comma
        fail();
        return 1;
      }
      return start_value(c);
    case Mode::Value:
      return start_value(c);
    case Mode::MemberFirst:
      if (c == '}') {
        leave();
        return 1;
      }
      [[fallthrough]];
    case Mode::MemberNext:
      if (c != '"') {
        fail();
        return 1;
      }
      reading_key_ = true;
      keep_ = depth_ == 1 ? Keep::KeyName : Keep::Nothing;
      key_matched_ = 0;
      key_differs_ = false;
      mode_ = Mode::String;
      return 1;
    case Mode::Colon:
      if (c == ':') {
        mode_ = Mode::Value;
      } else {
        fail();
      }
      return 1;
    default: {  // Mode::AfterValue
      const bool object = objects_[static_cast<std::size_t>(depth_ - 1)];
      if (c == ',') {
        mode_ = object ? Mode::MemberNext : Mode::ArrayNext;
      } else if (c == (object ? '}' : ']')) {
        leave();
      } else {
        fail();
      }
      return 1;
    }
  }
}

std::size_t RecordHeaderReader::start_value(char c) {
  if (depth_ == 0) {
    // The header is read from an object or its positional form, an array.
    if (c != '{' && c != '[') {
      fail();
      return 1;
    }
    value_start_ = taken_;
    root_is_object_ = c == '{';
    enter(root_is_object_);
    return 1;
  }
  keep_ = Keep::Nothing;
  if (depth_ == 1) {
    // A member of the outermost object named "ts", or the first element of an outermost array,
    // is the time stamp: one, and a string.
    const bool time_stamp = root_is_object_ ? key_is_ts_ : ++root_elements_ == 1;
    if (!root_is_object_ && root_elements_ > 1) {
      fail();
      return 1;
    }
    if (time_stamp) {
      if (has_time_stamp_ || c != '"') {
        fail();
        return 1;
      }
      has_time_stamp_ = true;
      keep_ = Keep::TimeStamp;
    }
  }
  switch (c) {
    case '"':
      reading_key_ = false;
      mode_ = Mode::String;
      return 1;
    case '{':
    case '[':
      enter(c == '{');
      return 1;
    case 't':
      literal_rest_ = "rue";
      break;
    case 'f':
      literal_rest_ = "alse";
      break;
    case 'n':
      literal_rest_ = "ull";
      break;
    default:
      if (c != '-' && !is_digit(c)) {
        fail();
        return 1;
      }
      mode_ = Mode::Number;
      number_part_ = NumberPart::Minus;
      significant_ = false;
      magnitude_ = 0;
      compared_ = 0;
      comparison_ = 0;
      exponent_negative_ = false;
      exponent_ = 0;
      return c == '-' ? 1 : 0;  // a first digit is read as a number's
  }
  mode_ = Mode::Literal;
  return 1;
}

void RecordHeaderReader::enter(bool object) {
  // The strict parser allows as many levels as its reader of session lines gives it, less one.
  if (depth_ + 1 >= kSessionLineMaxDepth) {
    fail();
    return;
  }
  objects_[static_cast<std::size_t>(depth_)] = object;
  ++depth_;
  mode_ = object ? Mode::MemberFirst : Mode::ArrayFirst;
}

void RecordHeaderReader::leave() {
  --depth_;
  if (depth_ > 0) {
    mode_ = Mode::AfterValue;
    return;
  }
  mode_ = Mode::Trailing;
  const bool has_header = root_is_object_ ? has_time_stamp_ : root_elements_ == 1;
  if (!has_header || taken_ + 1 - value_start_ > vorandel_platform::kMaxJsonText) fail();
}

std::size_t RecordHeaderReader::string_part(std::string_view rest) {
  if (const std::size_t plain = plain_string_bytes(rest); plain > 0) {
    keep_text(rest.substr(0, plain));
    return plain;
  }
  switch (rest[0]) {
    case '"':
      end_string();
      break;
    case '\\':
      mode_ = Mode::Escape;
      break;
    default:
      fail();  // a control character
  }
  return 1;
}

std::size_t RecordHeaderReader::escape(char c) {
  mode_ = Mode::String;
  switch (c) {
    case '"':
      keep_text("\"");
      break;
    case '\\':
      keep_text("\\");
      break;
    case '/':
      keep_text("/");
      break;
    case 'b':
      keep_text("\b");
      break;
    case 'f':
      keep_text("\f");
      break;
    case 'n':
      keep_text("\n");
      break;
    case 'r':
      keep_text("\r");
      break;
    case 't':
      keep_text("\t");
      break;
    case 'u':
      mode_ = Mode::Hex;
      hex_ = 0;
      hex_digits_ = 0;
      break;
    default:
      fail();
  }
  return 1;
}

std::size_t RecordHeaderReader::hex_digit(char c) {
  const int value = vorandel_platform::ascii_hex_value(c);
  if (value < 0) {
    fail();
    return 1;
  }
  hex_ = hex_ << 4 | static_cast<std::uint32_t>(value);
  if (++hex_digits_ < 4) return 1;
  mode_ = Mode::String;
  const bool trailing = hex_ >= 0xDC00 && hex_ <= 0xDFFF;
  if (leading_surrogate_ != 0) {
    if (trailing) {
      keep_code_point((((leading_surrogate_ - 0xD800) << 10) | (hex_ - 0xDC00)) + 0x10000);
    } else {
      fail();
    }
    leading_surrogate_ = 0;
  } else if (trailing) {
    fail();  // a trailing surrogate alone
  } else if (hex_ >= 0xD800 && hex_ <= 0xDBFF) {
    leading_surrogate_ = hex_;
    mode_ = Mode::PairBackslash;
  } else {
    keep_code_point(hex_);
  }
  return 1;
}

// The "\\u" of the trailing surrogate that must follow a leading one.
std::size_t RecordHeaderReader::pair_escape(char c) {
  if (c != (mode_ == Mode::PairBackslash ? '\\' : 'u')) {
    fail();
  } else if (mode_ == Mode::PairBackslash) {
    mode_ = Mode::PairU;
  } else {
    mode_ = Mode::Hex;
    hex_ = 0;
    hex_digits_ = 0;
  }
  return 1;
}

void RecordHeaderReader::keep_code_point(std::uint32_t code_point) {
  if (keep_ == Keep::Nothing) return;
  std::string text;
  vorandel_platform::append_utf8(text, code_point);
  keep_text(text);
}

void RecordHeaderReader::keep_text(std::string_view text) {
  switch (keep_) {
    case Keep::Nothing:
      return;
    case Keep::TimeStamp:
      time_stamp_.append(text);
      return;
    case Keep::KeyName:
      for (const char c : text) {
        if (key_differs_) return;
        if (key_matched_ < 2 && c == "ts"[key_matched_]) {
          ++key_matched_;
        } else {
          key_differs_ = true;
        }
      }
      return;
  }
}

void RecordHeaderReader::end_string() {
  if (reading_key_) {
    if (keep_ == Keep::KeyName) key_is_ts_ = !key_differs_ && key_matched_ == 2;
    mode_ = Mode::Colon;
  } else {
    mode_ = Mode::AfterValue;
  }
  keep_ = Keep::Nothing;
}

std::size_t RecordHeaderReader::literal_part(std::string_view rest) {
  const std::size_t length = std::min(rest.size(), literal_rest_.size());
  if (rest.substr(0, length) != literal_rest_.substr(0, length)) {
    fail();
    return 1;
  }
  literal_rest_.remove_prefix(length);
  if (literal_rest_.empty()) mode_ = Mode::AfterValue;
  return length;
}

std::size_t RecordHeaderReader::number_part(std::string_view rest) {
  for (std::size_t at = 0; at < rest.size(); ++at) {
    const char c = rest[at];
    switch (number_part_) {
      case NumberPart::Minus:
        if (!is_digit(c)) {
          fail();
          return at + 1;
        }
        number_part_ = c == '0' ? NumberPart::Zero : NumberPart::Integer;
        if (c != '0') digit(c);
        continue;
      case NumberPart::Zero:
        if (is_digit(c)) {  // a leading zero
          fail();
          return at + 1;
        }
        break;
      case NumberPart::Integer:
        if (is_digit(c)) {
          digit(c);
          continue;
        }
        break;
      case NumberPart::Point:
      case NumberPart::ExponentSign:
        if (!is_digit(c)) {
          fail();
          return at + 1;
        }
        if (number_part_ == NumberPart::Point) {
          number_part_ = NumberPart::Fraction;
          digit(c);
        } else {
          number_part_ = NumberPart::Exponent;
          exponent_ = c - '0';
        }
        continue;
      case NumberPart::Fraction:
        if (is_digit(c)) {
          digit(c);
          continue;
        }
        if (c == 'e' || c == 'E') {
          number_part_ = NumberPart::ExponentMark;
          continue;
        }
        return at + end_number();
      case NumberPart::ExponentMark:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          number_part_ = NumberPart::ExponentSign;
          continue;
        }
        if (!is_digit(c)) {
          fail();
          return at + 1;
        }
        number_part_ = NumberPart::Exponent;
        exponent_ = c - '0';
        continue;
      case NumberPart::Exponent:
        if (is_digit(c)) {
          exponent_ = std::min(exponent_ * 10 + (c - '0'), kExponentCap);
          continue;
        }
        return at + end_number();
    }
    // After the integer part (Zero or Integer).
    if (c == '.') {
      number_part_ = NumberPart::Point;
    } else if (c == 'e' || c == 'E') {
      number_part_ = NumberPart::ExponentMark;
    } else {
      return at + end_number();
    }
  }
  return rest.size();
}

// A digit of the integer part (after its first, which is not 0) or of the fraction.
void RecordHeaderReader::digit(char c) {
  if (number_part_ == NumberPart::Integer) {
    if (significant_) ++magnitude_;
  } else if (!significant_) {
    --magnitude_;  // 0.0…: each digit one power of ten lower
  }
  if (!significant_) {
    if (c == '0') return;
    significant_ = true;
  }
  if (comparison_ != 0) return;
  const char overflow = compared_ < kOverflowDigits.size() ? kOverflowDigits[compared_] : '0';
  ++compared_;
  if (c != overflow) comparison_ = c < overflow ? -1 : 1;
}

std::size_t RecordHeaderReader::end_number() {
  if (!number_fits()) fail();
  if (mode_ != Mode::Failed) mode_ = Mode::AfterValue;
  return 0;  // the byte after the number is read as what follows it
}

// Whether the number is within a double's range: the strict parser reads every number that a
// double holds, rounding the smallest to zero, and fails on one that rounds beyond the largest.
bool RecordHeaderReader::number_fits() const {
  if (!significant_) return true;
  const std::int64_t power = magnitude_ + (exponent_negative_ ? -exponent_ : exponent_);
  if (power != kOverflowPower) return power < kOverflowPower;
  if (comparison_ != 0) return comparison_ < 0;
  // The same digits so far: less only when the overflow has digits beyond them.
  return compared_ < kOverflowDigits.size();
}

}  // namespace vorandel_session::store::detail
