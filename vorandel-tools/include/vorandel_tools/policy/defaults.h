#pragma once

#include <vector>

#include "vorandel_tools/policy/rule.h"
#include "vorandel_tools/policy/types.h"

namespace vorandel_tools::policy::defaults {

// The built-in rules, in the order they are tried (the first match within each
// phase of an evaluation wins). Newly built on each call.
std::vector<PolicyRule> builtin_rules();

// The built-in rules compiled, in the same order (one whose regular expression does not
// compile is logged and left out). Compiled once, on first use, for the whole process: every
// engine and the shell-line reader's refusing rules share them. The first call judged pays for
// them (about 116 million instructions, where a server starts and answers a ping in 3 million);
// threads that ask meanwhile wait for that one compilation and share its result.
const std::vector<rule::CompiledRule>& compiled_builtin_rules();

}  // namespace vorandel_tools::policy::defaults
