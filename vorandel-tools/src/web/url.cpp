/*
 * Parses URL text into a Url, writes a Url back as text and splits form-encoded queries into
 * pairs. parse_url cleans the input and reads the scheme: one with a default port is taken apart,
 * another stays opaque, and text without a scheme needs a hierarchical base. Absolute text goes
 * through parse_authority_and_rest and relative text through parse_relative, and both hand over to
 * parse_path and then parse_query_and_fragment, which starts where the path stopped. Components
 * are stored already encoded, so serialize only joins them. A parse failure returns an empty
 * optional, not a half-filled Url.
 */
#include "vorandel_tools/web/url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "vorandel_platform/text.h"

namespace vorandel_tools::url {
namespace {

using Bytes = std::string_view;

using vorandel_platform::ascii_hex_value;
using vorandel_platform::ascii_lower;
using vorandel_platform::equals_ignore_ascii_case;
using vorandel_platform::is_ascii_alpha;
using vorandel_platform::is_ascii_digit;

// Doubles as the list of schemes that parse_url takes apart: has_network_host tests for a value
// here, and parse_authority_and_rest drops a port equal to it. A scheme added here changes both.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The schemes taken apart; "file" is special too but has rules of its own and is
// kept opaque like every other scheme nobody here fetches.
bool has_network_host(std::string_view scheme) { return default_port(scheme).has_value(); }

// Percent-encode sets, byte by byte over UTF-8: every byte of a non-ASCII
// character is above 0x7E and so in every set.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
// "%" is in none of these sets, so escapes already in the input survive: "%20" does not become
// "%2520". "#" is absent here, so "a#b#c" keeps the fragment "b#c".
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_special_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
         c == '\'';
}
// "/" and "\" need no entry because parse_path consumes them as separators before it encodes
// anything.
bool in_path_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
         c == '?' || c == '`' || c == '{' || c == '}';
}
// Covers the delimiters serialize writes around the credentials. A second ":" in "u:p:q" is stored
// as "%3A", so the written URL splits at the same places when parsed again. The range from "[" to
// "]" also takes in the backslash.
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= ']') || c == '|';
}

template <class InSet>
void append_encoded(std::string& out, std::string_view text, InSet in_set) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c)) {
      vorandel_platform::append_percent_encoded(out, c);
    } else {
      out += ch;
    }
  }
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". An incomplete or non-hex escape such as
// "%4" or "%zz" is copied as it stands. The result may be invalid UTF-8, which is why callers run
// it through utf8_lossy.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && ascii_hex_value(text[i + 1]) >= 0 &&
        ascii_hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(ascii_hex_value(text[i + 1]) * 16 + ascii_hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---- IPv4 -----------------------------------------------------------------

// One part of an IPv4 host: decimal, "0x" hexadecimal or "0" octal. Values past
// 2^32 saturate; the caller refuses them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  // An empty part is no number, which is what refuses "1..2" in parse_ipv4.
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // "0x" with nothing behind it leaves an empty text, skips the loop and reads as 0.
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = ascii_hex_value(c);
    // The digit must fit the radix: "010" is 8, but "08" fails because 8 is no octal digit.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // Clamping at each step keeps value * radix far below 2^64, so a digit string of any length
    // cannot wrap round to a small, acceptable number.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  return value;
}

// Returns at least one part, even for empty text, so callers may use back() unchecked. "a.b."
// gives "a", "b" and "". The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a host has to be an IPv4 address. One trailing dot is ignored, so "1.2.3.4."
// counts as numeric.
bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Digits alone suffice even where they are no valid number: "a.09" answers true here, then fails
  // in parse_ipv4, and so the host is refused rather than kept as a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, the last filling all bytes the others leave. "127.1" gives 1 + (127
// << 24), which is 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  return static_cast<std::uint32_t>(address);
}

std::string format_ipv4(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                (address >> 8) & 0xFF, address & 0xFF);
  return text;
}

