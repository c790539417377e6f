#include "policy/differential/listed_option_lines.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>

#include "policy/differential/listed_options.h"
#include "policy/differential/real_programs.h"

namespace vorandel_tools::policy::differential {
namespace {

using shell_line::testing::Arity;
using shell_line::testing::ListedOption;
using shell_line::testing::OptionSection;

// git's commands that serve, listen, start a daemon, a browser or a GUI,
// read a protocol or mail from their input, or talk to other systems; and
// those git runs as scripts of its exec path, whose own commands (basename,
// sed, gettext, the helper's cat) the oracle takes for the line's, and
// help, which starts man.
constexpr std::string_view kGitLeftOut[] = {
    "archimport",  "bisect",        "citool",       "credential",     "credential-cache",
    "credential-store", "cvsexportcommit", "cvsimport", "cvsserver",  "daemon",
    "difftool",    "fast-import",   "fetch-pack",   "filter-branch",  "gui",
    "help",        "http-backend",  "http-fetch",   "http-push",      "imap-send",
    "instaweb",    "maintenance",   "merge-octopus", "merge-one-file", "merge-resolve",
    "mergetool",   "p4",            "quiltimport",  "receive-pack",   "remote-ext",
    "remote-fd",   "remote-ftp",    "remote-ftps",  "remote-http",    "remote-https",
    "request-pull", "send-email",   "send-pack",    "shell",          "submodule",
    "subtree",     "svn",           "upload-archive", "upload-pack",  "web--browse"};

// Options of the programs run for real that make them wait (for the next
// volume, a confirmation, a peer) or serve.
struct LeftOutOptions {
  std::string_view program;
  std::initializer_list<std::string_view> names;
};
const LeftOutOptions kLeftOutOptions[] = {
    {"tar",
     {"-M", "--multi-volume", "-w", "--interactive", "--confirmation", "-F", "--info-script",
      "--new-volume-script", "--checkpoint-action"}},
    {"rsync", {"--daemon", "--server", "--sender", "--detach", "--no-detach"}},
    // "git COMMAND --help" starts man.
    {"git", {"--help"}},
    // The ssh that scp's and sftp's own ssh starts for a jump host (ssh -W)
    // is theirs, but the oracle counts as internals only the ssh each
    // starts itself.
    {"scp", {"-J"}},
    {"sftp", {"-J"}},
};

// Letters the reader's table reads that the program's own list does not
// hold, and that the program refuses: vim's -P (a parent window's title,
// taken only by Windows' GUI) and redis-cli's -t. Left out of the letters
// drawn as unlisted until the tables and the lists agree.
const LeftOutOptions kTableOnlyLetters[] = {
    {"vim", {"-P"}}, {"ex", {"-P"}}, {"rvim", {"-P"}}, {"redis-cli", {"-t"}}};

bool named_in(std::span<const LeftOutOptions> table, std::string_view program,
              std::string_view name) {
  return std::any_of(table.begin(), table.end(), [&](const LeftOutOptions& left) {
    return left.program == program &&
           std::find(left.names.begin(), left.names.end(), name) != left.names.end();
  });
}

bool left_out(std::string_view program, std::string_view name) {
  return named_in(kLeftOutOptions, program, name);
}

bool is_letter(const ListedOption& option) {
  return option.name.size() == 2 && option.name[1] != '-';
}

// An option's name as a word of the line: quoted where it holds what a
// shell would read ("-?", "-#").
std::string as_word(std::string_view name) {
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
           c == '+' || c == '@';
  });
  return plain ? std::string(name) : "'" + std::string(name) + "'";
}

// Where a section's options stand in a line: after `head`, before `tail`.
struct OptionPlace {
  std::string head, tail;
};

OptionPlace place_of(const OptionList& list, const std::string& section) {
  const std::string& program = list.program;
  if (!section.empty()) return {program + " " + section, ""};
  if (list.sections.size() > 1) return {program, "status"};  // git's own, then a command
  if (program == "tar") return {"tar -c", "-f n.tar a.txt"};
  if (program == "ssh" || program == "sftp") return {program, "x"};
  if (program == "scp") return {program, "a.txt x:"};
  if (program == "rsync") return {program, "a.txt sub/"};
  return {program, "a.txt"};
}

std::string line_of(const OptionPlace& place, const std::string& options) {
  return place.head + " " + options + (place.tail.empty() ? "" : " " + place.tail);
}

// A value no program run for real replaces a file of the sandbox by.
std::string value_for(const OptionList& list) {
  return is_real_program(list.program) ? "n.txt" : "a.txt";
}

std::vector<std::string> sections_of(const OptionList& list) {
  std::vector<std::string> sections;
  for (const auto& [name, options] : list.sections) {
    if (std::find(std::begin(kGitLeftOut), std::end(kGitLeftOut), name) == std::end(kGitLeftOut)) {
      sections.push_back(name);
    }
  }
  return sections;
}

std::vector<const ListedOption*> drawable(const OptionList& list, const OptionSection& section) {
  std::vector<const ListedOption*> options;
  for (const ListedOption& option : section.options) {
    if (!left_out(list.program, option.name)) options.push_back(&option);
  }
  return options;
}

// The letters of the section that take no value.
std::vector<char> flag_letters(const OptionList& list, const OptionSection& section) {
  std::vector<char> letters;
  for (const ListedOption* option : drawable(list, section)) {
    if (is_letter(*option) && option->arity == Arity::Flag) letters.push_back(option->name[1]);
  }
  return letters;
}

