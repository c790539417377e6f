#include "vorandel_tools/file/grep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "vorandel_platform/process.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/process/program_lookup.h"
#include "vorandel_tools/util/args.h"
#include "vorandel_tools/util/path.h"

namespace vorandel_tools::grep {
namespace {

constexpr std::size_t kMaxShownLines = 100;
// The search program stops reading a file once it has found this many
// matching lines in it (rg's --max-count, grep's -m).
constexpr std::size_t kMaxMatchesPerFile = 100;
constexpr std::size_t kMaxOutputBytes = 16384;
// Standard error is only ever shown as an error message; this bounds memory.
constexpr std::size_t kMaxStderrBytes = 1 << 20;
// The file type rg is given for "include": letters only, as rg wants, and a
// name no built-in type has, since rg adds a definition to a type of that name.
constexpr std::string_view kIncludeType = "vorandelinclude";

// The file a result line names: "./src/a.ts" of "./src/a.ts:12:text", "" for
// the "12:text" lines of a search of one file. None for a line of another
// shape (a warning the program printed among its results).
std::optional<std::string_view> file_of_line(std::string_view line) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  // A folder's lines start with "./", so a leading number is a line number.
  std::size_t digits = 0;
  while (digits < line.size() && is_digit(line[digits])) ++digits;
  if (digits > 0 && digits < line.size() && line[digits] == ':') return std::string_view();
  for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
       colon = line.find(':', colon + 1)) {
    std::size_t end = colon + 1;
    while (end < line.size() && is_digit(line[end])) ++end;
    if (end > colon + 1 && end < line.size() && line[end] == ':') return line.substr(0, colon);
  }
  return std::nullopt;
}

// Collects search output as it streams in, keeping only what the model can be
// shown: the first 100 non-empty lines, each reduced to its first and last
// 64KB (clipping only ever shows 700 + 300 characters of a line), plus the
// counts the notes need. Memory stays bounded whatever the program prints.
class OutputCollector {
 public:
  void feed(std::string_view chunk) {
    total_bytes_ += chunk.size();
    if (sample_.size() < kWindow) sample_.append(chunk.substr(0, kWindow - sample_.size()));
    while (!chunk.empty()) {
      const std::size_t newline = chunk.find('\n');
      append_to_line(chunk.substr(0, newline));
      if (newline == std::string_view::npos) break;
      end_line();
      chunk.remove_prefix(newline + 1);
    }
  }

  // Only white space was printed (nothing at all included).
  bool blank() const {
    return total_bytes_ <= kWindow &&
           vorandel_platform::trim(vorandel_platform::utf8_lossy(sample_)).empty();
  }

