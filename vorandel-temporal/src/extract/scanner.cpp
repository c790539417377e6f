/*
 * Moves through UTF-8 text by byte position. Matching is kept apart from moving: matches_at only
 * looks, and the eat methods advance once the whole item has matched, so a failed call needs no
 * undoing. White space and single characters are decoded as code points, while literals, words and
 * digits are compared byte by byte.
 */
#include "extract/scanner.h"

#include "vorandel_platform/text.h"

namespace vorandel_temporal::extract {

using vorandel_platform::ascii_lower;

char32_t Scanner::peek() const {
  if (at_end()) return 0;
  std::size_t at = pos_;
  return vorandel_platform::next_char(text_, at);
}

char32_t char_before(std::string_view text, std::size_t at) {
  if (at == 0 || at > text.size()) return 0;
  // Steps back over continuation bytes to where the character starts.
  std::size_t start = at - 1;
  while (start > 0 && !vorandel_platform::is_char_boundary(text, start)) --start;
  return vorandel_platform::next_char(text, start);
}

bool Scanner::matches_at(std::string_view phrase, bool whole_word) const {
  if (phrase.empty() || text_.size() - pos_ < phrase.size()) return false;
  const std::string_view here = text_.substr(pos_, phrase.size());
  if (!whole_word) return here == phrase;
  // Only the text is lowered, so table entries and words must be given in lower case to match.
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    if (ascii_lower(here[i]) != phrase[i]) return false;
  }
  const std::size_t end = pos_ + phrase.size();
  const bool ends_in_word = is_ascii_alnum(static_cast<unsigned char>(phrase.back()));
  return !ends_in_word || end == text_.size() ||
         !is_ascii_alnum(static_cast<unsigned char>(text_[end]));
}

bool Scanner::eat(std::string_view literal) {
  if (!matches_at(literal, false)) return false;
  pos_ += literal.size();
  return true;
}

bool Scanner::eat_word(std::string_view word) {
  if (!matches_at(word, true)) return false;
  pos_ += word.size();
  return true;
}

std::optional<int> Scanner::eat_digits(int min_digits, int max_digits) {
  std::size_t end = pos_;
  while (end < text_.size() && is_ascii_digit(static_cast<unsigned char>(text_[end]))) ++end;
  const auto count = static_cast<int>(end - pos_);
  // The whole run is counted first, so five digits are refused when four is the maximum, not cut
  // short. The caller's maximum also keeps the value within an int.
  if (count < min_digits || count > max_digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos_; i < end; ++i) value = value * 10 + (text_[i] - '0');
  pos_ = end;
  return value;
}

bool Scanner::eat_spaces() {
  const std::size_t start = pos_;
  while (!at_end()) {
    std::size_t next = pos_;
    if (!vorandel_platform::is_white_space(vorandel_platform::next_char(text_, next))) break;
    pos_ = next;
  }
  return pos_ != start;
}

}  // namespace vorandel_temporal::extract
