#pragma once

// The built-in tools, made afresh for each request in the order the model sees
// them: the one list that chats and the host's tool methods both build from.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorandel_platform/result.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::backup {
class BackupManager;
}

namespace vorandel_tools::registry {

// What one request gives its tools.
struct BuiltinToolState {
  std::filesystem::path cwd;  // where relative paths and processes start
  // The workspace root, and where Python runs when not in `cwd`; for the process tools.
  std::optional<std::filesystem::path> workspace;
  std::optional<std::filesystem::path> runtime_cwd;
  // Where the process tools record the files a run changed, so that a turn can be
  // rolled back. Write and edit never get it: their changes are not checkpointed here.
  std::shared_ptr<backup::BackupManager> checkpoints;
};

// Makes one built-in tool for a request. A tool that cannot be made (a web tool
// whose HTTP client fails to build) gives its error text.
struct BuiltinToolFactory {
  std::string name;
  std::function<vorandel_platform::Result<types::ToolHandle>(const BuiltinToolState& state)> make;
};

// Every built-in tool in order.
const std::vector<BuiltinToolFactory>& builtin_tool_factories();

// One fresh tool per factory, in order. A factory that fails gives a stand-in of
// that name whose every call is an error result with the failure text, so a
// broken tool costs the model one failed call, never the chat.
std::vector<types::ToolHandle> build_builtin_tools(const std::vector<BuiltinToolFactory>& factories,
                                                   const BuiltinToolState& state);

// `build_builtin_tools` of every built-in tool.
std::vector<types::ToolHandle> builtin_tools(const BuiltinToolState& state);

}  // namespace vorandel_tools::registry
