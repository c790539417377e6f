#pragma once

// UTF-8 text helpers. Every function taking text expects UTF-8; where the input
// may come from outside (file names, process output, HTTP bodies), run it
// through utf8_lossy first. Positions and lengths are byte offsets unless the
// name says "chars" (Unicode scalar values).

#include <cstddef>
#include <string>
#include <string_view>

namespace vorandel_platform {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Unicode White_Space property (what `\s` means in Unicode-aware patterns).
bool is_white_space(char32_t c);

// Trimming by White_Space. The views point into the argument.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// Trimming of ASCII space, tab, CR and LF only (header fields, settings).
std::string_view trim_ascii(std::string_view text);

// ASCII character classes, the same in every locale (the <cctype> ones are not).
// Any other value, a byte of a UTF-8 sequence included, is in none of them.
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_alnum(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
// A-Z to a-z; every other byte unchanged.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// The value of a hexadecimal digit (either case), or -1 for any other character.
constexpr int ascii_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The unreserved characters of a URL, which percent-encoding never escapes: ASCII letters,
// digits, "-", ".", "_" and "~".
constexpr bool is_url_unreserved(char c) {
  return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}
// Appends `byte` percent-encoded: "%" and two upper-case hexadecimal digits.
void append_percent_encoded(std::string& out, unsigned char byte);
// Equal once both are lower-cased with ascii_lower.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// Full Unicode lower-casing (context-sensitive: a final capital sigma becomes
// "ς", "İ" becomes "i̇"), independent of the process locale.
std::string to_lower(std::string_view text);
// Lower-cases only the ASCII letters A-Z; every other byte is kept.
std::string to_lower_ascii(std::string_view text);
// The canonical caseless form (decomposed, full Unicode case folding,
// decomposed again): two names with the same form are one name to a file
// system that ignores letter case and Unicode normalization (macOS's APFS by
// default, Linux's casefolded folders), so "S.SH" and "s.sh", "é" composed
// and decomposed, "Straße" and "STRASSE". Bytes that are not UTF-8 are kept
// as they are; ASCII text is only lower-cased, without ICU.
std::string caseless_form(std::string_view text);

// Number of Unicode scalar values; an invalid sequence counts like the single
// U+FFFD that utf8_lossy would put in its place.
std::size_t char_count(std::string_view text);

bool is_valid_utf8(std::string_view bytes);
// Whether every byte is ASCII (below 0x80); read a word at a time.
bool is_ascii(std::string_view bytes);

// The error text of bytes that had to be UTF-8 text and are not (a file, a line).
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// Replaces each maximal invalid subpart by U+FFFD (the substitution the
// Unicode standard recommends), so "\xF0\x9F\x98" gives one U+FFFD and
// "\xC0\x80" gives two.
std::string utf8_lossy(std::string_view bytes);

// Length in bytes of the valid UTF-8 sequence starting at `pos`; when the
// sequence there is invalid, the negated length of its maximal subpart (at least
// one byte: what one U+FFFD replaces). Requires pos < text.size().
int utf8_sequence_length(std::string_view text, std::size_t pos);

// Decodes the scalar value starting at `pos` and advances `pos` past it. An
// invalid sequence yields U+FFFD and advances past its maximal subpart.
// Requires pos < text.size().
char32_t next_char(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `c` (which must be a scalar value).
void append_utf8(std::string& out, char32_t c);

// The text in double quotes as reader messages quote it ("invalid type: string
// \"a\\n\", expected ..."): a backslash before quotes and backslashes, \n \r \t \0
// for those controls, and other C0, DEL and C1 controls as \u{hex} (lower-case hex
// digits without leading zeros, e.g. \u{1b}).
std::string debug_quoted(std::string_view text);

// True at 0, at text.size() and before every byte that does not continue a
// UTF-8 sequence.
bool is_char_boundary(std::string_view text, std::size_t index);
// The largest char boundary <= index (index is clamped to text.size()).
std::size_t floor_char_boundary(std::string_view text, std::size_t index);

// The longest prefix of at most `max_bytes` bytes that does not split a
// character.
std::string_view truncate_to_bytes(std::string_view text, std::size_t max_bytes);
// The first `n` characters (the whole text when it has fewer).
std::string_view first_chars(std::string_view text, std::size_t n);

}  // namespace vorandel_platform
