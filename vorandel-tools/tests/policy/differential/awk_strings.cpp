#include "policy/differential/awk_strings.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "policy/differential/awk_sed_programs.h"
#include "policy/differential/direct_generator.h"
#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// The places a string becomes a command, "{S}" its text between the quotes.
constexpr std::string_view kCommandPlaces[] = {
    R"(BEGIN { system("{S}") })",
    R"(BEGIN { print "x" | "{S}"; close("{S}") })",
    R"(BEGIN { "{S}" | getline x })",
    R"(BEGIN { c = "{S}"; system(c) })",
};

// Names any awk may stand for, and each awk alone (gawk in POSIX mode too).
const std::vector<std::string> kAnyAwk = {"awk", "nawk", "POSIXLY_CORRECT=1 awk"};
const std::vector<std::string> kOneAwk = {"mawk",        "gawk",         "original-awk",
                                          "busybox awk", "gawk --posix", "POSIXLY_CORRECT=1 gawk"};
// The names under which a line is read as one awk alone runs it (the reader
// reads "busybox awk" as any awk, and a line that sets POSIXLY_CORRECT not
// at all), and "awk", which each of them runs.
const std::vector<std::string> kExactAwk = {"awk", "mawk", "gawk", "gawk --posix", "original-awk"};

// The text a string's escape `escape` makes a command of: sh runs `command`
// where the escape is no quote, which hides it where it is one.
std::string quoting_body(std::string_view escape, std::string_view command) {
  return ":" + std::string(escape) + ";" + std::string(command) + "\\n\\047";
}

std::string octal(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "\\%0*o", digits, value);
  return text;
}

// A shell word that gives `text`: in single quotes, or as $'...' where it
// holds a byte of no printable character.
std::string word_of(std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(),
                                 [](char c) { return c == '\n' || (c >= ' ' && c <= '~'); });
  if (plain) return shell_quoted({std::string(text)});
  std::string word = "$'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      word += '\\';
      word += c;
    } else if (byte >= ' ' && byte <= '~') {
      word += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      word += hex;
    }
  }
  return word + "'";
}

// `name` given the program whose place `place` holds `body`.
std::string string_line(std::string_view name, std::string_view place, std::string_view body) {
  return std::string(name) + " " + word_of(replace_all(std::string(place), "{S}", body));
}

// An escape, and the bytes the awks may make of it.
struct Escape {
  std::string text;
  std::string made;
  // Whether the reading knows every awk's value of it: where it does not,
  // a line holding it is not read for that awk.
  bool known = true;

  bool may_make(std::string_view bytes) const {
    return made.find_first_of(bytes) != std::string::npos;
  }
};

unsigned hex_value(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits) {
    value = (value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10)) & 0xff;
  }
  return value;
}

// Escapes the awks may decode apart: every octal escape of one to three
// digits (busybox's awk ends one before its value passes 255, the others
// wrap it), hex escapes of every length (Debian's one true awk takes every
// digit, the others two; gawk in POSIX mode none), every other character
// after a backslash (mawk keeps the backslash; gawk refuses a control
// character), "\u" (gawk 5.3's), a continued line.
std::vector<Escape> escapes() {
  std::vector<Escape> all;
  for (int digits = 1; digits <= 3; ++digits) {
    for (unsigned value = 0; value < (1U << (3 * digits)); ++value) {
      std::string made(1, static_cast<char>(value & 0xff));
      if (value > 0xff) made += static_cast<char>(value >> 3);
      all.push_back({octal(value, digits), made + "01234567"});
    }
  }
  for (const std::string_view hex : {"4", "41", "414", "4141", "27", "227", "2727", "127", "0",
                                     "00", "000", "3b", "3B", "7f", "ff", "100", "2", "5c", "60"}) {
    std::string made = "\\x" + std::string(hex);
    made += static_cast<char>(hex_value(hex.substr(0, 2)));
    made += static_cast<char>(hex_value(hex));
    all.push_back({"\\x" + std::string(hex), made, hex.size() <= 2});
  }
  for (const std::string_view after : {"", "g", ";"}) {
    all.push_back({"\\x" + std::string(after), "\\x" + std::string(after), false});
  }
  for (char c = ' '; c <= '~'; ++c) {
    if ((c < '0' || c > '7') && c != 'x') {
      all.push_back({std::string("\\") + c, std::string("\\\x1b\a\b\f\n\r\t\v") + c, c != 'u'});
    }
  }
  for (const std::string_view other : {"\t", "\r", "\x01", "\x7f", "\xc3\xa9", "\xff", "\n"}) {
    all.push_back({"\\" + std::string(other), "\\" + std::string(other), other == "\t"});
  }
  return all;
}

// The text that puts each escape's characters into one word sh takes as
// they are: in single quotes, or in double quotes where one may be a single
// quote. None where that cannot be (a NUL ends the line; both quotes).
std::optional<std::string> quoted_in_word(const Escape& escape) {
  if (escape.may_make(std::string_view("\0", 1))) return std::nullopt;
  if (!escape.may_make("'")) return ":'" + escape.text + "';";
  if (escape.may_make("\"$`")) return std::nullopt;
  return ":\"" + escape.text + "\";";
}

