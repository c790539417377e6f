// What xargs makes of input the line gives it in full (see xargs_input.h).

#include "policy/shell_line/xargs_input.h"

#include <algorithm>

#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// Past this much input, or this many runs, the input is not followed: xargs
// may cut it into runs by their length, as the reading does not.
constexpr std::size_t kMaxInput = 2048;
constexpr std::size_t kMaxRuns = 16;

// How xargs shares its items among runs.
struct Options {
  std::optional<char> delimiter;  // -d, -0: items apart at it alone
  std::optional<std::string> eof;
  std::optional<std::size_t> max_args;
  std::optional<std::size_t> max_lines;
  std::optional<std::string> replaced;
  bool no_run_if_empty = false;
};

// -d's character: itself, or an escape GNU's xargs decodes.
std::optional<char> delimiter_of(std::string_view text) {
  if (text.size() == 1) return text.front();
  if (text.size() == 2 && text.front() == '\\') {
    switch (text[1]) {
      case 'n':
        return '\n';
      case 't':
        return '\t';
      case '0':
        return '\0';
      case '\\':
        return '\\';
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> count_of(std::string_view text) {
  if (!all_digits(text) || text.size() > 6) return std::nullopt;
  const std::size_t count = std::stoul(std::string(text));
  if (count == 0) return std::nullopt;
  return count;
}

std::optional<Options> options_of(std::span<const WrapperOption> given) {
  Options options;
  int batches = 0;
  for (const WrapperOption& option : given) {
    if (option.value && !is_literal(*option.value)) return std::nullopt;
    const std::optional<std::string> value =
        option.value ? std::optional<std::string>(option.value->text) : std::nullopt;
    if (is_option(option, {"0", "--null"})) {
      options.delimiter = '\0';
    } else if (is_option(option, {"d", "--delimiter"})) {
      options.delimiter = delimiter_of(value.value_or(""));
      if (!options.delimiter) return std::nullopt;
    } else if (is_option(option, {"E", "e", "--eof"})) {
      // "-e" alone, or an empty string, is no end of input.
      options.eof = value && !value->empty() ? value : std::nullopt;
    } else if (is_option(option, {"I", "i", "--replace"})) {
      options.replaced = value.value_or("{}");
      ++batches;
    } else if (is_option(option, {"L", "l", "--max-lines"})) {
      options.max_lines = count_of(value.value_or("1"));
      if (!options.max_lines) return std::nullopt;
      ++batches;
    } else if (is_option(option, {"n", "--max-args"})) {
      options.max_args = count_of(value.value_or(""));
      if (!options.max_args) return std::nullopt;
      ++batches;
    } else if (is_option(option, {"r", "--no-run-if-empty"})) {
      options.no_run_if_empty = true;
    } else if (!is_option(option, {"a", "--arg-file", "x", "--exit", "t", "--verbose", "p",
                                   "--interactive", "P", "--max-procs", "o", "--open-tty",
                                   "--process-slot-var", "--show-limits"})) {
      return std::nullopt;  // -s, --help, --version, ...
    }
  }
  // Which of -n, -L and -I counts, given together, is not followed; nor is
  // -L over items apart at a character.
  if (batches > 1 || (options.max_lines && options.delimiter)) return std::nullopt;
  return options;
}

// Reads input as xargs reads quotes and backslashes, a character at a time.
struct Unquoting {
  char quote = '\0';
  bool escaped = false;

  // Whether `c` belongs to the item read (its text added to `text`, but for
  // a quote or a backslash that only quotes): false for a blank or a
  // newline outside quotes and after no backslash, which ends an item.
  bool take(char c, std::string& text) {
    if (quote != '\0') {
      if (c == quote) {
        quote = '\0';
      } else {
        text += c;
      }
    } else if (escaped) {
      text += c;
      escaped = false;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      return false;
    } else {
      text += c;
    }
    return true;
  }
};

// The items of the input, each with the line it ends, as xargs reads them
// apart: at the delimiter alone, or at blanks and newlines outside quotes
// and after no backslash. Reading stops at the end-of-input string, or
// at a quote not closed on its line (GNU's xargs runs what it read
// before). `line_ends[i]` is true where item i ends a line that counts for
// -L: one not ended by a blank.
struct Items {
  std::vector<std::string> items;
  std::vector<bool> line_ends;
};

Items items_of(std::string_view input, const Options& options) {
  Items out;
  std::string item;
  if (options.delimiter) {
    for (std::size_t at = 0; at < input.size(); ++at) {
      if (input[at] != *options.delimiter) {
        item += input[at];
        continue;
      }
      if (options.eof && item == *options.eof) return out;
      out.items.push_back(std::exchange(item, {}));
      out.line_ends.push_back(false);
    }
    if (!item.empty() && !(options.eof && item == *options.eof)) {
      out.items.push_back(std::move(item));
      out.line_ends.push_back(false);
    }
    return out;
  }
  Unquoting unquoting;
  bool open = false;  // an item begun (a quote begins one, even an empty one)
  // Ends the item read, if any; false where it is the end-of-input string.
  const auto end_item = [&] {
    if (!open) return true;
    if (options.eof && item == *options.eof) return false;
    out.items.push_back(std::exchange(item, {}));
    out.line_ends.push_back(false);
    open = false;
    return true;
  };
  for (std::size_t at = 0; at < input.size(); ++at) {
    const char c = input[at];
    if (c == '\n' && unquoting.quote != '\0') return out;  // a quote not closed on its line
    if (unquoting.take(c, item)) {
      open = true;
      continue;
    }
    if (!end_item()) return out;
    // A line a blank ends carries on into the next: no line of its own.
    const bool carried = at > 0 && (input[at - 1] == ' ' || input[at - 1] == '\t');
    if (c == '\n' && !carried && !out.items.empty()) out.line_ends.back() = true;
  }
  if (unquoting.quote == '\0' && end_item() && !out.items.empty()) out.line_ends.back() = true;
  return out;
}

// With -I: each line of input, its blanks before it left out, its quotes
// read; one run each, lines of no text left out.
std::vector<std::string> lines_of(std::string_view input, const Options& options) {
  std::vector<std::string> lines;
  if (options.delimiter) {
    for (std::string& item : items_of(input, options).items) {
      if (!item.empty()) lines.push_back(std::move(item));
    }
    return lines;
  }
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    std::string_view line = input.substr(start, end - start);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    std::string text;
    Unquoting unquoting;
    // Blanks are the line's own.
    for (const char c : line) {
      if (!unquoting.take(c, text)) text += c;
    }
    if (unquoting.quote != '\0') break;  // not closed on its line: the input ends
    if (options.eof && text == *options.eof) break;
    if (!text.empty()) lines.push_back(std::move(text));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<XargsRuns> xargs_runs(std::span<const WrapperOption> given, std::string_view input) {
  const auto options = options_of(given);
  if (!options || input.size() > kMaxInput) return std::nullopt;
  XargsRuns out;
  if (options->replaced) {
    out.replaced = options->replaced;
    for (std::string& line : lines_of(input, *options)) out.runs.push_back({std::move(line)});
  } else {
    Items items = items_of(input, *options);
    std::vector<std::string> run;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < items.items.size(); ++i) {
      run.push_back(std::move(items.items[i]));
      lines += items.line_ends[i] ? 1 : 0;
      const bool full = (options->max_args && run.size() == *options->max_args) ||
                        (options->max_lines && lines == *options->max_lines);
      if (full) {
        out.runs.push_back(std::exchange(run, {}));
        lines = 0;
      }
    }
    if (!run.empty()) out.runs.push_back(std::move(run));
    // GNU's xargs runs the command once on no input at all.
    if (out.runs.empty() && !options->no_run_if_empty) out.runs.emplace_back();
  }
  if (out.runs.size() > kMaxRuns) return std::nullopt;
  return out;
}

std::optional<std::vector<std::vector<Word>>> xargs_commands(std::vector<Word> command,
                                                             const XargsRuns& runs) {
  if (command.empty()) command.push_back(literal_word("echo"));
  if (runs.replaced) {
    std::size_t replacing = 0;
    for (const Word& word : command) {
      if (word.text.find(*runs.replaced) == std::string::npos) continue;
      if (!is_literal(word) || ++replacing > 5) return std::nullopt;
    }
  }
  std::vector<std::vector<Word>> commands;
  for (const std::vector<std::string>& arguments : runs.runs) {
    std::vector<Word>& run = commands.emplace_back(command);
    if (!runs.replaced) {
      for (const std::string& argument : arguments) run.push_back(literal_word(argument));
      continue;
    }
    for (Word& word : run) {
      if (word.text.find(*runs.replaced) == std::string::npos) continue;
      std::string text = word.text;
      for (std::size_t found = text.find(*runs.replaced); found != std::string::npos;
           found = text.find(*runs.replaced, found + arguments.front().size())) {
        text.replace(found, runs.replaced->size(), arguments.front());
      }
      if (text.size() > 255) return std::nullopt;
      word = literal_word(std::move(text));
    }
  }
  return commands;
}

}  // namespace vorandel_tools::policy::shell_line
