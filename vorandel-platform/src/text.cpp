/*
 * Inspects and transforms text held as UTF-8 bytes, much of it by stepping from one sequence to
 * the next. utf8_sequence_length is the base: decoding, trimming, counting, validation and lossy
 * conversion advance by its result, whose negative values say how many bytes to skip as one
 * invalid unit. Case handling beyond ASCII goes through ICU. Functions that return a view point
 * into the caller's buffer, which must outlive the result.
 */
#include "vorandel_platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "white_space.h"

namespace vorandel_platform {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The sequence at `pos` must already have been found valid with this length, as neither bounds nor
// bytes are checked.
char32_t decode_valid(std::string_view text, std::size_t pos, int length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (length == 1) return lead;
  // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. For C3 A9 the lead gives 3, and 3 << 6 joined with 0x29 is U+00E9.
  char32_t value = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  return value;
}

// True when a white-space char starts at `pos`; `length` receives the length of
// the sequence there (negative when it is invalid).
bool starts_with_white_space(std::string_view text, std::size_t pos, int& length) {
  length = utf8_sequence_length(text, pos);
  return length > 0 && is_white_space(decode_valid(text, pos, length));
}

}  // namespace

// Returns the length, 1 to 4, of a valid sequence, or minus the number of bytes that form one
// invalid unit. E2 82 at the end of the text gives -2; E2 followed by "(" gives -1, so that the
// "(" is read on its own. `pos` must be below the size.
int utf8_sequence_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return 1;
  int needed = 0;
  // The range of the second byte narrows after some leads: E0 and F0 raise the lower limit to
  // refuse overlong forms, ED lowers the upper one to refuse surrogates, and F4 lowers it to stay
  // within U+10FFFF.
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (in_range(lead, 0xC2, 0xDF)) {
    needed = 1;
  } else if (lead == 0xE0) {
    needed = 2, second_low = 0xA0;
  } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
    needed = 2;
  } else if (lead == 0xED) {
    needed = 2, second_high = 0x9F;
  } else if (lead == 0xF0) {
    needed = 3, second_low = 0x90;
  } else if (in_range(lead, 0xF1, 0xF3)) {
    needed = 3;
  } else if (lead == 0xF4) {
    needed = 3, second_high = 0x8F;
  } else {
    // Stray continuation bytes, C0 and C1 (overlong) and F5 upwards can start no sequence.
    return -1;
  }
  for (int i = 1; i <= needed; ++i) {
    if (pos + i >= text.size()) return -i;
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    const bool ok = i == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!ok) return -i;
  }
  return needed + 1;
}

bool is_white_space(char32_t c) {
  for (const auto& [low, high] : detail::kWhiteSpaceRanges) {
    if (c >= low && c <= high) return true;
  }
  return false;
}

// Moves `pos` forward by at least one byte even on invalid input, so loops built on it end. `pos`
// must be below the size on entry.
char32_t next_char(std::string_view text, std::size_t& pos) {
  const int length = utf8_sequence_length(text, pos);
  if (length < 0) {
    pos += static_cast<std::size_t>(-length);
    return kReplacementChar;
  }
  const char32_t c = decode_valid(text, pos, length);
  pos += static_cast<std::size_t>(length);
  return c;
}

// The value is not checked, so callers must pass neither a surrogate nor anything above U+10FFFF.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  int length = 0;
  while (pos < text.size() && starts_with_white_space(text, pos, length)) pos += length;
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes to the possible lead byte, since a sequence
    // has at most four bytes.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    int length = 0;
    // The sequence must end exactly at `end`. With a space followed by a stray 0x80, the walk back
    // reaches the space, but its length 1 falls short of the end, so nothing is trimmed.
    if (!starts_with_white_space(text, start, length) || start + length != end) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Strips only space, tab, carriage return and line feed; other white space, ASCII or not, stays.
