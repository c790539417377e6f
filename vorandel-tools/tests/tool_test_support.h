#pragma once

// A fresh temporary directory per test, and small file helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vorandel_tools/types.h"

namespace vorandel_tools::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorandel-tools-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path path(const std::string& relative) const { return dir_ / relative; }

  void write(const std::string& relative, const std::string& content) const {
    const auto target = path(relative);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
  }

  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

// The only text of a result (the tests' results all have exactly one).
inline std::string text_of(const types::ToolResult& result) {
  if (result.content.size() != 1) return "<" + std::to_string(result.content.size()) + " items>";
  const auto* text = std::get_if<types::TextContent>(&result.content[0]);
  return text ? text->text : "<image>";
}

inline types::ToolResult run(const types::Tool& tool, nlohmann::json arguments) {
  return tool.execute(std::move(arguments), std::nullopt, nullptr);
}

}  // namespace vorandel_tools::testing
