/*
 * Turns the raw text of names and arguments in written tool calls into strings and JSON values,
 * and hands out the ids of the blocks made from them. A value is first freed of its entities and
 * trimmed, then parsed as JSON if its shape suggests it; if that fails it stays a string.
 */
#include <atomic>
#include <cstdint>

#include <fmt/format.h>

#include "patterns.h"
#include "vorandel_agent/fallback_tool_calls.h"
#include "vorandel_platform/json_reader.h"
#include "vorandel_platform/text.h"

namespace vorandel_agent::agent_loop {
namespace {

// Ids stay unique across all chats of the process.
std::atomic<std::uint64_t> FALLBACK_TOOL_USE_ID_COUNTER{0};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos;
       start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  // Each match moves start forward, as from is not empty in the calls below, so 0 means nothing
  // was found and text can stay.
  if (start == 0) return;
  out.append(text, start);
  text = std::move(out);
}

// A first sieve on shape only: an unclosed bracket passes it, and the parser then refuses the
// text.
bool looks_like_json(std::string_view text) {
  return text.starts_with('{') || text.starts_with('[') ||
         (text.starts_with('"') && text.ends_with('"')) || text == "true" || text == "false" ||
         text == "null" || fallback_patterns::decimal().full_match(text);
}

}  // namespace

std::string decode_tool_call_text(std::string_view text) {
  std::string out(text);
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&apos;", "'");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&amp;", "&");  // last, so that "&amp;lt;" stays "&lt;"
  return out;
}

nlohmann::json parse_fallback_tool_value(std::string_view raw) {
  std::string decoded = decode_tool_call_text(raw);
  std::string_view text = vorandel_platform::trim(decoded);
  if (looks_like_json(text)) {
    if (auto value = vorandel_platform::parse_json_value(text)) return std::move(*value);
  }
  // 1e5, 007, 'quoted' and broken JSON stay text.
  return std::string(text);
}

std::string create_fallback_tool_use_id() {
  // fetch_add returns the old count, so the first id ends in 1, and calls on different threads get
  // different numbers.
  return fmt::format("fallback_tool_use_{}", FALLBACK_TOOL_USE_ID_COUNTER.fetch_add(1) + 1);
}

}  // namespace vorandel_agent::agent_loop
