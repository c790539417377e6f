#include "policy/shell_line/words.h"

#include <algorithm>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {

Word part_of(const Word& word, std::size_t from) {
  Word part = word;
  part.text = word.text.substr(std::min(from, word.text.size()));
  part.assignment = nullptr;
  return part;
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

std::string_view assigned_name(std::string_view text) {
  const std::size_t end = text.find_first_of("=[+");
  if (end == std::string_view::npos) return {};
  const std::string_view name = text.substr(0, end);
  if (!is_variable_name(name)) return {};
  const std::string_view rest = text.substr(end);
  if (rest.starts_with('=') || rest.starts_with("+=")) return name;
  if (!rest.starts_with('[')) return {};
  const std::size_t close = rest.find(']');
  if (close == std::string_view::npos) return {};
  const std::string_view after = rest.substr(close + 1);
  return after.starts_with('=') || after.starts_with("+=") ? name : std::string_view{};
}

}  // namespace vorandel_tools::policy::shell_line
