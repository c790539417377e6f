#pragma once

// A fresh temporary directory per test, and small file and result helpers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::testing {

class TempDirTest : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& relative) const { return dir_ / relative; }

  void write(const std::string& relative, const std::string& content) const {
    const auto target = path(relative);
    std::filesystem::create_directories(target.parent_path());
    vorandel_platform::testing::write_bytes(target, content);
  }

  std::string read(const std::string& relative) const {
    return vorandel_platform::testing::read_bytes(path(relative));
  }

  vorandel_platform::testing::TempDir temp_{"vorandel-tools"};
  const std::filesystem::path& dir_ = temp_.path();
};

// The only text of a result (the tests' results all have exactly one).
inline std::string text_of(const types::ToolResult& result) {
  if (result.content.size() != 1) return "<" + std::to_string(result.content.size()) + " items>";
  const auto* text = std::get_if<types::TextContent>(&result.content[0]);
  return text ? text->text : "<image>";
}

inline types::ToolResult run(const types::Tool& tool, nlohmann::json arguments) {
  return tool.execute(std::move(arguments), {}, nullptr);
}

// A saved web page or answer of tests/data/web/.
inline std::string web_fixture(const std::string& name) {
  return vorandel_platform::testing::read_bytes(std::filesystem::path(VORANDEL_TEST_DATA_DIR) /
                                                "web" / name);
}

}  // namespace vorandel_tools::testing
