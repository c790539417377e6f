// Writes an AppConfig as the whole config.toml text in one fixed layout: the
// root table's own lines first, then every sub-table depth first in field
// order, lists of plain values inline (one per line when there are several).

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "toml_text.h"
#include "vorandel_config/toml_form.h"

namespace vorandel_config::toml_form {

namespace {

using nlohmann::json;
using types::AppConfig;
using vorandel_platform::Failure;
using vorandel_platform::Result;

constexpr std::string_view kUnsupportedUnitType = "unsupported unit type";

struct Table;

struct SubTable {
  std::string key;
  bool array_element = false;  // one element of a list of tables: [[...]]
  std::unique_ptr<Table> table;
};

struct Table {
  std::vector<std::string> lines;  // "key = value", in field order
  std::vector<SubTable> children;  // in the order they are written

  Table& child(std::string key, bool array_element = false) {
    children.push_back({std::move(key), array_element, std::make_unique<Table>()});
    return *children.back().table;
  }
  void line(std::string_view key, std::string_view value) {
    lines.push_back(fmt::format("{} = {}", toml_text::key(key), value));
  }
};

// Values that cannot be written stop the whole write; the message is what the
// store reports as its serialize error.
struct WriteError {
  std::string message;
};

std::string inline_value(const json& value);

std::string inline_array(const json& array, bool top_level) {
  if (array.empty()) return "[]";
  if (!top_level || array.size() == 1) {
    std::string out = "[";
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (i > 0) out += ", ";
      out += inline_value(array[i]);
    }
    return out + "]";
  }
  std::string out = "[\n";
  for (const json& element : array) out += "    " + inline_value(element) + ",\n";
  return out + "]";
}

std::string inline_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      throw WriteError{std::string(kUnsupportedUnitType)};
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case json::value_t::number_unsigned: {
      auto n = value.get<std::uint64_t>();
      // TOML integers are signed 64-bit; a larger one would not read back.
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw WriteError{fmt::format("integer {} is out of range for TOML", n)};
      }
      return std::to_string(n);
    }
    case json::value_t::number_float:
      return toml_text::floating(value.get<double>());
    case json::value_t::string:
      return toml_text::string(value.get_ref<const std::string&>());
    case json::value_t::array:
      return inline_array(value, false);
    case json::value_t::object: {
      if (value.empty()) return "{}";
      std::string out = "{ ";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += fmt::format("{} = {}", toml_text::key(key), inline_value(member));
      }
      return out + " }";
    }
    case json::value_t::binary:
      throw WriteError{"unsupported binary value"};
  }
  throw WriteError{"unsupported value"};
}

bool is_table_list(const json& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const json& element : value) {
    if (!element.is_object()) return false;
  }
  return true;
}

void add_object_members(Table& table, const json& object);

// One member of a free-form value: a line, a table or a list of tables.
void add_member(Table& table, const std::string& key, const json& value) {
  if (value.is_object()) {
    add_object_members(table.child(key), value);
  } else if (is_table_list(value)) {
    for (const json& element : value) add_object_members(table.child(key, true), element);
  } else if (value.is_array()) {
    table.line(key, inline_array(value, true));
  } else {
    table.line(key, inline_value(value));
  }
}

// A table's lines must all come before its sub-tables, so plain members are
// laid out first and objects are collected as children; both keep key order.
void add_object_members(Table& table, const json& object) {
  for (const auto& [key, member] : object.items()) add_member(table, key, member);
}

void add_optional_string(Table& table, std::string_view key, const std::optional<std::string>& s) {
  if (s) table.line(key, toml_text::string(*s));
}

void add_optional_u32(Table& table, std::string_view key, const std::optional<std::uint32_t>& n) {
  if (n) table.line(key, std::to_string(*n));
}

void add_strings(Table& table, std::string_view key, const std::vector<std::string>& strings) {
  table.line(key, inline_array(json(strings), true));
}

