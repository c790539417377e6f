#include "file/glob/pattern.h"

#include <fmt/format.h>

#include "vorandel_platform/text.h"

namespace vorandel_tools::glob {
namespace {

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(vorandel_platform::next_char(text, i));
  return out;
}

vorandel_platform::Failure<std::string> syntax_error(std::size_t position, std::string_view what) {
  return vorandel_platform::Failure{
      fmt::format("Pattern syntax error near position {}: {}", position, what)};
}

constexpr std::string_view kInvalidRange = "invalid range pattern";
constexpr std::string_view kRecursiveAlone =
    "recursive wildcards must form a single path component";
constexpr std::string_view kTooManyStars = "wildcards are either regular `*` or recursive `**`";

// Compiles one component; `offset` is its position in the whole pattern (in
// characters) for error messages.
vorandel_platform::Result<PatternComponent> compile_component(std::string_view text,
                                                              std::size_t offset) {
  PatternComponent component;
  component.text = std::string(text);
  const std::u32string chars = decode(text);
  if (chars == U"**") {
    component.recursive = true;
    return component;
  }
  bool literal = true;
  for (std::size_t i = 0; i < chars.size();) {
    const char32_t c = chars[i];
    if (c == U'*') {
      std::size_t run = 0;
      while (i + run < chars.size() && chars[i + run] == U'*') ++run;
      if (run > 2) return syntax_error(offset + i + 2, kTooManyStars);
      if (run == 2) return syntax_error(offset + i, kRecursiveAlone);
      component.tokens.emplace_back(AnySequence{});
      literal = false;
      i += run;
    } else if (c == U'?') {
      component.tokens.emplace_back(AnyChar{});
      literal = false;
      ++i;
    } else if (c == U'[') {
      CharClass set;
      std::size_t j = i + 1;
      if (j < chars.size() && chars[j] == U'!') {
        set.negated = true;
        ++j;
      }
      // A "]" right after the opening bracket (or its "!") is a member.
      const std::size_t first = j;
      std::size_t close = std::u32string::npos;
      for (std::size_t k = first + 1; k < chars.size(); ++k) {
        if (chars[k] == U']') {
          close = k;
          break;
        }
      }
      if (first >= chars.size() || close == std::u32string::npos) {
        return syntax_error(offset + i, kInvalidRange);
      }
      for (std::size_t k = first; k < close;) {
        if (k + 2 < close && chars[k + 1] == U'-') {
          set.ranges.emplace_back(chars[k], chars[k + 2]);
          k += 3;
        } else {
          set.ranges.emplace_back(chars[k], chars[k]);
          ++k;
        }
      }
      component.tokens.emplace_back(std::move(set));
      literal = false;
      i = close + 1;
    } else {
      component.tokens.emplace_back(c);
      ++i;
    }
  }
  component.literal = literal;
  // An ASCII character of a name is its own byte, and neither a valid multi-byte sequence nor
  // an invalid byte (read as U+FFFD) decodes to one, so the suffix holds byte for byte.
  for (auto token = component.tokens.rbegin(); token != component.tokens.rend(); ++token) {
    const auto* c = std::get_if<char32_t>(&*token);
    if (c == nullptr || *c >= 0x80) break;
    component.ascii_suffix.insert(component.ascii_suffix.begin(), static_cast<char>(*c));
  }
  return component;
}

bool class_matches(const CharClass& set, char32_t c) {
  bool inside = false;
  for (const auto& [low, high] : set.ranges) {
    if (low <= c && c <= high) {
      inside = true;
      break;
    }
  }
  return inside != set.negated;
}

bool token_matches_one(const PatternToken& token, char32_t c) {
  if (const auto* literal = std::get_if<char32_t>(&token)) return *literal == c;
  if (std::holds_alternative<AnyChar>(token)) return true;
  return class_matches(std::get<CharClass>(token), c);
}

}  // namespace

vorandel_platform::Result<GlobPattern> compile_glob(std::string_view pattern) {
  GlobPattern compiled;
  compiled.absolute = !pattern.empty() && pattern.front() == '/';
  std::size_t position = 0;  // character offset of the current component
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t end = pattern.find('/', start);
    if (end == std::string_view::npos) end = pattern.size();
    const std::string_view text = pattern.substr(start, end - start);
    if (!text.empty()) {  // "a//b" and a trailing "/" add no component
      auto component = compile_component(text, position);
      if (!component) return vorandel_platform::Failure{std::move(component).error()};
      compiled.components.push_back(std::move(*component));
    }
    position += decode(text).size() + 1;
    start = end + 1;
  }
  return compiled;
}

bool match_component(const PatternComponent& component, std::string_view name) {
  if (component.literal) return component.text == name;
  if (!name.ends_with(component.ascii_suffix)) return false;
  const auto& tokens = component.tokens;
  // Classic wildcard matching with one backtrack point: the last "*" seen
  // and the name position it is currently stretched to. Linear per star.
  // Positions are byte offsets at character starts: names are decoded as they
  // are walked, with nothing allocated per name.
  std::size_t t = 0, c = 0;
  std::size_t star = std::string::npos, star_c = 0;
  while (c < name.size()) {
    if (t < tokens.size() && std::holds_alternative<AnySequence>(tokens[t])) {
      star = t++;
      star_c = c;
      continue;
    }
    std::size_t next = c;
    const char32_t ch = vorandel_platform::next_char(name, next);
    if (t < tokens.size() && token_matches_one(tokens[t], ch)) {
      ++t;
      c = next;
    } else if (star != std::string::npos) {
      t = star + 1;
      vorandel_platform::next_char(name, star_c);
      c = star_c;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && std::holds_alternative<AnySequence>(tokens[t])) ++t;
  return t == tokens.size();
}

}  // namespace vorandel_tools::glob
