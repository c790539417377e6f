/*
 * Keeps tools in a map keyed by each tool's own name; lookups use that name, and the schema lists
 * select from the same entries by their deferred flag.
 */
#include "vorandel_tools/registry.h"

namespace vorandel_tools::registry {

void ToolRegistry::register_tool(types::ToolHandle tool) {
  // Null handles are dropped here because the schema loops dereference the stored handles
  // unchecked.
  if (!tool) return;
  std::string name(tool->name());
  // A later tool with the same name replaces the earlier one, so in register_all the last entry of
  // that name wins.
  tools_.insert_or_assign(std::move(name), std::move(tool));
}

void ToolRegistry::register_all(const std::vector<types::ToolHandle>& tools) {
  for (const auto& tool : tools) register_tool(tool);
}

types::ToolHandle ToolRegistry::get(std::string_view name) const {
  auto it = tools_.find(std::string(name));
  return it == tools_.end() ? nullptr : it->second;
}

std::vector<nlohmann::json> ToolRegistry::to_schemas() const {
  std::vector<nlohmann::json> schemas;
  for (const auto& [name, tool] : tools_) schemas.push_back(types::tool_to_schema(*tool));
  return schemas;
}

std::vector<nlohmann::json> ToolRegistry::to_static_schemas() const {
  std::vector<nlohmann::json> schemas;
  for (const auto& [name, tool] : tools_) {
    if (!tool->deferred()) schemas.push_back(types::tool_to_schema(*tool));
  }
  return schemas;
}

std::vector<nlohmann::json> ToolRegistry::to_deferred_schemas() const {
  std::vector<nlohmann::json> schemas;
  for (const auto& [name, tool] : tools_) {
    if (tool->deferred()) schemas.push_back(types::tool_to_schema(*tool));
  }
  return schemas;
}

}  // namespace vorandel_tools::registry
