#include "policy/glob_pattern.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "vorandel_platform/regex.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy {
namespace {

// Globs are translated into RE2 patterns: linear-time matching, and braces and
// "**" need no backtracking matcher of their own.

void append_char(std::string& out, char32_t c) {
  if (vorandel_platform::is_ascii_alnum(c)) {
    out += static_cast<char>(c);
  } else {
    fmt::format_to(std::back_inserter(out), "\\x{{{:X}}}", static_cast<std::uint32_t>(c));
  }
}

// The character after a "\": itself, or the control character it names.
char32_t escaped_char(char32_t c) {
  switch (c) {
    case U'n':
      return U'\n';
    case U'r':
      return U'\r';
    case U't':
      return U'\t';
    case U'b':
      return U'\b';
    default:
      return c;
  }
}

// One character of the pattern at `i`, an escape taken as the character it
// stands for. False for a "\" at the end.
bool read_char(std::string_view pattern, std::size_t& i, char32_t& c) {
  c = vorandel_platform::next_char(pattern, i);
  if (c != U'\\') return true;
  if (i >= pattern.size()) return false;
  c = escaped_char(vorandel_platform::next_char(pattern, i));
  return true;
}

// A set from "[" at `i` to its "]".
bool translate_class(std::string_view pattern, std::size_t& i, std::string& out) {
  std::size_t j = i + 1;
  bool negated = false;
  if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
    negated = true;
    ++j;
  }
  std::vector<std::pair<char32_t, char32_t>> ranges;
  while (true) {
    if (j >= pattern.size()) return false;
    if (pattern[j] == ']' && !ranges.empty()) {
      ++j;
      break;
    }
    char32_t low = 0;
    if (!read_char(pattern, j, low)) return false;
    char32_t high = low;
    if (j + 1 < pattern.size() && pattern[j] == '-' && pattern[j + 1] != ']') {
      ++j;
      if (!read_char(pattern, j, high) || high < low) return false;
    }
    ranges.emplace_back(low, high);
  }
  out += negated ? "[^/" : "[";
  for (const auto& [low, high] : ranges) {
    append_char(out, low);
    if (high != low) {
      out += '-';
      append_char(out, high);
    }
  }
  out += ']';
  i = j;
  return true;
}

// Translates from `i` to the end of the pattern or, inside braces, to the ","
// or "}" that ends the current alternative.
bool translate(std::string_view pattern, std::size_t& i, std::string& out, bool in_braces) {
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (in_braces && (c == ',' || c == '}')) return true;
    if (c == '*') {
      std::size_t after = i;
      while (after < pattern.size() && pattern[after] == '*') ++after;
      const bool starts_segment = i == 0 || pattern[i - 1] == '/';
      const bool ends_segment = after == pattern.size() || pattern[after] == '/';
      if (after - i == 2 && starts_segment && ends_segment) {
        if (after < pattern.size()) {  // "**/": any run of whole segments, none included
          out += "(?:.*/)?";
          i = after + 1;
        } else {
          out += ".*";
          i = after;
        }
      } else {
        out += "[^/]*";
        i = after;
      }
    } else if (c == '?') {
      out += "[^/]";
      ++i;
    } else if (c == '[') {
      if (!translate_class(pattern, i, out)) return false;
    } else if (c == '{') {
      ++i;
      out += "(?:";
      while (true) {
        if (!translate(pattern, i, out, true) || i >= pattern.size()) return false;
        if (pattern[i++] == '}') break;
        out += '|';
      }
      out += ')';
    } else {
      char32_t literal = 0;
      if (!read_char(pattern, i, literal)) return false;
      append_char(out, literal);
    }
  }
  return !in_braces;  // a "{" without its "}"
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  bool inverted = false;
  if (!pattern.empty() && pattern.front() == '!') {
    inverted = true;
    pattern.remove_prefix(1);
  }
  std::string translated = "(?s)";
  std::size_t i = 0;
  if (!translate(pattern, i, translated, false)) return false;
  auto regex = vorandel_platform::Regex::compile(translated);
  if (!regex) return false;
  return regex->full_match(text) != inverted;
}

std::string escape_glob(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (std::string_view("\\*?[]{},!").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace vorandel_tools::policy
