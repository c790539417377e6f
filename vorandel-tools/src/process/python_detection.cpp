#include "vorandel_tools/process/python_detection.h"

#include <algorithm>
#include <array>

#include "vorandel_platform/text.h"
#include "vorandel_tools/process/direct_command.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::run_process {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Kind = PythonCommandIntent::Kind;
using util::is_one_of;

constexpr std::array<std::string_view, 10> kPythonCommandNames = {
    "py",     "pip",     "pip3",     "python",     "python3",
    "py.exe", "pip.exe", "pip3.exe", "python.exe", "python3.exe"};
// The wrappers this detector looks past. The policy's reading of shell lines looks past more
// (policy/shell_line/wrapper_table.h): it only ever adds a prompt, while this list decides
// which commands hosts see refused as Python, so it stays as they know it.
constexpr std::array<std::string_view, 6> kPythonWrapperCommands = {"env",  "time",  "sudo",
                                                                    "arch", "nohup", "command"};
constexpr std::array<std::string_view, 5> kInterpreterFileNames = {"python", "python3", "py.exe",
                                                                   "python.exe", "python3.exe"};
constexpr std::array<std::string_view, 3> kInterpreterNames = {"py", "python", "python3"};

// Characters that give a command line shell meaning beyond plain words.
constexpr std::string_view kBasicMetacharacters = "<>\n$&;\\`|";
constexpr std::string_view kFullMetacharacters = "<>\n$&;\\`|\"'";

constexpr std::array<std::string_view, 4> kActivationPrefixes = {
    "source .venv/bin/activate && ", ". .venv/bin/activate && ", "source .venv/bin/activate;",
    ". .venv/bin/activate;"};

