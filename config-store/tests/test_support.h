#pragma once

#include <filesystem>
#include <string>

#include "vorandel_platform/testing/temp_dir.h"

namespace vorandel_config::testing {

using vorandel_platform::testing::mode_of;
using vorandel_platform::testing::read_bytes;
using vorandel_platform::testing::TempDir;
using vorandel_platform::testing::write_bytes;

inline std::string data_file(const std::string& name) {
  return read_bytes(std::filesystem::path(VORANDEL_TEST_DATA_DIR) / name);
}

}  // namespace vorandel_config::testing
