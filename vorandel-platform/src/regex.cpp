/*
 * Compiles patterns with RE2 and runs searches and replacements over UTF-8 text. An optional
 * rewrite before compiling gives \d, \s, \w and their negations Unicode meanings, where RE2 itself
 * keeps them to ASCII. find is the base of the repeated searches: find_all and replace_all step
 * through it by way of for_each_match, each search resuming where the last match ended, while
 * is_match and full_match ask RE2 directly. The white-space and non-word class items are built on
 * first use and then kept.
 */
#include "vorandel_platform/regex.h"

#include <re2/re2.h>
#include <unicode/uniset.h>

#include <fmt/format.h>

#include "vorandel_platform/text.h"
#include "white_space.h"

namespace vorandel_platform {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;

// Bare items without brackets, so they can be wrapped in a class or placed inside an existing one.
// non_word_items names the same four categories to ICU; change both together, or \w and a \W
// inside a class stop being complements.
constexpr std::string_view kWordItems = R"(\p{L}\p{M}\p{Nd}\p{Pc})";

// Writes an inclusive range as class items, leaving out the surrogates, which
// are no characters in UTF-8 text.
void append_range(std::string& out, char32_t low, char32_t high) {
  // A range that straddles the surrogates is split in two: D000 to E000 becomes
  // "\x{D000}-\x{D7FF}\x{E000}". Neither recursive call can overlap them again, so the recursion
  // is one level deep.
  if (low <= kSurrogateLast && high >= kSurrogateFirst) {
    if (low < kSurrogateFirst) append_range(out, low, kSurrogateFirst - 1);
    if (high > kSurrogateLast) append_range(out, kSurrogateLast + 1, high);
    return;
  }
  if (low == high) {
    fmt::format_to(std::back_inserter(out), "\\x{{{:X}}}", static_cast<std::uint32_t>(low));
  } else {
    fmt::format_to(std::back_inserter(out), "\\x{{{:X}}}-\\x{{{:X}}}",
                   static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high));
  }
}

const std::string& white_space_items() {
  static const std::string items = [] {
    std::string out;
    for (const auto& [low, high] : detail::kWhiteSpaceRanges) append_range(out, low, high);
    return out;
  }();
  return items;
}

// Collects the gaps between the white-space ranges. This relies on the table being in ascending
// order without overlaps, since `next` only remembers the first code point not yet covered.
const std::string& non_white_space_items() {
  static const std::string items = [] {
    std::string out;
    char32_t next = 0;
    for (const auto& [low, high] : detail::kWhiteSpaceRanges) {
      // False when a range starts right where the previous one ended, or at 0; without the test,
      // low - 1 would then give a reversed range.
      if (low > next) append_range(out, next, low - 1);
      next = high + 1;
    }
    append_range(out, next, kMaxCodePoint);
    return out;
  }();
  return items;
}

// The complement of the word class as explicit ranges: a negated class cannot
// be nested inside another class, so "[a\W]" needs the ranges written out.
const std::string& non_word_items() {
  static const std::string items = [] {
    UErrorCode status = U_ZERO_ERROR;
    // Surrogates belong to none of the four categories, so this set contains them; append_range is
    // what cuts them out.
    icu::UnicodeSet set(icu::UnicodeString(u"[^\\p{L}\\p{M}\\p{Nd}\\p{Pc}]"), status);
    std::string out;
    if (U_FAILURE(status)) return out;
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
      append_range(out, static_cast<char32_t>(set.getRangeStart(i)),
                   static_cast<char32_t>(set.getRangeEnd(i)));
    }
    return out;
  }();
  return items;
}

// Inside a class only bare items may be returned, as the brackets are already in the output;
// outside, the items need their own. \p{Nd} and \P{Nd} are valid in both places. The default case
// stands for 'W', so callers must check is_perl_class_escape first.
std::string perl_class_replacement(char escape, bool in_class) {
  switch (escape) {
    case 'd': return R"(\p{Nd})";
    case 'D': return R"(\P{Nd})";
    case 's': return in_class ? white_space_items() : "[" + white_space_items() + "]";
    case 'S': return in_class ? non_white_space_items() : "[^" + white_space_items() + "]";
    case 'w': return in_class ? std::string(kWordItems) : "[" + std::string(kWordItems) + "]";
    default: return in_class ? non_word_items() : "[^" + std::string(kWordItems) + "]";  // 'W'
  }
}

bool is_perl_class_escape(char c) {
  return c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W';
}

RegexMatch to_match(std::string_view text, const std::vector<re2::StringPiece>& groups) {
  RegexMatch match;
  // RE2 returns views into the searched text, so pointer subtraction gives the byte offset. `text`
  // must be the same buffer that was passed to Match.
  match.start = static_cast<std::size_t>(groups[0].data() - text.data());
  match.end = match.start + groups[0].size();
  match.groups.reserve(groups.size());
  for (const auto& group : groups) {
    // A null pointer marks a group that took no part in the match, as the second one in "(a)|(b)"
    // on "a"; a group that matched nothing has a non-null pointer and size 0.
    if (group.data() == nullptr) {
      match.groups.emplace_back(std::nullopt);
    } else {
      match.groups.emplace_back(std::string_view(group.data(), group.size()));
    }
  }
  return match;
}

}  // namespace