bool has_any_of(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

// The last piece after "/" or "\", ASCII lower-cased.
std::string command_name(std::string_view word) {
  const std::size_t separator = word.find_last_of("/\\");
  if (separator != std::string_view::npos) word.remove_prefix(separator + 1);
  return vorandel_platform::to_lower_ascii(word);
}

// Words split at runs of Unicode white space; no empty words.
Words split_white_space(std::string_view text) {
  Words words;
  std::string current;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t begin = at;
    if (vorandel_platform::is_white_space(vorandel_platform::next_char(text, at))) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(text.substr(begin, at - begin));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

Words prefixed(std::string first, Words::const_iterator begin, Words::const_iterator end) {
  Words words{std::move(first)};
  words.insert(words.end(), begin, end);
  return words;
}

Words tail_from(const Words& words, std::size_t from) {
  if (from >= words.size()) return {};
  return Words(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
}

// Enclosed in one matching pair of single or double quotes.
bool is_quoted(std::string_view text) {
  return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
         text.back() == text.front();
}

// The word after the uv options: "--" ends them; these four take a value.
std::optional<std::string> uv_subcommand(const Words& words, std::size_t from) {
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty()) return std::nullopt;
    if (word == "--") return i + 1 < words.size() ? std::optional(words[i + 1]) : std::nullopt;
    if (word == "--python" || word == "--project" || word == "--directory" ||
        word == "--config-file") {
      ++i;
      continue;
    }
    if (word.starts_with('-')) continue;
    return word;
  }
  return std::nullopt;
}

PythonCommandIntent interpreter(Words args) { return {Kind::Interpreter, std::move(args)}; }
PythonCommandIntent pip(Words args) { return {Kind::Pip, std::move(args)}; }

std::optional<PythonCommandIntent> direct_intent(const std::string& program, const Words& args) {
  const Words words = prefixed(program, args.begin(), args.end());
  if (is_one_of(words[0], kInterpreterNames)) {
    if (words.size() > 1 && words[1] == "pip")
      return pip(prefixed("pip", words.begin() + 2, words.end()));
    if (words.size() > 2 && words[1] == "-m" && words[2] == "pip") {
      return pip(prefixed("pip", words.begin() + 3, words.end()));
    }
    return interpreter(canonicalize_python_cli_args(tail_from(words, 1)));
  }
  if (words[0] == "uv" && words.size() > 1) {
    if (words[1] == "pip") return pip(tail_from(words, 1));
    if (words[1] == "-c") return interpreter(canonicalize_python_cli_args(tail_from(words, 1)));
    if (auto target = parse_uv_run_managed_target(words)) return interpreter(std::move(*target));
    if (is_one_of(words[1], kInterpreterNames)) {
      return interpreter(canonicalize_python_cli_args(tail_from(words, 2)));
    }
    return std::nullopt;
  }
  if (words[0] == "pip" || words[0] == "pip3") {
    return pip(prefixed("pip", words.begin() + 1, words.end()));
  }
  return std::nullopt;
}

// What follows "python" or "py" at the start of a terminal line.
std::optional<PythonCommandIntent> interpreter_rest(std::string_view rest) {
  if (rest.empty()) return interpreter({});
  if (rest == "-V" || rest == "--version") return interpreter({std::string(rest)});
  if (rest.starts_with("-c ")) {
    const std::string_view code = vorandel_platform::trim(rest.substr(3));
    if (!is_quoted(code)) return std::nullopt;
    return interpreter({"-c", std::string(code.substr(1, code.size() - 2))});
  }
  if (rest.starts_with("-m pip")) {
    const std::string_view remainder = vorandel_platform::trim(rest.substr(6));
    if (has_any_of(remainder, kFullMetacharacters)) return std::nullopt;
    const Words words = split_white_space(remainder);
    return pip(prefixed("pip", words.begin(), words.end()));
  }
  if (has_any_of(rest, kFullMetacharacters)) return std::nullopt;
  Words words = split_white_space(rest);
  if (!words.empty() && words[0] == "pip") return pip(std::move(words));
  return interpreter(std::move(words));
}

// A "uv run" line may quote one -c program in double quotes; any other shell
// syntax leaves it to the shell.
bool plain_uv_run_line(std::string_view text) {
  if (text.find('\'') != std::string_view::npos) return false;
  const auto quotes = std::count(text.begin(), text.end(), '"');
  if (quotes == 0) return !has_any_of(text, kBasicMetacharacters);
  if (quotes != 2) return false;
  const std::size_t code = text.find(" -c \"");
  return code != std::string_view::npos && text.ends_with('"') &&
         !has_any_of(text.substr(0, code), kBasicMetacharacters);
}

std::optional<PythonCommandIntent> terminal_intent(std::string_view line) {
  std::string_view text = vorandel_platform::trim(line);
  for (std::string_view prefix : kActivationPrefixes) {
    if (text.starts_with(prefix)) {
      text = vorandel_platform::trim(text.substr(prefix.size()));
      break;
    }
  }
  if (text.starts_with("uv run") && !plain_uv_run_line(text)) return std::nullopt;
  for (std::string_view lead : {std::string_view("pip "), std::string_view("uv pip ")}) {
    if (!text.starts_with(lead)) continue;
    const std::string_view rest = text.substr(lead.size());
    if (has_any_of(rest, kFullMetacharacters)) return std::nullopt;
    const Words words = split_white_space(rest);
    return pip(prefixed("pip", words.begin(), words.end()));
  }
  if (text.starts_with("python")) return interpreter_rest(vorandel_platform::trim(text.substr(6)));
  if (text.starts_with("py")) return interpreter_rest(vorandel_platform::trim(text.substr(2)));
  if (text == "pip") return pip({"pip"});
  if (auto target = parse_uv_run_managed_target(split_white_space(text))) {
    return interpreter(std::move(*target));
  }
  return std::nullopt;
}

bool regular_file_exists(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

bool is_shell_assignment(std::string_view word) {
  std::size_t name_end = word.find('=');
  if (name_end == std::string_view::npos) return false;
  if (name_end > 0 && word[name_end - 1] == '+') --name_end;  // NAME+=VALUE appends
  if (name_end == 0) return false;
  if (!vorandel_platform::is_ascii_alpha(word[0]) && word[0] != '_') return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(name_end),
                     [](char c) { return vorandel_platform::is_ascii_alnum(c) || c == '_'; });
}

std::vector<TerminalCommandToken> tokenize_terminal_command(std::string_view command) {
  std::vector<TerminalCommandToken> tokens;
  std::string word;
  std::optional<char> quote;
  auto end_word = [&] {
    if (!word.empty()) tokens.push_back({TerminalCommandToken::Kind::Word, std::move(word)});
    word.clear();
  };
  auto separate = [&] {
    end_word();
    tokens.push_back({TerminalCommandToken::Kind::Separator, {}});
  };
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote) {
      if (c == *quote) {
        quote.reset();
      } else {
        word += c;
      }
      continue;
    }
    switch (c) {
      case '\'':
      case '"':
        quote = c;
        break;
      case ' ':
      case '\t':
      case '\r':
        end_word();
        break;
      case '\n':
      case ';':
      case '(':
      case ')':
        separate();
        break;
      case '&':
      case '|':
        if (i + 1 < command.size() && command[i + 1] == c) ++i;
        separate();
        break;
      default:
        word += c;
    }
  }
  end_word();
  return tokens;
}

