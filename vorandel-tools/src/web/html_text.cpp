/*
 * Reduces HTML to plain text with regexes and caps the size of text. html_to_text works in a fixed
 * order: hidden blocks and comments go first, line breaks and block ends become newlines, other
 * tags become spaces, entities are decoded, and normalize_line then tidies each line.
 * decode_html_entities and normalize_line also serve callers that have only a fragment. The
 * compiled patterns are one shared, constant set.
 */
#include "vorandel_tools/web/html_text.h"

#include <array>
#include <charconv>
#include <vector>

#include "vorandel_platform/regex.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/truncate.h"

namespace vorandel_tools::web_fetch {
namespace {

using vorandel_platform::Regex;
using vorandel_platform::RegexMatch;

// Patterns are fixed and known to compile; `\s` and `\d` mean their Unicode classes.
Regex compile(std::string_view pattern) {
  auto regex = Regex::compile(pattern, {.unicode_perl_classes = true});
  return std::move(*regex);
}

struct Patterns {
  // The lazy .*? stops at the nearest closing tag, so text between two scripts is kept. A block
  // that is never closed does not match.
  std::array<Regex, 3> hidden_blocks{compile(R"((?is)<script[^>]*>.*?</script>)"),
                                     compile(R"((?is)<style[^>]*>.*?</style>)"),
                                     compile(R"((?is)<noscript[^>]*>.*?</noscript>)")};
  Regex comment = compile(R"((?s)<!--.*?-->)");
  Regex line_break = compile(R"((?i)<\s*br\s*/?>)");
  Regex block_end = compile(R"((?i)</\s*(p|div|li|tr|h[1-6]|section|article)\s*>)");
  Regex tag = compile(R"(<[^>]+>)");
  Regex decimal_reference = compile(R"(&#(\d+);)");
  Regex hex_reference = compile(R"(&#x([0-9a-fA-F]+);)");
};

const Patterns& patterns() {
  // Built on the first call and reused, so the patterns are compiled once.
  static const Patterns instance;
  return instance;
}

std::string replace_literal(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    auto found = text.find(from, start);
    if (found == std::string_view::npos) break;
    out.append(text, start, found - start);
    out.append(to);
    // Continues after the match in the source, so inserted text is not scanned again: replacing
    // "&amp;" with "&" turns "&amp;amp;" into "&amp;". An empty from would never advance.
    start = found + from.size();
  }
  out.append(text, start);
  return out;
}

// The character a reference's digits name, or nothing (the reference is then
// removed). Only ASCII digits read as a number: other decimal digits, which the
// pattern lets through, name nothing.
std::string character_for(std::string_view digits, int base) {
  std::uint32_t code = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
  // Both tests are needed: overflow shows up in error, while a stray character after valid digits
  // shows only in end.
  if (error != std::errc() || end != digits.data() + digits.size()) return {};
  // Surrogates and values above 0x10FFFF are not characters, so "&#55296;" (0xD800) yields
  // nothing.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  std::string out;
  vorandel_platform::append_utf8(out, static_cast<char32_t>(code));
  return out;
}

}  // namespace

std::string normalize_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = vorandel_platform::next_char(text, pos);
    if (vorandel_platform::is_white_space(c)) {
      // A space is owed only once there is output, and is written only before the next visible
      // character, which drops white space at both ends: "  a \t b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text, start, pos - start);
  }
  return out;
}

std::string decode_html_entities(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFixed = {{
      {"&nbsp;", " "},
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&apos;", "'"},
  }};
  std::string out(text);
  for (const auto& [from, to] : kFixed) out = replace_literal(out, from, to);
  out = patterns().decimal_reference.replace_all(
      out, [](const RegexMatch& m) { return character_for(*m.groups[1], 10); });
  out = patterns().hex_reference.replace_all(
      out, [](const RegexMatch& m) { return character_for(*m.groups[1], 16); });
  return out;
}

std::string html_to_text(std::string_view html) {
  const Patterns& p = patterns();
  std::string text(html);
  // Must precede the general tag pass, which would remove only the script tags and leave their
  // code as text.
  for (const Regex& block : p.hidden_blocks) text = block.replace_all_literal(text, " ");
  text = p.comment.replace_all_literal(text, "");
  // Breaks and block ends are handled before the tag pass, which would turn them into spaces and
  // lose the line structure.
  text = p.line_break.replace_all_literal(text, "\n");
  text = p.block_end.replace_all_literal(text, "\n");
  text = p.tag.replace_all_literal(text, " ");
  // Decoded after the tag pass, so that escaped markup stays as visible text.
  text = decode_html_entities(text);

  // Each line's words joined by single spaces; runs of blank lines become one.
  std::string out;
  out.reserve(text.size());
  bool last_empty = false;
  bool first = true;
  std::string_view rest = text;
  while (true) {
    auto newline = rest.find('\n');
    std::string line = normalize_line(rest.substr(0, newline));
    if (!line.empty() || !last_empty) {
      if (!first) out += '\n';
      out += line;
      first = false;
      last_empty = line.empty();
    }
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return std::string(vorandel_platform::trim(out));
}

std::string truncate_text(std::string_view text, std::size_t max_bytes) {
  if (max_bytes >= text.size()) return std::string(text);
  // The loop below backs up over UTF-8 continuation bytes so no character is split: cutting the
  // 3-byte "aé" at 2 moves the cut to 1.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string_view kept = text.substr(0, cut);
  // Ends at a line break only if that costs less than about a fifth of the limit: with max_bytes
  // 1000, a newline at 850 is used and one at 700 is ignored.
  if (auto newline = kept.rfind('\n');
      newline != std::string_view::npos && newline > max_bytes * 4 / 5) {
    kept = kept.substr(0, newline);
  }
  std::string out(kept);
  // The notice comes on top of max_bytes, which bounds only the kept text.
  out += "\n\n[Truncated: showing " + util::truncate::format_size(kept.size()) + " of " +
         util::truncate::format_size(text.size()) + "]";
  return out;
}

}  // namespace vorandel_tools::web_fetch