// ---- IPv6 -----------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// Fills the pieces from the left; `piece` is the next index to write and `compress` the index just
// after the first zero of "::", or -1. For "1::2" the loop leaves 1 at index 0, 2 at index 2 and
// compress at 2, and the final swaps move the 2 to index 7.
std::optional<Ipv6> parse_ipv6(std::string_view text) {
  Ipv6 address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // Reading past the end yields NUL, so look-ahead needs no bounds check; end() tells the real end
  // from a NUL byte in the text.
  auto at = [&](std::size_t i) -> char { return i < text.size() ? text[i] : '\0'; };
  auto end = [&] { return p >= text.size(); };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!end()) {
    // Text left after eight pieces is an error. The check comes before any write, so it also keeps
    // the index inside the array.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would make the number of zeros in each ambiguous.
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && !end() && ascii_hex_value(at(p)) >= 0) {
      value = value * 16 + ascii_hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits before the first dot were read as hexadecimal, so step back and read them again
      // as decimal. The dotted tail fills two pieces, hence the limit of 6 on the starting index.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!end()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          int number = at(p) - '0';
          // -1 means no digit yet. A 0 followed by another digit is a leading zero and refused, so
          // "01" fails here although parse_ipv4 would read it as octal.
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: 192 then 168 gives 192 * 256 + 168, or 0xC0A8. The
        // index moves on after the second and fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", announces a piece that never comes. In "1::" the
      // second colon is still there, so it passes.
      if (end()) return std::nullopt;
    } else if (!end()) {
      // Also stops a fifth hex digit, since the loop above takes four at most.
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces written after "::" to the right end, last one first; the zeros they change
    // places with fill the gap.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Writes lower-case hex without leading zeros, brackets included, so serialize can append the host
// unchanged. 1:0:0:2:0:0:0:3 becomes "[1:0:0:2::3]".
std::string format_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces becomes "::".
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Strictly greater keeps the first of equal runs, and starting `best` at 1 leaves a lone zero
    // written out as "0".
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool skipping = false;
  for (int i = 0; i < 8; ++i) {
    if (skipping && address[i] == 0) continue;
    skipping = false;
    if (i == compress) {
      // After an earlier piece one colon is already written, so only the second is added; at index
      // 0 both are missing.
      out += i == 0 ? "::" : ":";
      skipping = true;
      continue;
    }
    char piece[5];
    std::snprintf(piece, sizeof piece, "%x", address[i]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- domains --------------------------------------------------------------

bool is_forbidden_domain_code_point(unsigned char c) {
  // Applied after percent-decoding and ToASCII, so it catches characters that were hidden as
  // escapes. "%" is on the list, so a doubly encoded host such as "a%2541" is refused.
  return c <= 0x20 || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' || c == '>' ||
         c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|' ||
         c == 0x7F;
}

// Opened on first use and shared from then on; the static initializer runs once even with
// concurrent callers. A failure is remembered too: each later call returns null, and
// domain_to_ascii refuses the names that need it.
const UIDNA* uts46() {
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* created =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? created : nullptr;
  }();
  return idna;
}

// Such labels are plain ASCII but hold encoded Unicode, so they must be checked by ICU instead of
// taking the lower-casing shortcut.
bool has_ace_label(std::string_view domain) {
  for (auto label : split_dots(domain)) {
    if (label.size() >= 4 && equals_ignore_ascii_case(label.substr(0, 4), "xn--")) {
      return true;
    }
  }
  return false;
}

// UTS #46 ToASCII the way browsers call it: hyphen placement and DNS lengths are
// not checked, bidi and joiner rules are.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = std::all_of(domain.begin(), domain.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && !has_ace_label(domain)) {
    std::string out(domain);
    for (char& c : out) c = ascii_lower(c);
    if (out.empty()) return std::nullopt;
    return out;
  }
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  // A result that does not fit makes ICU report an overflow, which counts as a failure below, so a
  // name is never cut short.
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                             static_cast<int32_t>(out.size()), &info, &status);
  // `status` tells whether the call itself worked; problems with the name are reported separately
  // in info.errors.
  if (U_FAILURE(status)) return std::nullopt;
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~kIgnored) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  if (out.empty()) return std::nullopt;
  return out;
}

// `text` is the normalised form that goes into Url::host.
struct Host {
  std::string text;
  HostKind kind = HostKind::Domain;
};

std::optional<Host> parse_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{format_ipv6(*address), HostKind::Ipv6};
  }
  std::string decoded = vorandel_platform::utf8_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(decoded);
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return Host{format_ipv4(*address), HostKind::Ipv4};
  }
  return Host{std::move(*ascii), HostKind::Domain};
}

