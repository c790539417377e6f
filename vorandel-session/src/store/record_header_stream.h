#pragma once

// The time stamp of a session file's first record, read from its line piece by piece: that line
// can be as long as the file, and the listing shows of it only "ts". The line is read as
// read_record_header() reads it whole: one JSON value with (Unicode) white space around it,
// which the strict parser accepts with the same limits (nesting, text length, escapes and
// surrogate pairs, numbers within a double's range), and which is an object holding exactly one
// "ts", a string, or an array of that one string. Besides the time stamp the reader keeps a
// few counters and one bit per level of nesting, however long the line.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/record_view.h"

namespace vorandel_session::store::detail {

class RecordHeaderReader {
 public:
  // The next bytes of the line: UTF-8 in whole characters, without the line feed.
  void take(std::string_view bytes);
  // After the line's last bytes: the time stamp, or nothing when the line is no header.
  std::optional<std::string> finish();

 private:
  enum class Mode : std::uint8_t {
    Leading,      // white space before the value
    Value,        // a value is due
    ArrayFirst,   // after "[": a value or "]"
    ArrayNext,    // after "," in an array: a value
    MemberFirst,  // after "{": a key or "}"
    MemberNext,   // after "," in an object: a key
    Colon,        // after a key
    AfterValue,   // after a value in an array or object: "," or its end
    Trailing,     // after the whole value: white space only
    String,
    Escape,         // after a backslash in a string
    Hex,            // in the four digits of "\u"
    PairBackslash,  // a leading surrogate was read: "\u" and a trailing one must follow
    PairU,
    Literal,  // in true, false or null
    Number,
    Failed,
  };
  enum class NumberPart : std::uint8_t {
    Minus,  // the start, after any "-": a digit must follow
    Zero,   // a leading "0": no digit may follow
    Integer,
    Point,  // ".": a digit must follow
    Fraction,
    ExponentMark,  // "e": a sign or a digit must follow
    ExponentSign,  // a digit must follow
    Exponent,
  };
  // Where the text of the string being read goes: nowhere, to the comparison of a key of the
  // outermost object with "ts", or into the time stamp.
  enum class Keep : std::uint8_t { Nothing, KeyName, TimeStamp };

  void fail() { mode_ = Mode::Failed; }
  // Each returns how many bytes of `rest` it used.
  std::size_t white_space_around(std::string_view rest);
  std::size_t start_value(char c);
  std::size_t structure(std::string_view rest);
  std::size_t string_part(std::string_view rest);
  std::size_t escape(char c);
  std::size_t hex_digit(char c);
  std::size_t pair_escape(char c);
  std::size_t literal_part(std::string_view rest);
  std::size_t number_part(std::string_view rest);

  void enter(bool object);
  void leave();
  void keep_text(std::string_view text);
  void keep_code_point(std::uint32_t code_point);
  void end_string();
  void digit(char c);
  std::size_t end_number();
  bool number_fits() const;

  Mode mode_ = Mode::Leading;
  std::uint64_t taken_ = 0;                    // bytes of the line so far
  std::uint64_t value_start_ = 0;              // where the value began
  int depth_ = 0;                              // arrays and objects open
  std::bitset<kSessionLineMaxDepth> objects_;  // per level: an object, else an array

  // The outermost value.
  bool root_is_object_ = false;
  bool has_time_stamp_ = false;
  std::uint64_t root_elements_ = 0;  // of an outermost array
  bool key_is_ts_ = false;           // the key of the member of the outermost object being read
  std::string time_stamp_;

  // The string being read.
  bool reading_key_ = false;
  Keep keep_ = Keep::Nothing;
  std::size_t key_matched_ = 0;  // how much of "ts" the key's text matched so far
  bool key_differs_ = false;
  std::uint32_t hex_ = 0;
  int hex_digits_ = 0;
  std::uint32_t leading_surrogate_ = 0;

  // The literal being read: the letters still due.
  std::string_view literal_rest_;

  // The number being read, as far as its range matters: its significant digits compared with
  // those of the least magnitude that overflows a double, and the power of ten of the first.
  NumberPart number_part_ = NumberPart::Minus;
  bool significant_ = false;    // a digit other than 0 was read
  std::int64_t magnitude_ = 0;  // power of ten of the first significant digit, exponent aside
  std::size_t compared_ = 0;    // significant digits compared so far
  int comparison_ = 0;          // their order against the overflow's (-1, 0, 1)
  bool exponent_negative_ = false;
  std::int64_t exponent_ = 0;  // saturated
};

}  // namespace vorandel_session::store::detail
