// The two notations of a wrapped tool call: the hash form
// {tool => function, args => {--tool NAME --key VALUE …}} and the invoke form
// <invoke name="NAME"><parameter name="KEY">VALUE</parameter>…</invoke>.

#include <map>
#include <optional>

#include "patterns.h"
#include "vorandel_agent/fallback_tool_calls.h"
#include "vorandel_platform/text.h"

namespace vorandel_agent::agent_loop {
namespace {

namespace ai = vorandel_ai::types;
using vorandel_platform::RegexMatch;
using vorandel_platform::trim;

// A call read from the hash notation.
struct ParsedHashStyleToolCall {
  std::string tool;
  std::map<std::string, nlohmann::json> args;
};

// Starts from an empty object, so a call without arguments gets {} as its input and not null.
ai::ContentBlock tool_use_block(std::string name, const std::map<std::string, nlohmann::json>& args) {
  nlohmann::json input = nlohmann::json::object();
  for (const auto& [key, value] : args) input[key] = value;
  return {ai::ContentBlock::ToolUse{create_fallback_tool_use_id(), std::move(name), std::move(input)}};
}

std::string_view group(const RegexMatch& match, std::size_t index) {
  return match.groups[index].value_or(std::string_view());
}

// Only whitespace and commas may stand between options.
bool is_option_separator(std::string_view text) {
  // Empty text passes too, so options may follow one another directly.
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = vorandel_platform::next_char(text, pos);
    if (c != U',' && !vorandel_platform::is_white_space(c)) return false;
  }
  return true;
}

// Reads the whole body or nothing; on an empty result the caller tries the invoke form. With
// --tool read --limit 5 as the argument text, the tool is read and args holds limit as the number
// 5.
std::optional<ParsedHashStyleToolCall> parse_hash_style(std::string_view body) {
  auto call = fallback_patterns::hash_call().find(body);
  if (!call) return std::nullopt;
  nlohmann::json tool = parse_fallback_tool_value(group(*call, 1));
  // A bare function and a double-quoted one both arrive here as the same string.
  if (!tool.is_string() || trim(tool.get_ref<const std::string&>()) != "function") {
    return std::nullopt;
  }

  std::string_view args = group(*call, 2);
  ParsedHashStyleToolCall parsed;
  std::size_t end = 0;
  for (const RegexMatch& option : fallback_patterns::hash_option().find_all(args)) {
    // find_all skips what it cannot match, so the gap before each option is checked here; end
    // marks where the last option stopped.
    if (!is_option_separator(args.substr(end, option.start - end))) return std::nullopt;
    end = option.end;
    std::string key(group(option, 1));
    nlohmann::json value = parse_fallback_tool_value(group(option, 2));
    if (key != "tool") {
      // A repeated key keeps its last value.
      parsed.args[key] = std::move(value);
      continue;
    }
    // A name that reads as JSON of another type, such as 42 or true, refuses the whole call.
    if (!value.is_string()) return std::nullopt;
    std::string_view name = trim(value.get_ref<const std::string&>());
    if (name.empty()) return std::nullopt;
    parsed.tool = std::string(name);
  }
  // Covers stray text after the last option, and argument text with no tool option in it.
  if (!is_option_separator(args.substr(end)) || parsed.tool.empty()) return std::nullopt;
  return parsed;
}

// The attribute value of an element: the first of its three forms that matched.
std::optional<std::string_view> pick_attribute_value(const RegexMatch& element) {
  // Groups 1 to 3 are the double-quoted, single-quoted and bare forms; at most one of them takes
  // part in a match.
  for (std::size_t index : {1, 2, 3}) {
    if (element.groups[index]) return element.groups[index];
  }
  return std::nullopt;
}

// No value means malformed content, while an empty map is a call without parameters. Only
// whitespace may stand around the elements, and a repeated name keeps its last value.
std::optional<std::map<std::string, nlohmann::json>> parse_parameters(std::string_view content) {
  std::map<std::string, nlohmann::json> args;
  std::size_t end = 0;
  for (const RegexMatch& parameter : fallback_patterns::parameter_element().find_all(content)) {
    if (!trim(content.substr(end, parameter.start - end)).empty()) return std::nullopt;
    end = parameter.end;
    auto name = pick_attribute_value(parameter);
    if (!name) return std::nullopt;
    args[decode_tool_call_text(trim(*name))] = parse_fallback_tool_value(group(parameter, 4));
  }
  if (!trim(content.substr(end)).empty()) return std::nullopt;
  return args;
}

// One body may hold several invoke elements, which give blocks in the order written. It is all or
// nothing: a stray word or one bad parameter returns an empty list, even when earlier elements
// were read in full.
std::vector<ai::ContentBlock> parse_invoke_style(std::string_view body) {
  std::vector<ai::ContentBlock> blocks;
  std::size_t end = 0;
  for (const RegexMatch& invoke : fallback_patterns::invoke_element().find_all(body)) {
    if (!trim(body.substr(end, invoke.start - end)).empty()) return {};
    end = invoke.end;
    auto name = pick_attribute_value(invoke);
    if (!name) return {};
    auto args = parse_parameters(group(invoke, 4));
    if (!args) return {};
    blocks.push_back(tool_use_block(decode_tool_call_text(trim(*name)), *args));
  }
  if (!trim(body.substr(end)).empty()) return {};
  return blocks;
}

}  // namespace

// Returns an empty list when neither notation fits, which split_text_block takes as the sign to
// keep the wrapper as text.
std::vector<ai::ContentBlock> parse_fallback_tool_uses(std::string_view text) {
  std::string_view body = text;
  // The fence pattern is anchored at both ends, hence the trim; without a fence the text is read
  // as it came.
  if (auto fence = fallback_patterns::code_fence().find(trim(text))) body = group(*fence, 1);

  if (auto call = parse_hash_style(body)) {
    std::vector<ai::ContentBlock> blocks;
    blocks.push_back(tool_use_block(std::move(call->tool), call->args));
    return blocks;
  }
  return parse_invoke_style(body);
}

}  // namespace vorandel_agent::agent_loop
