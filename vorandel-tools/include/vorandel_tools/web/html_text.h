#pragma once

// Plain text from a fetched page, without building a document tree: scripts,
// styles and comments go, line-breaking tags become line breaks, every other
// tag becomes a space, a fixed set of character references is decoded and the
// white space is tidied line by line. Every pattern runs on a linear-time
// engine, so pages of several megabytes cost time in proportion to their size.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorandel_tools::web_fetch {

// The readable text of an HTML or XHTML page.
std::string html_to_text(std::string_view html);

// Decodes "&nbsp;" "&amp;" "&lt;" "&gt;" "&quot;" "&#39;" "&apos;" (in that
// order, so "&amp;lt;" ends as "<"), then decimal and hexadecimal ("&#x", lower
// case x) references; a reference to no Unicode scalar value is removed.
std::string decode_html_entities(std::string_view text);

// The words of the text (split on Unicode white space, line breaks included)
// joined by single spaces.
std::string normalize_line(std::string_view text);

// The text when it fits in `max_bytes`; otherwise its head, cut at a character
// boundary and, when one lies in the last fifth, at the last line break, then
// "\n\n[Truncated: showing {kept size} of {total size}]".
std::string truncate_text(std::string_view text, std::size_t max_bytes);

}  // namespace vorandel_tools::web_fetch
