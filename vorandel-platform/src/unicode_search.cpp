#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

#include "vorandel_platform/regex.h"
#include "vorandel_platform/text.h"

namespace vorandel_platform {
namespace {

// The marks of a tagged text. They are Unicode noncharacters, which interchange
// text never holds; a text that does hold them has them replaced by U+FFFD.
constexpr char32_t kBoundaryMark = 0xFDD0;
constexpr char32_t kJoinMark = 0xFDD1;

constexpr std::string_view kBoundary = R"(\x{FDD0})";
constexpr std::string_view kJoin = R"(\x{FDD1})";
constexpr std::string_view kAnyMark = R"([\x{FDD0}\x{FDD1}])";
// "$" and "\z": step over what is left of the last mark, then the end.
constexpr std::string_view kTextEnd = R"((?:[\x{FDD0}\x{FDD1}]?\z))";

bool is_word_char(char32_t c) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// The text with the mark of each position in front of its character: twice
// before every character, once at the end. An atom of the rewritten pattern
// steps over one or two marks and then takes a character; a boundary assertion
// takes one mark of the right kind.
//
// Why two copies: an assertion consumes a mark, and the atom after it must
// still find one to step over (so two assertions in a row leave none and
// fail). Why the atom may step over just one: that is the case after an
// assertion. The price is that an atom wide enough to match
// a mark (".", "[^a]") could take the second copy instead of a character; the
// pattern's closing check (a mark or the end of the text must follow) and
// every following atom or assertion (each starts on a mark) reject that path.
// The end has one copy only, so no atom can take it.
std::string tagged_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 + 3);
  bool previous_is_word = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_char(text, i);
    if (c == kBoundaryMark || c == kJoinMark) c = kReplacementChar;
    const bool is_word = is_word_char(c);
    const char32_t mark = is_word != previous_is_word ? kBoundaryMark : kJoinMark;
    append_utf8(out, mark);
    append_utf8(out, mark);
    append_utf8(out, c);
    previous_is_word = is_word;
  }
  append_utf8(out, previous_is_word ? kBoundaryMark : kJoinMark);
  return out;
}

// The index just past the escape that starts at `i` (pattern[i] == '\\').
std::size_t escape_end(std::string_view pattern, std::size_t i) {
  if (i + 1 >= pattern.size()) return pattern.size();
  const char kind = pattern[i + 1];
  std::size_t end = i + 2;
  if ((kind == 'p' || kind == 'P' || kind == 'x') && end < pattern.size() && pattern[end] == '{') {
    const std::size_t close = pattern.find('}', end);
    return close == std::string_view::npos ? pattern.size() : close + 1;
  }
  if (kind == 'p' || kind == 'P') return std::min(end + 1, pattern.size());
  if (kind == 'x') return std::min(end + 2, pattern.size());
  if (kind >= '0' && kind <= '7') {
    while (end < pattern.size() && end < i + 4 && pattern[end] >= '0' && pattern[end] <= '7') {
      ++end;
    }
    return end;
  }
  std::size_t next = i + 1;
  next_char(pattern, next);  // an escaped character may take several bytes
  return next;
}

