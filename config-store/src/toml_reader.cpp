// Reads config.toml: toml++ parses the text, the table becomes a document of the shared
// record readers in which every value keeps the span it had in the file, and the readers build
// the AppConfig. Every failure is reported against the text it is about.

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include <fmt/format.h>
// toml++ is compiled into this file from its headers. Its internal assertions stay off in
// every build, as in Debian's build of the library: toml++ 3.3 asserts on input it then
// refuses cleanly (a key that starts with a letter such as U+021C), so a debug build would
// abort on a config file that a release build reports as invalid.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

#include "record_readers.h"
#include "vorandel_config/toml_form.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_config::toml_form {

namespace {

using vorandel_platform::Failure;
using vorandel_platform::JsonDocumentBuilder;
using vorandel_platform::Result;
using vorandel_platform::SourceSpan;

SourceSpan span_of(const toml::source_region& region) {
  return {region.begin.line, region.begin.column, region.end.line, region.end.column};
}

template <class T>
std::string toml_text_of(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

bool stands_before(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// Every value read here becomes part of a JSON value, so nesting is held to what the JSON
// reader takes from outside. It also keeps what the writer writes readable: nesting inside an
// array is written with braces, which toml++ reads only so deep, though it reads a dotted key
// of any length.
constexpr int kMaxNesting = vorandel_platform::kMaxJsonDepth - 1;
constexpr std::string_view kNestedTooDeep = "values are nested more than {} levels deep";

// The first table or array (in toml++'s order) nested deeper than that, or null. The root
// table is level 1.
const toml::node* nested_too_deep(const toml::node& node, int depth = 1) {
  if ((node.is_table() || node.is_array()) && depth > kMaxNesting) {
    return &node;
  }
  if (auto* table = node.as_table()) {
    for (const auto& [key, child] : *table) {
      if (auto* found = nested_too_deep(child, depth + 1)) return found;
    }
  } else if (auto* array = node.as_array()) {
    for (const toml::node& element : *array) {
      if (auto* found = nested_too_deep(element, depth + 1)) return found;
    }
  }
  return nullptr;
}

void add(const toml::node& node, JsonDocumentBuilder& out) {
  const SourceSpan at = span_of(node.source());
  if (auto* table = node.as_table()) {
    // toml++ keeps a table's members by key; the readers take them in the order of the file,
    // so that of two faults the one written first is reported.
    std::vector<std::pair<const toml::key*, const toml::node*>> members;
    members.reserve(table->size());
    for (const auto& [key, child] : *table) members.emplace_back(&key, &child);
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
      return stands_before(a.first->source().begin, b.first->source().begin);
    });
    out.begin_object(at);
    for (const auto& [key, child] : members) {
      out.add_key(key->str(), span_of(key->source()));
      add(*child, out);
    }
    out.end_object();
  } else if (auto* array = node.as_array()) {
    out.begin_array(at);
    for (const toml::node& element : *array) add(element, out);
    out.end_array();
  } else if (auto* s = node.as_string()) {
    out.add_string(s->get(), at);
  } else if (auto* i = node.as_integer()) {
    out.add_integer(i->get(), at);
  } else if (auto* f = node.as_floating_point()) {
    out.add_float(f->get(), at);
  } else if (auto* b = node.as_boolean()) {
    out.add_bool(b->get(), at);
  } else if (auto* d = node.as_date()) {
    out.add_date_time(toml_text_of(d->get()), at);
  } else if (auto* t = node.as_time()) {
    out.add_date_time(toml_text_of(t->get()), at);
  } else if (auto* dt = node.as_date_time()) {
    out.add_date_time(toml_text_of(dt->get()), at);
  } else {
    out.add_null(at);
  }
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
std::string report(std::string_view text, const SourceSpan& span, std::string_view reason) {
  auto lines = split_lines(text);
  std::size_t line_number = span.line == 0 ? 1 : span.line;
  std::size_t column = span.column == 0 ? 1 : span.column;
  std::string_view line = line_number <= lines.size() ? lines[line_number - 1] : "";
  std::size_t line_chars = vorandel_platform::char_count(line);

  std::size_t end_column = span.end_line == span.line ? span.end_column : line_chars + 1;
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

}  // namespace

Result<types::AppConfig> read_app_config(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return Failure{report(text, span_of(error.source()), error.description())};
  }

  if (const toml::node* deep = nested_too_deep(table)) {
    return Failure{report(text, span_of(deep->source()),
                          fmt::format(kNestedTooDeep, kMaxNesting))};
  }

  JsonDocumentBuilder builder;
  add(table, builder);
  const vorandel_platform::JsonDocument document = std::move(builder).finish();
  auto config = record_readers::read_app_config(document.root());
  if (config) return std::move(config).value();

  const vorandel_platform::ReadError& error = config.error();
  if (error.span && error.has_position()) return Failure{report(text, *error.span, error.detail)};
  return Failure{error.detail + "\n"};
}

}  // namespace vorandel_config::toml_form
