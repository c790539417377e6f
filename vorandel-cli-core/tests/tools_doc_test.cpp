// docs/tools.md, the tools' reference, held to "tool.list": every tool listed has its
// section under "Arguments and results", and each section's table gives exactly the
// arguments of the tool's schema, with the schema's type, whether it is required and, for
// a closed list of values, each value. The result texts and notes a section quotes are
// held to what "tool.execute" returns for a small fixture.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc_page.h"
#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/testing/temp_dir.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/process/program_lookup.h"

namespace vorandel_cli_core {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The prefixes end in a space, so a "### " line does not start with "## ": a tool's heading never
// counts as a new chapter, whichever of the two is tested first.
constexpr std::string_view kArgumentsHeading = "## Arguments and results";
constexpr std::string_view kToolPrefix = "### ";
constexpr std::string_view kChapterPrefix = "## ";
// What the default cell of a required argument must say, as the whole cell; any other text there
// marks the argument as optional.
constexpr std::string_view kRequired = "required";

std::filesystem::path tools_page() { return testing::docs_page("tools.md"); }

// One row of a tool's argument table, its cells trimmed.
struct ArgumentRow {
  std::string type;
  // Holds either the default or the word "required", so one column answers both questions.
  std::string default_value;
  // Must name each value of a closed list in double quotes, which is how the table test looks for
  // them.
  std::string meaning;
};

// A tool's section: its argument table by argument name, with how often each stands there.
struct ToolSection {
  // A second row for the same argument replaces the first here; `counts` is what still shows that
  // there were two.
  std::map<std::string, ArgumentRow> arguments;
  std::map<std::string, int> counts;
  // More than one when a tool's heading is repeated, since the repeated sections share this one
  // entry.
  int headings = 0;
};

// The cells of a table row; "\|" stays inside its cell.
std::vector<std::string> cells_of(std::string_view row) {
  // A cell is stored when the bar that ends it is met. The loop starts at 1 to pass the opening
  // bar, and text after the last bar is dropped: "| a | x\|y |" gives "a" and "x|y".
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    // Tested before the plain bar, or the escaped one would end the cell and shift all the cells
    // after it.
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.emplace_back(vorandel_platform::trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The sections under "Arguments and results", by tool: each "### " heading there, and the
// rows of the first table after it (its header and rule skipped), outside code blocks.
std::map<std::string, ToolSection> tool_sections() {
  std::ifstream page(tools_page());
  // EXPECT, since ASSERT cannot be used in a function that returns a value. With no page the loop
  // reads nothing and the result is empty, which is reported again at the end.
  EXPECT_TRUE(page) << "cannot read " << tools_page();
  std::map<std::string, ToolSection> sections;
  bool in_arguments = false;
  bool in_code = false;
  // Points into `sections`; a std::map does not move its entries when others are added, so it
  // stays valid while the map grows.
  ToolSection* current = nullptr;
  int table_line = 0;  // lines of the current section's first table read so far
  bool table_done = false;
  for (std::string line; std::getline(page, line);) {
    // The opening fence and the lines of the block are skipped. The closing fence has already
    // switched the flag back, so it goes on as an ordinary line and ends a table that has begun.
    if (line.starts_with(testing::kCodeFence)) in_code = !in_code;
    if (in_code) continue;
    if (line.starts_with(kChapterPrefix)) {
      in_arguments = line == kArgumentsHeading;
      // Without this, rows of a table in the next chapter could be added to the last tool.
      current = nullptr;
      continue;
    }
    if (!in_arguments) continue;
    if (line.starts_with(kToolPrefix)) {
      // A repeated heading finds the entry already there, so its rows are added to the same tables
      // and `headings` becomes 2.
      current = &sections[line.substr(kToolPrefix.size())];
      ++current->headings;
      table_line = 0;
      table_done = false;
      continue;
    }
    if (current == nullptr || table_done) continue;
    if (!line.starts_with('|')) {
      // Prose before the table leaves this false, so the search goes on; the first line without a
      // bar after at least one table line ends it. Later tables in the section are thus left out.
      table_done = table_line > 0;
      continue;
    }
    if (++table_line <= 2) continue;  // the header and its rule
    std::vector<std::string> cells = cells_of(line);
    // Both wrong sizes are reported. A row that is too short is then skipped, as cells[3] would
    // not exist; one that is too long is still taken by its first four cells. An unescaped bar in
    // a meaning shows up here as a fifth cell.
    EXPECT_EQ(cells.size(), 4u) << "not four cells: " << line;
    if (cells.size() < 4) continue;
    ++current->counts[cells[0]];
    current->arguments[cells[0]] = ArgumentRow{cells[1], cells[2], cells[3]};
  }
  // Without sections the tests that loop over them would pass with nothing checked.
  EXPECT_FALSE(sections.empty()) << tools_page() << " has no \"" << kArgumentsHeading << "\"";
  return sections;
}

// Every tool "tool.list" gives, deferred ones included, by name: its input schema.
std::map<std::string, json> listed_schemas() {
  // Asked through the same entry point as the command line. "all" is needed for the deferred tools
  // to be in the list, so that they too must be documented.
  protocol::Response listed =
      handler::handle(protocol::Request{"list", "tool.list", json{{"kind", "all"}}});
  std::map<std::string, json> schemas;
  EXPECT_TRUE(listed.result) << (listed.error ? listed.error->message : "");
  // The failure is already recorded; returning here keeps the loop from reading a result that is
  // not there.
  if (!listed.result) return schemas;
  for (const json& tool : (*listed.result)["tools"]) {
    schemas[tool["name"].get<std::string>()] = tool["input_schema"];
  }
  return schemas;
}

// The type as the page writes it: the schema's own name, and for a list or an object
// of strings "array of strings" or "object of strings".
std::string page_type(const json& property) {
  // A missing type gives the empty string, which then has to match the cell. The type must be a
  // single string: value() throws when it finds a list of types instead.
  const std::string type = property.value("type", "");
  // An array whose items are of type "string" gives "array of strings"; one without "items" stays
  // plain "array".
  if (type == "array" && property.contains("items")) {
    return "array of " + property["items"].value("type", "") + "s";
  }
  // "additionalProperties" must itself be a schema here, as value() throws on a boolean.
  if (type == "object" && property.contains("additionalProperties")) {
    return "object of " + property["additionalProperties"].value("type", "") + "s";
  }
  return type;
}

std::set<std::string> required_of(const json& schema) {
  std::set<std::string> required;
  // "required" may be left out of a schema; the set is then empty and no argument counts as
  // required.
  if (schema.contains("required")) {
    for (const json& name : schema["required"]) required.insert(name.get<std::string>());
  }
  return required;
}

TEST(ToolsDoc, EveryListedToolHasItsSection) {
  const std::map<std::string, ToolSection> sections = tool_sections();
  for (const auto& [name, schema] : listed_schemas()) {
    // EXPECT rather than ASSERT, so that one run names all the tools that lack a section.
    EXPECT_TRUE(sections.contains(name)) << "no \"" << kToolPrefix << name << "\" under \""
                                         << kArgumentsHeading << "\" in " << tools_page();
  }
}

// The opposite direction of the test above: a section left behind after its tool was removed or
// renamed fails here.
TEST(ToolsDoc, EverySectionNamesAListedToolOnce) {
  const std::map<std::string, json> schemas = listed_schemas();
  for (const auto& [name, section] : tool_sections()) {
    EXPECT_TRUE(schemas.contains(name))
        << "\"" << kToolPrefix << name << "\" names no tool that tool.list gives";
    EXPECT_EQ(section.headings, 1)
        << "\"" << kToolPrefix << name << "\" stands " << section.headings << " times";
  }
}

TEST(ToolsDoc, EachTableGivesTheSchemasArguments) {
  const std::map<std::string, ToolSection> sections = tool_sections();
  for (const auto& [tool, schema] : listed_schemas()) {
    SCOPED_TRACE(tool);
    auto section = sections.find(tool);
    // Going on keeps a tool without a section from failing a second time for each of its
    // arguments.
    if (section == sections.end()) continue;  // reported above
    const std::map<std::string, ArgumentRow>& rows = section->second.arguments;
    // A named copy, because items() refers to the object it is called on; called on the temporary
    // from value(), it would leave the loop reading a destroyed object.
    const json properties = schema.value("properties", json::object());
    const std::set<std::string> required = required_of(schema);
    for (const auto& [argument, property] : properties.items()) {
      auto row = rows.find(argument);
      if (row == rows.end()) {
        ADD_FAILURE() << "the table has no row for \"" << argument << "\"";
        continue;
      }
      // Held to the exact wording of page_type, so "string[]" in place of "array of strings"
      // fails.
      EXPECT_EQ(row->second.type, page_type(property)) << argument;
      // Compares two yes-or-no answers, so it fails both when a required argument shows a default
      // and when an optional one says "required". The default of an optional argument is not
      // itself checked.
      EXPECT_EQ(row->second.default_value == kRequired, required.contains(argument))
          << argument << ": the schema "
          << (required.contains(argument) ? "requires" : "does not require")
          << " it, the table says \"" << row->second.default_value << "\"";
      // The quotation marks are part of what is searched for: a value all is not found inside
      // "small". The values must be strings, as get throws on others.
      for (const json& value : property.value("enum", json::array())) {
        EXPECT_NE(row->second.meaning.find("\"" + value.get<std::string>() + "\""),
                  std::string::npos)
            << argument << ": the value \"" << value.get<std::string>() << "\" is not named";
      }
    }
    // The loop above goes from schema to table; this one goes back and finds rows for arguments
    // the schema does not have. It uses `counts` because the map of rows has already merged
    // duplicates.
    for (const auto& [argument, count] : section->second.counts) {
      EXPECT_TRUE(properties.contains(argument))
          << "the table names \"" << argument << "\", which the schema does not list";
      EXPECT_EQ(count, 1) << "\"" << argument << "\" has " << count << " rows";
    }
  }
}

// The text of each tool's section under "Arguments and results", its runs of white
// space made one space, so that a quote the page wraps over lines reads as one.
std::map<std::string, std::string> section_texts() {
  // An unreadable page is not reported here: the map stays empty, and the test that uses it stops
  // at the first tool it cannot find.
  std::ifstream page(tools_page());
  std::map<std::string, std::string> texts;
  bool in_arguments = false;
  std::string* current = nullptr;
  for (std::string line; std::getline(page, line);) {
    // Code blocks are not skipped as in tool_sections, so a quote may stand inside one. A line in
    // such a block that starts with "## " counts as a chapter heading, though, and ends the
    // section.
    if (line.starts_with(kChapterPrefix)) {
      in_arguments = line == kArgumentsHeading;
      current = nullptr;
      continue;
    }
    if (!in_arguments) continue;
    if (line.starts_with(kToolPrefix)) {
      current = &texts[line.substr(kToolPrefix.size())];
      continue;
    }
    if (current == nullptr) continue;
    // getline drops the line break, so it is put back; otherwise the last word of a line would run
    // into the first of the next. A space is added just after a character that is not one: "a  b",
    // a line break and "c" give "a b c", and leading space is dropped.
    for (char c : line + "\n") {
      const bool space = c == ' ' || c == '\n' || c == '\t';
      if (!space) {
        *current += c;
      } else if (!current->empty() && current->back() != ' ') {
        *current += ' ';
      }
    }
  }
  return texts;
}

// Whether `text` holds `quote` from `at` on, each "{name}" of the quote (braces around
// no quotation mark) standing for a run of one or more characters.
bool holds_from(std::string_view text, std::size_t at, const std::vector<std::string>& pieces,
                std::size_t piece) {
  // `at` must not exceed the length of the text, or the first substr throws; the second is cut
  // short at the end of the text, so a piece that does not fit compares unequal.
  if (text.substr(at).substr(0, pieces[piece].size()) != pieces[piece]) return false;
  at += pieces[piece].size();
  // The last piece has matched, and whatever text follows it is free.
  if (piece + 1 == pieces.size()) return true;
  // Starting at `at` + 1 leaves at least one character for the placeholder. If the rest fails
  // after one occurrence of the next piece, the following one is tried, since a placeholder's own
  // text may contain that piece.
  for (std::size_t next = text.find(pieces[piece + 1], at + 1); next != std::string_view::npos;
       next = text.find(pieces[piece + 1], next + 1)) {
    if (holds_from(text, next, pieces, piece + 1)) return true;
  }
  return false;
}

bool holds(std::string_view text, std::string_view quote) {
  // Holds the literal text between placeholders, starting with one empty piece. "Replaced {n}
  // occurrence(s) in {path}" gives "Replaced ", " occurrence(s) in " and an empty last piece,
  // which still requires one character for the path.
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < quote.size(); ++i) {
    const std::size_t close = quote.find('}', i);
    // An opening brace with no closing one after it, as in the tool_search quote that starts with
    // "{", is literal text, and so is a pair around a quotation mark. This lets a quote hold JSON.
    // Any other pair is a placeholder whatever it says, even one with spaces in it.
    if (quote[i] == '{' && close != std::string_view::npos &&
        quote.substr(i, close - i).find('"') == std::string_view::npos) {
      // The loop's own increment then steps past the closing brace.
      i = close;
      pieces.emplace_back();
    } else {
      pieces.back() += quote[i];
    }
  }
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (holds_from(text, at, pieces, 0)) return true;
  }
  return false;
}

// Counts from 1, as the tools number lines, and ends each line with a line break, the last one
// too.
std::string lines_of(int count, const std::function<std::string(int)>& line) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += line(i) + "\n";
  return text;
}

