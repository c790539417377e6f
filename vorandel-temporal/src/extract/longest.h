#pragma once

// Tries the alternatives of a grammar rule from one start and keeps the one that reads
// furthest (the first of equally long ones). A reading that stops inside a word or a
// number ("3p" of "3pm", "20" of "2024") does not count.

#include <optional>
#include <utility>

#include "extract/expression.h"
#include "extract/scanner.h"

namespace vorandel_temporal::extract {

bool ends_cleanly(std::string_view text, std::size_t end);

// Runs `rule`; when it reads nothing, the scanner goes back to where it was.
template <class Rule>
auto attempt(Scanner& scanner, Rule&& rule) -> decltype(rule(scanner)) {
  const std::size_t start = scanner.pos();
  auto read = rule(scanner);
  if (!read) scanner.reset(start);
  return read;
}

// White space, then an entry of the table; or nothing read.
template <class T, std::size_t N>
std::optional<T> eat_spaced_word(Scanner& scanner, const Phrase<T> (&phrases)[N]) {
  return attempt(scanner, [&](Scanner& s) -> std::optional<T> {
    if (!s.eat_spaces()) return std::nullopt;
    return s.eat_longest_word(phrases);
  });
}

// A word and the white space after it; or nothing read.
inline bool eat_word_and_space(Scanner& scanner, std::string_view word) {
  const std::size_t start = scanner.pos();
  if (scanner.eat_word(word) && scanner.eat_spaces()) return true;
  scanner.reset(start);
  return false;
}

template <class T>
class Longest {
 public:
  explicit Longest(Scanner& scanner) : scanner_(scanner), start_(scanner.pos()) {}

  // `rule` reads from the start with the scanner and returns what it read, or nothing.
  template <class Rule>
  void attempt(Rule&& rule) {
    scanner_.reset(start_);
    std::optional<T> read = rule(scanner_);
    const std::size_t end = scanner_.pos();
    if (read && ends_cleanly(scanner_.text(), end) && (!best_ || end > end_)) {
      best_ = std::move(read);
      end_ = end;
    }
  }

  // The longest reading, the scanner after it; or nothing, the scanner at the start.
  std::optional<T> take() {
    scanner_.reset(best_ ? end_ : start_);
    return std::move(best_);
  }

 private:
  Scanner& scanner_;
  std::size_t start_;
  std::optional<T> best_;
  std::size_t end_ = 0;
};

// The longest expression or range at `pos`, read with one language's two rules.
template <class EatExpression, class EatRange>
std::optional<ParseResult> parse_longest(std::string_view text, std::size_t pos,
                                         EatExpression eat_expression, EatRange eat_range) {
  Scanner s(text, pos);
  Longest<Parsed> readings(s);
  readings.attempt([&](Scanner& s) -> std::optional<Parsed> {
    auto expression = eat_expression(s);
    if (!expression) return std::nullopt;
    return Parsed(*expression);
  });
  readings.attempt([&](Scanner& s) -> std::optional<Parsed> {
    auto range = eat_range(s);
    if (!range) return std::nullopt;
    return Parsed(*range);
  });
  auto best = readings.take();
  if (!best) return std::nullopt;
  return ParseResult{*best, s.pos()};
}

}  // namespace vorandel_temporal::extract
