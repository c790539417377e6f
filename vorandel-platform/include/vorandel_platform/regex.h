#pragma once

// The program's one regular-expression engine: RE2, which matches in time
// linear in the input. Syntax is Perl-like with inline flags ((?i), (?s), (?m),
// (?U)), lazy quantifiers and named groups (?P<name>...); no backreferences or
// look-around.
//
// RE2's \d, \s, \w and \b are ASCII-only. Where a pattern means them
// Unicode-aware, pass it through unicode_perl_classes() before compiling (or
// set RegexOptions::unicode_perl_classes). RE2 has no Unicode \b; where a
// yes/no answer is all that is needed, UnicodeSearch (below) gives \b and \B
// their Unicode meaning too.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/result.h"

namespace re2 {
class RE2;
}

namespace vorandel_platform {

struct RegexOptions {
  bool case_insensitive = false;
  // Rewrite \d \s \w (and \D \S \W) to their Unicode classes first.
  bool unicode_perl_classes = false;
};

// One match: byte offsets into the searched text; groups[0] is the whole
// match, groups[i] the i-th capture group or nothing when it did not take part.
struct RegexMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::string_view>> groups;
};

class Regex {
 public:
  // Compiles the pattern; the error is RE2's description of the fault.
  static Result<Regex> compile(std::string_view pattern, RegexOptions options = {});

  // True when the pattern matches somewhere in the text.
  bool is_match(std::string_view text) const;
  // True when the pattern matches the whole text.
  bool full_match(std::string_view text) const;
  // The leftmost match starting at or after byte `start`.
  std::optional<RegexMatch> find(std::string_view text, std::size_t start = 0) const;
  // Leftmost, non-overlapping matches in order. An empty match right where the
  // previous match ended is skipped; after an empty match the search moves on
  // by one character.
  std::vector<RegexMatch> find_all(std::string_view text) const;
  // Replaces every match of find_all by what `replacement` returns for it.
  std::string replace_all(std::string_view text,
                          const std::function<std::string(const RegexMatch&)>& replacement) const;
  // Replaces every match by a fixed text (taken literally, no "$1" expansion).
  std::string replace_all_literal(std::string_view text, std::string_view replacement) const;

  // Number of capture groups (not counting the whole match).
  int group_count() const;
  // Index of a named group, or nothing when there is no such name.
  std::optional<int> group_index(std::string_view name) const;

  const std::string& pattern() const;

 private:
  explicit Regex(std::shared_ptr<const re2::RE2> re) : re_(std::move(re)) {}
  std::shared_ptr<const re2::RE2> re_;  // immutable, shared by copies
};

// A yes/no search in which \d \s \w, their negations, \b and \B all have their
// Unicode meaning (word characters are letters, marks, decimal digits and
// connector punctuation, as in unicode_perl_classes).
//
// RE2 cannot look around, so a pattern holding \b or \B is matched against a
// tagged copy of the text in which every position between two characters
// carries a mark saying whether it is a word boundary; the pattern is
// rewritten to step over the marks and to read them where it asserts a
// boundary. Such a pattern may not use (?m) or \C, and two boundary assertions
// with no character between them never match. Patterns without \b or \B are
// compiled as they are.
class UnicodeSearch {
 public:
  // The error is RE2's description of the fault in the pattern.
  static Result<UnicodeSearch> compile(std::string_view pattern);

  // True when the pattern matches somewhere in the text.
  bool is_match(std::string_view text) const;

  // The pattern as given.
  const std::string& pattern() const { return pattern_; }

 private:
  UnicodeSearch(Regex plain, std::optional<Regex> tagged, std::string pattern)
      : plain_(std::move(plain)), tagged_(std::move(tagged)), pattern_(std::move(pattern)) {}
  // The pattern with its classes in Unicode form. Over text all ASCII its \b
  // and \B (RE2's, ASCII) mean what the Unicode ones do, so it serves there.
  Regex plain_;
  // Where the pattern asserts boundaries: the form that expects the tagged
  // text, for text beyond ASCII.
  std::optional<Regex> tagged_;
  std::string pattern_;
};

// Rewrites \d, \s, \w and their negations \D, \S, \W, inside and outside
// character classes, to Unicode classes: \d -> \p{Nd}, \s -> the White_Space
// code points, \w -> [\p{L}\p{M}\p{Nd}\p{Pc}]. Escaped backslashes, \Q...\E
// literals and everything else are left as they are.
std::string unicode_perl_classes(std::string_view pattern);

}  // namespace vorandel_platform
