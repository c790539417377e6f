// ed's commands (GNU ed 1.19 and the BSD ed of macOS), read for what they
// run.

#include <cctype>
#include <string>

#include "policy/shell_line/programs/editor_commands.h"
#include "policy/shell_line/programs/program_values.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// The end of a pattern or a replacement from `i`, up to its unescaped
// delimiter.
std::size_t ed_delimited(std::string_view text, std::size_t i, char delimiter) {
  for (; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == delimiter) {
      return i;
    }
  }
  return text.size();
}

class EdReader {
 public:
  explicit EdReader(const Word& value) : value_(value) {}

  std::vector<ValueRun> result() {
    if (unreadable_) return unreadable(value_);
    return std::move(runs_);
  }

  // A command; whether the lines after it are text up to ".".
  bool command(std::string_view line);

 private:
  void shell(std::string_view command) {
    // "!!" repeats the last command; "!" alone starts a shell.
    if (command.empty() || command.starts_with('!')) {
      unreadable_ = true;
      return;
    }
    runs_.push_back({Use::ShellLine, literal_word(std::string(command))});
  }

  const Word& value_;
  std::vector<ValueRun> runs_;
  bool unreadable_ = false;
  int depth_ = 0;
};

bool EdReader::command(std::string_view line) {
  std::size_t i = 0;
  // Its addresses: numbers, ".", "$", offsets, marks, patterns.
  while (i < line.size()) {
    const char c = line[i];
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        std::string_view(".$,;+-^ \t").find(c) != std::string_view::npos) {
      ++i;
    } else if (c == '\'') {
      i += 2;
    } else if (c == '/' || c == '?') {
      i = ed_delimited(line, i + 1, c);
      if (i < line.size()) ++i;
    } else {
      break;
    }
  }
  if (i >= line.size()) return false;  // prints the line addressed
  const char name = line[i++];
  const std::string_view rest = line.substr(i);
  std::string_view argument = rest;
  while (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t')) {
    argument.remove_prefix(1);
  }
  switch (name) {
    case '!':
      shell(rest);
      return false;
    case 'e':
    case 'E':
    case 'r':
    case 'w':
    case 'W':
      if (name == 'w' && rest.starts_with('q')) {
        argument.remove_prefix(std::min<std::size_t>(1, argument.size()));
        while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
      }
      if (argument.starts_with('!')) shell(argument.substr(1));
      return false;
    case 'a':
    case 'i':
    case 'c':
      return true;
    case 'g':
    case 'v':
    case 'G':
    case 'V': {
      if (rest.empty()) return false;
      const std::size_t end = ed_delimited(rest, 1, rest.front());
      if (end >= rest.size()) return false;
      // The commands for each line it matches, one a line (each but the
      // last ending in a backslash); G and V read them from the input,
      // which is read line by line already.
      if (++depth_ > 4) {
        unreadable_ = true;
        return false;
      }
      std::string_view commands = rest.substr(end + 1);
      while (!unreadable_) {
        const std::size_t newline = std::min(commands.find('\n'), commands.size());
        std::string_view one = commands.substr(0, newline);
        if (one.ends_with('\\')) one.remove_suffix(1);
        command(one);
        if (newline >= commands.size()) break;
        commands.remove_prefix(newline + 1);
      }
      --depth_;
      return false;
    }
    case 's':
    case 'f':
    case 'k':
    case 'm':
    case 't':
    case 'j':
    case 'l':
    case 'n':
    case 'p':
    case 'P':
    case 'q':
    case 'Q':
    case 'u':
    case 'x':
    case 'y':
    case 'z':
    case 'd':
    case '=':
    case 'h':
    case 'H':
    case '#':
      return false;
    default:
      unreadable_ = true;
      return false;
  }
}

// Whether a line ends in a backslash that escapes its newline: the command
// goes on on the next line (a replacement's, a global command's list).
bool ed_continues(std::string_view line) {
  std::size_t backslashes = 0;
  while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

}  // namespace

std::vector<ValueRun> ed_commands(const Word& value) {
  EdReader reader(value);
  bool in_text = false;
  const std::string_view text = value.text;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t newline = std::min(text.find('\n', from), text.size());
    if (in_text) {
      in_text = text.substr(from, newline - from) != ".";
      from = newline + 1;
      continue;
    }
    while (newline < text.size() && ed_continues(text.substr(from, newline - from))) {
      newline = std::min(text.find('\n', newline + 1), text.size());
    }
    in_text = reader.command(text.substr(from, newline - from));
    from = newline + 1;
  }
  return reader.result();
}

}  // namespace vorandel_tools::policy::shell_line
