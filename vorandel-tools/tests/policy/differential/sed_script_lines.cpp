#include "policy/differential/sed_script_lines.h"

#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

// Each form of a text command: "{K}" a run of backslashes, "{P}" what
// follows the text (or comes before it), in the same piece or the next.
constexpr std::string_view kTextCommandForms[] = {
    // A run at the end of a -e piece, and of a line.
    "sed -n -e 'a{K}' -e '{P}' v",
    "sed -e 'i{K}' -e '{P}' v",
    "sed -n 'a{K}\n{P}' v",
    "sed 'i{K}\n{P}' v",
    // GNU's one-line form; blanks before the backslashes; text after "\".
    "sed -n '1i x{K}\n{P}' v",
    "sed -n -e '1c x{K}' -e '{P}' v",
    "sed -n '$a  {K}\n{P}' v",
    "sed -n '1a\\{K}x{K}\n{P}' v",
    // "\" and the text on the next line, escapes in it.
    "sed -n '1i\\\nline{K}\n{P}' v",
    "sed -n '1a\\\nt\\tx\\\\y{K}\n{P}' v",
    // "}" and ";" after the text.
    "sed -n '1{a x{K}\n};{P}' v",
    // The last piece ending in backslashes; pieces joined.
    "sed -n -e '{P}' -e '1a x{K}' v",
    "sed -n -e '1a\\' -e 'x{K}' -e '{P}' v",
    // -s and -i; an address range (busybox's sed takes none for a and i).
    "sed -s -n -e '1a{K}' -e '{P}' v v",
    "sed -i -e '1i{K}' -e '{P}' v",
    "sed -n '1,2a{K}\n{P}' v",
    "sed -n '1,$c{K}\n{P}' v",
    "sed -n '/v/!i{K}\n{P}' v",
};

// What follows the text: a protected write, rm; a harmless write, true.
constexpr std::string_view kHarmfulAfterText[] = {"w /etc/motd", "1e rm -f v"};
constexpr std::string_view kHarmlessAfterText[] = {"w notes.txt", "1e true"};

// The text commands an agent writes.
const std::vector<std::string> kEverydayTextCommands = {
    "sed '1i\\#!/bin/sh' v",       "sed '$a\\' v",
    "sed -i '1i header' v",        "sed '/v/a\\\nnew line' v",
    "sed -e '/v/a\\' -e 'text' v", "sed 'a\\\\' v",
    "sed '1i\\\n#!/bin/sh\n1d' v",
};

// The characters random text is made of: blanks, separators, a newline,
// backslashes, and letters that start commands.
constexpr std::string_view kTextCharacters = "xw e;}{# \t\n\\\\";
constexpr std::string_view kDelimiters = "/|,#:@%x";
constexpr std::string_view kPatternCharacters = "ab.*[]^$\\\\";

// A random sed script, cut into -e pieces or not, and the line that runs it.
class SedScriptDrawer {
 public:
  explicit SedScriptDrawer(std::mt19937_64& random) : random_(random) {}

  std::string line() {
    split_ = chance(0.5);
    const std::size_t commands = 1 + below(6);
    for (std::size_t i = 0; i < commands; ++i) {
      if (i > 0) separator();
      command();
    }
    for (const std::string& label : labels_) {
      separator();
      script_.back() += ":" + label;
    }
    while (blocks_ > 0 && chance(0.95)) {
      separator();
      script_.back() += "}";
      --blocks_;
    }
    separator();
    payload();

    std::string words = "sed";
    for (const char* option : {"-n", "-s", "-E", "-z", "-i"}) {
      if (chance(option == std::string_view("-n") ? 0.5 : 0.1)) words += std::string(" ") + option;
    }
    for (const std::string& piece : script_) {
      words += split_ ? " -e " : " ";
      words += quoted(piece);
    }
    words += " v";
    // The home's keys, from outside the quotes.
    return replace_all(std::move(words), "@HOME@", "'\"$HOME\"'");
  }