void add_bool(Table& table, std::string_view key, bool flag) {
  table.line(key, flag ? "true" : "false");
}

void add_model(Table& table, const types::ModelConfig& model) {
  table.line("name", toml_text::string(model.name));
  add_optional_string(table, "display_name", model.display_name);
  add_bool(table, "enabled", model.enabled);
  add_optional_u32(table, "context_window", model.context_window);
  add_optional_u32(table, "max_output_tokens", model.max_output_tokens);
  add_strings(table, "capabilities", model.capabilities);
}

void add_provider(Table& table, const types::ProviderConfig& provider) {
  table.line("id", toml_text::string(provider.id));
  table.line("type", toml_text::string(types::provider_type_name(provider.type)));
  table.line("api_key", toml_text::string(provider.api_key));
  table.line("base_url", toml_text::string(provider.base_url));
  if (provider.models.empty()) table.line("models", "[]");
  for (const auto& model : provider.models) add_model(table.child("models", true), model);
}

void add_channels(Table& table, const types::ChannelsConfig& channels) {
  for (std::string_view name : types::kChannelNames) {
    const auto& value = *types::channel_slot(channels, name);
    if (value) add_member(table, std::string(name), *value);
  }
}

Table build(const AppConfig& config) {
  Table root;
  add_optional_string(root, "language", config.language);
  add_optional_string(root, "system_prompt", config.system_prompt);
  add_optional_string(root, "system_prompt_extra", config.system_prompt_extra);
  if (config.providers.empty()) root.line("providers", "[]");
  for (const auto& provider : config.providers) add_provider(root.child("providers", true), provider);

  Table& defaults = root.child("defaults");
  defaults.line("provider", toml_text::string(config.defaults.provider));
  defaults.line("model", toml_text::string(config.defaults.model));

  const auto& compaction = config.compaction;
  Table& compaction_table = root.child("compaction");
  add_bool(compaction_table, "enabled", compaction.enabled);
  add_optional_string(compaction_table, "provider", compaction.provider);
  add_optional_string(compaction_table, "model", compaction.model);
  add_optional_u32(compaction_table, "reserve_tokens", compaction.reserve_tokens);
  add_optional_u32(compaction_table, "keep_recent_tokens", compaction.keep_recent_tokens);

  if (config.channels) add_channels(root.child("channels"), *config.channels);

  // Skills root belongs to the root table, so it comes before any header.
  add_optional_string(root, "skills_root", config.skills_root);

  if (!config.hooks.state.empty()) {
    Table& state = root.child("hooks").child("state");
    for (const auto& [key, hook] : config.hooks.state) {
      Table& entry = state.child(key);
      if (hook.enabled) add_bool(entry, "enabled", *hook.enabled);
      add_optional_string(entry, "trusted_hash", hook.trusted_hash);
    }
  }
  return root;
}

void emit(std::string& out, const Table& table, const std::string& path, bool array_element,
          bool is_root) {
  // An element of a list of tables always needs its [[...]] header, even with no lines of its
  // own: without it, its sub-tables would turn the list into a table.
  bool header_needed =
      array_element || !table.lines.empty() || (table.children.empty() && !is_root);
  if (header_needed) {
    if (!out.empty()) out += '\n';
    if (!is_root) out += array_element ? fmt::format("[[{}]]\n", path) : fmt::format("[{}]\n", path);
    for (const auto& line : table.lines) out += line + '\n';
  }
  for (const auto& child : table.children) {
    std::string child_path = toml_text::key(child.key);
    if (!is_root) child_path = path + "." + child_path;
    emit(out, *child.table, child_path, child.array_element, false);
  }
}

}  // namespace

Result<std::string> write_app_config(const AppConfig& config) {
  try {
    Table root = build(config);
    std::string out;
    emit(out, root, "", false, true);
    return out;
  } catch (const WriteError& error) {
    return Failure{error.message};
  }
}

}  // namespace vorandel_config::toml_form
