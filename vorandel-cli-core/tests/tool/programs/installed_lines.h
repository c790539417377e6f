#pragma once

// Everyday lines that run a program a CI machine may lack: each with the
// program it needs, run only where that program is installed.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vorandel_cli_core::testing {

using ProgramLines = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string> lines_of_installed(const ProgramLines& lines) {
  std::vector<std::string> installed;
  for (const auto& [program, line] : lines) {
    if (std::filesystem::exists("/usr/bin/" + program)) installed.push_back(line);
  }
  return installed;
}

}  // namespace vorandel_cli_core::testing
