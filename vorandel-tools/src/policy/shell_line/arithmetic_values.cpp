// The values arithmetic gives where the line gives every name and
// expansion in it a plain integer ("n=3; sed -n \"$((n+1))p\" f"): the
// reading takes them for the numbers they are, as it takes any value the
// line gives.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// Past this many ways to give the names their values, the value is not
// followed.
constexpr std::size_t kMaxCombinations = 16;

// An integer as bash and zsh both read it: decimal digits, one "0" alone
// (bash reads "010" as octal, zsh as ten), an optional sign before them.
std::optional<std::int64_t> integer_of(std::string_view text) {
  text = vorandel_platform::trim(text);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (!all_digits(text) || text.size() > 18 || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  const std::int64_t value = std::stoll(std::string(text));
  return negative ? -value : value;
}

// Evaluates "+", "-", "*", "/", "%", parentheses and unary signs over
// integers and names; anything else (another operator, an assignment, a
// subscript, a base, a float, an overflow, a division by zero) is not
// followed.
class Evaluator {
 public:
  Evaluator(std::string_view text, const std::map<std::string, std::int64_t, std::less<>>& names)
      : text_(text), names_(names) {}

  std::optional<std::int64_t> value() {
    const auto result = sum();
    skip_blanks();
    if (!result || at_ != text_.size()) return std::nullopt;
    return result;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && contains(" \t\n", text_[at_])) ++at_;
  }
  // The next operator among `ops`, taken; "++" and "--" are no two signs.
  std::optional<char> take(std::string_view ops) {
    skip_blanks();
    if (at_ >= text_.size() || !contains(ops, text_[at_])) return std::nullopt;
    const char op = text_[at_];
    if ((op == '+' || op == '-') && at_ + 1 < text_.size() && text_[at_ + 1] == op) {
      return std::nullopt;
    }
    if (at_ + 1 < text_.size() && text_[at_ + 1] == '=') return std::nullopt;  // "+=", ...
    ++at_;
    return op;
  }

  std::optional<std::int64_t> sum() {
    auto left = product();
    while (left) {
      const auto op = take("+-");
      if (!op) break;
      const auto right = product();
      std::int64_t result = 0;
      if (!right || (*op == '+' ? __builtin_add_overflow(*left, *right, &result)
                                : __builtin_sub_overflow(*left, *right, &result))) {
        return std::nullopt;
      }
      left = result;
    }
    return left;
  }

  std::optional<std::int64_t> product() {
    auto left = unary();
    while (left) {
      const auto op = take("*/%");
      if (!op) break;
      const auto right = unary();
      if (!right) return std::nullopt;
      std::int64_t result = 0;
      if (*op == '*') {
        if (__builtin_mul_overflow(*left, *right, &result)) return std::nullopt;
      } else if (*right == 0 || (*left == INT64_MIN && *right == -1)) {
        return std::nullopt;
      } else {
        result = *op == '/' ? *left / *right : *left % *right;
      }
      left = result;
    }
    return left;
  }

  std::optional<std::int64_t> unary() {
    if (const auto sign = take("+-")) {
      const auto operand = unary();
      if (!operand || *operand == INT64_MIN) return std::nullopt;
      return *sign == '-' ? -*operand : *operand;
    }
    return primary();
  }

  std::optional<std::int64_t> primary() {
    skip_blanks();
    if (at_ >= text_.size()) return std::nullopt;
    if (text_[at_] == '(') {
      ++at_;
      const auto inner = sum();
      skip_blanks();
      if (!inner || at_ >= text_.size() || text_[at_] != ')') return std::nullopt;
      ++at_;
      return inner;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && is_name_character(text_[at_])) ++at_;
    const std::string_view token = text_.substr(start, at_ - start);
    if (token.empty()) return std::nullopt;
    if (!is_name_start(token.front())) return integer_of(token);
    const auto found = names_.find(token);
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  const std::map<std::string, std::int64_t, std::less<>>& names_;
};

}  // namespace

std::optional<std::vector<std::int64_t>> arithmetic_values(const LineState& state,
                                                           const Word& expression,
                                                           Dialect dialect) {
  std::set<std::int64_t> values;
  for (const PossibleText& text : possible_texts(state, expression)) {
    if (text.any_part || text.text.find(kDigitsMark) != std::string::npos) return std::nullopt;
    // Each name's values: an unset or empty one is 0.
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> names;
    bool names_known = true;
    for_each_name(text.text, [&](std::string_view name, bool assigned) {
      if (assigned || !names_known) {
        names_known = false;
        return;
      }
      if (std::any_of(names.begin(), names.end(), [&](const auto& n) { return n.first == name; })) {
        return;
      }
      Word variable;
      variable.pieces = {{Piece::Kind::Variable, std::string(name), dialect}};
      names.push_back({std::string(name), {}});
      std::vector<std::int64_t>& integers = names.back().second;
      for (const PossibleText& value : possible_texts(state, variable)) {
        const auto integer = value.text.empty() && !value.any_part ? std::optional<std::int64_t>(0)
                             : value.any_part                      ? std::nullopt
                                                                   : integer_of(value.text);
        if (!integer) {
          names_known = false;
          return;
        }
        if (std::find(integers.begin(), integers.end(), *integer) == integers.end())
          integers.push_back(*integer);
      }
    });
    if (!names_known) return std::nullopt;
    std::size_t combinations = 1;
    for (const auto& [name, integers] : names) {
      combinations *= integers.size();
      if (combinations > kMaxCombinations) return std::nullopt;
    }
    // Every way to give the names their values.
    std::map<std::string, std::int64_t, std::less<>> given;
    for (std::size_t combination = 0; combination < combinations; ++combination) {
      std::size_t rest = combination;
      for (const auto& [name, integers] : names) {
        given[name] = integers[rest % integers.size()];
        rest /= integers.size();
      }
      const auto value = Evaluator(text.text, given).value();
      if (!value) return std::nullopt;
      values.insert(*value);
    }
  }
  if (values.empty()) return std::nullopt;
  return std::vector<std::int64_t>(values.begin(), values.end());
}

}  // namespace vorandel_tools::policy::shell_line