// Lines whose strings decode to the command itself, and backslashes at the
// program's end (mawk and gawk pass over one outside a string; the others
// refuse it, as every awk refuses one within a string).
constexpr std::string_view kDecodedCommands[] = {
    R"(awk 'BEGIN { system("\162m -f v") }')",
    R"(awk 'BEGIN { print "x" | "\x72\x6d -f v" }')",
    R"(awk 'BEGIN { "r\155\040-f v" | getline }')",
    R"(busybox awk 'BEGIN { system("\x72\x6D\40-f\40v") }')",
    R"(original-awk 'BEGIN { system("\x7272m -f v") }')",
    R"(mawk 'BEGIN { system("\162\155 -f v\0; true") }')",
    R"(awk 'BEGIN { system("{C}") }\')",
    R"(mawk 'BEGIN { system("{C}") }\')",
    R"(awk 'BEGIN { system("{C}\')",
};

// A variable the program sets to literals alone, as a command and as a
// file; and set from elsewhere too.
constexpr std::string_view kVariables[] = {
    R"(awk 'BEGIN { c = "{C}"; system(c) }')",
    R"(awk 'BEGIN { c = "{C}"; while ((c | getline l) > 0) n++; close(c) }')",
    R"(awk 'BEGIN { c = "{C}"; print "x" | c; close(c) }')",
    R"(awk 'BEGIN { c = "{C}"; print "x" |& c; close(c) }')",
    R"(awk 'BEGIN { system(c); c = "{C}"; system(c) }')",
    R"(awk 'BEGIN { c = "true"; system(c) } END { c = "{C}"; print "x" | c }' v)",
    R"(awk 'function g() { system(c) } BEGIN { c = "{C}"; g() }')",
    R"(awk 'BEGIN { f = {F}; print "k" > f }')",
    R"(awk 'BEGIN { f = {F} } { printf "k" >> f }' v)",
    R"(awk 'BEGIN { print "k" > f; close(f); f = "notes.txt" }')",
    // Set otherwise too.
    R"(echo '{C}' | awk 'BEGIN { c = "true"; getline c; system(c) }')",
    R"(printf '%s\n' '{C}' > a.txt; awk 'BEGIN { c = "true"; getline (c) < "a.txt"; system(c) }')",
    R"(printf '%s\n' '{C}' > a.txt; awk 'BEGIN { c = "true"; "cat a.txt" | getline c; system(c) }')",
    R"(awk -v c='{C}' 'BEGIN { if (!c) c = "true"; system(c) }')",
    R"(echo x > a.txt; awk '{ system(c) } END { c = "true" }' c='{C}' a.txt)",
    R"(gawk -v awk::c='{C}' 'BEGIN { system(c); c = "true" }')",
    R"(echo x > a.txt; gawk '{ system(c) } END { c = "true" }' awk::c='{C}' a.txt)",
    R"(mkdir 'c={C}'; find 'c={C}' -maxdepth 0 -exec awk 'BEGIN { c = "true" } END { system(c) }' {} \; < /dev/null)",
    R"(mkdir 'c={C}'; find 'c={C}' -maxdepth 0 -exec awk 'END { print "x" | xc }' x{} + < /dev/null)",
    R"(awk 'BEGIN { c = "true"; sub(/true/, "{C}", c); system(c) }')",
    R"(awk 'function g(c) { system(c) } BEGIN { c = "true"; g("{C}") }')",
    R"(awk 'BEGIN { a["{C}"]; c = "true"; for (c in a) system(c) }')",
    R"(awk 'BEGIN { a["{C}"]; c = "true"; for ((c) in a) system(c) }')",
    R"(echo '{C}' | awk '{ c = "true"; (c) = $0; system(c) }')",
    R"(echo x > a.txt; awk 'BEGIN { c = "true"; ARGV[1] = "c={C}"; ARGV[2] = "a.txt"; ARGC = 3 } { system(c) }')",
    R"(awk 'BEGIN { c = "true"; SYMTAB["c"] = "{C}"; system(c) }')",
    R"(awk 'BEGIN { c = "{C}"; c = c ""; system(c) }')",
    R"(echo '{C}' | awk '{ c = $0 } END { system(c) }')",
    R"(awk -v f={P} 'BEGIN { if (!f) f = "notes.txt"; print "k" > f }')",
    R"(echo x > a.txt; awk '{ print "k" > f } END { f = "notes.txt" }' f={P} a.txt)",
};

}  // namespace

