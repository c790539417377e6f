/*
 * Replaces a file's whole content with a string taken from JSON arguments. Both arguments are
 * checked before the disk is touched. Then the missing parent directories are created, the backup
 * hook gets the resolved path, and the content is written. A failure in the arguments, the
 * directories or the write ends the call with an error result that names the step.
 */
#include "vorandel_tools/file/write.h"

#include <system_error>

#include <fmt/format.h>

#include "backup/checkpoint_hook.h"
#include "vorandel_platform/fs.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/file_io.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::write {

std::string_view WriteTool::name() const { return "write"; }

std::string_view WriteTool::description() const {
  return "Write content to a file. Creates the file and parent directories if they do not exist. "
         "Overwrites existing content.";
}

nlohmann::json WriteTool::parameters() const {
  return {
      {"type", "object"},
      {"properties",
       {
           {"file_path",
            {{"type", "string"}, {"description", "Absolute or relative path to the file"}}},
           {"content", {{"type", "string"}, {"description", "The content to write"}}},
       }},
      {"required", {"file_path", "content"}},
  };
}

types::ToolResult WriteTool::execute(nlohmann::json arguments,
                                     const vorandel_platform::CancellationToken&,
                                     const types::ToolUpdate*) const {
  auto file_path = util::args::required_string(arguments, "file_path");
  if (!file_path) return types::ToolResult::error(file_path.error());
  const auto path = util::path::resolve_path(*file_path, cwd_);
  auto content = util::args::required_string(arguments, "content");
  if (!content) return types::ToolResult::error(content.error());

  // A path with no parent part skips this step. create_directories sets no error when the
  // directory already exists, so an error here is a real failure and ends the call before the
  // backup and the write.
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      return types::ToolResult::error(
          fmt::format("Error creating directories: {}",
                      vorandel_platform::io_error_from_errno(error.value()).message()));
    }
  }
  // Has to run before write_file, while the path still holds the old content. Nothing is checked
  // after the call, so the write goes ahead whatever the hook found.
  backup::save_before_write_or_warn(backup_, path);
  if (auto written = util::file_io::write_file(path, *content); !written) {
    return types::ToolResult::error(fmt::format("Error writing file: {}", written.error()));
  }
  return types::ToolResult::text(
      fmt::format("Successfully wrote {} characters to {}", content->size(), path.string()));
}

}  // namespace vorandel_tools::write
