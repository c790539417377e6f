/*
 * Turns two kinds of text into option names: a kept list file, through parse_option_list, and what
 * a program prints of itself, through options_in_output. Both lean on option_names, which decides
 * where a name stops. The list parser insists that a word, less its value mark, is exactly one
 * name, while the output readers keep the name and drop what follows it. The output helpers append
 * to one vector, which is sorted and rid of duplicates only at the end.
 */
#include "policy/option_list.h"

#include <algorithm>
#include <cctype>

namespace vorandel_tools::policy::shell_line::testing {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and lives no longer than it. The cast to unsigned
// char is needed because std::isspace is undefined for negative char values, which bytes of UTF-8
// text can be.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // Blanks at the end of the text leave start at the end with nothing after it; the check keeps
    // that empty word out.
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

// A character an option's name may hold after its dashes.
bool name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
         c == '?' || c == '#' || c == '@' || c == '+';
}

// The option a printed word names ("--file=ARCHIVE" → "--file", "-S[<keyid>]"
// → "-S"), with "--[no-]name" giving both names; none for a word that names
// none ("-", "--", "-1" of a range, prose).
std::vector<std::string> option_names(std::string_view word) {
  std::size_t dashes = 0;
  while (dashes < word.size() && dashes < 2 && word[dashes] == '-') ++dashes;
  if (dashes == 0) return {};
  std::string_view rest = word.substr(dashes);
  bool negatable = false;
  if (dashes == 2 && rest.starts_with("[no-]")) {
    negatable = true;
    rest.remove_prefix(5);
  }
  std::size_t end = 0;
  while (end < rest.size() && name_character(rest[end])) ++end;
  // A name's last characters are never punctuation of the text around it.
  while (end > 0 && (rest[end - 1] == '.' || rest[end - 1] == '-')) --end;
  // "-" and "--" stop here, as nothing is left after their dashes.
  if (end == 0) return {};
  const std::string name = std::string(dashes, '-') + std::string(rest.substr(0, end));
  if (dashes == 2 && end < 1) return {};
  std::vector<std::string> names = {name};
  if (negatable) names.push_back("--no-" + std::string(rest.substr(0, end)));
  return names;
}

void add_names(std::string_view word, std::vector<std::string>& out) {
  for (std::string& name : option_names(word)) out.push_back(std::move(name));
}

// "  -f, --file=ARCHIVE   use archive file": the options before the text
// that tells what they do, separated by commas; a value's name may follow
// an option after a blank ("-F, --file <file>", "-o FILE, --output FILE").
// A line indented further continues the text of the one before ("...
// with one of --delete, --diff"), and names no option of its own.
void add_gnu_line(std::string_view line, std::vector<std::string>& out) {
  // An indent of exactly 10 is still read. Option lines set in by 6 pass, while a description
  // carried on at column 29 does not.
  constexpr std::size_t kMostIndent = 10;
  std::size_t indent = 0;
  for (const char c : line) {
    if (c == ' ') {
      ++indent;
    } else if (c == '\t') {
      // A tab moves to the next multiple of 8: after two spaces it adds 6 and gives 8. Two tabs
      // give 16, past the limit.
      indent += 8 - indent % 8;
    } else {
      break;
    }
  }
  if (indent > kMostIndent) return;
  line = trimmed(line);
  std::size_t at = 0;
  // For "-o FILE, --output FILE" the first round adds "-o", steps over "FILE" to the comma and
  // lands on "--output"; the second adds that and returns, as no comma follows its value.
  while (at < line.size() && line[at] == '-') {
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end]) && line[end] != ',') ++end;
    add_names(line.substr(at, end - at), out);
    at = end;
    // Only a single space can lead to a value's name. With two, the description has begun, this
    // test fails and the comma check below ends the line.
    if (at + 1 < line.size() && line[at] == ' ' && !is_blank(line[at + 1]) &&
        line[at + 1] != '-') {
      // A value's name: another option follows it only after a comma.
      std::size_t value_end = at + 1;
      while (value_end < line.size() && !is_blank(line[value_end]) && line[value_end] != ',') {
        ++value_end;
      }
      if (value_end >= line.size() || line[value_end] != ',') return;
      at = value_end;
    }
    if (at >= line.size() || line[at] != ',') return;
    ++at;
    while (at < line.size() && is_blank(line[at])) ++at;
  }
}

// A synopsis: "[-46AaC]" is six options; "[-B bind]", "-x", "--name=ARG"
// each one.
void add_usage_words(std::string_view text, std::vector<std::string>& out) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '-') continue;
    // A dash counts only where a word can begin, so the one inside "key-id" is passed over. The
    // start of the text counts as a blank.
    const char before = at == 0 ? ' ' : text[at - 1];
    if (!std::isspace(static_cast<unsigned char>(before)) && before != '[' && before != '(' &&
        before != '|') {
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           text[end] != ']' && text[end] != '|' && text[end] != ')') {
      ++end;
    }
    const std::string_view word = text.substr(at, end - at);
    // "[-46Aa]" gives "-4", "-6", "-A" and "-a". In "[-B bind]" the word ends at a blank, not at
    // "]", so it goes to add_names whole.
    const bool group = before == '[' && end < text.size() && text[end] == ']' && word.size() > 2 &&
                       word[1] != '-' &&
                       std::all_of(word.begin() + 1, word.end(), [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) != 0;
                       });
    if (group) {
      for (const char letter : word.substr(1)) out.push_back(std::string("-") + letter);
    } else {
      add_names(word, out);
    }
    // The loop's ++at then steps over the character that ended the word. It is still seen as
    // `before` on the next round, so "-a|-b" gives both options.
    at = end;
  }
}

}  // namespace