// A quote of a tool's section and the call whose result holds it: the tool run through
// "tool.execute" (no policy, as from the command line) in a folder holding `files` (a
// name ending in "/" is an empty folder).
struct QuotedResult {
  std::string tool;
  // Paths are relative to the case's folder; the parent folders they need are created with them.
  std::vector<std::pair<std::string, std::string>> files;
  json arguments;
  // Must stand in the tool's section as written here, placeholders included, and must match
  // somewhere in the text the tool returns.
  std::string quote;
  bool needs_rg = false;  // the page says it of a search rg runs
};

std::vector<QuotedResult> quoted_results() {
  // 450 lines, 50 more than a read shows at once: asked for 1000, it stops at 400 and says to go
  // on from 401.
  const std::string long_file = lines_of(450, [](int i) { return "line " + std::to_string(i); });
  // 2000 characters in one line, twice what is kept of a clipped line. The b's fill the middle, so
  // the grep for "b" matches it.
  const std::string long_line =
      std::string(700, 'a') + std::string(1000, 'b') + std::string(300, 'c');
  // Each line is at most 903 characters, too short to be clipped, but together they pass 360,000
  // bytes. The cap on the whole output is therefore what takes effect.
  const std::string wide_lines =
      lines_of(400, [](int i) { return std::to_string(i) + std::string(900, 'x'); });
  // More matches than the 100 grep takes from one file.
  const std::string hits = lines_of(150, [](int) { return "hit"; });
  std::vector<std::pair<std::string, std::string>> long_names;  // 500 names of 110 bytes
  std::vector<std::pair<std::string, std::string>> many_files;  // 200 files
  for (int i = 0; i < 500; ++i) {
    // Counting from 1000 keeps the number at four digits, so each name is 106 + 4 = 110 bytes. The
    // 500 names come to 55,000 bytes, above the 51,200 of 50KB.
    long_names.emplace_back("d/" + std::string(106, 'n') + std::to_string(1000 + i), "");
    if (i < 200) many_files.emplace_back("f" + std::to_string(1000 + i) + ".ts", "");
  }
  const json terminal = {{"mode", "terminal"}};
  // Copies `terminal` for each call, so a key added to one case's arguments, such as "timeout",
  // does not reach the others.
  auto line = [&](const std::string& command) {
    json arguments = terminal;
    arguments["command"] = command;
    return arguments;
  };
  // The sleep is ten times the timeout, so the command cannot end first, and the case costs half a
  // second rather than five.
  json timed_out = line("sleep 5");
  timed_out["timeout"] = 0.5;
  // Asks for xterm, while the quote expects "TERM=dumb": the terminal mode's own TERM wins over
  // the one in "env".
  json terminal_with_env = line("echo TERM=$TERM");
  terminal_with_env["env"] = {{"TERM", "xterm"}};
  // The inputs sit just past the limits they show. Reading 2 lines from 3 shows 3-4 and goes on at
  // 5; offset 451 is one past the end of 450 lines. Two files of 60 hits make 120 matches while
  // each stays below 100 per file, so grep's total is what is cut. An empty old_string fits "ab"
  // in 3 places, so the edit is refused as ambiguous. Of the 150 lines from seq, 51 are reported
  // as truncated. Changing a limit in a tool means changing its input here as well as its quote.
  return {
      // read
      {"read",
       {{"long.txt", long_file}},
       {{"file_path", "long.txt"}, {"offset", 3}, {"limit", 2}},
       "[showing lines 3-4 of 450. Use offset=5 limit=2 to continue]"},
      {"read",
       {{"long.txt", long_file}},
       {{"file_path", "long.txt"}, {"limit", 1000}},
       "[showing lines 1-400 of 450. Use offset=401 limit=200 to continue]"},
      {"read",
       {{"wide.txt", long_line + "\n"}},
       {{"file_path", "wide.txt"}},
       " \u2026[line clipped]\u2026 "},
      {"read",
       {{"wide.txt", long_line + "\n"}},
       {{"file_path", "wide.txt"}},
       "{n} long line(s) clipped to 1000 chars each"},
      {"read",
       {{"wide.txt", wide_lines}},
       {{"file_path", "wide.txt"}, {"limit", 400}},
       "output capped at 16KB. Narrow the range or read the next slice"},
      {"read", {}, {{"file_path", "missing.txt"}}, "Error reading file: {reason}"},
      {"read",
       {{"sub/a", ""}},
       {{"file_path", "sub"}},
       "Error: {path} is a directory, not a file."},
      {"read",
       {{"big.txt", std::string(8 * 1024 * 1024 + 1, 'x')}},
       {{"file_path", "big.txt"}},
       "Error: File too large ({n}KB). Max: {max}KB."},
      {"read",
       {{"long.txt", long_file}},
       {{"file_path", "long.txt"}, {"offset", 451}},
       "Error: offset {n} exceeds file length {lines}."},
      // write
      {"write",
       {},
       {{"file_path", "a/b.txt"}, {"content", "\u00e9\n"}},
       "Successfully wrote {n} characters to {path}"},
      {"write",
       {{"a/b", ""}},
       {{"file_path", "a"}, {"content", "x"}},
       "Error writing file: {reason}"},
      {"write",
       {{"file", ""}},
       {{"file_path", "file/b.txt"}, {"content", "x"}},
       "Error creating directories: {reason}"},
      // edit
      {"edit",
       {{"e.txt", "a b a"}},
       {{"file_path", "e.txt"}, {"old_string", "a"}, {"new_string", "c"}, {"replace_all", true}},
       "Replaced {n} occurrence(s) in {path}"},
      {"edit",
       {{"e.txt", "a b a"}},
       {{"file_path", "e.txt"}, {"old_string", "z"}, {"new_string", "c"}},
       "Error: old_string not found in {path}"},
      {"edit",
       {{"e.txt", "a b a"}},
       {{"file_path", "e.txt"}, {"old_string", "a"}, {"new_string", "c"}},
       "Error: old_string found {n} times. Use replace_all: true or provide more context to make "
       "the match unique."},
      {"edit",
       {{"e.txt", "a b a"}},
       {{"file_path", "e.txt"}, {"old_string", "a"}, {"new_string", "a"}},
       "Error: old_string and new_string are identical"},
      {"edit",
       {},
       {{"file_path", "none.txt"}, {"old_string", "a"}, {"new_string", "b"}},
       "Error editing file: {reason}"},
      // An empty old_string: once in an empty file, n + 1 times in one of n characters.
      {"edit",
       {{"e.txt", ""}},
       {{"file_path", "e.txt"}, {"old_string", ""}, {"new_string", "x"}},
       "Replaced {n} occurrence(s) in {path}"},
      {"edit",
       {{"e.txt", "ab"}},
       {{"file_path", "e.txt"}, {"old_string", ""}, {"new_string", "x"}},
       "Error: old_string found {n} times. Use replace_all: true or provide more context to make "
       "the match unique."},
      // glob
      {"glob", {}, {{"pattern", "*.none"}}, "No files matched the pattern."},
      {"glob", many_files, {{"pattern", "*.ts"}}, "[Results truncated at 200 files]"},
      {"glob",
       {},
       {{"pattern", "src/["}},
       "Error: Pattern syntax error near position {n}: invalid range pattern"},
      // grep
      {"grep",
       {{"many/one.txt", hits}},
       {{"pattern", "hit"}, {"path", "many"}},
       "{n} file(s) reached the limit of 100 matches per file; later matches in them were not "
       "searched"},
      {"grep",
       {{"a.txt", lines_of(60, [](int) { return "hit"; })},
        {"b.txt", lines_of(60, [](int) { return "hit"; })}},
       {{"pattern", "hit"}},
       "showing {n} of {total} matches"},
      {"grep",
       {{"wide.txt", wide_lines}},
       {{"pattern", "x"}},
       "output capped at 16KB. Narrow path/include for more"},
      {"grep",
       {{"wide.txt", long_line + "\n"}},
       {{"pattern", "b"}},
       "{n} long line(s) clipped to 1000 chars each"},
      {"grep", {{"a.txt", "x\n"}}, {{"pattern", "nothing"}}, "No matches found."},
      // "include" lets in none of what rg leaves out.
      {"grep",
       {{".git/", ""},
        {"node_modules/x.ts", "foo\n"},
        {".x.ts", "foo\n"},
        {"x.ts", "foo\n"},
        {".gitignore", "x.ts\n"}},
       {{"pattern", "foo"}, {"include", "*.ts"}},
       "No matches found.",
       true},
      // ls
      {"ls",
       {{"d/a", ""}, {"d/b", ""}, {"d/c", ""}},
       {{"path", "d"}, {"limit", 2}},
       "{limit} entries limit reached. Use limit={2 \u00d7 limit} for more"},
      {"ls", long_names, {{"path", "d"}}, "50KB limit reached"},
      {"ls", {{"empty/", ""}}, {{"path", "empty"}}, "(empty directory)"},
      {"ls", {}, {{"path", "nowhere"}}, "Path not found: {path}"},
      {"ls", {{"f", ""}}, {{"path", "f"}}, "Not a directory: {path}"},
      // run_process
      {"run_process", {}, line("seq 1 150"), "[... 51 lines truncated ...]"},
      {"run_process", {}, {{"mode", "direct"}, {"program", "true"}}, "(no output)"},
      {"run_process", {}, line("echo out; exit 3"), "[Exit code: {n}]"},
      {"run_process", {}, line("kill -9 $$"), "[Process killed by signal]"},
      {"run_process", {}, timed_out, "Command timed out after {n}s"},
      {"run_process",
       {},
       {{"mode", "direct"}, {"program", "no-such-program"}},
       "Error: No such file or directory"},
      {"run_process", {}, terminal_with_env, "TERM=dumb"},
      {"run_process",
       {},
       line("pytest -q"),
       "run_process terminal mode blocks Python execution. Use python_execute for temporary "
       "Python code with packages, or run_process direct mode with program='python' for existing "
       "scripts."},
      {"run_process", {}, json::object(), "Missing required parameter: mode"},
      {"run_process",
       {},
       {{"mode", "shell"}},
       "Parameter mode must be one of: direct, terminal. Got: {mode}"},
      {"run_process",
       {},
       {{"mode", "terminal"}, {"command", "ls"}, {"args", json::array()}},
       "run_process with mode=terminal requires command: string. Do not pass args in terminal "
       "mode; use mode=direct for argv."},
      {"run_process",
       {},
       line("   "),
       "run_process with mode=terminal requires a non-empty command string"},
      {"run_process",
       {},
       {{"mode", "direct"}},
       "run_process with mode=direct requires a 'program' parameter. Example: program='git', "
       "args=['status']. DO NOT include the program name in the args array."},
      {"run_process",
       {},
       {{"mode", "direct"}, {"program", "echo"}, {"args", "a b"}},
       "Parameter args must be an array of strings"},
      {"run_process",
       {},
       {{"mode", "direct"}, {"program", "echo"}, {"env", {{"A", 1}}}},
       "Parameter env must be an object with string values"},
      // python_execute: refused before any runtime is looked for
      {"python_execute", {}, {{"code", " "}}, "Missing required parameter: code"},
      {"python_execute",
       {},
       {{"code", "pass"}, {"args", "x"}},
       "Parameter {name} must be an array of strings"},
      {"python_execute",
       {},
       {{"code", "pass"}, {"packages", {""}}},
       "Parameter {name} must be an array of non-empty strings"},
      {"python_execute",
       {},
       {{"code", "pass"}, {"packages", {"--index-url=x"}}},
       "Parameter packages must hold package names or requirement specifiers, not options: "
       "{package}"},
      // the others
      {"web_search", {}, json::object(), "WS_INVALID_PARAMS: Missing required parameter: query"},
      {"web_fetch",
       {},
       {{"url", "http://127.0.0.1/"}},
       "WF_BLOCKED: Private/reserved IP is not allowed: 127.0.0.1"},
      {"preview_media", {}, json::object(), "Error: path is required"},
      {"preview_media", {}, {{"path", "none.png"}}, "Error: file not found: {path} ({reason})"},
      {"preview_media", {{"d.png/x", ""}}, {{"path", "d.png"}}, "Error: not a file: {path}"},
      {"preview_media",
       {{"a.txt", "x"}},
       {{"path", "a.txt"}},
       "Error: unsupported file type: .{ext}"},
      {"ocr",
       {},
       {{"action", "Recognize"}},
       "Invalid action: {action}. Expected recognize, status, install, or check"},
      {"ocr", {}, {{"path", nullptr}}, "Missing required parameter: path"},
      {"ocr", {}, {{"path", "none.png"}}, "Error: file not found: {path} ({reason})"},
      {"ocr", {{"x.png/a", ""}}, {{"path", "x.png"}}, "Error: not a file: {path}"},
      {"ocr", {{"a.gif", ""}}, {{"path", "a.gif"}}, "Error: unsupported OCR image type: .{ext}"},
      {"tool_search", {}, {{"query", "ocr"}, {"limit", 0}}, "{\"limit\":1,\"matches\":[{"},
      {"tool_search", {}, {{"query", " ocr "}, {"limit", 0}}, "\"query\":\"ocr\",\"total\":1}"},
      {"tool_search",
       {},
       {{"query", " "}},
       "Parameter `query` must not be empty or whitespace-only"},
  };
}

