/*
 * Holds the list of built-in tools and turns it into tool handles for one request. Each list entry
 * pairs a name with a function that makes the tool from the request's state; builtin_tools runs
 * the whole list through build_builtin_tools. A factory that reports an error does not stop the
 * others: its place is taken by a tool that carries the error text.
 */
#include "vorandel_tools/builtin_tools.h"

#include "vorandel_tools/file/edit.h"
#include "vorandel_tools/file/glob.h"
#include "vorandel_tools/file/grep.h"
#include "vorandel_tools/file/ls.h"
#include "vorandel_tools/file/read.h"
#include "vorandel_tools/file/write.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/process/run_process_tool.h"
#include "vorandel_tools/python/python_execute_tool.h"
#include "vorandel_tools/web/web_fetch.h"
#include "vorandel_tools/web/web_search.h"

namespace vorandel_tools::registry {
namespace {

using types::ToolHandle;
using types::ToolResult;

// A tool made from the request's working directory alone.
template <class T>
BuiltinToolFactory in_cwd(std::string name) {
  return {std::move(name),
          [](const BuiltinToolState& state) -> vorandel_platform::Result<ToolHandle> {
            // Runs when the factory is called, not when the list is built, so each request gets a
            // tool of its own with its own working directory.
            return ToolHandle(std::make_shared<T>(state.cwd));
          }};
}

// A tool that starts processes: made from the whole state, and the only kind that
// records the files its runs change when the request gives a checkpoint manager.
template <class T>
BuiltinToolFactory with_process_state(std::string name) {
  return {std::move(name),
          [](const BuiltinToolState& state) -> vorandel_platform::Result<ToolHandle> {
            T tool(state.cwd, state.workspace, state.runtime_cwd);
            // with_backup hands back a tool, which has to be assigned; without a checkpoint
            // manager the tool stays as constructed.
            if (state.checkpoints) tool = tool.with_backup(state.checkpoints);
            return ToolHandle(std::make_shared<T>(std::move(tool)));
          }};
}

// A tool with no state of the request.
template <class T>
BuiltinToolFactory stateless(std::string name) {
  return {std::move(name), [](const BuiltinToolState&) -> vorandel_platform::Result<ToolHandle> {
            return ToolHandle(std::make_shared<T>());
          }};
}

// Stands in for a built-in tool that could not be made.
class UnavailableTool : public types::Tool {
 public:
  UnavailableTool(std::string name, std::string error)
      : name_(std::move(name)), error_(std::move(error)) {}
  std::string_view name() const override { return name_; }
  // The error doubles as the description, so the reason can be read before the tool is called; a
  // call then returns the same text as an error.
  std::string_view description() const override { return error_; }
  nlohmann::json parameters() const override {
    // The empty object is spelled out because bare braces would not give a JSON object here.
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
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Tools are made in this order.
  static const std::vector<BuiltinToolFactory> factories = {
      in_cwd<read::ReadTool>("read"),
      in_cwd<write::WriteTool>("write"),
      in_cwd<edit::EditTool>("edit"),
      in_cwd<glob::GlobTool>("glob"),
      {"grep",
       [](const BuiltinToolState& state) -> vorandel_platform::Result<ToolHandle> {
         // Needs a program folder besides the working directory, so it does not fit in_cwd. The
         // folder is worked out anew each time the tool is made.
         return ToolHandle(
             std::make_shared<grep::GrepTool>(state.cwd, run_process::infer_bin_dir()));
       }},
      in_cwd<ls::LsTool>("ls"),
      with_process_state<run_process::RunProcessTool>("run_process"),
      with_process_state<python_execute::PythonExecuteTool>("python_execute"),
      stateless<web_search::WebSearchTool>("web_search"),
      stateless<web_fetch::WebFetchTool>("web_fetch"),
  };
  return factories;
}

// Gives exactly one handle per factory, in the same order, so a caller can match the results to
// the list by position.
std::vector<ToolHandle> build_builtin_tools(const std::vector<BuiltinToolFactory>& factories,
                                            const BuiltinToolState& state) {
  std::vector<ToolHandle> tools;
  tools.reserve(factories.size());
  for (const auto& factory : factories) {
    auto tool = factory.make(state);
    if (tool) {
      tools.push_back(std::move(*tool));
    } else {
      // Uses the name from the list, since there is no tool to ask for one.
      tools.push_back(std::make_shared<UnavailableTool>(factory.name, tool.error()));
    }
  }
  return tools;
}

std::vector<ToolHandle> builtin_tools(const BuiltinToolState& state) {
  return build_builtin_tools(builtin_tool_factories(), state);
}

}  // namespace vorandel_tools::registry
