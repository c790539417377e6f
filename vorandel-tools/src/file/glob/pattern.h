#pragma once

// Glob patterns as the glob tool understands them: "?" one character, "*" any
// run of characters within one path component, a component "**" any number of
// directory levels (zero included), "[...]" one character of a set ("[!...]"
// negates it, "a-z" is a range, a "]" right after the opening bracket is
// literal). Matching is case-sensitive and wildcards match leading dots.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vorandel_platform/result.h"

namespace vorandel_tools::glob {

struct AnyChar {};      // ?
struct AnySequence {};  // *
struct CharClass {
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
};
using PatternToken = std::variant<char32_t, AnyChar, AnySequence, CharClass>;

struct PatternComponent {
  bool recursive = false;            // the whole component is "**"
  bool literal = false;              // no wildcard at all: `text` is the name
  std::string text;                  // the component as written
  std::vector<PatternToken> tokens;  // empty for recursive components
  // The ASCII characters that end the pattern after its last wildcard ("*.ts": ".ts"): a
  // matching name ends with these very bytes, a quick test before the full match.
  std::string ascii_suffix;
};

struct GlobPattern {
  bool absolute = false;  // starts at "/"
  std::vector<PatternComponent> components;
};

vorandel_platform::Result<GlobPattern> compile_glob(std::string_view pattern);

// Whether one path component (a file name, UTF-8 with invalid bytes taken one
// by one) matches a non-recursive pattern component.
bool match_component(const PatternComponent& component, std::string_view name);

}  // namespace vorandel_tools::glob
