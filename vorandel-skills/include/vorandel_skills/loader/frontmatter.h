#pragma once

// The text format of skill files: an optional block of "key: value" lines
// between two "---" fences, then a Markdown body. The readers are total: any
// text gives a result, a text that does not follow the format gives no fields
// and its whole self as the body.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorandel_skills::loader {

// A frontmatter value: text, true/false, or a signed 64-bit decimal number.
using FrontmatterValue = std::variant<std::string, bool, std::int64_t>;

struct ParsedFrontmatter {
  std::string body{};
  std::map<std::string, FrontmatterValue> fields{};  // a later line with the same key wins

  bool operator==(const ParsedFrontmatter&) const = default;
};

ParsedFrontmatter parse_frontmatter(std::string_view text);

// The lines of a text: cut at line feeds, a carriage return before a line feed
// dropped, no empty line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text);

// Trimmed, then every leading and trailing double quote removed, then every
// leading and trailing single quote: "'x'" and 'x' both give x.
std::string clean_scalar(std::string_view text);

// A "key: value" line of a body section: the trimmed key and the cleaned value,
// or none when the line has no colon.
std::optional<std::pair<std::string, std::string>> parse_key_value(std::string_view line);

}  // namespace vorandel_skills::loader