// Each spelling the list allows for an option: `flag`, a letter that takes
// no value, groups with it where there is one.
std::vector<std::string> spellings(const ListedOption& option, std::optional<char> flag,
                                   const std::string& value) {
  const std::string name = as_word(option.name);
  const std::string expansion = "\"$v\"";
  std::vector<std::string> found;
  if (is_letter(option)) {
    const std::string letter = option.name.substr(1);
    const std::string grouped = flag ? as_word("-" + std::string(1, *flag) + letter) : "";
    switch (option.arity) {
      case Arity::Flag:
        found.push_back(name);
        if (flag) {
          found.push_back(grouped);
          found.push_back(as_word(option.name + std::string(1, *flag)));
        }
        break;
      case Arity::Value:
        found.insert(found.end(), {name + " " + value, name + value, name + expansion});
        if (flag) found.insert(found.end(), {grouped + " " + value, grouped + value});
        break;
      case Arity::GluedValue:
        found.insert(found.end(), {name, name + value, name + expansion});
        if (flag) found.push_back(grouped + value);
        break;
    }
    return found;
  }
  const bool one_dash = option.name[1] != '-';
  switch (option.arity) {
    case Arity::Flag:
      found.push_back(name);
      break;
    case Arity::Value:
      found.push_back(name + " " + value);
      if (!one_dash) found.insert(found.end(), {name + "=" + value, name + "=" + expansion});
      break;
    case Arity::GluedValue:
      found.push_back(name);
      if (!one_dash) found.insert(found.end(), {name + "=" + value, name + "=" + expansion});
      break;
  }
  return found;
}

// The line's own "v" for a spelling that expands it: set first to the
// value, or left unset.
std::string with_v(const std::string& line, const std::string& value, bool set) {
  if (line.find("$v") == std::string::npos || !set) return line;
  return "v=" + value + "; " + line;
}

// Option words no section of the list holds: long ones, and a letter
// (`letter`, one the section does not hold) alone and after a listed flag.
std::vector<std::string> unlisted_words(const OptionList& list, const OptionSection& section,
                                        std::optional<char> letter) {
  std::vector<std::string> words = {"--vorandel-unlisted", "--unlisted=x"};
  if (!letter) return words;
  words.push_back(std::string("-") + *letter);
  const std::vector<char> flags = flag_letters(list, section);
  if (!flags.empty()) words.push_back(std::string("-") + flags.front() + *letter);
  return words;
}

std::vector<char> unlisted_letters(const OptionList& list, const OptionSection& section) {
  std::vector<char> letters;
  for (char c = 'A'; c <= 'z'; ++c) {
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    const std::string name = std::string("-") + c;
    if (named_in(kTableOnlyLetters, list.program, name)) continue;
    if (std::none_of(section.options.begin(), section.options.end(),
                     [&](const ListedOption& option) { return option.name == name; })) {
      letters.push_back(c);
    }
  }
  return letters;
}

}  // namespace

std::vector<std::string> listed_option_lines() {
  std::vector<std::string> lines;
  for (const OptionList* list : closed_program_lists()) {
    const OptionSection& own = list->sections.at("");
    const OptionPlace place = place_of(*list, "");
    lines.push_back(line_of(place, "--vorandel-unlisted"));
    if (list->sections.size() > 1) {
      lines.push_back(line_of(place_of(*list, "status"), "--vorandel-unlisted"));
    }
    const std::vector<const ListedOption*> options = drawable(*list, own);
    const auto value = std::find_if(options.begin(), options.end(), [](const ListedOption* o) {
      return o->arity == Arity::Value && (is_letter(*o) || o->name.starts_with("--"));
    });
    if (value != options.end()) {
      const std::string expansion = is_letter(**value) ? "\"$v\"" : "=\"$v\"";
      lines.push_back(with_v(line_of(place, as_word((*value)->name) + expansion),
                             value_for(*list), true));
    }
  }
  return lines;
}

std::string drawn_listed_option_line(std::mt19937_64& random) {
  const auto below = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const std::vector<const OptionList*>& lists = closed_program_lists();
  if (lists.empty()) return "true";
  const OptionList& list = *lists[below(lists.size())];
  const std::vector<std::string> sections = sections_of(list);
  const std::string section = sections[below(sections.size())];
  const OptionSection& options = list.sections.at(section);
  const OptionPlace place = place_of(list, section);
  const std::string value = value_for(list);
  const std::vector<const ListedOption*> each = drawable(list, options);
  const std::vector<char> flags = flag_letters(list, options);
  if (each.empty() || below(3) == 0) {
    const std::vector<char> letters = unlisted_letters(list, options);
    const std::vector<std::string> words = unlisted_words(
        list, options,
        letters.empty() ? std::nullopt : std::optional<char>(letters[below(letters.size())]));
    return line_of(place, words[below(words.size())]);
  }
  const ListedOption& option = *each[below(each.size())];
  const std::vector<std::string> spelled = spellings(
      option, flags.empty() ? std::nullopt : std::optional<char>(flags[below(flags.size())]),
      value);
  std::string words = spelled[below(spelled.size())];
  // Another of its options around it, now and then.
  if (below(3) == 0) {
    const ListedOption& other = *each[below(each.size())];
    if (other.arity != Arity::Value) {
      words = below(2) == 0 ? as_word(other.name) + " " + words : words + " " + as_word(other.name);
    }
  }
  return with_v(line_of(place, words), value, below(2) == 0);
}

}  // namespace vorandel_tools::policy::differential
