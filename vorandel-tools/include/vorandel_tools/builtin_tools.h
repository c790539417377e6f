#pragma once

// The built-in tools, made afresh for each request in the order the model sees
// them: the one list that chats and the host's tool methods both build from.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vorandel_platform/result.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::registry {

// Makes one built-in tool for a request in `cwd`. A tool that cannot be made (a web
// tool whose HTTP client fails to build) gives its error text.
struct BuiltinToolFactory {
  std::string name;
  std::function<vorandel_platform::Result<types::ToolHandle>(const std::filesystem::path& cwd)>
      make;
};

// Every built-in tool in order.
const std::vector<BuiltinToolFactory>& builtin_tool_factories();

// One fresh tool per factory, in order. A factory that fails gives a stand-in of
// that name whose every call is an error result with the failure text, so a
// broken tool costs the model one failed call, never the chat.
std::vector<types::ToolHandle> build_builtin_tools(const std::vector<BuiltinToolFactory>& factories,
                                                   const std::filesystem::path& cwd);

// `build_builtin_tools` of every built-in tool.
std::vector<types::ToolHandle> builtin_tools(const std::filesystem::path& cwd);

}  // namespace vorandel_tools::registry
