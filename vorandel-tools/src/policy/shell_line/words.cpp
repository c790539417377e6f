#include "policy/shell_line/words.h"

#include <fnmatch.h>

#include <algorithm>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {

bool reads_as_itself(const Word& word) {
  return is_literal(word) && !word.text.empty() &&
         std::all_of(word.text.begin(), word.text.end(), [](char c) {
           return vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(c)) ||
                  contains("/._-+,:@%", c);
         });
}

Word part_of(const Word& word, std::size_t from) {
  Word part = word;
  part.text = word.text.substr(std::min(from, word.text.size()));
  part.assignment = nullptr;
  part.found_program.clear();
  // Its pieces from that byte on, where literal text before it is all the
  // word spells there; a cut elsewhere leaves a value that may be any text.
  std::size_t at = 0;  // where the piece starts in the word's text
  std::size_t kept = 0;
  for (; kept < word.pieces.size() && at < from; ++kept) {
    const Piece& piece = word.pieces[kept];
    if (piece.kind != Piece::Kind::Literal ||
        word.text.compare(at, piece.text.size(), piece.text) != 0) {
      part.pieces = {{Piece::Kind::Unknown, {}}};
      return part;
    }
    if (from < at + piece.text.size()) break;
    at += piece.text.size();
  }
  part.pieces.assign(word.pieces.begin() + static_cast<std::ptrdiff_t>(kept), word.pieces.end());
  if (from > at && !part.pieces.empty()) part.pieces.front().text.erase(0, from - at);
  return part;
}

std::size_t plain_head(const Word& word) {
  if (is_literal(word)) return word.text.size();
  std::size_t length = 0;
  if (word.pieces.empty()) {
    length = word.text.size();
  } else {
    // Literal pieces the shell neither splits nor gives from a number whose
    // digits are not known (its text shows them otherwise).
    for (const Piece& piece : word.pieces) {
      if (piece.kind != Piece::Kind::Literal || piece.split) break;
      const std::size_t mark = piece.text.find(kDigitsMark);
      const std::size_t known = std::min(mark, piece.text.size());
      if (word.text.compare(length, known, piece.text, 0, known) != 0) break;
      length += known;
      if (mark != std::string::npos) break;
    }
  }
  // Quoted or not, such a character may start a pattern or braces.
  if (word.globs) length = std::min(length, word.text.find_first_of("*?[{"));
  return length;
}

std::optional<std::string> known_text(const Word& word) {
  if (is_literal(word)) return word.text;
  if (word.globs || word.pieces.empty()) return std::nullopt;
  std::string text;
  for (const Piece& piece : word.pieces) {
    if (piece.kind != Piece::Kind::Literal) return std::nullopt;
    text += piece.text;
  }
  return text;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c));
  });
}

bool contains(std::string_view characters, char c) {
  return characters.find(c) != std::string_view::npos;
}

NamePattern::NamePattern(std::string pattern) : pattern_(std::move(pattern)) {
  // The text before the first character that matches other than itself,
  // and after the last: every name the pattern matches starts and ends so.
  constexpr std::string_view kSpecial = "*?[]\\";
  const std::string_view text = pattern_;
  const std::size_t last = text.find_last_of(kSpecial);
  plain_ = last == std::string_view::npos;
  if (plain_) return;
  head_ = text.find_first_of(kSpecial);
  tail_ = text.size() - last - 1;
}

bool NamePattern::matches(std::string_view name) const {
  const std::string_view text = pattern_;
  if (plain_) return name == text;
  if (!name.starts_with(text.substr(0, head_)) || !name.ends_with(text.substr(text.size() - tail_)))
    return false;
  return fnmatch(pattern_.c_str(), std::string(name).c_str(), 0) == 0;
}

bool holds_expansion(std::string_view text) {
  return text.find_first_of("$`") != std::string_view::npos;
}

bool is_variable_name(std::string_view text) {
  if (text.empty()) return false;
  const auto starts = [](char c) {
    return vorandel_platform::is_ascii_alpha(static_cast<unsigned char>(c)) || c == '_';
  };
  return starts(text.front()) && std::all_of(text.begin() + 1, text.end(), [&](char c) {
           return starts(c) || vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c));
         });
}

std::optional<AssignmentSplit> split_assignment(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_name_character(text[at])) ++at;
  if (at == 0 || !is_variable_name(text.substr(0, at))) return std::nullopt;
  if (at < text.size() && text[at] == '[') {
    // The subscript runs to the "]" that closes it, nested brackets and all.
    int depth = 0;
    for (; at < text.size(); ++at) {
      if (text[at] == '[') ++depth;
      if (text[at] == ']' && --depth == 0) break;
    }
    if (at >= text.size()) return std::nullopt;
    ++at;
  }
  const std::string_view rest = text.substr(at);
  if (rest.starts_with('=')) return AssignmentSplit{at, at + 1};
  if (rest.starts_with("+=")) return AssignmentSplit{at, at + 2};
  return std::nullopt;
}

std::string_view assigned_name(std::string_view text) {
  if (!split_assignment(text)) return {};
  return text.substr(0, text.find_first_of("[=+"));
}

}  // namespace vorandel_tools::policy::shell_line