  std::string finish() {
    end_line();
    if (total_lines_ == 0) return "";
    std::string joined;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (i != 0) joined += '\n';
      joined += util::truncate::clip_line_for_display(vorandel_platform::utf8_lossy(kept_[i])).text;
    }
    // Lines beyond the kept ones still count: the last kept line is then
    // followed by a newline, and the line limit is what stops the cut.
    if (total_lines_ > kept_.size()) joined += '\n';
    auto cut = util::truncate::truncate_head(joined, kMaxShownLines, kMaxOutputBytes);
    std::vector<std::string> notes;
    if (cut.output_lines < total_lines_) {
      notes.push_back(fmt::format("showing {} of {} matches", cut.output_lines, total_lines_));
    }
    // The program stopped reading these files at the limit, so the model
    // cannot know from the lines alone that later matches went unseen.
    if (files_at_limit_ > 0) {
      notes.push_back(fmt::format(
          "{} file(s) reached the limit of {} matches per file; later matches in them were not "
          "searched",
          files_at_limit_, kMaxMatchesPerFile));
    }
    if (cut.truncated_by == util::truncate::TruncatedBy::Bytes) {
      notes.push_back(fmt::format("output capped at {}. Narrow path/include for more",
                                  util::truncate::format_size(kMaxOutputBytes)));
    }
    if (clipped_ > 0) {
      notes.push_back(fmt::format("{} long line(s) clipped to {} chars each", clipped_,
                                  util::truncate::kClipMaxChars));
    }
    std::string output = std::move(cut.content);
    util::truncate::append_notes(output, notes);
    return output;
  }

 private:
  static constexpr std::size_t kWindow = 64 * 1024;
  // At most 1000 characters take at most 4000 bytes, valid or not.
  static constexpr std::size_t kMaxUnclippedBytes = 4 * util::truncate::kClipMaxChars;

  void append_to_line(std::string_view piece) {
    line_bytes_ += piece.size();
    const std::size_t head_room = kWindow - std::min(kWindow, head_.size());
    head_.append(piece.substr(0, head_room));
    if (piece.size() > head_room) {
      tail_.append(piece.substr(head_room));
      if (tail_.size() > 2 * kWindow) tail_.erase(0, tail_.size() - kWindow);
    }
  }

  void end_line() {
    if (line_bytes_ > 0) {
      ++total_lines_;
      count_match_of_file();
      if (line_bytes_ > kMaxUnclippedBytes ||
          vorandel_platform::char_count(head_) > util::truncate::kClipMaxChars) {
        ++clipped_;
      }
      if (kept_.size() < kMaxShownLines) kept_.push_back(head_ + tail_);
    }
    head_.clear();
    tail_.clear();
    line_bytes_ = 0;
  }

  // Lines of one file come together, so a run of lines naming the same file
  // holds all that file's matches.
  void count_match_of_file() {
    const auto file = file_of_line(head_);
    if (!file) {
      run_file_.reset();
      return;
    }
    if (!run_file_ || *run_file_ != *file) {
      run_file_ = std::string(*file);
      run_lines_ = 0;
    }
    if (++run_lines_ == kMaxMatchesPerFile) ++files_at_limit_;
  }

  std::vector<std::string> kept_;
  std::string head_, tail_;
  std::optional<std::string> run_file_;
  std::size_t run_lines_ = 0;
  std::size_t files_at_limit_ = 0;
  std::size_t line_bytes_ = 0;
  std::size_t total_lines_ = 0;
  std::size_t clipped_ = 0;
  std::size_t total_bytes_ = 0;
  std::string sample_;
};

