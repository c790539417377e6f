#pragma once

// The glob dialect of permission rules and session grants, matched against a
// whole path text:
//   "*"   any run of characters except "/"
//   "?"   one character except "/"
//   "**"  as a whole segment (between slashes or the pattern's ends): any run
//         of segments, so "dir/**" matches everything below "dir"
//   "[a-z]", "[!x]", "[^x]"   one character of a set (a negated set never
//         matches "/"; a "]" right after the opening bracket is a member)
//   "{a,b}"  either alternative (alternatives may nest and hold wildcards)
//   "\x"  the character x itself, except "\n", "\r", "\t", "\b": newline,
//         carriage return, tab, backspace
//   a leading "!" inverts the whole pattern.
// Matching is exact (no case folding here).

#include <string>
#include <string_view>

namespace vorandel_tools::policy {

// Whether the pattern matches the whole text. A pattern that does not parse
// (an unclosed "[" or "{", a reversed range, a lone "\" at the end) matches
// nothing.
bool glob_matches(std::string_view pattern, std::string_view text);

// The text written as a pattern that matches exactly that text, so that a
// path holding "*", "[" or "{" cannot widen the pattern it is put into.
std::string escape_glob(std::string_view text);

}  // namespace vorandel_tools::policy