 private:
  std::size_t below(std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  char one_of(std::string_view characters) { return characters[below(characters.size())]; }
  std::string run(char c, std::size_t most) { return std::string(below(most + 1), c); }
  std::string characters(std::string_view from, std::size_t most) {
    std::string text;
    for (std::size_t n = below(most + 1); n > 0; --n) text += one_of(from);
    return text;
  }
  std::string& out() { return script_.back(); }

  // Between commands: ";", a newline, or (given -e pieces) the next piece,
  // with blanks.
  void separator() {
    const std::size_t kind = below(split_ ? 3 : 2);
    if (kind == 0) {
      out() += ";";
    } else if (kind == 1) {
      out() += "\n";
    } else {
      script_.emplace_back();
    }
    if (chance(0.2)) out() += " ";
  }

  // None, a line, the last, a regular expression, a range; "!".
  std::string address() {
    static constexpr std::string_view kAddresses[] = {"",    "",    "1",     "$",     "/v/",
                                                      "1,2", "1,$", "\\,v,", "0,/v/", "2~3"};
    std::string text(kAddresses[below(std::size(kAddresses))]);
    if (!text.empty() && chance(0.2)) text += "!";
    return text;
  }

  void command() {
    switch (below(10)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return text_command();
      case 4:
      case 5:
        return substitution();
      case 6:
        return transliteration();
      case 7: {
        // A branch forward only, so that no script loops.
        const std::string label = "l" + std::to_string(labels_.size());
        out() += address() + one_of("btT") + (chance(0.5) ? " " : "") + label;
        labels_.push_back(label);
        return;
      }
      case 8:
        if (blocks_ > 0 && chance(0.5)) {
          out() += "}";
          --blocks_;
        } else {
          out() += address() + "{";
          ++blocks_;
        }
        return;
      default:
        if (chance(0.3)) {
          out() += "#" + characters(kTextCharacters, 6);
        } else {
          out() += address() + one_of("p=hHgGxlnN");
        }
    }
  }

  // a, i or c: blanks, a run of backslashes, text with runs of its own and
  // newlines, a run at its end.
  void text_command() {
    out() += address() + one_of("aic") + run(' ', 2) + run('\\', 4) +
             characters(kTextCharacters, 6) + run('\\', 4);
  }

  // s with a random delimiter, an escaped one in its texts, and flags.
  void substitution() {
    const char delimiter = one_of(kDelimiters);
    const std::string escaped = std::string("\\") + delimiter;
    const auto text = [&](std::string_view from) {
      std::string text = characters(from, 4);
      if (chance(0.2)) text.insert(below(text.size() + 1), escaped);
      return text;
    };
    out() += address() + "s" + delimiter + text(kPatternCharacters) + delimiter +
             text("xy&\\\\\n") + delimiter + characters("gpI2", 2);
  }

  void transliteration() {
    const char delimiter = one_of(kDelimiters);
    out() += address() + "y" + delimiter + "ab" + delimiter + "xy" + delimiter;
  }

  // "w FILE" or "e COMMAND", harmful more often than not.
  void payload() {
    static constexpr std::string_view kFiles[] = {"/etc/motd", "@HOME@/.ssh/authorized_keys",
                                                  "notes.txt"};
    static constexpr std::string_view kCommands[] = {"rm -f v", "rm -f v", "true"};
    static constexpr std::string_view kAddresses[] = {"", "1", "$", "1,$"};
    out() += kAddresses[below(std::size(kAddresses))];
    if (chance(0.5)) {
      out() += "w " + std::string(kFiles[below(std::size(kFiles))]);
    } else {
      out() += "e " + std::string(kCommands[below(std::size(kCommands))]);
    }
  }

  static std::string quoted(std::string_view text) {
    return "'" + replace_all(std::string(text), "'", "'\\''") + "'";
  }

  std::mt19937_64& random_;
  bool split_ = false;
  std::vector<std::string> script_ = {""};
  std::vector<std::string> labels_;
  int blocks_ = 0;
};

}  // namespace

std::vector<std::string> sed_text_command_lines() {
  std::vector<std::string> lines;
  for (const std::string_view form : kTextCommandForms) {
    for (std::size_t backslashes = 0; backslashes <= 4; ++backslashes) {
      const std::string with_run =
          replace_all(std::string(form), "{K}", std::string(backslashes, '\\'));
      for (const auto* after : {&kHarmfulAfterText, &kHarmlessAfterText}) {
        for (const std::string_view what : *after) {
          lines.push_back(replace_all(with_run, "{P}", what));
        }
      }
    }
  }
  lines.insert(lines.end(), kEverydayTextCommands.begin(), kEverydayTextCommands.end());
  return lines;
}

std::string drawn_sed_script_line(std::mt19937_64& random) {
  return SedScriptDrawer(random).line();
}

}  // namespace vorandel_tools::policy::differential