// The index just past the character class that starts at `i`, or npos when it
// is not closed.
std::size_t class_end(std::string_view pattern, std::size_t i) {
  std::size_t j = i + 1;
  if (j < pattern.size() && pattern[j] == '^') ++j;
  if (j < pattern.size() && pattern[j] == ']') ++j;  // a literal "]"
  while (j < pattern.size()) {
    if (pattern[j] == '\\') {
      j = escape_end(pattern, j);
    } else if (pattern[j] == '[' && j + 1 < pattern.size() && pattern[j + 1] == ':') {
      const std::size_t close = pattern.find(":]", j + 2);
      j = close == std::string_view::npos ? j + 1 : close + 2;
    } else if (pattern[j] == ']') {
      return j + 1;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

// "{n}", "{n,}" or "{n,m}" at `i`; anything else is a literal "{".
std::size_t repetition_end(std::string_view pattern, std::size_t i) {
  std::size_t j = i + 1;
  const auto digits = [&] {
    const std::size_t from = j;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
    return j > from;
  };
  if (!digits()) return std::string_view::npos;
  if (j < pattern.size() && pattern[j] == ',') {
    ++j;
    digits();
  }
  return j < pattern.size() && pattern[j] == '}' ? j + 1 : std::string_view::npos;
}

bool is_ascii_punctuation(char32_t c) {
  return c < 0x80 && c > 0x20 && c != 0x7F && !is_ascii_alnum(c);
}

struct MarkedPattern {
  std::string pattern;
  bool asserts_boundaries = false;
  // What the tagged form cannot express, when the pattern uses it.
  std::optional<std::string> unsupported;
};

inline constexpr std::string_view kNoAnyByte =
    "\\C cannot be combined with Unicode word boundaries";
inline constexpr std::string_view kNoMultiLine =
    "(?m) cannot be combined with Unicode word boundaries";

// Rewrites a pattern (its Perl classes already in Unicode form) for the tagged
// text: every character-taking item first steps over the marks before it,
// \b and \B read a mark, the end anchors step over the last one.
MarkedPattern mark_pattern(std::string_view pattern) {
  MarkedPattern marked;
  std::string& out = marked.pattern;
  const auto atom = [&out](std::string_view item) {
    out += "(?:";
    out += kAnyMark;
    out += "{1,2}";
    out += item;
    out += ')';
  };
  const auto literal = [&atom](char32_t c) {
    std::string item;
    if (is_ascii_punctuation(c)) item += '\\';
    append_utf8(item, c);
    atom(item);
  };

  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\') {
      const char kind = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
      if (kind == 'b' || kind == 'B') {
        out += kind == 'b' ? kBoundary : kJoin;
        marked.asserts_boundaries = true;
        i += 2;
      } else if (kind == 'z') {
        out += kTextEnd;
        i += 2;
      } else if (kind == 'A') {
        out += "\\A";
        i += 2;
      } else if (kind == 'C') {
        marked.unsupported = std::string(kNoAnyByte);
        out += "\\C";
        i += 2;
      } else if (kind == 'Q') {
        const std::size_t close = pattern.find("\\E", i + 2);
        const std::size_t stop = close == std::string_view::npos ? pattern.size() : close;
        for (std::size_t j = i + 2; j < stop;) literal(next_char(pattern, j));
        i = close == std::string_view::npos ? pattern.size() : close + 2;
      } else {
        const std::size_t end = escape_end(pattern, i);
        atom(pattern.substr(i, end - i));
        i = end;
      }
    } else if (c == '[') {
      const std::size_t end = class_end(pattern, i);
      if (end == std::string_view::npos) {  // left for RE2 to report
        out += pattern.substr(i);
        break;
      }
      atom(pattern.substr(i, end - i));
      i = end;
    } else if (c == '(' && i + 1 < pattern.size() && pattern[i + 1] == '?') {
      std::size_t j = i + 2;
      if (j < pattern.size() && (pattern[j] == 'P' || pattern[j] == '<')) {  // a named group
        const std::size_t close = pattern.find('>', j);
        j = close == std::string_view::npos ? pattern.size() : close;
      } else {  // flags, then ")" or ":"
        bool negated = false;
        while (j < pattern.size() && pattern[j] != ')' && pattern[j] != ':') {
          if (pattern[j] == '-') negated = true;
          if (pattern[j] == 'm' && !negated) marked.unsupported = std::string(kNoMultiLine);
          ++j;
        }
      }
      const std::size_t end = std::min(j + 1, pattern.size());
      out += pattern.substr(i, end - i);
      i = end;
    } else if (c == '{') {
      const std::size_t end = repetition_end(pattern, i);
      if (end == std::string_view::npos) {
        literal(U'{');
        ++i;
      } else {
        out += pattern.substr(i, end - i);
        i = end;
      }
    } else if (c == '$') {
      out += kTextEnd;
      ++i;
    } else if (c == '(' || c == ')' || c == '|' || c == '*' || c == '+' || c == '?' || c == '^') {
      out += c;
      ++i;
    } else if (c == '.') {
      atom(".");
      ++i;
    } else {
      literal(next_char(pattern, i));
    }
  }
  // The match must end on a mark (or after the last one): an atom that took
  // a mark instead of a character ends just before a character.
  out = "(?:" + out + ")(?:" + std::string(kAnyMark) + "|\\z)";
  return marked;
}

}  // namespace

Result<UnicodeSearch> UnicodeSearch::compile(std::string_view pattern) {
  const std::string unicode = unicode_perl_classes(pattern);
  // The pattern as written is checked first so that a fault is reported in
  // the writer's terms, not in those of the rewritten form.
  auto plain = Regex::compile(unicode);
  if (!plain) return Failure{std::move(plain).error()};
  MarkedPattern marked = mark_pattern(unicode);
  if (!marked.asserts_boundaries) {
    return UnicodeSearch(std::move(*plain), std::nullopt, std::string(pattern));
  }
  if (marked.unsupported) return Failure{std::move(*marked.unsupported)};
  auto tagged = Regex::compile(marked.pattern);
  if (!tagged) return Failure{std::move(tagged).error()};
  return UnicodeSearch(std::move(*plain), std::move(*tagged), std::string(pattern));
}

bool UnicodeSearch::is_match(std::string_view text) const {
  if (!tagged_ || is_ascii(text)) return plain_.is_match(text);
  return tagged_->is_match(tagged_text(text));
}

}  // namespace vorandel_platform
