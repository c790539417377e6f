// docs/tools.md, the tools' reference, held to "tool.list": every tool listed has its
// section under "Arguments and results", and each section's table gives exactly the
// arguments of the tool's schema, with the schema's type, whether it is required and, for
// a closed list of values, each value.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc_page.h"
#include "vorandel_cli_core/handler/handler.h"
#include "vorandel_platform/text.h"

namespace vorandel_cli_core {
namespace {

using nlohmann::json;

constexpr std::string_view kArgumentsHeading = "## Arguments and results";
constexpr std::string_view kToolPrefix = "### ";
constexpr std::string_view kChapterPrefix = "## ";
constexpr std::string_view kRequired = "required";

std::filesystem::path tools_page() { return testing::docs_page("tools.md"); }

// One row of a tool's argument table, its cells trimmed.
struct ArgumentRow {
  std::string type;
  std::string default_value;
  std::string meaning;
};

// A tool's section: its argument table by argument name, with how often each stands there.
struct ToolSection {
  std::map<std::string, ArgumentRow> arguments;
  std::map<std::string, int> counts;
  int headings = 0;
};

// The cells of a table row; "\|" stays inside its cell.
std::vector<std::string> cells_of(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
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
  EXPECT_TRUE(page) << "cannot read " << tools_page();
  std::map<std::string, ToolSection> sections;
  bool in_arguments = false;
  bool in_code = false;
  ToolSection* current = nullptr;
  int table_line = 0;  // lines of the current section's first table read so far
  bool table_done = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(testing::kCodeFence)) in_code = !in_code;
    if (in_code) continue;
    if (line.starts_with(kChapterPrefix)) {
      in_arguments = line == kArgumentsHeading;
      current = nullptr;
      continue;
    }
    if (!in_arguments) continue;
    if (line.starts_with(kToolPrefix)) {
      current = &sections[line.substr(kToolPrefix.size())];
      ++current->headings;
      table_line = 0;
      table_done = false;
      continue;
    }
    if (current == nullptr || table_done) continue;
    if (!line.starts_with('|')) {
      table_done = table_line > 0;
      continue;
    }
    if (++table_line <= 2) continue;  // the header and its rule
    std::vector<std::string> cells = cells_of(line);
    EXPECT_EQ(cells.size(), 4u) << "not four cells: " << line;
    if (cells.size() < 4) continue;
    ++current->counts[cells[0]];
    current->arguments[cells[0]] = ArgumentRow{cells[1], cells[2], cells[3]};
  }
  EXPECT_FALSE(sections.empty()) << tools_page() << " has no \"" << kArgumentsHeading << "\"";
  return sections;
}

// Every tool "tool.list" gives, deferred ones included, by name: its input schema.
std::map<std::string, json> listed_schemas() {
  protocol::Response listed =
      handler::handle(protocol::Request{"list", "tool.list", json{{"kind", "all"}}});
  std::map<std::string, json> schemas;
  EXPECT_TRUE(listed.result) << (listed.error ? listed.error->message : "");
  if (!listed.result) return schemas;
  for (const json& tool : (*listed.result)["tools"]) {
    schemas[tool["name"].get<std::string>()] = tool["input_schema"];
  }
  return schemas;
}

// The type as the page writes it: the schema's own name, and for a list or an object
// of strings "array of strings" or "object of strings".
std::string page_type(const json& property) {
  const std::string type = property.value("type", "");
  if (type == "array" && property.contains("items")) {
    return "array of " + property["items"].value("type", "") + "s";
  }
  if (type == "object" && property.contains("additionalProperties")) {
    return "object of " + property["additionalProperties"].value("type", "") + "s";
  }
  return type;
}

std::set<std::string> required_of(const json& schema) {
  std::set<std::string> required;
  if (schema.contains("required")) {
    for (const json& name : schema["required"]) required.insert(name.get<std::string>());
  }
  return required;
}

TEST(ToolsDoc, EveryListedToolHasItsSection) {
  const std::map<std::string, ToolSection> sections = tool_sections();
  for (const auto& [name, schema] : listed_schemas()) {
    EXPECT_TRUE(sections.contains(name)) << "no \"" << kToolPrefix << name << "\" under \""
                                         << kArgumentsHeading << "\" in " << tools_page();
  }
}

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
    if (section == sections.end()) continue;  // reported above
    const std::map<std::string, ArgumentRow>& rows = section->second.arguments;
    const json properties = schema.value("properties", json::object());
    const std::set<std::string> required = required_of(schema);
    for (const auto& [argument, property] : properties.items()) {
      auto row = rows.find(argument);
      if (row == rows.end()) {
        ADD_FAILURE() << "the table has no row for \"" << argument << "\"";
        continue;
      }
      EXPECT_EQ(row->second.type, page_type(property)) << argument;
      EXPECT_EQ(row->second.default_value == kRequired, required.contains(argument))
          << argument << ": the schema "
          << (required.contains(argument) ? "requires" : "does not require")
          << " it, the table says \"" << row->second.default_value << "\"";
      for (const json& value : property.value("enum", json::array())) {
        EXPECT_NE(row->second.meaning.find("\"" + value.get<std::string>() + "\""),
                  std::string::npos)
            << argument << ": the value \"" << value.get<std::string>() << "\" is not named";
      }
    }
    for (const auto& [argument, count] : section->second.counts) {
      EXPECT_TRUE(properties.contains(argument))
          << "the table names \"" << argument << "\", which the schema does not list";
      EXPECT_EQ(count, 1) << "\"" << argument << "\" has " << count << " rows";
    }
  }
}

}  // namespace
}  // namespace vorandel_cli_core
