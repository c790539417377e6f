#pragma once

// The built-in tools that "tool.list" shows and "tool.execute" runs, built afresh for
// each request: the chat's tools, then render_ui and preview_media, kept as the runtime
// profile allows, and in the local profile tool_search over the deferred ones.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vorandel_cli_core/handler/profile.h"
#include "vorandel_tools/builtin_tools.h"
#include "vorandel_tools/registry.h"

namespace vorandel_cli_core::handler::tool {

// Only the process tools get `state.checkpoints`.
vorandel_tools::registry::ToolRegistry build_registry(
    const vorandel_tools::registry::BuiltinToolState& state, profile::RuntimeProfile profile);

// The request's "cwd" when a string; else the process's current directory, or "."
// when that cannot be read.
std::string resolve_cwd(const nlohmann::json& params);
// "workspace", "runtime_cwd" and "session_id" when strings (the empty one too).
std::optional<std::string> resolve_workspace(const nlohmann::json& params);
std::optional<std::string> resolve_runtime_cwd(const nlohmann::json& params);
std::optional<std::string> resolve_session_id(const nlohmann::json& params);

}  // namespace vorandel_cli_core::handler::tool
