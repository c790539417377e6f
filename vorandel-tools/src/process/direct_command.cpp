/*
 * Works out the program to start and its arguments when a call may hold a whole command line in
 * one string. Such a string is split into words only where its program, without directories,
 * letter case or a Windows ending, is one of a few Python tools; for other programs the arguments
 * pass through untouched. The split honours quotes and backslashes, and its failure becomes the
 * failure of the whole call.
 */
#include "vorandel_tools/process/direct_command.h"

#include <array>

#include "vorandel_platform/text.h"

namespace vorandel_tools::run_process {
namespace {

using vorandel_platform::Failure;

constexpr std::array<std::string_view, 4> kWindowsEndings = {".exe", ".cmd", ".bat", ".ps1"};
constexpr std::array<std::string_view, 4> kPythonFamily = {"uv", "pip", "python", "python3"};

bool ends_with(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool is_python_family(const std::optional<std::string>& name) {
  if (!name) return false;
  for (std::string_view member : kPythonFamily) {
    if (*name == member) return true;
  }
  return false;
}

// The text up to the first white space after any leading white space.
std::string_view first_word(std::string_view text) {
  const std::string_view rest = vorandel_platform::trim_start(text);
  std::size_t end = 0;
  while (end < rest.size()) {
    // next_char moves the index it is given past the character, so it works on a copy: `end`
    // advances only once the character is known not to be white space.
    std::size_t next = end;
    if (vorandel_platform::is_white_space(vorandel_platform::next_char(rest, next))) break;
    end = next;
  }
  return rest.substr(0, end);
}

bool has_space(std::string_view text) { return text.find(' ') != std::string_view::npos; }

}  // namespace

std::optional<std::string> program_base_name(std::string_view program) {
  const std::string_view trimmed = vorandel_platform::trim(program);
  if (trimmed.empty()) return std::nullopt;
  // With no separator this is npos, and npos + 1 wraps to 0, which never equals the size of a
  // non-empty text, so the test below is false before it indexes with npos.
  std::size_t separator = trimmed.find_last_of("/\\");
  // A backslash that ends the text separates nothing: on a POSIX system
  // it is part of the file's name (the program of "d=/dev\\" is "dev\\").
  if (separator + 1 == trimmed.size() && trimmed[separator] == '\\') {
    separator = trimmed.find_last_of('/');
  }
  std::string_view last =
      separator == std::string_view::npos ? trimmed : trimmed.substr(separator + 1);
  // A text ending in "/" has nothing after its last separator and is kept whole: "bin/" stays
  // "bin/".
  if (last.empty()) last = trimmed;
  return vorandel_platform::to_lower_ascii(last);
}

std::optional<std::string> normalize_program_name(std::string_view program) {
  std::optional<std::string> base = program_base_name(program);
  if (!base) return std::nullopt;
  std::string name = std::move(*base);
  for (std::string_view ending : kWindowsEndings) {
    if (name.size() > 3 && ends_with(name, ending)) {
      name.resize(name.size() - ending.size());
      // At most one ending is cut: "uv.exe.cmd" becomes "uv.exe".
      break;
    }
  }
  return name;
}

vorandel_platform::Result<std::vector<std::string>> parse_python_compat_words(
    std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_single = false;
  bool in_double = false;
  for (std::size_t i = 0; i < text.size();) {
    // The start is kept because next_char moves `i` on; the slice between them copies a character
    // of several bytes whole.
    const std::size_t start = i;
    const char32_t c = vorandel_platform::next_char(text, i);
    if (c == U'\'' && !in_double) {
      // A quote switches the state without ending the word, so a"b c"d is read as the one word "ab
      // cd".
      in_single = !in_single;
    } else if (c == U'"' && !in_single) {
      in_double = !in_double;
    } else if (c == U'\\' && !in_single) {
      if (i < text.size()) {
        const std::size_t escaped = i;
        vorandel_platform::next_char(text, i);
        word.append(text.substr(escaped, i - escaped));
      } else {
        word += '\\';  // a trailing backslash stays
      }
    } else if (!in_single && !in_double && vorandel_platform::is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string holds an unspecified value, so it is cleared before the next word is
      // built in it.
      word.clear();
    } else {
      word.append(text.substr(start, i - start));
    }
  }
  if (in_single || in_double) return Failure{std::string(kUnmatchedQuotesError)};
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

vorandel_platform::Result<DirectCommand> infer_direct_program_and_args(
    const std::optional<std::string>& program, const std::vector<std::string>& args) {
  if (program) {
    // A lone argument may be a whole argument line: "python" with "-m pip list" becomes three
    // arguments. With two or more, the caller has already split them.
    if (args.size() == 1 && is_python_family(normalize_program_name(*program))) {
      const std::string_view item = vorandel_platform::trim(args.front());
      if (!item.empty() && has_space(item)) {
        auto words = parse_python_compat_words(item);
        if (!words) return Failure{std::move(words).error()};
        return DirectCommand{*program, std::move(*words)};
      }
    }
    return DirectCommand{*program, args};
  }
  if (args.empty()) return Failure{std::string(kMissingProgramError)};

  const std::string& first = args.front();
  // With no program given, the first argument may hold the program and its arguments together.
  // Only its first word is tested, so "/usr/bin/pip install x" is split while a path with a space
  // to some other program stays in one piece.
  if (has_space(first) && is_python_family(normalize_program_name(first_word(first)))) {
    auto words = parse_python_compat_words(first);
    if (!words) return Failure{std::move(words).error()};
    if (words->empty()) return Failure{std::string(kMissingProgramError)};
    DirectCommand command{std::move(words->front()), {}};
    command.args.assign(std::make_move_iterator(words->begin() + 1),
                        std::make_move_iterator(words->end()));
    // Later arguments follow the split words unsplit: "uv pip install" and "a b" start uv with
    // "pip", "install" and "a b".
    command.args.insert(command.args.end(), args.begin() + 1, args.end());
    return command;
  }
  return DirectCommand{first, std::vector<std::string>(args.begin() + 1, args.end())};
}

}  // namespace vorandel_tools::run_process
