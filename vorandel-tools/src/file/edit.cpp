/*
 * Replaces an exact string in one file. The arguments are checked, the whole file is read and the
 * matches are counted; a missing or ambiguous match is refused before anything is changed. The new
 * text is built in memory, and only then are the backup made and the file written. Counting and
 * replacing must agree on what a match is, because the count decides whether the edit may go ahead
 * and is reported as the number of replacements.
 */
#include "vorandel_tools/file/edit.h"

#include <fmt/format.h>

#include "backup/checkpoint_hook.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/file_io.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::edit {
namespace {

std::string editing_error(std::string_view message) {
  return fmt::format("Error editing file: {}", message);
}

// Every occurrence replaced (non-overlapping, leftmost first, as counted).
std::string replace_every(std::string_view text, std::string_view needle,
                          std::string_view replacement) {
  std::string out;
  // Handled apart because find would match an empty needle at once and a step of zero would never
  // advance. "ab" with the replacement "-" becomes "-a-b-", the three places that
  // count_occurrences reports.
  if (needle.empty()) {
    // A match at every character boundary: before each character and at the end.
    std::size_t pos = 0;
    while (pos < text.size()) {
      out += replacement;
      const std::size_t begin = pos;
      vorandel_platform::next_char(text, pos);
      out += text.substr(begin, pos - begin);
    }
    out += replacement;
    return out;
  }
  std::size_t from = 0;
  // The search goes on behind the match in the original text, so a replacement that contains the
  // needle is not replaced again. "aaa" with "aa" replaced by "b" becomes "ba".
  for (std::size_t at; (at = text.find(needle, from)) != std::string_view::npos;
       from = at + needle.size()) {
    out += text.substr(from, at - from);
    out += replacement;
  }
  out += text.substr(from);
  return out;
}

// The needle must occur in the text: for npos the offset behind the match would wrap around.
// execute ensures this by returning early when the count is zero.
std::string replace_first(std::string_view text, std::string_view needle,
                          std::string_view replacement) {
  const std::size_t at = text.find(needle);
  std::string out(text.substr(0, at));
  out += replacement;
  out += text.substr(at + needle.size());
  return out;
}

}  // namespace

// Steps over each match as replace_every does, so "aaaa" holds "aa" twice, not three times. An
// empty needle matches before each character and at the end, hence the plus one.
std::size_t count_occurrences(std::string_view text, std::string_view needle) {
  if (needle.empty()) return vorandel_platform::char_count(text) + 1;
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

std::string_view EditTool::name() const { return "edit"; }

std::string_view EditTool::description() const {
  return "Edit a file by replacing an exact string match. The old_string must appear exactly once "
         "in the file (unless replace_all is true). Provide enough context to make the match "
         "unique.";
}

nlohmann::json EditTool::parameters() const {
  return {
      {"type", "object"},
      {"properties",
       {
           {"file_path",
            {{"type", "string"}, {"description", "Absolute or relative path to the file"}}},
           {"old_string",
            {{"type", "string"}, {"description", "The exact string to find and replace"}}},
           {"new_string", {{"type", "string"}, {"description", "The replacement string"}}},
           {"replace_all",
            {{"type", "boolean"}, {"description", "Replace all occurrences (default: false)"}}},
       }},
      {"required", {"file_path", "old_string", "new_string"}},
  };
}

types::ToolResult EditTool::execute(nlohmann::json arguments,
                                    const vorandel_platform::CancellationToken&,
                                    const types::ToolUpdate*) const {
  auto file_path = util::args::required_string(arguments, "file_path");
  if (!file_path) return types::ToolResult::error(file_path.error());
  const auto path = util::path::resolve_path(*file_path, cwd_);
  auto old_string = util::args::required_string(arguments, "old_string");
  if (!old_string) return types::ToolResult::error(old_string.error());
  auto new_string = util::args::required_string(arguments, "new_string");
  if (!new_string) return types::ToolResult::error(new_string.error());
  const bool replace_all = util::args::flag(arguments, "replace_all");

  auto content = util::file_io::read_text_file(path, UINT64_MAX);
  if (!content) return types::ToolResult::error(editing_error(content.error().message()));
  // Tested after the read, so an unreadable file is reported first even when the strings are
  // equal.
  if (*old_string == *new_string) {
    return types::ToolResult::error("Error: old_string and new_string are identical");
  }

  const std::size_t count = count_occurrences(*content, *old_string);
  if (count == 0) {
    return types::ToolResult::error(
        fmt::format("Error: old_string not found in {}", path.string()));
  }
  // An empty old_string gets past this without replace_all only when the file is empty, since
  // other files count at least two matches; new_string then becomes the whole content.
  if (count > 1 && !replace_all) {
    return types::ToolResult::error(fmt::format(
        "Error: old_string found {} times. Use replace_all: true or provide more context to make "
        "the match unique.",
        count));
  }
  const std::string updated = replace_all ? replace_every(*content, *old_string, *new_string)
                                          : replace_first(*content, *old_string, *new_string);

  // Has to come before the write, which replaces the old content, and after the checks, so that a
  // refused edit makes no backup.
  backup::save_before_write_or_warn(backup_, path);
  if (auto written = util::file_io::write_file(path, updated); !written) {
    return types::ToolResult::error(editing_error(written.error()));
  }
  return types::ToolResult::text(
      fmt::format("Replaced {} occurrence(s) in {}", replace_all ? count : 1, path.string()));
}

}  // namespace vorandel_tools::edit
