#pragma once

// The "tool_search" tool: lets the model find the deferred tools, those left out of its
// tool list, by a free-text query. Each entry of the catalogue (plus any the caller adds
// per call under "external_deferred") must contain every query token in its name,
// description or tags; matches come back best first with their input schemas, as compact
// JSON {"limit","matches","query","total"}. The agent loop reveals the tools named in
// "matches" to the model for the turns that follow, so that format is a contract.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorandel_platform/json_reader.h"
#include "vorandel_tools/types.h"

namespace vorandel_tools::tool_search {

inline constexpr std::string_view kToolName = "tool_search";

// One tool in the catalogue of deferred tools.
struct DeferredToolEntry {
  std::string name;  // compared and sorted exactly as given
  std::string description;
  std::vector<std::string> tags;
  nlohmann::json input_schema;  // passed through unchanged

  friend bool operator==(const DeferredToolEntry&, const DeferredToolEntry&) = default;
};

// An entry given as JSON: "name", "description" and "input_schema" required, "tags" a
// list of strings that defaults to empty; other keys are ignored.
vorandel_platform::ReadResult<DeferredToolEntry> read_deferred_tool_entry(
    vorandel_platform::JsonView value);

// The catalogue of the deferred tools among `tools`, in their order: each tool's name,
// description, tags and parameter schema.
std::vector<DeferredToolEntry> deferred_catalogue(const std::vector<types::ToolHandle>& tools);

// The query's words: the segmenter's pieces, trimmed and lower-cased, empty ones and
// repeats left out, in order of first appearance.
std::vector<std::string> query_tokens(std::string_view query);

// 3 for each token in the lower-cased name, 2 in the description, 1 in any tag (once);
// none when some token occurs in none of the three.
std::optional<std::uint32_t> score_entry(const DeferredToolEntry& entry,
                                         const std::vector<std::string>& tokens);

class ToolSearchTool : public types::Tool {
 public:
  explicit ToolSearchTool(std::vector<DeferredToolEntry> catalogue)
      : catalogue_(std::move(catalogue)) {}

  std::string_view name() const override;
  std::string_view description() const override;
  nlohmann::json parameters() const override;
  types::ToolResult execute(nlohmann::json arguments,
                            const vorandel_platform::CancellationToken& cancel,
                            const types::ToolUpdate* on_update) const override;

 private:
  std::vector<DeferredToolEntry> catalogue_;
};

}  // namespace vorandel_tools::tool_search
