#include "vorandel_tools/builtin_tools.h"

#include "vorandel_tools/file/edit.h"
#include "vorandel_tools/file/glob.h"
#include "vorandel_tools/file/grep.h"
#include "vorandel_tools/file/ls.h"
#include "vorandel_tools/file/read.h"
#include "vorandel_tools/file/write.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/process/run_process_tool.h"

namespace vorandel_tools::registry {
namespace {

namespace fs = std::filesystem;
using types::ToolHandle;
using types::ToolResult;

template <class T>
BuiltinToolFactory plain(std::string name) {
  return {std::move(name), [](const fs::path& cwd) -> vorandel_platform::Result<ToolHandle> {
            return ToolHandle(std::make_shared<T>(cwd));
          }};
}

// Stands in for a built-in tool that could not be made.
class UnavailableTool : public types::Tool {
 public:
  UnavailableTool(std::string name, std::string error)
      : name_(std::move(name)), error_(std::move(error)) {}
  std::string_view name() const override { return name_; }
  std::string_view description() const override { return error_; }
  nlohmann::json parameters() const override {
    return {{"type", "object"}, {"properties", nlohmann::json::object()}};
  }
  ToolResult execute(nlohmann::json, const vorandel_platform::CancellationToken&,
                     const types::ToolUpdate*) const override {
    return ToolResult::error(error_);
  }

 private:
  std::string name_;
  std::string error_;
};

}  // namespace

const std::vector<BuiltinToolFactory>& builtin_tool_factories() {
  // Still to join, in this place of the order: python_execute, web_search and
  // web_fetch (the last two may fail to build their HTTP client).
  static const std::vector<BuiltinToolFactory> factories = {
      plain<read::ReadTool>("read"),
      plain<write::WriteTool>("write"),
      plain<edit::EditTool>("edit"),
      plain<glob::GlobTool>("glob"),
      {"grep",
       [](const fs::path& cwd) -> vorandel_platform::Result<ToolHandle> {
         return ToolHandle(std::make_shared<grep::GrepTool>(cwd, run_process::infer_bin_dir()));
       }},
      plain<ls::LsTool>("ls"),
      plain<run_process::RunProcessTool>("run_process"),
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

std::vector<ToolHandle> builtin_tools(const fs::path& cwd) {
  return build_builtin_tools(builtin_tool_factories(), cwd);
}

}  // namespace vorandel_tools::registry
