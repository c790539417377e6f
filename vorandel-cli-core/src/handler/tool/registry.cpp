/*
 * Puts together the tools a call can reach under a profile, and reads the call's folders and
 * session id from its params. The resolved folders go into the state that build_registry hands to
 * the tools, so they are read first.
 */
#include "handler/tool/registry.h"

#include <memory>
#include <vector>

#include "handler/agent/profile_guarded_tool.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_tools/discovery/preview_file.h"
#include "vorandel_tools/discovery/render_ui.h"
#include "vorandel_tools/discovery/tool_search.h"
#include "vorandel_tools/ocr/ocr_tool.h"

namespace vorandel_cli_core::handler::tool {
namespace {

namespace fs = std::filesystem;
using vorandel_tools::types::ToolHandle;

}  // namespace

vorandel_tools::registry::ToolRegistry build_registry(
    const vorandel_tools::registry::BuiltinToolState& state, profile::RuntimeProfile profile) {
  std::vector<ToolHandle> tools = vorandel_tools::registry::builtin_tools(state);
  tools.push_back(std::make_shared<vorandel_tools::render_ui::RenderUiTool>());
  tools.push_back(
      std::make_shared<vorandel_tools::preview_file::PreviewMediaTool>(state.cwd.string()));
  // The deferred tools join after preview_media: tool_search finds them.
  tools.push_back(std::make_shared<vorandel_tools::ocr::OcrTool>(state.cwd));
  // Filtering comes before the catalogue is made, so tool_search cannot offer a tool the profile
  // removed. tool_search itself is added after the filter, under the local profile only, and its
  // catalogue is taken before it joins the list.
  tools = agent::filter_by_profile(std::move(tools), profile);
  if (profile == profile::RuntimeProfile::Local) {
    tools.push_back(std::make_shared<vorandel_tools::tool_search::ToolSearchTool>(
        vorandel_tools::tool_search::deferred_catalogue(tools)));
  }
  vorandel_tools::registry::ToolRegistry registry;
  registry.register_all(tools);
  return registry;
}

// A "cwd" that is missing or not a string gives the process's current folder, or "." if that
// cannot be read; the error_code form keeps that failure from throwing.
std::string resolve_cwd(const nlohmann::json& params) {
  if (auto cwd = vorandel_platform::lenient_member<std::string>(params, "cwd")) return *cwd;
  std::error_code error;
  fs::path current = fs::current_path(error);
  return error ? std::string(".") : current.string();
}

// There is no fallback to the cwd here: callers treat an empty result as "no workspace", and
// cmd_execute then makes no backup.
std::optional<std::string> resolve_workspace(const nlohmann::json& params) {
  return vorandel_platform::lenient_member<std::string>(params, "workspace");
}

std::optional<std::string> resolve_runtime_cwd(const nlohmann::json& params) {
  return vorandel_platform::lenient_member<std::string>(params, "runtime_cwd");
}

std::optional<std::string> resolve_session_id(const nlohmann::json& params) {
  return vorandel_platform::lenient_member<std::string>(params, "session_id");
}

}  // namespace vorandel_cli_core::handler::tool
