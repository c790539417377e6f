#pragma once

// The built-in tool set of a chat, in the order the model sees it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vorandel_platform/result.h"
#include "vorandel_tools/types.h"

namespace vorandel_cli_core::handler::agent {

// Makes one built-in tool for a chat in `cwd`. A tool that cannot be made (a web
// tool whose HTTP client fails to build) gives its error text.
struct BuiltinToolFactory {
  std::string name;
  std::function<vorandel_platform::Result<vorandel_tools::types::ToolHandle>(
      const std::filesystem::path& cwd)>
      make;
};

// Every built-in chat tool in order.
const std::vector<BuiltinToolFactory>& builtin_tool_factories();

// One fresh tool per factory, in order. A factory that fails gives a stand-in of
// that name whose every call is an error result with the failure text, so a
// broken tool costs the model one failed call, never the chat.
std::vector<vorandel_tools::types::ToolHandle> build_builtin_tools(
    const std::vector<BuiltinToolFactory>& factories, const std::filesystem::path& cwd);

}  // namespace vorandel_cli_core::handler::agent
