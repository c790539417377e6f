/*
 * Lists the files that match a glob pattern. The pattern is joined to a base directory and
 * compiled, walk_glob collects matches up to a fixed limit, and the paths are sorted and joined
 * into lines. Finding nothing is an ordinary text result, while a bad pattern and a failed or
 * cancelled walk are errors.
 */
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "file/glob/pattern.h"
#include "file/glob/walk.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/file/glob.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::glob {
namespace {

constexpr std::size_t kMaxMatches = 200;

}  // namespace

std::string_view GlobTool::name() const { return "glob"; }

std::string_view GlobTool::description() const {
  return "Find files matching a glob pattern (e.g. \"**/*.ts\", \"src/**/*.tsx\"). Returns up to "
         "200 matching file paths.";
}

nlohmann::json GlobTool::parameters() const {
  return {
      {"type", "object"},
      {"properties",
       {
           {"pattern",
            {{"type", "string"}, {"description", "Glob pattern to match (e.g. \"**/*.ts\")"}}},
           {"path",
            {{"type", "string"},
             {"description", "Directory to search in (default: working directory)"}}},
       }},
      {"required", {"pattern"}},
  };
}

types::ToolResult GlobTool::execute(nlohmann::json arguments,
                                    const vorandel_platform::CancellationToken& cancel,
                                    const types::ToolUpdate*) const {
  auto pattern = util::args::required_string(arguments, "pattern");
  if (!pattern) return types::ToolResult::error(pattern.error());
  std::filesystem::path base = cwd_;
  if (auto given = util::args::optional_string(arguments, "path")) {
    base = util::path::resolve_path(*given, cwd_);
  }
  const std::string full = vorandel_platform::utf8_lossy((base / *pattern).string());

  auto compiled = compile_glob(full);
  if (!compiled) return types::ToolResult::error(fmt::format("Error: {}", compiled.error()));
  auto matches = walk_glob(*compiled, kMaxMatches, cancel);
  if (!matches) {
    const util::scan_error::ScanError& failure = matches.error();
    if (failure.kind == util::scan_error::ScanError::Kind::Cancelled) {
      return types::ToolResult::error(failure.message());
    }
    return types::ToolResult::error(fmt::format("Error: {}", failure.message()));
  }
  if (matches->empty()) return types::ToolResult::text("No files matched the pattern.");

  // The limit was applied during the walk, so a truncated list is sorted but need not hold the
  // alphabetically first paths.
  std::sort(matches->begin(), matches->end());
  std::string output = fmt::format("{}", fmt::join(*matches, "\n"));
  // Exactly 200 matches also get the note, as the size alone cannot tell whether more were left.
  if (matches->size() >= kMaxMatches) {
    output += fmt::format("\n\n[Results truncated at {} files]", kMaxMatches);
  }
  return types::ToolResult::text(std::move(output));
}

}  // namespace vorandel_tools::glob
