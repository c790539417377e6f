#pragma once

// Where the tests that hold a reference page to the server find it.

#include <filesystem>
#include <string_view>

namespace vorandel_cli_core::testing {

// The line that opens or closes a code block of a page.
inline constexpr std::string_view kCodeFence = "```";

// A page of docs/ in this checkout: the tests' data folder is
// <checkout>/vorandel-cli-core/tests/data.
inline std::filesystem::path docs_page(std::string_view name) {
  return std::filesystem::path(VORANDEL_TEST_DATA_DIR).parent_path().parent_path().parent_path() /
         "docs" / name;
}

}  // namespace vorandel_cli_core::testing