std::string_view trim_ascii(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string to_lower(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language: under Turkish rules "I"
  // would not become "i".
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Gives a key for comparing texts regardless of case and of composed or decomposed spelling: "É"
// as one character or as "E" with a combining accent gives the same bytes. If ICU reports an
// error, the text comes back unchanged.
std::string caseless_form(std::string_view text) {
  // For ASCII, case folding is plain lowering and decomposition changes nothing, so ICU can be
  // skipped.
  if (is_ascii(text)) return to_lower_ascii(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decomposed = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // Each run of valid UTF-8 is folded; an invalid byte between runs is kept.
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = pos;
    int length = 0;
    while (end < text.size() && (length = utf8_sequence_length(text, end)) > 0) end += length;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data() + pos, static_cast<int32_t>(end - pos)));
    icu::UnicodeString folded = decomposed->normalize(unicode, status);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave text that is no longer in decomposed form, hence the second normalization.
    folded = decomposed->normalize(folded, status);
    if (U_FAILURE(status)) return std::string(text);
    folded.toUTF8String(out);
    if (end < text.size()) {
      // ICU would turn invalid bytes into replacement characters, making different inputs equal;
      // copying them past it keeps them distinct. It also moves `end` on when the valid run was
      // empty.
      const auto invalid = static_cast<std::size_t>(-utf8_sequence_length(text, end));
      out.append(text.substr(end, invalid));
      end += invalid;
    }
    pos = end;
  }
  return out;
}

void append_percent_encoded(std::string& out, unsigned char byte) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because std::equal reads as many bytes from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Counts code points, so a letter with a separate combining accent counts as two; each invalid
// unit counts as one.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) next_char(text, pos);
  return count;
}

bool is_ascii(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t pos = 0;
  for (; pos + 8 <= bytes.size(); pos += 8) {
    std::uint64_t word;
    // memcpy reads the word without requiring the data to be aligned.
    std::memcpy(&word, bytes.data() + pos, sizeof word);
    if ((word & kHighBits) != 0) return false;
  }
  for (; pos < bytes.size(); ++pos) {
    if (static_cast<unsigned char>(bytes[pos]) >= 0x80) return false;
  }
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  for (std::size_t pos = 0; pos < size;) {
    // Files and logs are mostly ASCII: skip it 32 bytes at a time (four words tested
    // together), then eight.
    for (; pos + 32 <= size; pos += 32) {
      std::uint64_t words[4];
      std::memcpy(words, data + pos, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
    }
    // After a 32-byte block fails, this skips the ASCII words before the offending one; it also
    // handles a tail shorter than 32 bytes.
    for (; pos + 8 <= size; pos += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + pos, sizeof word);
      if ((word & kHighBits) != 0) break;
    }
    // The skipping may have used up the input, and utf8_sequence_length must not be called at the
    // end.
    if (pos >= size) break;
    const int length = utf8_sequence_length(bytes, pos);
    if (length < 0) return false;
    pos += static_cast<std::size_t>(length);
  }
  return true;
}

// Each invalid unit becomes one replacement character, not one per byte: "a", E2 82, "b" gives a
// single one between the letters.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const int length = utf8_sequence_length(bytes, pos);
    if (length > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(length)));
      pos += static_cast<std::size_t>(length);
    } else {
      append_utf8(out, kReplacementChar);
      pos += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

// Looks at one byte only, so the answer is meaningful for valid UTF-8. Both ends of the text count
// as boundaries; an index past the end does not.
bool is_char_boundary(std::string_view text, std::size_t index) {
  if (index == 0 || index == text.size()) return true;
  if (index > text.size()) return false;
  return (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

// Rounds down to a boundary and clamps to the size. In "aé" (61 C3 A9) index 2 falls on A9 and
// becomes 1. The walk ends at 0 at the latest.
std::size_t floor_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) return text.size();
  while (!is_char_boundary(text, index)) --index;
  return index;
}

std::string_view truncate_to_bytes(std::string_view text, std::size_t max_bytes) {
  return text.substr(0, floor_char_boundary(text, max_bytes));
}

std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < n && pos < text.size(); ++count) next_char(text, pos);
  return text.substr(0, pos);
}

// Escapes quotes, backslashes and control characters; other bytes, including invalid UTF-8, are
// copied as they are.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
                   static_cast<unsigned char>(s[i + 1]) >= 0x80) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[++i]));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace vorandel_platform
