#pragma once

// The tools of one request, by name. Built, filled and used within one request;
// it has no lock of its own.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_tools/types.h"

namespace vorandel_tools::registry {

class ToolRegistry {
 public:
  // Stores the tool under its name, replacing any tool of the same name.
  void register_tool(types::ToolHandle tool);
  // `register_tool` for each, in order: a later tool of a name wins.
  void register_all(const std::vector<types::ToolHandle>& tools);
  // Exactly this name, case-sensitive; null when absent.
  types::ToolHandle get(std::string_view name) const;

  // `tool_to_schema` of every tool / the non-deferred ones / the deferred ones,
  // in no particular order.
  std::vector<nlohmann::json> to_schemas() const;
  std::vector<nlohmann::json> to_static_schemas() const;
  std::vector<nlohmann::json> to_deferred_schemas() const;

 private:
  std::unordered_map<std::string, types::ToolHandle> tools_;
};

}  // namespace vorandel_tools::registry
