#include "patterns.h"

#include <cstdlib>
#include <string>

namespace vorandel_agent::agent_loop::fallback_patterns {
namespace {

using vorandel_platform::Regex;

// A value token: a quoted string in which a backslash takes the next character with
// it, or a bare run up to whitespace, a comma or a closing brace.
constexpr std::string_view kValueToken = R"re("(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'|[^\s,}]+)re";
// An attribute value: double-quoted, single-quoted, or bare up to whitespace or ">".
constexpr std::string_view kAttribute =
    R"re(\s+name\s*=\s*(?:"([^"]+)"|'([^']+)'|([^\s>]+))\s*>)re";

// The patterns are constants covered by the tests; failing to compile one is a
// build fault, not an input fault.
Regex compile(const std::string& pattern) {
  auto regex = Regex::compile(pattern, {.unicode_perl_classes = true});
  if (!regex) std::abort();
  return std::move(*regex);
}

}  // namespace

const Regex& wrapper() {
  static const Regex regex = compile(
      R"((?is)\[TOOL_CALL\](.*?)\[/TOOL_CALL\]|<minimax:tool_call>(.*?)</minimax:tool_call>)");
  return regex;
}

const Regex& code_fence() {
  static const Regex regex = compile(R"((?s)^```[\w-]*\s*\n(.*?)\n```$)");
  return regex;
}

const Regex& hash_call() {
  static const Regex regex = compile(R"((?s)^\s*\{\s*tool\s*=>\s*()" +
                                     std::string(kValueToken) +
                                     R"()\s*,\s*args\s*=>\s*\{(.*)\}\s*\}\s*$)");
  return regex;
}

const Regex& hash_option() {
  static const Regex regex = compile(R"((?s)--([\w-]+)\s+()" + std::string(kValueToken) + ")");
  return regex;
}

const Regex& invoke_element() {
  static const Regex regex = compile("(?is)<invoke" + std::string(kAttribute) + "(.*?)</invoke>");
  return regex;
}

const Regex& parameter_element() {
  static const Regex regex = compile("(?is)<parameter" + std::string(kAttribute) + "(.*?)</parameter>");
  return regex;
}

const Regex& decimal() {
  // ASCII digits: JSON knows no others, so a text with other digits stays a string.
  static const Regex regex = compile(R"(-?[0-9]+(?:\.[0-9]+)?)");
  return regex;
}

}  // namespace vorandel_agent::agent_loop::fallback_patterns