bool is_regular_file_followed(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string_view GrepTool::name() const { return "grep"; }

std::string_view GrepTool::description() const {
  return "Search file contents using regex patterns (powered by ripgrep if available, falling "
         "back to grep). Returns up to 100 matching lines with file paths and line numbers.";
}

nlohmann::json GrepTool::parameters() const {
  return {
      {"type", "object"},
      {"properties",
       {
           {"pattern", {{"type", "string"}, {"description", "Regex pattern to search for"}}},
           {"path",
            {{"type", "string"},
             {"description", "File or directory to search in (default: working directory)"}}},
           {"include",
            {{"type", "string"}, {"description", "Glob pattern to filter files (e.g. \"*.ts\")"}}},
           {"ignore_case",
            {{"type", "boolean"}, {"description", "Case insensitive search (default: false)"}}},
       }},
      {"required", {"pattern"}},
  };
}

std::vector<std::string> build_rg_args(const std::string& pattern, const std::string& target,
                                       const std::optional<std::string>& include,
                                       bool ignore_case) {
  std::vector<std::string> args = {"-n",
                                   "--no-heading",
                                   "--color",
                                   "never",
                                   "--max-count",
                                   std::to_string(kMaxMatchesPerFile),
                                   "--max-columns",
                                   "1000",
                                   "--max-columns-preview"};
  if (ignore_case) args.push_back("-i");
  if (target == ".") {
    // A folder named node_modules is skipped at any depth, as grep's
    // --exclude-dir does ("node_modules/**" would skip only the top one).
    args.insert(args.end(), {"--glob", "!node_modules/", "--glob", "!**/*.map"});
    // "include" only narrows the files rg would search anyway. A --glob that
    // names files overrides every other rule of rg's: files its ignore files
    // name, hidden ones and node_modules would all be searched. A file type
    // narrows by name after those rules instead, as grep's --include does;
    // "!.*" keeps out hidden files, which a type would let in. A type's glob
    // cannot hold ":" (rg splits the definition there): "?" stands for it. An
    // empty glob is no type, and rg reads an empty --glob as none: no filter.
    if (include && !include->empty()) {
      std::string glob = *include;
      std::replace(glob.begin(), glob.end(), ':', '?');
      args.insert(args.end(),
                  {"--glob", "!.*", "--type-add", std::string(kIncludeType) + ":" + glob, "--type",
                   std::string(kIncludeType)});
    }
  } else if (include) {
    // A file named on the command line is searched whatever a glob says.
    args.insert(args.end(), {"--glob", *include});
  }
  args.insert(args.end(), {"-e", pattern, "--", target});
  return args;
}

std::vector<std::string> build_grep_args(const std::string& pattern, const std::string& target,
                                         const std::optional<std::string>& include,
                                         bool ignore_case) {
  std::vector<std::string> args = {target == "." ? "-rn" : "-n", "--color=never", "-I", "-m",
                                   std::to_string(kMaxMatchesPerFile)};
  if (ignore_case) args.push_back("-i");
  if (target == ".") {
    // GNU grep keeps a file that matches no --include/--exclude unless the
    // first such option is an --include, so the filter must come first to
    // filter at all.
    if (include) args.insert(args.end(), {"--include", *include});
    args.insert(args.end(), {"--exclude-dir", "node_modules", "--exclude", "*.map"});
  }
  args.insert(args.end(), {"-e", pattern, "--", target});
  return args;
}

std::string format_search_output(std::string_view raw) {
  OutputCollector collector;
  collector.feed(raw);
  return collector.finish();
}

types::ToolResult search_content(const std::vector<std::string>& argv,
                                 const std::filesystem::path& cwd,
                                 std::chrono::milliseconds timeout,
                                 const vorandel_platform::CancellationToken& cancel) {
  OutputCollector collector;
  vorandel_platform::ProcessSpec spec;
  spec.argv = argv;
  spec.cwd = cwd.string();
  spec.deadline = vorandel_platform::ProcessSpec::Clock::now() + timeout;
  spec.on_stdout = [&collector](std::string_view chunk) { collector.feed(chunk); };
  spec.stdout_limit = 0;  // the collector keeps what is needed
  spec.stderr_limit = kMaxStderrBytes;
  auto run = vorandel_platform::run_child_process(spec, cancel);
  if (!run) return types::ToolResult::error(fmt::format("Error: {}", run.error()));
  switch (run->end) {
    case vorandel_platform::ProcessEnd::TimedOut:
      return types::ToolResult::error("Search timed out after 30s");
    case vorandel_platform::ProcessEnd::Cancelled:
      return types::ToolResult::error("Search cancelled");
    case vorandel_platform::ProcessEnd::Exited:
    case vorandel_platform::ProcessEnd::Signaled:
      break;
  }
  if (run->exit_code == 1 && collector.blank()) return types::ToolResult::text("No matches found.");
  std::string output = collector.finish();
  if (!output.empty()) return types::ToolResult::text(std::move(output));
  if (run->stderr_data.empty()) return types::ToolResult::text("No matches found.");
  return types::ToolResult::error(
      fmt::format("Error: {}", vorandel_platform::utf8_lossy(run->stderr_data)));
}

types::ToolResult GrepTool::execute(nlohmann::json arguments,
                                    const vorandel_platform::CancellationToken& cancel,
                                    const types::ToolUpdate*) const {
  auto pattern = util::args::required_string(arguments, "pattern");
  if (!pattern) return types::ToolResult::error(pattern.error());
  std::filesystem::path location = cwd_;
  if (auto given = util::args::optional_string(arguments, "path")) {
    location = util::path::resolve_path(*given, cwd_);
  }
  const auto include = util::args::optional_string(arguments, "include");
  const bool ignore_case = util::args::flag(arguments, "ignore_case");

  std::filesystem::path run_in = location;
  std::string target = ".";
  if (is_regular_file_followed(location)) {
    if (location.has_parent_path()) run_in = location.parent_path();
    if (location.has_filename())
      target = vorandel_platform::utf8_lossy(location.filename().string());
  }

  std::vector<std::string> argv;
  if (bin_dir_ && is_regular_file_followed(*bin_dir_ / "rg")) {
    argv = build_rg_args(*pattern, target, include, ignore_case);
    argv.insert(argv.begin(), (*bin_dir_ / "rg").string());
  } else if (run_process::command_exists("rg")) {
    argv = build_rg_args(*pattern, target, include, ignore_case);
    argv.insert(argv.begin(), "rg");
  } else {
    argv = build_grep_args(*pattern, target, include, ignore_case);
    argv.insert(argv.begin(), "grep");
  }
  return search_content(argv, run_in, timeout_, cancel);
}

}  // namespace vorandel_tools::grep
