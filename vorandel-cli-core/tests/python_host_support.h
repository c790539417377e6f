#pragma once

// For end-to-end tests whose server runs uv: package-index health that the
// server finds measured "just now", so that an install never probes the real
// indexes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "vorandel_tools/python/index_health.h"
#include "vorandel_tools/python/package_policy.h"

namespace vorandel_cli_core::testing {

// Writes the health file of the home `home` for the network a server sees
// that is started without proxy variables.
inline void write_fresh_index_health(const std::filesystem::path& home) {
  namespace python_runtime = vorandel_tools::python_runtime;
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"}) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  auto state = python_runtime::fresh_global_index_health_state(
      python_runtime::default_public_index_candidates(),
      python_runtime::network_fingerprint_hash());
  for (const auto& [name, value] : saved) ::setenv(name, value.c_str(), 1);
  state.probed_at = python_runtime::now_unix_secs();
  ASSERT_TRUE(python_runtime::write_json_file(home / ".vorandel/pypi-index-health.json", state));
}

}  // namespace vorandel_cli_core::testing
