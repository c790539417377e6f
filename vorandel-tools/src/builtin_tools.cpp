#include "handler/agent/chat_tools.h"

#include "vorandel_tools/edit.h"
#include "vorandel_tools/glob.h"
#include "vorandel_tools/grep.h"
#include "vorandel_tools/ls.h"
#include "vorandel_tools/read.h"
#include "vorandel_tools/write.h"

namespace vorandel_cli_core::handler::agent {
namespace {

namespace fs = std::filesystem;
using vorandel_tools::types::ToolHandle;
using vorandel_tools::types::ToolResult;

template <class T>
BuiltinToolFactory plain(std::string name) {
  return {std::move(name), [](const fs::path& cwd) -> vorandel_platform::Result<ToolHandle> {
            return ToolHandle(std::make_shared<T>(cwd));
          }};
}

// Stands in for a built-in tool that could not be made.
class UnavailableTool : public vorandel_tools::types::Tool {
 public:
  UnavailableTool(std::string name, std::string error)
      : name_(std::move(name)), error_(std::move(error)) {}
  std::string_view name() const override { return name_; }
  std::string_view description() const override { return error_; }
  nlohmann::json parameters() const override {
    return {{"type", "object"}, {"properties", nlohmann::json::object()}};
  }
  ToolResult execute(nlohmann::json, const vorandel_platform::CancellationToken&,
                     const vorandel_tools::types::ToolUpdate*) const override {
    return ToolResult::error(error_);
  }

 private:
  std::string name_;
  std::string error_;
};

}  // namespace

const std::vector<BuiltinToolFactory>& builtin_tool_factories() {
  // Still to join, in this place of the order: run_process, python_execute,
  // web_search and web_fetch (the last two may fail to build their HTTP client).
  static const std::vector<BuiltinToolFactory> factories = {
      plain<vorandel_tools::read::ReadTool>("read"),
      plain<vorandel_tools::write::WriteTool>("write"),
      plain<vorandel_tools::edit::EditTool>("edit"),
      plain<vorandel_tools::glob::GlobTool>("glob"),
      {"grep",
       [](const fs::path& cwd) -> vorandel_platform::Result<ToolHandle> {
         return ToolHandle(std::make_shared<vorandel_tools::grep::GrepTool>(
             cwd, vorandel_tools::grep::infer_bin_dir()));
       }},
      plain<vorandel_tools::ls::LsTool>("ls"),
  };
  return factories;
}

std::vector<ToolHandle> build_builtin_tools(const std::vector<BuiltinToolFactory>& factories,
                                            const fs::path& cwd) {
  std::vector<ToolHandle> tools;
  tools.reserve(factories.size());
  for (const auto& factory : factories) {
    auto tool = factory.make(cwd);
    if (tool) {
      tools.push_back(std::move(*tool));
    } else {
      tools.push_back(std::make_shared<UnavailableTool>(factory.name, tool.error()));
    }
  }
  return tools;
}

}  // namespace vorandel_cli_core::handler::agent