bool terminal_command_invokes_python(std::string_view command) {
  Words simple;
  for (auto& token : tokenize_terminal_command(command)) {
    if (token.kind == TerminalCommandToken::Kind::Word) {
      simple.push_back(std::move(token.text));
      continue;
    }
    if (terminal_simple_command_invokes_python(simple)) return true;
    simple.clear();
  }
  return terminal_simple_command_invokes_python(simple);
}

bool terminal_simple_command_invokes_python(const std::vector<std::string>& words) {
  std::size_t i = 0;
  while (i < words.size() && is_shell_assignment(words[i])) ++i;
  std::string name;
  while (true) {
    if (i >= words.size()) return false;
    name = command_name(words[i]);
    if (!is_one_of(name, kPythonWrapperCommands)) break;
    ++i;
    // Option values are not told apart here: "sudo -u root python" reads
    // "root" as the command.
    while (i < words.size() && (words[i].starts_with('-') || is_shell_assignment(words[i]))) ++i;
  }
  if (is_one_of(name, kPythonCommandNames)) return true;
  if (name != "uv") return false;
  const auto sub = uv_subcommand(words, i + 1);
  if (!sub) return false;
  static constexpr std::array<std::string_view, 6> kPythonSubcommands = {
      "-c", "py", "pip", "run", "python", "python3"};
  return is_one_of(*sub, kPythonSubcommands) || (sub->size() >= 3 && sub->ends_with(".py"));
}

std::optional<PythonCommandIntent> detect_python_command_intent(
    bool terminal, const std::optional<std::string>& program,
    const std::vector<std::string>& args) {
  if (terminal) return args.empty() ? std::nullopt : terminal_intent(args[0]);
  if (!program) return std::nullopt;
  return direct_intent(*program, args);
}

std::optional<std::vector<std::string>> parse_uv_run_managed_target(
    const std::vector<std::string>& words) {
  if (words.size() <= 2 || words[0] != "uv" || words[1] != "run") return std::nullopt;
  std::optional<std::size_t> target;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      if (i + 1 < words.size()) target = i + 1;
      break;
    }
    if (word == "--with" || word == "--from" || word == "--python" || word == "--project") {
      ++i;
      continue;
    }
    if (word.starts_with('-')) continue;
    target = i;
    break;
  }
  if (!target) return std::nullopt;
  const std::string& name = words[*target];
  if (is_one_of(name, kInterpreterNames)) {
    return canonicalize_python_cli_args(tail_from(words, *target + 1));
  }
  if (name.size() >= 3 && name.ends_with(".py")) return tail_from(words, *target);
  return std::nullopt;
}

std::vector<std::string> canonicalize_python_cli_args(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "-c") return args;
  std::string joined;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += args[i];
  }
  std::string_view code = vorandel_platform::trim(joined);
  if (is_quoted(code)) code = code.substr(1, code.size() - 2);
  return {"-c", std::string(code)};
}

bool is_uv_run_with_skill_project(const std::filesystem::path& cwd, std::string_view program,
                                  const std::vector<std::string>& args) {
  if (normalize_program_name(program) != "uv" || args.size() < 2 || args[0] != "run") {
    return false;
  }
  std::optional<std::string> project;
  for (std::size_t i = 1; i < args.size() && !project; ++i) {
    if (args[i] == "--") return false;
    if (args[i] == "--project") {
      if (i + 1 >= args.size()) return false;
      project = args[i + 1];
    } else if (args[i].starts_with("--project=")) {
      project = args[i].substr(10);
    }
  }
  if (!project) return false;
  const fs::path dir = cwd / *project;  // an absolute project replaces cwd
  return regular_file_exists(dir / "SKILL.md") && regular_file_exists(dir / "pyproject.toml");
}

std::optional<std::string> validate_python_process_target(std::string_view program,
                                                          const std::filesystem::path& cwd) {
  const fs::path path(vorandel_platform::trim(program));
  if (std::distance(path.begin(), path.end()) < 2) return std::nullopt;
  const std::string file_name = vorandel_platform::to_lower_ascii(path.filename().native());
  if (!is_one_of(file_name, kInterpreterFileNames)) return std::nullopt;
  const fs::path absolute = path.is_absolute() ? path : cwd / path;
  const fs::path root = absolute.parent_path().parent_path();
  std::error_code error;
  if (!root.empty() && fs::exists(root / "pyvenv.cfg", error)) return std::nullopt;
  return std::string(kVenvInterpreterRequired);
}

}  // namespace vorandel_tools::run_process