// ---- paths ----------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || equals_ignore_ascii_case(s, "%2e"); }
// Escaped dots count as dots, since parse_path leaves "%2e" undecoded in its buffer.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_ascii_case(s, ".%2e") || equals_ignore_ascii_case(s, "%2e.") ||
         equals_ignore_ascii_case(s, "%2e%2e");
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// Undoes join_path, so the path must be empty or start with "/". "/a/b/" gives "a", "b" and "",
// the empty last segment standing for the trailing slash.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  std::size_t start = 1;  // after the leading "/"
  while (true) {
    auto slash = path.find('/', start);
    segments.emplace_back(
        path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

std::string join_path(const std::vector<std::string>& segments) {
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  return out;
}

// Reads path segments from `text` onto `segments` up to "?", "#" or the end;
// returns where it stopped.
std::size_t parse_path(std::string_view text, std::vector<std::string>& segments) {
  std::string buffer;
  std::size_t p = 0;
  while (true) {
    char c = p < text.size() ? text[p] : '\0';
    bool at_end = p >= text.size() || c == '?' || c == '#';
    if (at_end || is_path_separator(c)) {
      // True when a separator, not the end, closed this segment. A final ".." or "." adds an empty
      // segment to keep the trailing slash: "a/b/.." gives "/a/". Each case at the end pushes
      // something, so the joined path is at least "/".
      bool slash = !at_end;
      if (is_double_dot(buffer)) {
        // ".." at the root has nothing to remove and is dropped.
        if (!segments.empty()) segments.pop_back();
        if (!slash) segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (!slash) segments.emplace_back();
      } else {
        segments.push_back(std::move(buffer));
      }
      buffer.clear();
      if (at_end) return p;
    } else {
      append_encoded(buffer, text.substr(p, 1), in_path_set);
    }
    ++p;
  }
}

// The query and fragment from `text`, which starts at "?", "#" or the end.
void parse_query_and_fragment(std::string_view text, Url& url) {
  // Sets only the parts it finds, so parse_relative must reset inherited ones first. A bare "?"
  // gives a present but empty query, which serialize writes back as "?".
  if (!text.empty() && text.front() == '?') {
    auto hash = text.find('#');
    std::string query;
    append_encoded(query, text.substr(1, hash == std::string_view::npos ? hash : hash - 1),
                   in_special_query_set);
    url.query = std::move(query);
    text = hash == std::string_view::npos ? std::string_view() : text.substr(hash);
  }
  if (!text.empty() && text.front() == '#') {
    std::string fragment;
    append_encoded(fragment, text.substr(1), in_fragment_set);
    url.fragment = std::move(fragment);
  }
}

// Host, port, path, query and fragment from `text`, which starts right after
// the slashes of "scheme://".
std::optional<Url> parse_authority_and_rest(std::string scheme, std::string_view text) {
  Url url;
  url.scheme = std::move(scheme);
  std::size_t end = 0;
  while (end < text.size() && !is_path_separator(text[end]) && text[end] != '?' &&
         text[end] != '#') {
    ++end;
  }
  std::string_view authority = text.substr(0, end);
  // The last "@" ends the credentials: "a@b@host" has the user name "a@b", stored as "a%40b". The
  // first ":" before it starts the password.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    auto colon = userinfo.find(':');
    append_encoded(url.username, userinfo.substr(0, colon), in_userinfo_set);
    if (colon != std::string_view::npos) {
      append_encoded(url.password, userinfo.substr(colon + 1), in_userinfo_set);
    }
    authority.remove_prefix(at + 1);
  }
  // Colons inside brackets belong to an IPv6 address; the first one outside starts the port.
  bool in_brackets = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) return std::nullopt;
  auto host = parse_host(host_text);
  if (!host) return std::nullopt;
  url.host = std::move(host->text);
  url.host_kind = host->kind;
  if (colon != std::string_view::npos) {
    std::string_view port_text = authority.substr(colon + 1);
    // "host:" with no digits is accepted as having no port.
    if (!port_text.empty()) {
      std::uint32_t port = 0;
      for (char c : port_text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
        // Checked after each digit, so the product stays at 655359 or less and cannot overflow.
        if (port > 65535) return std::nullopt;
      }
      if (port != default_port(url.scheme)) url.port = static_cast<std::uint16_t>(port);
    }
  }
  std::string_view rest = text.substr(end);
  if (!rest.empty() && is_path_separator(rest.front())) rest.remove_prefix(1);
  std::vector<std::string> segments;
  std::size_t stop = parse_path(rest, segments);
  url.path = join_path(segments);
  parse_query_and_fragment(rest.substr(stop), url);
  return url;
}

std::size_t count_leading_separators(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_path_separator(text[n])) ++n;
  return n;
}

