#pragma once

// Tool calls that a model wrote into its reply text instead of returning them as tool
// use blocks, turned into tool use blocks before the reply enters the history.
//
// Understood inside "[TOOL_CALL]" … "[/TOOL_CALL]" or "<minimax:tool_call>" …
// "</minimax:tool_call>" (any letter case), optionally as one fenced code block:
//
//   {tool => "function", args => {--tool read --path /tmp/a.txt --limit 20}}
//   <invoke name="read"><parameter name="path">/tmp/a.txt</parameter></invoke>
//
// Pure functions: no I/O, no state but the process-wide id counter. Every pattern is
// matched by RE2 in linear time, so a reply of any size parses without deep recursion.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_ai/types.h"

namespace vorandel_agent::agent_loop {

// The message unchanged, or with every wrapped call that parses turned into a tool use
// block (the text around it kept as text blocks) and the stop reason set to tool use.
// A message that already holds a tool use block is never touched; a wrapper that does
// not parse stays text.
vorandel_ai::types::AssistantMessage normalize_assistant_tool_calls(
    vorandel_ai::types::AssistantMessage message);

// The tool use blocks written in the text inside one wrapper; empty when the text is
// not a complete call in either notation.
std::vector<vorandel_ai::types::ContentBlock> parse_fallback_tool_uses(std::string_view text);

// A written value: JSON when it looks like JSON and parses (objects, arrays, quoted
// strings, true/false/null, plain decimals), else the trimmed text as a string.
nlohmann::json parse_fallback_tool_value(std::string_view raw);

// Decodes &quot; &apos; &lt; &gt; and, last, &amp; (one pass each, in that order).
std::string decode_tool_call_text(std::string_view text);

// "fallback_tool_use_{n}", n counting from 1 across the whole process.
std::string create_fallback_tool_use_id();

}  // namespace vorandel_agent::agent_loop