// Copies the pattern in one pass, replacing the class escapes and tracking whether the position is
// inside brackets. "[\d_]\D" becomes "[\p{Nd}_]\P{Nd}".
std::string unicode_perl_classes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  bool in_class = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // An escape is consumed as a pair, so in "\\w" the second backslash does not start a new
    // escape, and "\[" or "\]" does not change in_class. A lone backslash at the end is copied for
    // RE2 to judge.
    if (c == '\\' && i + 1 < pattern.size()) {
      const char escape = pattern[i + 1];
      if (escape == 'Q') {  // literal text up to \E (or the end) is copied untouched
        const std::size_t end = pattern.find("\\E", i + 2);
        const std::size_t stop = end == std::string_view::npos ? pattern.size() : end + 2;
        out.append(pattern.substr(i, stop - i));
        i = stop;
      } else if (is_perl_class_escape(escape)) {
        out += perl_class_replacement(escape, in_class);
        i += 2;
      } else {
        out.append(pattern.substr(i, 2));
        i += 2;
      }
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      ++i;
      if (i < pattern.size() && pattern[i] == '^') out += pattern[i++];
      // A "]" directly after "[" or "[^" does not close the class; taking it as the end would
      // treat the \s in "[]\s]" as outside a class.
      if (i < pattern.size() && pattern[i] == ']') out += pattern[i++];  // a literal "]"
      continue;
    }
    // The "]" of ":]" must not end the enclosing class: in "[[:alpha:]\s]" the \s is still inside.
    if (in_class && c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      const std::size_t end = pattern.find(":]", i + 2);
      if (end != std::string_view::npos) {  // [:alpha:] is copied whole
        out.append(pattern.substr(i, end + 2 - i));
        i = end + 2;
        continue;
      }
    }
    if (in_class && c == ']') in_class = false;
    out += c;
    ++i;
  }
  return out;
}

Result<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
  const std::string source =
      options.unicode_perl_classes ? unicode_perl_classes(pattern) : std::string(pattern);
  RE2::Options re2_options;
  // The error goes back to the caller in the Failure, so RE2 need not log it as well.
  re2_options.set_log_errors(false);
  re2_options.set_case_sensitive(!options.case_insensitive);
  auto re = std::make_shared<const re2::RE2>(source, re2_options);
  if (!re->ok()) return Failure{re->error()};
  return Regex(std::move(re));
}

bool Regex::is_match(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

bool Regex::full_match(std::string_view text) const {
  return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

// Offsets in the result count from the beginning of `text`, not from `start`. The whole text is
// passed to RE2 with a start offset, so "^" does not match merely because a search resumes there.
std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t start) const {
  if (start > text.size()) return std::nullopt;
  // One slot more than the capturing groups, because slot 0 holds the whole match.
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re_->NumberOfCapturingGroups()) + 1);
  if (!re_->Match(re2::StringPiece(text.data(), text.size()), start, text.size(), RE2::UNANCHORED,
                  groups.data(), static_cast<int>(groups.size()))) {
    return std::nullopt;
  }
  return to_match(text, groups);
}

namespace {

// Calls `visit` with each match of find_all, in order, without keeping them: a
// replacement over a large text holds one match at a time.
template <class Visit>
void for_each_match(const Regex& regex, std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  // Unset until a match is reported, so that an empty match at offset 0 is not mistaken for one
  // touching a predecessor.
  std::optional<std::size_t> last_end;
  // pos may equal the size, which lets an empty match at the very end be found. For "a*" on "baac"
  // the reported matches are 0-0, 1-3 and 4-4.
  while (pos <= text.size()) {
    std::optional<RegexMatch> match = regex.find(text, pos);
    if (!match) break;
    if (match->start == match->end && last_end == match->end) {
      // An empty match touching the previous one is not reported; try again one
      // character further on.
      if (pos >= text.size()) break;
      next_char(text, pos);
      continue;
    }
    pos = match->end;
    last_end = match->end;
    visit(std::move(*match));
  }
}

}  // namespace

std::vector<RegexMatch> Regex::find_all(std::string_view text) const {
  std::vector<RegexMatch> matches;
  for_each_match(*this, text, [&](RegexMatch match) { matches.push_back(std::move(match)); });
  return matches;
}

// `copied` marks the end of the input already handled: each match first brings over the text
// before it, then its replacement. Replacing "a*" by "-" in "baac" gives "-b-c-".
std::string Regex::replace_all(
    std::string_view text, const std::function<std::string(const RegexMatch&)>& replacement) const {
  std::string out;
  std::size_t copied = 0;
  for_each_match(*this, text, [&](const RegexMatch& match) {
    out.append(text.substr(copied, match.start - copied));
    out += replacement(match);
    copied = match.end;
  });
  out.append(text.substr(copied));
  return out;
}

// The replacement is inserted as it stands; group references such as "\1" are not expanded.
std::string Regex::replace_all_literal(std::string_view text, std::string_view replacement) const {
  return replace_all(text, [&](const RegexMatch&) { return std::string(replacement); });
}

int Regex::group_count() const { return re_->NumberOfCapturingGroups(); }

// Gives the number RE2 assigned to the named group, counting from 1, which is also its index in
// RegexMatch::groups.
std::optional<int> Regex::group_index(std::string_view name) const {
  const auto& names = re_->NamedCapturingGroups();
  const auto it = names.find(std::string(name));
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// The source as compiled: when unicode_perl_classes was set, this is the rewritten pattern, not
// the one the caller passed.
const std::string& Regex::pattern() const { return re_->pattern(); }

}  // namespace vorandel_platform