// A reference without a scheme of its own (or with the base's special scheme)
// against a hierarchical base.
std::optional<Url> parse_relative(std::string_view text, const Url& base) {
  // Two leading separators name a new host, and only the scheme is taken from the base.
  if (text.size() >= 2 && is_path_separator(text[0]) && is_path_separator(text[1])) {
    return parse_authority_and_rest(base.scheme, text.substr(count_leading_separators(text)));
  }
  // Start from a copy, so credentials, host and port carry over, and replace what the reference
  // gives. Against "/a/b?q", "c" gives "/a/c", "?x" gives "/a/b?x" and "#f" keeps both path and
  // query. The base's fragment is not inherited.
  Url url = base;
  url.fragment.reset();
  if (!text.empty() && is_path_separator(text.front())) {
    std::vector<std::string> segments;
    std::size_t stop = parse_path(text.substr(1), segments);
    url.path = join_path(segments);
    url.query.reset();
    parse_query_and_fragment(text.substr(1 + stop), url);
    return url;
  }
  if (text.empty()) return url;
  if (text.front() == '?') {
    url.query.reset();
    parse_query_and_fragment(text, url);
    return url;
  }
  if (text.front() == '#') {
    parse_query_and_fragment(text, url);
    return url;
  }
  std::vector<std::string> segments = split_path(base.path);
  // The last segment is the base's document name; the reference is resolved beside it.
  if (!segments.empty()) segments.pop_back();
  std::size_t stop = parse_path(text, segments);
  url.path = join_path(segments);
  url.query.reset();
  parse_query_and_fragment(text.substr(stop), url);
  return url;
}

bool is_scheme_char(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

}  // namespace

// Assumes fields as the parser leaves them. An opaque URL still carries its query and fragment
// inside `opaque`, so it is complete after the scheme.
std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (!hierarchical) return out + opaque;
  out += "//";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// `base` may be null, in which case only text with its own scheme parses.
std::optional<Url> parse_url(std::string_view raw, const Url* base) {
  std::string input;
  {
    std::string text = vorandel_platform::utf8_lossy(raw);
    std::string_view view = text;
    while (!view.empty() && static_cast<unsigned char>(view.front()) <= 0x20) view.remove_prefix(1);
    while (!view.empty() && static_cast<unsigned char>(view.back()) <= 0x20) view.remove_suffix(1);
    for (char c : view) {
      // Tabs and line breaks vanish anywhere in the text, even within the scheme, so this must
      // happen before the scheme is read.
      if (c != '\t' && c != '\n' && c != '\r') input += c;
    }
  }
  std::string_view text = input;

  std::optional<std::string> scheme;
  if (!text.empty() && is_ascii_alpha(text.front())) {
    std::size_t i = 1;
    while (i < text.size() && is_scheme_char(text[i])) ++i;
    // Without a colon nothing is consumed and the whole text is a reference. "localhost:80" does
    // have one, so it parses as the opaque scheme "localhost".
    if (i < text.size() && text[i] == ':') {
      scheme = std::string(text.substr(0, i));
      for (char& c : *scheme) c = ascii_lower(c);
      text.remove_prefix(i + 1);
    }
  }
  if (!scheme) {
    if (base == nullptr || !base->hierarchical) return std::nullopt;
    return parse_relative(text, *base);
  }
  if (!has_network_host(*scheme)) {
    Url url;
    url.scheme = std::move(*scheme);
    url.hierarchical = false;
    url.opaque = std::string(text);
    return url;
  }
  bool two_slashes = text.size() >= 2 && text[0] == '/' && text[1] == '/';
  // "http:page" against an http base is relative; without such a base "page" becomes the host.
  if (base != nullptr && base->hierarchical && base->scheme == *scheme && !two_slashes) {
    return parse_relative(text, *base);
  }
  return parse_authority_and_rest(std::move(*scheme), text.substr(count_leading_separators(text)));
}

// Splits at "&" and the first "=" before decoding, so "%26" and "%3D" remain data and "x=a=b" has
// the value "a=b". Empty pieces are skipped, a missing "=" gives an empty value, and order and
// duplicates are kept.
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start <= query.size()) {
    auto amp = query.find('&', start);
    std::string_view piece =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!piece.empty()) {
      auto eq = piece.find('=');
      std::string name(piece.substr(0, eq));
      std::string value(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
      // "+" must turn into a space before decoding; afterwards a "+" that came from "%2B" would be
      // lost too. "1%2B2" stays "1+2".
      for (char& c : name) c = c == '+' ? ' ' : c;
      for (char& c : value) c = c == '+' ? ' ' : c;
      pairs.emplace_back(vorandel_platform::utf8_lossy(percent_decode(name)),
                         vorandel_platform::utf8_lossy(percent_decode(value)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return pairs;
}

}  // namespace vorandel_tools::url