TEST(ToolsDoc, EachQuotedResultIsWhatTheToolReturns) {
  const std::map<std::string, std::string> sections = section_texts();
  const bool rg = vorandel_tools::run_process::command_exists("rg");
  for (const QuotedResult& quoted : quoted_results()) {
    SCOPED_TRACE(quoted.tool + " " + quoted.arguments.dump());
    std::string page_quote;
    // section_texts has turned line breaks into spaces, so the quote needs the same before the two
    // are compared. Runs of spaces are not merged here: a quote with two in a row would never be
    // found.
    for (char c : quoted.quote) page_quote += c == '\n' ? ' ' : c;
    auto section = sections.find(quoted.tool);
    // ASSERT, because the iterator is read next; a missing section ends the whole test, not just
    // this case.
    ASSERT_NE(section, sections.end());
    // Looks for the quote with its placeholders as plain text, so the page must use the same names
    // in braces.
    EXPECT_NE(section->second.find(page_quote), std::string::npos)
        << "the section does not quote \"" << page_quote << "\"";
    // Placed after the check of the page, so without rg the wording is still held to the docs and
    // just the tool's run is left out.
    if (quoted.needs_rg && !rg) continue;

    // A new folder for each case, so that files from one cannot change what glob, grep or ls finds
    // in the next.
    vorandel_platform::testing::TempDir folder("vorandel-tools-doc");
    for (const auto& [name, content] : quoted.files) {
      // For "d/a" the parent is "d"; for "empty/" it is "empty" itself, so this line alone makes
      // an empty folder and no file is written for it.
      fs::create_directories((folder.path() / name).parent_path());
      if (!name.ends_with('/'))
        vorandel_platform::testing::write_bytes(folder.path() / name, content);
    }
    // "cwd" is what lets the cases use relative paths: "long.txt" is looked up in this case's
    // folder.
    protocol::Response reply = handler::handle(protocol::Request{
        "r", "tool.execute",
        json{
            {"name", quoted.tool}, {"params", quoted.arguments}, {"cwd", folder.path().string()}}});
    // A tool's own failure, such as "Path not found", is still a result and gets past this; it
    // stops at requests that were answered with a protocol error.
    ASSERT_TRUE(reply.result) << reply.error->message;
    // Reads the first content block alone; a block without text gives an empty string, which then
    // fails the match below.
    const std::string text = (*reply.result)["content"][0].value("text", "");
    // Here the placeholders stand for real values, and the quote may begin anywhere in the text.
    // The failure message is cut to 2000 characters, as some results run to many kilobytes.
    EXPECT_TRUE(holds(text, quoted.quote)) << "the tool returns:\n" << text.substr(0, 2000);
  }
}

}  // namespace
}  // namespace vorandel_cli_core
