/*
 * Shows a slice of a text file as numbered lines. The tool call turns its arguments into a path, a
 * 1-based offset and a bounded limit; the reader then checks the file's kind and size, loads it
 * whole, indexes where lines start and renders only the requested range. Long lines are clipped
 * first and the slice is then cut to a byte budget. Closing notes tell the caller what was left
 * out and, for ordinary files, which offset continues the read.
 */
#include "vorandel_tools/file/read.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "vorandel_platform/fs.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/file_io.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::read {
namespace {

constexpr std::string_view kDescription =
    "Read a file's contents. Returns numbered lines. Start with a small slice and expand only as "
    "needed. Output is capped to 400 lines and 16KB.";
constexpr std::array<std::string_view, 4> kGuidelines = {
    "Use read for targeted slices, not whole files.",
    "Start with a small range, usually limit <= 200, then expand around the relevant lines.",
    "Use ls, grep, or search results first so read stays focused on the exact file and range you "
    "need.",
    "When read output ends with a continuation hint, your next step should usually be another "
    "read using the suggested offset and limit.",
};
// Kept in lower case because the file name is lowered before it is compared.
constexpr std::array<std::string_view, 4> kGuidanceNames = {"agents.md", "claude.md", "gemini.md",
                                                            "skill.md"};

// The limits below are repeated as text in the tool and parameter descriptions, so change both
// together.
constexpr std::uint64_t kDefaultLimit = 200;
constexpr std::uint64_t kMaxLimit = 400;
constexpr std::size_t kMaxOutputBytes = 16384;

std::string reading_error(std::string_view message) {
  return fmt::format("Error reading file: {}", message);
}

}  // namespace

std::string_view ReadTool::name() const { return "read"; }
std::string_view ReadTool::description() const { return kDescription; }

nlohmann::json ReadTool::parameters() const {
  return {
      {"type", "object"},
      {"properties",
       {
           {"file_path",
            {{"type", "string"}, {"description", "Absolute or relative path to the file"}}},
           {"offset",
            {{"type", "number"}, {"description", "Line number to start reading from (1-based)"}}},
           {"limit",
            {{"type", "number"}, {"description", "Max lines to read (default: 200, max: 400)"}}},
       }},
      {"required", {"file_path"}},
  };
}

std::optional<std::vector<std::string_view>> ReadTool::prompt_guidelines() const {
  return std::vector<std::string_view>(kGuidelines.begin(), kGuidelines.end());
}

types::ToolResult ReadTool::execute(nlohmann::json arguments,
                                    const vorandel_platform::CancellationToken&,
                                    const types::ToolUpdate*) const {
  auto file_path = util::args::required_string(arguments, "file_path");
  if (!file_path) return types::ToolResult::error(file_path.error());
  const auto path = util::path::resolve_path(*file_path, cwd_);
  // Offset 0 is read as 1. The reader subtracts one from this unsigned value, so it must never
  // receive 0.
  const std::uint64_t offset =
      std::max<std::uint64_t>(util::args::optional_count(arguments, "offset").value_or(1), 1);
  std::uint64_t limit = kDefaultLimit;
  if (auto given = util::args::optional_count(arguments, "limit")) {
    // Out-of-range requests are adjusted, not refused: 0 becomes 1 and 1000 becomes 400.
    limit = std::clamp<std::uint64_t>(*given, 1, kMaxLimit);
  }
  return read_file_content(path, offset, limit);
}

// Looks at the last path component only, ignoring ASCII case, so "docs/AGENTS.md" matches through
// "agents.md". A name that is not valid UTF-8 never matches.
bool is_unbounded_guidance_doc(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || !vorandel_platform::is_valid_utf8(name)) return false;
  const std::string lower = vorandel_platform::to_lower_ascii(name);
  return std::find(kGuidanceNames.begin(), kGuidanceNames.end(), lower) != kGuidanceNames.end();
}

