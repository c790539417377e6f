/*
 * Reads the Python tools and scripts that a skill body declares, one trimmed line at a time. A
 * header line selects the section, a hyphen line normally starts an item, and key lines fill the
 * pending item. The pending item is moved into the runtime, or dropped if incomplete, when the
 * next item, a header or the end of the text arrives. The last item is stored only by finish(), so
 * that call has to follow the last line.
 */
#include "python_sections.h"

#include "vorandel_platform/text.h"
#include "vorandel_skills/loader/frontmatter.h"

namespace vorandel_skills::loader {

namespace {

using types::SkillPythonRuntime;
using vorandel_platform::trim;

constexpr std::string_view kToolsHeader = "python_tools:";
constexpr std::string_view kScriptsHeader = "python_scripts:";
constexpr std::string_view kItemMark = "- ";
constexpr std::string_view kRequirementsHeader = "requirements:";

enum class Section { None, Tools, Scripts };

// "[a, 'b', ]" lists its cleaned, non-empty pieces; any other value is one
// requirement, kept even when empty.
std::vector<std::string> requirements_from_value(const std::string& value) {
  if (!value.starts_with('[') || !value.ends_with(']')) return {value};
  std::vector<std::string> out;
  // Starting with '[' and ending with ']' takes at least two characters, so size() - 2 cannot
  // wrap; "[]" leaves an empty view and gives no requirements.
  std::string_view inner = std::string_view(value).substr(1, value.size() - 2);
  while (true) {
    std::size_t comma = inner.find(',');
    // Without a further comma the length is npos, which takes the rest, so the last piece is
    // stored before the loop ends.
    std::string piece = clean_scalar(inner.substr(0, comma));
    if (!piece.empty()) out.push_back(std::move(piece));
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return out;
}

class RuntimeReader {
 public:
  void read_line(std::string_view raw_line) {
    std::string_view line = trim(raw_line);
    // A Markdown heading starts with '#' and is skipped like a comment, so it does not end a
    // section; only another header does.
    if (line.empty() || line.starts_with('#')) return;
    if (line == kToolsHeader || line == kScriptsHeader) {
      finish_items();
      // Left set, this flag would make the first hyphen line of a new scripts section count as a
      // requirement and not as a script.
      in_requirements_ = false;
      section_ = line == kToolsHeader ? Section::Tools : Section::Scripts;
      return;
    }
    if (section_ == Section::Tools) {
      read_tool_line(line);
    } else if (section_ == Section::Scripts) {
      read_script_line(line);
    }
  }

  SkillPythonRuntime finish() && {
    finish_items();
    return std::move(runtime_);
  }

 private:
  void finish_items() {
    finish_tool(runtime_, tool_);
    finish_script(runtime_, script_);
  }

  void read_tool_line(std::string_view line) {
    if (line.starts_with(kItemMark)) {
      finish_tool(runtime_, tool_);
      tool_.emplace();
      line.remove_prefix(kItemMark.size());
    }
    auto pair = parse_key_value(line);
    if (!pair) return;
    // A key line with no hyphen before it also opens an item, so a section with a single tool
    // needs no list mark.
    if (!tool_) tool_.emplace();
    auto& [key, value] = *pair;
    if (key == "package") {
      tool_->package = std::move(value);
    } else if (key == "executable" || key == "name") {
      tool_->executable = std::move(value);
    }
  }

  void read_script_line(std::string_view line) {
    if (line.starts_with(kItemMark)) {
      if (in_requirements_) {
        // Inside a hyphen list of requirements every hyphen line is one more
        // requirement, even one that looks like the start of the next script.
        if (script_) script_->requirements.push_back(clean_scalar(line.substr(kItemMark.size())));
        return;
      }
      finish_script(runtime_, script_);
      script_.emplace();
      line.remove_prefix(kItemMark.size());
    }
    // Only the bare key opens the hyphen list. With a value on the same line, as in "requirements:
    // [a, b]", the line goes on to the key branches below.
    if (line == kRequirementsHeader) {
      in_requirements_ = true;
      return;
    }
    auto pair = parse_key_value(line);
    if (!pair) return;
    if (!script_) script_.emplace();
    auto& [key, value] = *pair;
    if (key == "name") {
      script_->name = std::move(value);
    } else if (key == "path") {
      script_->path = std::move(value);
    } else if (key == "requirements") {
      script_->requirements = requirements_from_value(value);
    }
    // A key line closes the hyphen list, so the next "- " starts a new script again. A line
    // without a colon returns earlier and leaves the list open.
    in_requirements_ = false;
  }

  SkillPythonRuntime runtime_;
  Section section_ = Section::None;
  PendingTool tool_;
  PendingScript script_;
  bool in_requirements_ = false;
};

}  // namespace

void finish_tool(SkillPythonRuntime& runtime, PendingTool& pending) {
  if (pending && !trim(pending->package).empty()) {
    if (trim(pending->executable).empty()) pending->executable = pending->package;
    runtime.tools.push_back(std::move(*pending));
  }
  // Moving out of an optional leaves it engaged, so the reset is what makes the next item start
  // from nothing.
  pending.reset();
}

void finish_script(SkillPythonRuntime& runtime, PendingScript& pending) {
  if (pending && !trim(pending->name).empty() && !trim(pending->path).empty()) {
    runtime.scripts.push_back(std::move(*pending));
  }
  pending.reset();
}

types::SkillPythonRuntime read_python_runtime(std::string_view body) {
  RuntimeReader reader;
  for (std::string_view line : split_lines(body)) reader.read_line(line);
  return std::move(reader).finish();
}

}  // namespace vorandel_skills::loader
