#pragma once

// Memory that runs out, for end-to-end tests. A program started with these environment
// entries throws std::bad_alloc from every `new` of more than `bytes`, as when memory
// runs out, while smaller allocations succeed (a library preloaded into it does this).
//
//   env.insert(env.end(), limit.begin(), limit.end());  // limit = allocation_limit_env(1 << 24)

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vorandel_platform::testing {

std::vector<std::pair<std::string, std::string>> allocation_limit_env(std::size_t bytes);

}  // namespace vorandel_platform::testing
