#pragma once

// Every chat tool, built-in or host-executed, runs behind the runtime profile's
// execution guard. The wrapper looks exactly like the tool it wraps; a call the
// guard rejects becomes an error result and never reaches the tool.

#include <vector>

#include "handler/profile_rules.h"
#include "vorandel_tools/types.h"

namespace vorandel_cli_core::handler::agent {

class ProfileGuardedTool : public vorandel_tools::types::Tool {
 public:
  ProfileGuardedTool(profile::ToolExecutionGuard guard, vorandel_tools::types::ToolHandle inner)
      : guard_(std::move(guard)), inner_(std::move(inner)) {}

  std::string_view name() const override { return inner_->name(); }
  std::string_view description() const override { return inner_->description(); }
  nlohmann::json parameters() const override { return inner_->parameters(); }
  bool deferred() const override { return inner_->deferred(); }
  std::vector<std::string_view> tags() const override { return inner_->tags(); }
  std::optional<std::string_view> prompt_snippet() const override {
    return inner_->prompt_snippet();
  }
  std::optional<std::vector<std::string_view>> prompt_guidelines() const override {
    return inner_->prompt_guidelines();
  }

  vorandel_tools::types::ToolResult execute(
      nlohmann::json arguments, const vorandel_platform::CancellationToken& cancel,
      const vorandel_tools::types::ToolUpdate* on_update) const override;

 private:
  profile::ToolExecutionGuard guard_;
  vorandel_tools::types::ToolHandle inner_;
};

// Keeps, in order, the tools whose names the profile allows.
std::vector<vorandel_tools::types::ToolHandle> filter_by_profile(
    std::vector<vorandel_tools::types::ToolHandle> tools, profile::RuntimeProfile profile);

// Wraps each tool, in order, with its own copy of `guard`.
std::vector<vorandel_tools::types::ToolHandle> wrap_with_guard(
    const std::vector<vorandel_tools::types::ToolHandle>& tools,
    const profile::ToolExecutionGuard& guard);

}  // namespace vorandel_cli_core::handler::agent
