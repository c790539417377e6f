#pragma once

// The context window an agent request compacts for, in tokens.

#include <algorithm>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "vorandel_compaction/types.h"
#include "vorandel_platform/json_reader.h"

namespace vorandel_cli_core::handler::agent {

// "context_window": a non-negative integer, else the default window. A number past
// the 32-bit range means "as large as possible" rather than wrapping to a tiny window.
inline std::uint32_t context_window_param(const nlohmann::json& params) {
  auto number = vorandel_platform::lenient_member<std::uint64_t>(params, "context_window");
  if (!number) return vorandel_compaction::types::kDefaultContextWindow;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(*number, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace vorandel_cli_core::handler::agent