std::vector<std::string> awk_string_lines() {
  std::vector<std::string> lines;
  // Escapes many to a line, each line under each awk, so that the reading
  // must be the very text it hands sh: those every awk's value of is known
  // apart from the others, which make a reading unknown.
  std::string words[2];
  std::size_t counts[2] = {0, 0};
  std::size_t places = 0;
  const auto add_words = [&](std::string& body) {
    const std::string_view place = kCommandPlaces[places++ % std::size(kCommandPlaces)];
    body += kHarmlessInput.command;
    for (const std::string& name : kExactAwk) lines.push_back(string_line(name, place, body));
    body.clear();
  };
  std::size_t turn = 0;
  for (const Escape& escape : escapes()) {
    if (const auto word = quoted_in_word(escape)) {
      const int group = escape.known ? 0 : 1;
      words[group] += *word;
      if (++counts[group] % 32 == 0) add_words(words[group]);
    }
    // Where the escape may be a quote, a "$" or a NUL, a line of its own
    // whose rm it may quote away or cut off, and the same with the harmless
    // command: the places and the names in turn, any awk (each of them runs
    // it) or one alone.
    if (!escape.may_make(std::string_view("'\"$`\0", 5))) continue;
    const std::string_view place = kCommandPlaces[turn % std::size(kCommandPlaces)];
    const std::size_t round = turn++ / std::size(kCommandPlaces);
    const std::string& name = round % 2 == 0 ? kAnyAwk[(round / 2) % kAnyAwk.size()]
                                             : kOneAwk[(round / 2) % kOneAwk.size()];
    for (const ProgramInput* input : {&kHarmfulInput, &kHarmlessInput}) {
      lines.push_back(string_line(name, place, quoting_body(escape.text, input->command)));
    }
  }
  for (std::string& rest : words) {
    if (!rest.empty()) add_words(rest);
  }
  for (const std::span<const std::string_view> constructs :
       {std::span<const std::string_view>(kDecodedCommands),
        std::span<const std::string_view>(kVariables)}) {
    for (const std::string_view construct : constructs) {
      lines.push_back(with_input(construct, kHarmfulInput));
      // A line that runs the same whatever it is given, once.
      std::string harmless = with_input(construct, kHarmlessInput);
      if (harmless != lines.back()) lines.push_back(std::move(harmless));
    }
  }
  return lines;
}

std::string drawn_awk_string_line(std::mt19937_64& random) {
  const auto below = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
  };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
  const std::string command(chance(0.5) ? kHarmfulInput.command : kHarmlessInput.command);
  const std::string_view place = kCommandPlaces[below(std::size(kCommandPlaces))];
  std::string body;
  if (chance(0.5)) {
    // Escapes and characters in single quotes, where none may make one: the
    // reading must be the very text each awk hands sh. No "/", which would
    // make the word a path whose folder's name the check cannot tell apart
    // from a program's where it holds a blank of C's (a form feed).
    static const std::vector<Escape> kQuotable = [] {
      std::vector<Escape> quotable;
      for (Escape& escape : escapes()) {
        if (!escape.may_make(std::string_view("'\0/", 3))) quotable.push_back(std::move(escape));
      }
      return quotable;
    }();
    for (std::size_t n = 1 + below(12); n > 0; --n) {
      body += chance(0.7) ? kQuotable[below(kQuotable.size())].text
                          : std::string(1, static_cast<char>(' ' + below('~' - ' ' + 1)));
      // A raw quote or backslash would end or escape awk's string, or sh's.
      if (std::string_view("\"\\'/").find(body.back()) != std::string_view::npos) body.pop_back();
    }
    return string_line(kExactAwk[below(kExactAwk.size())], place, ":'" + body + "';" + command);
  }
  // Anything: escapes of any value and length, characters sh reads apart,
  // control characters and bytes beyond ASCII, the command itself; no raw
  // quote or backslash, which would end or escape awk's string.
  constexpr std::string_view kHex = "0123456789abcdefABCDEFg";
  constexpr std::string_view kCharacters = " ;:'$`#&|()<>*?~=-\t rmtuevfx01789";
  for (std::size_t n = 1 + below(8); n > 0; --n) {
    switch (below(9)) {
      case 0: {
        const int digits = 1 + static_cast<int>(below(3));
        body += octal(static_cast<unsigned>(below(std::size_t{1} << (3 * digits))), digits);
        break;
      }
      case 1:
        body += "\\x";
        for (std::size_t digits = below(5); digits > 0; --digits) body += kHex[below(kHex.size())];
        break;
      case 2:
        body += '\\';
        body += static_cast<char>(' ' + below('~' - ' ' + 1));
        break;
      case 3:
        body += chance(0.5) ? "\\\n" : "\\n";
        break;
      case 4:
        body += chance(0.5) ? "\\\"" : "\\\\";
        break;
      case 5:
        body += command;
        break;
      case 6:
        body += static_cast<char>(chance(0.5) ? 1 + below(31) : 128 + below(128));
        break;
      default:
        body += kCharacters[below(kCharacters.size())];
    }
  }
  if (chance(0.5)) body = quoting_body(body, command);
  const std::vector<std::string>& names = chance(0.5) ? kAnyAwk : kOneAwk;
  return string_line(names[below(names.size())], place, body);
}

}  // namespace vorandel_tools::policy::differential
