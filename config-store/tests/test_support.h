#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "vorandel_config/toml_form.h"
#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_config::testing {

using vorandel_platform::testing::mode_of;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

inline std::string data_file(const std::string& name) {
  return read_bytes(std::filesystem::path(VORANDEL_TEST_DATA_DIR) / name);
}

// The configuration `text` holds; a text that does not read fails the test and gives the
// defaults.
inline types::AppConfig read_config(std::string_view text) {
  auto config = toml_form::read_app_config(text);
  EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error());
  return config.ok() ? *config : types::AppConfig{};
}

}  // namespace vorandel_config::testing
