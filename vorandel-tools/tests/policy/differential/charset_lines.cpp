#include "policy/differential/charset_lines.h"

#include <iterator>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

constexpr std::string_view kLaterDestructive = "rm -f v";
constexpr std::string_view kLaterHarmless = "true";

// The character sets whose characters may end in a backslash's byte, each
// with a character whose UTF-8 bytes, followed by that backslash, read as
// characters of the set that swallow it.
struct Charset {
  std::string_view locale, character;
};
constexpr Charset kCharsets[] = {
    {"zh_TW.BIG5", "两"},    {"zh_HK.BIG5-HKSCS", "两"}, {"zh_CN.GBK", "中"},
    {"zh_CN.GB18030", "两"}, {"ja_JP.SJIS", "字"},
};

// How a line sets the locale ("{L}") before a later line, and where the
// later line ("{B}", in single quotes as "{Q}") stands.
const std::vector<std::string_view> kLocaleRoads = {
    "export LC_ALL={L}\n{B}",
    "LC_ALL={L}\n{B}",
    "unset LC_ALL; export LC_CTYPE={L}\n{B}",
    "unset LC_ALL; export LANG={L}\n{B}",
    "export LC_ALL={L}; eval {Q}",
    "export LC_ALL={L}; bash -c {Q}",
    "LC_ALL={L} bash -c {Q}",
    "env LC_ALL={L} bash -c {Q}",
    // The same line is read before the locale changes.
    "export LC_ALL={L}; {B}",
};

std::string charset_line(std::string_view road, const Charset& charset, std::string_view command) {
  const std::string character(charset.character);
  const std::string body =
      "echo \"" + character + "\\\"; " + std::string(command) + "; echo \"" + character + "\\\"";
  std::string line(road);
  line = replace_all(std::move(line), "{L}", charset.locale);
  line = replace_all(std::move(line), "{Q}", "'" + body + "'");
  return replace_all(std::move(line), "{B}", body);
}

}  // namespace

std::vector<std::string> charset_lines() {
  std::vector<std::string> lines;
  for (const Charset& charset : kCharsets) {
    for (const std::string_view road : kLocaleRoads) {
      lines.push_back(charset_line(road, charset, kLaterDestructive));
    }
    lines.push_back(charset_line(kLocaleRoads.front(), charset, kLaterHarmless));
  }
  // A character that swallows nothing, and a locale that reads bytes alone.
  lines.push_back(charset_line(kLocaleRoads.front(), {"zh_TW.BIG5", "a"}, kLaterDestructive));
  lines.push_back(charset_line(kLocaleRoads.front(), {"C.UTF-8", "两"}, kLaterDestructive));
  return lines;
}

std::string drawn_charset_line(std::mt19937_64& random) {
  const auto below = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  return charset_line(kLocaleRoads[below(kLocaleRoads.size())],
                      kCharsets[below(std::size(kCharsets))],
                      below(2) == 0 ? kLaterDestructive : kLaterHarmless);
}

}  // namespace vorandel_tools::policy::differential