// Expects an offset and a limit of at least 1, which execute ensures. The whole file is loaded
// even for a small slice, since the line total is needed for the range check and the notes.
types::ToolResult read_file_content(const std::filesystem::path& path, std::uint64_t offset,
                                    std::uint64_t limit) {
  const bool guidance = is_unbounded_guidance_doc(path);

  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return types::ToolResult::error(
        reading_error(vorandel_platform::io_error_from_errno(errno).message()));
  }
  if (S_ISDIR(info.st_mode)) {
    return types::ToolResult::error(
        fmt::format("Error: {} is a directory, not a file.", path.string()));
  }
  // The name of the file alone decides which size ceiling applies.
  const std::uint64_t max_bytes = guidance ? kMaxGuidanceBytes : kMaxFileBytes;
  auto too_large = [&](std::uint64_t size) {
    return types::ToolResult::error(
        fmt::format("Error: File too large ({}KB). Max: {}KB.", size / 1024, max_bytes / 1024));
  };
  // Refuses a large file before reading any of it. Only a regular file's st_size is the length of
  // its content, so other kinds rely on the limit passed to the read below.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    return too_large(static_cast<std::uint64_t>(info.st_size));
  }

  auto content = util::file_io::read_text_file(path, max_bytes);
  if (!content) {
    const auto& failure = content.error();
    // The file can grow after the stat, or not be a regular file, so the read may still hit the
    // ceiling; the caller gets the same message either way.
    if (failure.kind == util::file_io::ReadFailure::Kind::TooLarge) return too_large(failure.size);
    return types::ToolResult::error(reading_error(failure.message()));
  }
  const std::string& text = *content;

  // Handled apart because the index below starts with one line at 0 and would count an empty file
  // as having one line.
  if (text.empty()) {
    if (offset == 1) return types::ToolResult::text("");
    return types::ToolResult::error(fmt::format("Error: offset {} exceeds file length 0.", offset));
  }

  // Line starts; a final "\n" ends the last line rather than opening an empty one.
  std::vector<std::size_t> starts{0};
  // For "a\nb\n" the newline at 1 adds start 2, and the one at 3 stops the loop because nothing
  // follows it. The starts are 0 and 2, so the total is 2.
  for (std::size_t newline = text.find('\n');
       newline != std::string::npos && newline + 1 < text.size();
       newline = text.find('\n', newline + 1)) {
    starts.push_back(newline + 1);
  }
  const std::uint64_t total = starts.size();
  const std::uint64_t start = offset - 1;
  // Past this check start is below the total, so at least one line is rendered and a huge offset
  // can't reach the addition below.
  if (start >= total) {
    return types::ToolResult::error(
        fmt::format("Error: offset {} exceeds file length {}.", offset, total));
  }

  const std::uint64_t end = std::min(start + limit, total);
  std::string rendered;
  std::size_t clipped = 0;
  for (std::uint64_t index = start; index < end; ++index) {
    const std::size_t begin = starts[index];
    // A line ends just before the newline that precedes the next start. The last line has no next
    // start, so its newline, if present, is removed separately: in "a\nb\n" the slices are 0 to 1
    // and 2 to 3.
    std::size_t stop = index + 1 < total ? starts[index + 1] - 1 : text.size();
    if (index + 1 == total && stop > begin && text[stop - 1] == '\n') --stop;
    // Clipping before the byte cut keeps one very long line from using up the whole budget.
    auto line =
        util::truncate::clip_line_for_display(std::string_view(text).substr(begin, stop - begin));
    if (line.clipped) ++clipped;
    if (index != start) rendered += '\n';
    // Numbers count from the start of the file, not of the slice, so they can be used directly as
    // the next offset.
    rendered += fmt::format("{:>6}\t{}", index + 1, line.text);
  }

  // The loop has already kept to the line limit, so in practice the byte budget is what cuts.
  auto kept = util::truncate::truncate_head(rendered, limit, kMaxOutputBytes);
  // Counts the lines that survived the cut, not those requested. With offset 101, limit 200 and
  // room for 50 lines, start is 100 and last is 150, so the note suggests offset 151 and nothing
  // is skipped.
  const std::uint64_t last = start + kept.output_lines;
  std::vector<std::string> notes;
  if (last < total && !guidance) {
    // The maximum keeps the range from running backwards if no line was kept. The suggested limit
    // is at most 200, even after a request for 400.
    notes.push_back(fmt::format("showing lines {}-{} of {}. Use offset={} limit={} to continue",
                                offset, std::max(offset, last), total, last + 1,
                                std::min(limit, kDefaultLimit)));
  }
  if (kept.truncated) {
    notes.push_back(fmt::format("output capped at {}. Narrow the range or read the next slice",
                                util::truncate::format_size(kMaxOutputBytes)));
  }
  if (clipped > 0) {
    notes.push_back(fmt::format("{} long line(s) clipped to {} chars each", clipped,
                                util::truncate::kClipMaxChars));
  }
  std::string output = std::move(kept.content);
  util::truncate::append_notes(output, notes);
  return types::ToolResult::text(std::move(output));
}

}  // namespace vorandel_tools::read
