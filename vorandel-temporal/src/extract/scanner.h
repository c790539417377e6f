#pragma once

// A read position in a text for the hand-written grammars: literals, words, phrase
// tables (longest entry wins), digits and white space. Every `eat` either consumes
// what it names and says so, or leaves the position where it was.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "vorandel_platform/text.h"

namespace vorandel_temporal::extract {

// One entry of a phrase table: the text as written and what it stands for.
template <class T>
struct Phrase {
  std::string_view text;
  T value;
};

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  std::string_view text() const { return text_; }
  std::size_t pos() const { return pos_; }
  void reset(std::size_t pos) { pos_ = pos; }
  bool at_end() const { return pos_ >= text_.size(); }

  // The character at the position, or U+0000 at the end.
  char32_t peek() const;

  // Exactly these bytes.
  bool eat(std::string_view literal);
  // An English word or phrase, ASCII letters in any case; when it ends in a letter or
  // digit, the text must not go on with one.
  bool eat_word(std::string_view word);
  // The longest entry of the table that the text continues with, read as eat_word
  // (English) or eat (Chinese) reads one.
  template <class T, std::size_t N>
  std::optional<T> eat_longest_word(const Phrase<T> (&phrases)[N]) {
    return eat_longest(std::span<const Phrase<T>>(phrases), true);
  }
  template <class T, std::size_t N>
  std::optional<T> eat_longest_literal(const Phrase<T> (&phrases)[N]) {
    return eat_longest(std::span<const Phrase<T>>(phrases), false);
  }

  // A run of `min_digits` to `max_digits` ASCII digits not followed by another digit.
  std::optional<int> eat_digits(int min_digits, int max_digits);
  // Any amount of white space; returns whether there was some.
  bool eat_spaces();

 private:
  bool matches_at(std::string_view phrase, bool whole_word) const;

  template <class T>
  std::optional<T> eat_longest(std::span<const Phrase<T>> phrases, bool whole_word) {
    const Phrase<T>* best = nullptr;
    for (const Phrase<T>& phrase : phrases) {
      if ((best == nullptr || phrase.text.size() > best->text.size()) &&
          matches_at(phrase.text, whole_word)) {
        best = &phrase;
      }
    }
    if (best == nullptr) return std::nullopt;
    pos_ += best->text.size();
    return best->value;
  }

  std::string_view text_;
  std::size_t pos_;
};

// The character just before byte `at`, or U+0000 at the start.
char32_t char_before(std::string_view text, std::size_t at);

using vorandel_platform::is_ascii_alnum;
using vorandel_platform::is_ascii_digit;

}  // namespace vorandel_temporal::extract
