#pragma once

// The patterns of text-written tool calls, compiled once. Whitespace and word
// characters are Unicode-aware where the notations mean them.

#include "vorandel_platform/regex.h"

namespace vorandel_agent::agent_loop::fallback_patterns {

// "[TOOL_CALL]…[/TOOL_CALL]" (group 1) or "<minimax:tool_call>…</minimax:tool_call>"
// (group 2), shortest content, any letter case.
const vorandel_platform::Regex& wrapper();
// A whole text that is one fenced code block; group 1 is its content.
const vorandel_platform::Regex& code_fence();
// {tool => TOKEN, args => {ARGS}}: group 1 the tool token, group 2 the argument text.
const vorandel_platform::Regex& hash_call();
// --key TOKEN: group 1 the key, group 2 the value token.
const vorandel_platform::Regex& hash_option();
// <invoke name=VALUE>…</invoke>: groups 1-3 the attribute forms, group 4 the content.
const vorandel_platform::Regex& invoke_element();
// <parameter name=VALUE>…</parameter>: the same groups.
const vorandel_platform::Regex& parameter_element();
// -?digits(.digits)?
const vorandel_platform::Regex& decimal();

}  // namespace vorandel_agent::agent_loop::fallback_patterns
