#pragma once

#include <vector>

#include "vorandel_tools/policy/types.h"

namespace vorandel_tools::policy::defaults {

// The built-in rules, in the order they are tried (the first match within each
// phase of an evaluation wins). Newly built on each call.
std::vector<PolicyRule> builtin_rules();

}  // namespace vorandel_tools::policy::defaults
