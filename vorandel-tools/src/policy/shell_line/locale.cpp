// How bash reads text by its locale, where the reader reads bytes.
//
// bash reads a line as characters of the character set its locale names
// (LC_ALL, else LC_CTYPE, else LANG): as it starts, and again for the lines
// after one that sets them and for the strings it runs (eval, trap, "bash
// -c", ...). In Big5, Big5-HKSCS, GBK, GB18030, Shift_JIS or JOHAB a
// character's last byte may be one of ASCII's, and bash then takes it for
// part of the character, not for "\", "`", "|", "{", "}" (or, in JOHAB, ";",
// "<", ">"): "两\" (bytes e4 b8 a4 5c) is two characters in Big5, so that
// 'echo "两\"; rm -f v; echo "两\"' runs rm there. dash and zsh read bytes,
// as the reader does. Where bash may read in such a character set, text it
// reads holding a byte beyond ASCII is not read.
//
// bash translates a $"..." through the message catalog of TEXTDOMAIN (found
// in TEXTDOMAINDIR), and expands what the catalog gives; with TEXTDOMAIN
// unset it translates nothing. Where either may be set, or the line writes a
// catalog, a $"..." is not read.

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// The variables that name the locale bash reads characters by, in the
// order it looks at them.
constexpr std::string_view kLocaleNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
// Where the C library looks for locales (glibc's, macOS's): a locale found
// there may be of any character set, whatever its name says.
constexpr std::string_view kLocalePlaces[] = {"LOCPATH", "PATH_LOCALE"};
// Which catalog translates a $"...", and where it is.
constexpr std::string_view kCatalogNames[] = {"TEXTDOMAIN", "TEXTDOMAINDIR"};

const std::string* start_value(const LineState& state, std::string_view name) {
  for (const auto& [variable, value] : state.locale_at_start) {
    if (variable == name) return &value;
  }
  return nullptr;
}

// Whether the variable may be set, at the start or by the line, to some
// value (an empty one too).
bool may_be_set(const LineState& state, std::string_view name) {
  const std::string* at_start = start_value(state, name);
  return (at_start != nullptr && !at_start->empty()) || state.variables.contains(name);
}

