#include "vorandel_skills/loader/frontmatter.h"

#include <charconv>

#include "vorandel_platform/text.h"

namespace vorandel_skills::loader {

namespace {

using vorandel_platform::trim;

constexpr std::string_view kFence = "---";

// The length of the opening fence line, line break included, or 0 when the text
// does not start with one. Nothing may precede the hyphens or follow them.
std::size_t opening_fence_length(std::string_view text) {
  if (text.starts_with("---\n")) return 4;
  if (text.starts_with("---\r\n")) return 5;
  return 0;
}

// True for an optional sign followed by one or more ASCII digits.
bool looks_like_integer(std::string_view raw) {
  std::string_view digits = raw;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::int64_t> parse_integer(std::string_view raw) {
  if (!looks_like_integer(raw)) return std::nullopt;
  if (raw.front() == '+') raw.remove_prefix(1);  // from_chars takes no plus sign
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  if (error != std::errc() || end != raw.data() + raw.size()) return std::nullopt;  // out of range
  return value;
}

FrontmatterValue typed_value(std::string_view raw) {
  if (raw == "true") return true;
  if (raw == "false") return false;
  if (auto number = parse_integer(raw)) return *number;
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    raw = raw.substr(1, raw.size() - 2);
  }
  return std::string(raw);
}

std::string_view strip_all(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

ParsedFrontmatter parse_frontmatter(std::string_view text) {
  std::size_t fields_start = opening_fence_length(text);
  if (fields_start == 0) return {.body = std::string(text)};
  // The closing fence is a line feed followed by three hyphens, searched only
  // after the opening line; the rest of its line is not examined.
  std::size_t closing = text.find("\n---", fields_start);
  if (closing == std::string_view::npos) return {.body = std::string(text)};

  std::string_view rest = text.substr(closing + 1 + kFence.size());
  if (rest.starts_with('\n')) {
    rest.remove_prefix(1);
  } else if (rest.starts_with("\r\n")) {
    rest.remove_prefix(2);
  }

  ParsedFrontmatter parsed{.body = std::string(trim(rest))};
  for (std::string_view line : split_lines(text.substr(fields_start, closing - fields_start))) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key(trim(line.substr(0, colon)));
    parsed.fields.insert_or_assign(std::move(key), typed_value(trim(line.substr(colon + 1))));
  }
  return parsed;
}

std::string clean_scalar(std::string_view text) {
  return std::string(strip_all(strip_all(trim(text), '"'), '\''));
}

std::optional<std::pair<std::string, std::string>> parse_key_value(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(trim(line.substr(0, colon))), clean_scalar(line.substr(colon + 1))};
}

}  // namespace vorandel_skills::loader
