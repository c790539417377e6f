// Reads config.toml: toml++ parses the text, the document becomes a JSON value
// model (remembering where each value stood), and the shared record decoder
// builds the AppConfig. Every failure is reported against the line it is about.

#include <sstream>
#include <unordered_map>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "record_decoder.h"
#include "vorandel_config/toml_form.h"
#include "vorandel_platform/json.h"
#include "vorandel_platform/text.h"

namespace vorandel_config::toml_form {

namespace {

using nlohmann::json;
using vorandel_platform::Failure;
using vorandel_platform::Result;
using vorandel_platform::json_pointer_token;

struct Document {
  std::unordered_map<std::string, toml::source_region> regions;  // by JSON pointer
  std::unordered_set<std::string> date_times;
};

template <class T>
std::string toml_text_of(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

json convert(const toml::node& node, const std::string& pointer, Document& document) {
  document.regions.emplace(pointer, node.source());
  if (auto* table = node.as_table()) {
    json out = json::object();
    for (const auto& [key, child] : *table) {
      std::string name(key.str());
      out[name] = convert(child, pointer + "/" + json_pointer_token(name), document);
    }
    return out;
  }
  if (auto* array = node.as_array()) {
    json out = json::array();
    for (std::size_t i = 0; i < array->size(); ++i) {
      out.push_back(convert(*array->get(i), pointer + "/" + std::to_string(i), document));
    }
    return out;
  }
  if (auto* s = node.as_string()) return s->get();
  if (auto* i = node.as_integer()) return i->get();
  if (auto* f = node.as_floating_point()) return f->get();
  if (auto* b = node.as_boolean()) return b->get();
  // Dates and times have no JSON counterpart: they travel as their TOML text,
  // and typed fields still reject them.
  document.date_times.insert(pointer);
  if (auto* d = node.as_date()) return toml_text_of(d->get());
  if (auto* t = node.as_time()) return toml_text_of(t->get());
  if (auto* dt = node.as_date_time()) return toml_text_of(dt->get());
  return nullptr;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// "TOML parse error at line L, column C", the line with a caret marker under
// the offending part (at least one caret, never past the end of the line),
// then the reason.
std::string report(std::string_view text, const toml::source_region& region,
                   std::string_view reason) {
  auto lines = split_lines(text);
  std::size_t line_number = region.begin.line == 0 ? 1 : region.begin.line;
  std::size_t column = region.begin.column == 0 ? 1 : region.begin.column;
  std::string_view line = line_number <= lines.size() ? lines[line_number - 1] : "";
  std::size_t line_chars = vorandel_platform::char_count(line);

  std::size_t end_column = region.end.line == region.begin.line ? region.end.column
                                                                 : line_chars + 1;
  end_column = std::min(end_column, line_chars + 1);
  std::size_t carets = end_column > column ? end_column - column : 1;

  std::string gutter(std::to_string(line_number).size() + 1, ' ');
  std::string out = fmt::format("TOML parse error at line {}, column {}\n", line_number, column);
  out += fmt::format("{}|\n", gutter);
  out += fmt::format("{} | {}\n", line_number, line);
  out += fmt::format("{}|{}{}\n", gutter, std::string(column, ' '), std::string(carets, '^'));
  out += fmt::format("{}\n", reason);
  return out;
}

// Keys of a JSON pointer joined with ".", for reasons that have no position.
std::string dotted(std::string_view pointer) {
  std::string out;
  for (std::size_t i = 0; i < pointer.size(); ++i) {
    char c = pointer[i];
    if (c == '/') {
      if (i > 0) out += '.';
    } else if (c == '~' && i + 1 < pointer.size()) {
      out += pointer[++i] == '0' ? '~' : '/';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Result<types::AppConfig> read_app_config(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return Failure{report(text, error.source(), error.description())};
  }

  Document document;
  json value = convert(table, "", document);
  auto config = record_decoder::app_config(value, {&document.date_times});
  if (config) return std::move(config).value();

  const auto& error = config.error();
  auto region = document.regions.find(error.pointer);
  if (region != document.regions.end() && region->second.begin.line > 0) {
    return Failure{report(text, region->second, error.message)};
  }
  std::string out = error.message + "\n";
  if (!error.pointer.empty()) out += fmt::format("in `{}`\n", dotted(error.pointer));
  return Failure{out};
}

}  // namespace vorandel_config::toml_form
