#pragma once

// Memory that runs out, for end-to-end tests (a library preloaded into the program does
// this). A program started with the entries of
// - allocation_limit_env(bytes) throws std::bad_alloc from every `new` of more than `bytes`,
//   while smaller allocations succeed;
// - allocation_budget_env(bytes) throws it from a `new` of 1 MiB or more once the large
//   blocks it holds would come to more than `bytes`, as when its address space is full: a
//   large value can be made, and a copy of it then fail.
//
//   env.insert(env.end(), limit.begin(), limit.end());  // limit = allocation_limit_env(1 << 24)

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_platform/testing/preload.h"

namespace vorandel_platform::testing {

std::vector<std::pair<std::string, std::string>> allocation_limit_env(std::size_t bytes);
std::vector<std::pair<std::string, std::string>> allocation_budget_env(std::size_t bytes);

}  // namespace vorandel_platform::testing