// A character set's name as the C library compares them: its letters in
// lower case, its digits, nothing else ("UTF-8" and "utf8" alike).
std::string normalized_charset(std::string_view name) {
  std::string normal;
  for (const char c : name) {
    if (vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(c))) {
      normal += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return normal;
}

// Whether every byte of a character of more than one that the locale's
// character set makes is beyond ASCII: UTF-8, the EUC sets, and the sets of
// one byte a character. A locale named without its set ("zh_TW", which is
// Big5 on Linux) may be of any; so may one found by a path, or where the
// locales themselves may be any. (glibc takes a locale whose name gives a
// set only where its data is of that set.)
bool keeps_ascii_apart(std::string_view locale, bool locales_anywhere) {
  if (locale == "C" || locale == "POSIX") return true;
  if (locales_anywhere || locale.find('/') != std::string_view::npos) return false;
  std::string_view charset = locale.substr(0, locale.find('@'));
  // macOS names a locale by its set alone ("UTF-8").
  if (const std::size_t dot = charset.find('.'); dot != std::string_view::npos) {
    charset = charset.substr(dot + 1);
  }
  const std::string normal = normalized_charset(charset);
  for (const std::string_view family : {"iso8859", "euc", "koi8", "cp125"}) {
    if (normal.starts_with(family)) return true;
  }
  return is_one_of(normal, {"utf8", "gb2312", "tis620", "armscii8", "georgianps", "pt154",
                            "ansix341968", "ascii", "usascii"});
}

// What a variable of the locale may hold where bash reads by it: a locale
// whose characters may end in a byte of ASCII, and none at all (unset or
// empty), which leaves the choice to the next variable. bash keeps LANG's
// character set where LC_CTYPE names a locale the system lacks ("UTF-8" on
// Linux), and any locale but C may be lacking. An LC_ALL that names one
// leaves C as bash starts, later the locale it had, of values taken too.
struct LocaleValues {
  bool splits_ascii = false;
  bool none = false;
};

LocaleValues locale_values(const LineState& state, std::string_view name, bool locales_anywhere) {
  constexpr LocaleValues kAny{true, true};
  LocaleValues held;
  const auto take = [&](std::string_view value) {
    if (value.empty() || (name == "LC_CTYPE" && value != "C" && value != "POSIX")) {
      held.none = true;
    }
    if (!value.empty() && !keeps_ascii_apart(value, locales_anywhere)) held.splits_ascii = true;
  };
  const std::string* at_start = start_value(state, name);
  take(at_start != nullptr ? std::string_view(*at_start) : std::string_view());
  if (state.started_without.contains(name)) held.none = true;
  const auto found = state.variables.find(name);
  if (found == state.variables.end()) return held;
  const VariableSources& sources = found->second;
  if (sources.unknown || sources.any_value || sources.conversions != 0) return kAny;
  for (const Word& value : sources.values) {
    for (const PossibleText& text : possible_texts(state, value)) {
      if (text.any_part) return kAny;
      take(text.text);
    }
  }
  return held;
}

// Whether bash may read characters whose last byte may be one of ASCII's:
// the line's own as it starts, or those of the lines and strings after a
// change. The values each variable may take are taken together, wherever
// they stand: the line is read as it starts before any of its own runs.
bool may_split_ascii(const LineState& state) {
  const bool locales_anywhere =
      std::any_of(std::begin(kLocalePlaces), std::end(kLocalePlaces),
                  [&](std::string_view name) { return may_be_set(state, name); });
  bool earlier_none = true;
  for (const std::string_view name : kLocaleNames) {
    const LocaleValues value = locale_values(state, name, locales_anywhere);
    if (value.splits_ascii) return true;
    earlier_none = earlier_none && value.none;
    if (!earlier_none) return false;
  }
  return false;
}

// A file gettext may take for a message catalog: "*.mo", or any file below
// a folder "LC_MESSAGES" (where it looks for one), in either case.
bool is_catalog(const fs::path& place) {
  const std::string key = place_key(place);
  if (key.ends_with(".mo")) return true;
  const std::vector<std::string> parts = path_components(key);
  return std::find(parts.begin(), parts.end(), "lc_messages") != parts.end();
}

bool writes_catalog(const LineState& state) {
  const auto& written = state.out.written;
  const auto& linked = state.out.link_places;
  return std::any_of(written.begin(), written.end(), is_catalog) ||
         std::any_of(linked.begin(), linked.end(),
                     [](const LinkPlace& link) { return is_catalog(link.place); }) ||
         std::any_of(state.changed.by_command.begin(), state.changed.by_command.end(),
                     [](const NamedPlaces& named) {
                       return std::any_of(
                           named.places.begin(), named.places.end(),
                           [](const std::string& place) { return is_catalog(fs::path(place)); });
                     });
}

bool may_translate(const LineState& state) {
  return std::any_of(std::begin(kCatalogNames), std::end(kCatalogNames),
                     [&](std::string_view name) { return may_be_set(state, name); }) ||
         writes_catalog(state);
}

}  // namespace

void note_text_read(LineState& state, Dialect dialect, const ByLocale& by_locale) {
  if (dialect != Dialect::Bash && dialect != Dialect::BashPosix) return;
  state.read_by_bash.beyond_ascii = state.read_by_bash.beyond_ascii || by_locale.beyond_ascii;
  state.read_by_bash.translates = state.read_by_bash.translates || by_locale.translates;
}

std::vector<std::string_view> locale_variable_names() {
  std::vector<std::string_view> names;
  for (const auto& family : {std::span<const std::string_view>(kLocaleNames),
                             std::span<const std::string_view>(kLocalePlaces),
                             std::span<const std::string_view>(kCatalogNames)}) {
    names.insert(names.end(), family.begin(), family.end());
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> locale_variables(const Start& start) {
  std::vector<std::pair<std::string, std::string>> variables;
  // The call's own are set over the server's.
  for (const auto* environment : {&start.environment, &start.server_environment}) {
    for (const auto& entry : *environment) {
      const std::string& name = entry.first;
      const bool judged = is_one_of(name, kLocaleNames) || is_one_of(name, kLocalePlaces) ||
                          is_one_of(name, kCatalogNames);
      const bool known = std::any_of(variables.begin(), variables.end(),
                                     [&](const auto& variable) { return variable.first == name; });
      if (judged && !known) variables.emplace_back(name, entry.second);
    }
  }
  return variables;
}

void note_started_without(LineState& state, const Word& name) {
  if (is_literal(name)) {
    state.started_without.insert(name.text);
    return;
  }
  // A name known only when the line runs may be any of them.
  for (const std::string_view locale : kLocaleNames) state.started_without.emplace(locale);
}

bool bash_may_read_by_locale(const LineState& state) {
  return (state.read_by_bash.beyond_ascii && may_split_ascii(state)) ||
         (state.read_by_bash.translates && may_translate(state));
}

}  // namespace vorandel_tools::policy::shell_line