ParsedList parse_option_list(std::string_view program, std::string_view text) {
  ParsedList parsed;
  parsed.list.program = std::string(program);
  std::string section;
  // Creates the program's own section even when the file lists nothing for it, so that looking up
  // "" finds one.
  parsed.list.sections[section];
  std::size_t number = 0;
  std::size_t at = 0;
  // With <=, text that ends in a newline gets one more, empty round, which is skipped as a blank
  // line. Setting at to end + 1 then ends the loop.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = trimmed(text.substr(at, end - at));
    at = end + 1;
    ++number;
    // An error does not end the parse; the caller gets all of them along with what could be read.
    // A second line "file" in x's list gives "x.txt:2: not an option: file: file".
    const auto fail = [&](std::string_view why) {
      parsed.errors.push_back(std::string(program) + ".txt:" + std::to_string(number) + ": " +
                              std::string(why) + ": " + std::string(line));
    };
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      // The size check refuses "[]", since the empty name is kept for the program's own options.
      if (!line.ends_with(']') || line.size() < 3) {
        fail("a section is [NAME]");
        continue;
      }
      section = std::string(trimmed(line.substr(1, line.size() - 2)));
      // Reported but not skipped: the options that follow join those the section already has.
      if (parsed.list.sections.contains(section)) fail("a section given twice");
      parsed.list.sections[section];
      continue;
    }
    // The line is already trimmed, so a bare "@source" lacks the blank and ends up as an unknown
    // directive.
    if (line.starts_with("@source ")) {
      parsed.list.source = std::string(trimmed(line.substr(8)));
      continue;
    }
    if (line.starts_with("@version ")) {
      const std::string_view rest = line.substr(9);
      // The first arrow splits the line, so TEXT may hold another one but CMD may not.
      const std::size_t arrow = rest.find(" => ");
      if (arrow == std::string_view::npos) {
        fail("@version CMD => TEXT");
        continue;
      }
      parsed.list.version = {std::string(trimmed(rest.substr(0, arrow))),
                             std::string(trimmed(rest.substr(arrow + 4)))};
      continue;
    }
    if (line.starts_with("@live ")) {
      const std::string_view rest = trimmed(line.substr(6));
      const std::size_t blank = rest.find(' ');
      const std::string_view format = rest.substr(0, blank);
      LiveList live;
      if (format == "gnu") {
        live.format = LiveFormat::Gnu;
      } else if (format == "tokens") {
        live.format = LiveFormat::Tokens;
      } else if (format == "usage") {
        live.format = LiveFormat::Usage;
      } else {
        fail("@live takes gnu, tokens or usage");
        continue;
      }
      // Must come before the substr(blank) below, which would throw std::out_of_range for npos.
      if (blank == std::string_view::npos) {
        fail("@live FORMAT CMD");
        continue;
      }
      live.command = std::string(trimmed(rest.substr(blank)));
      // Belongs to the section open at this point; a second "@live" in the same section replaces
      // the first.
      parsed.list.sections[section].live = std::move(live);
      continue;
    }
    if (line.starts_with('@')) {
      fail("an unknown directive");
      continue;
    }
    for (std::string_view word : words_of(line)) {
      ListedOption option;
      // The mark comes off before the name is checked, because "=" and "[" cannot be part of a
      // name.
      if (word.ends_with("[=]")) {
        option.arity = Arity::GluedValue;
        word.remove_suffix(3);
      } else if (word.ends_with('=')) {
        option.arity = Arity::Value;
        word.remove_suffix(1);
      }
      const std::vector<std::string> names = option_names(word);
      // Refuses words that are more than a name: "--file=ARCHIVE" yields only "--file", and
      // "--[no-]x" yields two names. Only the bad word is dropped; the rest of the line is still
      // read.
      if (names.size() != 1 || names.front() != word) {
        fail("not an option: " + std::string(word));
        continue;
      }
      option.name = std::string(word);
      parsed.list.sections[section].options.push_back(std::move(option));
    }
  }
  return parsed;
}

std::vector<std::string> options_in_output(LiveFormat format, std::string_view output) {
  std::vector<std::string> names;
  switch (format) {
    case LiveFormat::Gnu: {
      std::size_t at = 0;
      while (at < output.size()) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        add_gnu_line(output.substr(at, end - at), names);
        at = end + 1;
      }
      break;
    }
    case LiveFormat::Tokens:
      for (const std::string_view word : words_of(output)) add_names(word, names);
      break;
    case LiveFormat::Usage:
      add_usage_words(output, names);
      break;
  }
  // std::unique removes only neighbours that are equal, so the sort must come first. It goes by
  // bytes: "--file" comes before "-F", and "-F" before "-a".
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace vorandel_tools::policy::shell_line::testing
