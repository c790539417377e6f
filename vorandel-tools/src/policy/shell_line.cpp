#include "policy/shell_line.h"

#include <algorithm>
#include <utility>

#include "policy/wrapper_commands.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/process/python_detection.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// Substitutions and shell strings nested deeper than this are not read; the
// line is then opaque. Keeps the reading's stack small whatever the line.
constexpr int kMaxNesting = 32;
// More directories than this, and the places below them are not followed.
constexpr std::size_t kMaxDirectories = 16;
// A line writing more distinct places than this is not judged place by place.
constexpr std::size_t kMaxWrittenPlaces = 64;

bool contains(std::string_view characters, char c) {
  return characters.find(c) != std::string_view::npos;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c));
  });
}

// One word of a command, quotes and escapes removed; expansions stay as
// written, since their value is known only when the line runs.
struct Word {
  std::string text;
  bool quoted = false;   // some part was quoted or escaped
  bool expands = false;  // holds an expansion ($X, $(...), `...`, ...)
  bool globs = false;    // may become other words: unquoted "*", "?", "[...]", "{a,b}"
  bool tilde = false;    // begins with an unquoted "~"
};

// The rest of a word from a byte on, with the word's marks.
Word part_of(const Word& word, std::size_t from) {
  Word part = word;
  part.text = word.text.substr(std::min(from, word.text.size()));
  part.tilde = word.tilde && from == 0;
  return part;
}

// A redirection that opens a file for writing.
struct OutputRedirection {
  std::string op;  // as written: ">", ">>", ">|", "<>", "&>", "&>>", ">&"
  Word target;
};

// Every directory relative places may land in: where the line starts and
// each directory a "cd" may have led to so far. Whether a "cd" ran, and
// whether it succeeded, depends on what runs before it, so each of them
// counts from its "cd" on, whatever separators, conditions or subshells
// stand around it. None once one of them cannot be known.
using Directories = std::optional<std::vector<fs::path>>;

struct Context {
  Reading& out;
  std::optional<fs::path> home;
  bool cd_searches;
};

enum class Syntax { Shell, ArgumentList };

void take_command(Context& context, const std::vector<Word>& words,
                  const std::vector<OutputRedirection>& writes, Syntax syntax, bool in_shell_line,
                  Directories& directories, int nesting);
void read_line(Context& context, std::string_view line, Directories directories, int nesting);

// The places a word may name: "~" and "~/..." below the home directory, an
// absolute path as it is, a relative one below each directory. None when
// that cannot be known.
std::optional<std::vector<fs::path>> places_of(const Word& word, const Directories& directories,
                                               const Context& context) {
  if (word.expands || word.globs) return std::nullopt;
  const std::string_view text = word.text;
  if (word.tilde) {
    const std::size_t slash = text.find('/');
    // "~user", "~+" and "~-" name other directories.
    if (text.substr(0, slash) != "~" || !context.home) return std::nullopt;
    if (slash == std::string_view::npos) return std::vector{*context.home};
    return std::vector{*context.home / text.substr(slash + 1)};
  }
  const fs::path path(text);
  if (path.is_absolute()) return std::vector{path};
  if (!directories) return std::nullopt;
  std::vector<fs::path> places;
  for (const fs::path& directory : *directories) places.push_back(directory / path);
  return places;
}

// Adds the places to the directories the line may be in.
void add_directories(const std::optional<std::vector<fs::path>>& places, Directories& directories) {
  if (!places || !directories) {
    directories.reset();
    return;
  }
  for (const fs::path& place : *places) {
    if (std::find(directories->begin(), directories->end(), place) == directories->end()) {
      directories->push_back(place);
    }
  }
  if (directories->size() > kMaxDirectories) directories.reset();
}

// The devices that stand for a stream: writing to them leaves no file.
bool is_stream_device(std::string_view text) {
  if (is_one_of(text, {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"})) return true;
  constexpr std::string_view kDescriptors = "/dev/fd/";
  return text.starts_with(kDescriptors) && all_digits(text.substr(kDescriptors.size()));
}

void record_write(Context& context, const Word& target, const Directories& directories) {
  const bool literal = !target.expands && !target.globs;
  if (literal && (target.text.empty() || is_stream_device(target.text))) return;
  const auto places = places_of(target, directories, context);
  if (!places) {
    context.out.opaque = true;
    return;
  }
  std::vector<fs::path>& written = context.out.written;
  for (const fs::path& place : *places) {
    if (std::find(written.begin(), written.end(), place) != written.end()) continue;
    if (written.size() >= kMaxWrittenPlaces) {
      context.out.opaque = true;
      return;
    }
    written.push_back(place);
  }
}

// The index past the options of a command whose options take no value:
// words that start with "-" (not "-" alone); "--" ends them.
std::size_t skip_plain_options(const std::vector<Word>& words, std::size_t i) {
  while (i < words.size()) {
    const std::string& option = words[i].text;
    if (option == "--") return i + 1;
    if (option.size() < 2 || option.front() != '-') return i;
    ++i;
  }
  return i;
}

// Adds where cd or pushd may lead to the directories.
void change_directory(const Context& context, const std::vector<Word>& words, std::size_t i,
                      bool stack, Directories& directories) {
  i = skip_plain_options(words, i);
  if (i >= words.size()) {
    // pushd alone swaps the two directories on top of the stack, both
    // counted already.
    if (stack) return;
    add_directories(context.home ? std::optional(std::vector{*context.home}) : std::nullopt,
                    directories);
    return;
  }
  const Word& target = words[i];
  const std::string& text = target.text;
  // pushd's "+N" and "-N" rotate the stack of directories counted already.
  if (stack && text.size() > 1 && contains("+-", text.front()) &&
      all_digits(std::string_view(text).substr(1))) {
    return;
  }
  // Only a path that starts at "/", "." or ".." is taken as it is.
  const bool searched = context.cd_searches && !target.tilde && !text.starts_with('/') &&
                        text != "." && text != ".." && !text.starts_with("./") &&
                        !text.starts_with("../");
  if (text == "-" || searched) {
    directories.reset();
    return;
  }
  add_directories(places_of(target, directories, context), directories);
}

// The short letters of an option word before any value it holds.
std::string_view option_letters(std::string_view word, const WrapperCommand& wrapper) {
  if (word.size() < 2 || word.front() != '-' || word.starts_with("--")) return {};
  const auto value = option_value(word, wrapper);
  const std::size_t end = value ? value->attached_at.value_or(word.size()) : word.size();
  return word.substr(1, end - 1);
}

// Whether a word is a long option given as any prefix of its name.
bool is_long_option(std::string_view word, std::string_view name) {
  return word.size() > 2 && word.starts_with("--") && name.starts_with(word);
}

// The index of the program a wrapper starts; none when it runs none that
// can be read. Not a wrapper: the index itself. "env -C" and "sudo -D" move
// `run_in`.
std::optional<std::size_t> past_wrapper(Context& context, const std::vector<Word>& words,
                                        std::size_t i, Directories& run_in) {
  const std::string name = normalize_program_name(words[i].text).value_or("");
  const WrapperCommand* wrapper = find_wrapper_command(name);
  if (wrapper == nullptr) return i;
  bool shell_on_input = false;  // sudo -s or -i, doas -s: a shell, with no command its input
  for (++i; i < words.size(); ++i) {
    const Word& word = words[i];
    const std::string& text = word.text;
    if (text == "--") {
      ++i;
      break;
    }
    // env's "-" alone empties the environment, as -i does.
    if (name == "env" && (text == "-" || run_process::is_shell_assignment(text))) continue;
    if (text.size() < 2 || text.front() != '-') break;
    const std::string_view letters = option_letters(text, *wrapper);
    // "command -v x" and "-V" only say what x is.
    if (name == "command" && letters.find_first_of("vV") != std::string_view::npos) {
      return std::nullopt;
    }
    // sudo -e edits the files it is given; a sudo or doas shell runs its
    // command through that shell.
    if (name == "sudo" && (contains(letters, 'e') || is_long_option(text, "--edit"))) {
      context.out.opaque = true;
      return std::nullopt;
    }
    if ((name == "sudo" && (letters.find_first_of("si") != std::string_view::npos ||
                            is_long_option(text, "--shell") || is_long_option(text, "--login"))) ||
        (name == "doas" && contains(letters, 's'))) {
      shell_on_input = true;
    }
    const auto value = option_value(text, *wrapper);
    if (!value) continue;
    const Word value_word = value->attached_at ? part_of(word, *value->attached_at)
                                               : (i + 1 < words.size() ? words[i + 1] : Word{});
    if (!value->attached_at) ++i;
    // "env -S" splits a string of its own; "sudo -R" runs below another root.
    if ((name == "env" && is_one_of(value->name, {"S", "--split-string"})) ||
        (name == "sudo" && is_one_of(value->name, {"R", "--chroot"}))) {
      context.out.opaque = true;
      return std::nullopt;
    }
    if ((name == "env" && is_one_of(value->name, {"C", "--chdir"})) ||
        (name == "sudo" && is_one_of(value->name, {"D", "--chdir"}))) {
      const auto places = places_of(value_word, run_in, context);
      run_in = places;
    }
  }
  i = std::min(i + wrapper->leading_operands, words.size());
  if (shell_on_input && i >= words.size()) context.out.opaque = true;
  return i;
}

void read_string(Context& context, const Word& string, const Directories& directories,
                 int nesting) {
  // What an expansion puts into the string is read by the inner shell as
  // commands too.
  if (string.expands) context.out.opaque = true;
  read_line(context, string.text, directories, nesting + 1);
}

// Whether a script operand makes the shell read what cannot be known before
// the line runs: its input, a pipe, or a file named by an expansion.
bool is_unknown_script(const Word& script) {
  const std::string& text = script.text;
  return script.expands || script.globs || text == "-" ||
         is_one_of(text, {"/dev/stdin", "/proc/self/fd/0"}) || text.starts_with("/dev/fd/") ||
         text.starts_with("/proc/self/fd/");
}

// A shell's arguments: the string of "-c" (also within "-ec", "-xc", ...)
// is read as a line; a shell without one and without a script file reads
// its commands from its input, which cannot be known.
void read_shell_arguments(Context& context, const std::vector<Word>& words, std::size_t i,
                          const Directories& directories, int nesting) {
  bool command_string = false;
  bool from_input = false;
  for (; i < words.size(); ++i) {
    const std::string& text = words[i].text;
    if (text == "--" || text == "-") {
      ++i;
      break;
    }
    if (text == "--command") {
      command_string = true;
      continue;
    }
    if (text.starts_with("--command=")) {
      read_string(context, part_of(words[i], 10), directories, nesting);
      return;
    }
    if (text == "--rcfile" || text == "--init-file") {
      ++i;
      continue;
    }
    if (text.starts_with("--")) continue;
    if (text.size() < 2 || (text.front() != '-' && text.front() != '+')) break;
    std::size_t values = 0;
    for (const char letter : std::string_view(text).substr(1)) {
      if (text.front() == '-' && letter == 'c') command_string = true;
      if (text.front() == '-' && letter == 's') from_input = true;
      if (letter == 'o' || letter == 'O') ++values;  // takes the next word
    }
    i += values;
  }
  if (command_string) {
    if (i < words.size()) read_string(context, words[i], directories, nesting);
    return;
  }
  if (from_input || i >= words.size() || is_unknown_script(words[i])) context.out.opaque = true;
}

// The commands find runs for each file it finds: -exec, -execdir, -ok and
// -okdir up to their ";", or up to a "+" right after a word holding "{}".
void read_find_actions(Context& context, const std::vector<Word>& words, std::size_t i,
                       bool in_shell_line, const Directories& directories, int nesting) {
  while (i < words.size()) {
    const std::string& action = words[i++].text;
    if (!is_one_of(action, {"-exec", "-execdir", "-ok", "-okdir"})) continue;
    std::size_t end = i;
    while (end < words.size() && words[end].text != ";" &&
           !(words[end].text == "+" && end > i &&
             words[end - 1].text.find("{}") != std::string::npos)) {
      ++end;
    }
    // The *dir actions run in the directory of each file found.
    Directories run_in = action.ends_with("dir") ? Directories{} : directories;
    const std::vector<Word> command(words.begin() + static_cast<std::ptrdiff_t>(i),
                                    words.begin() + static_cast<std::ptrdiff_t>(end));
    take_command(context, command, {}, Syntax::ArgumentList, in_shell_line, run_in, nesting + 1);
    i = end + 1;
  }
}

// The files tee writes: its operands.
void record_tee_files(Context& context, const std::vector<Word>& words, std::size_t i,
                      const Directories& directories) {
  bool options_done = false;
  for (; i < words.size(); ++i) {
    const std::string& text = words[i].text;
    if (!options_done && text == "--") {
      options_done = true;
    } else if (options_done || text.size() < 2 || text.front() != '-') {
      record_write(context, words[i], directories);
    }
  }
}

// eval runs its arguments joined with spaces as a line; trap runs its first
// operand as one when the trap fires.
void read_eval_or_trap(Context& context, const std::vector<Word>& words, std::size_t i, bool trap,
                       const Directories& directories, int nesting) {
  if (trap) {
    i = skip_plain_options(words, i);
    if (i < words.size()) read_string(context, words[i], directories, nesting);
    return;
  }
  Word joined;
  for (; i < words.size(); ++i) {
    if (!joined.text.empty()) joined.text += ' ';
    joined.text += words[i].text;
    joined.expands = joined.expands || words[i].expands || words[i].globs;
  }
  read_string(context, joined, directories, nesting);
}

// Whether a word a command may start with is no program but the shell's own.
bool is_reserved_word(std::string_view text) {
  return is_one_of(text, {"!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while",
                          "until", "esac"});
}

bool is_plain(const Word& word) { return !word.quoted && !word.expands; }

// The index of the program of a simple command in shell syntax, past
// reserved words and assignments; none for a compound command's header,
// which runs nothing itself.
std::optional<std::size_t> program_index(const std::vector<Word>& words) {
  std::size_t i = 0;
  while (i < words.size()) {
    const Word& word = words[i];
    const bool plain = is_plain(word);
    if (plain && is_reserved_word(word.text)) {
      ++i;
    } else if (plain && word.text == "function") {
      i += 2;  // and the function's name; its body follows
    } else if (plain && word.text == "coproc") {
      // "coproc NAME" names the coprocess only before a compound command.
      i += i + 2 < words.size() && is_reserved_word(words[i + 2].text) ? 2 : 1;
    } else if (plain && is_one_of(word.text, {"for", "select", "case", "[["})) {
      return std::nullopt;
    } else if (run_process::is_shell_assignment(word.text)) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// Whether the words begin a case command, whose patterns follow.
bool starts_case(const std::vector<Word>& words) {
  for (const Word& word : words) {
    if (!is_plain(word)) return false;
    if (word.text == "case") return true;
    if (!is_reserved_word(word.text)) return false;
  }
  return false;
}

// Whether the words are the "esac" that closes a case command.
bool ends_case(const std::vector<Word>& words) {
  return words.size() == 1 && is_plain(words.front()) && words.front().text == "esac";
}

void take_command(Context& context, const std::vector<Word>& words,
                  const std::vector<OutputRedirection>& writes, Syntax syntax, bool in_shell_line,
                  Directories& directories, int nesting) {
  if (nesting > kMaxNesting) {
    context.out.opaque = true;
    return;
  }
  // From here on "~" and "cd" may lead elsewhere than the start said: HOME
  // and CDPATH change by assignments, loops, read, export and more.
  for (const Word& word : words) {
    if (word.text.find("HOME") != std::string::npos) context.home.reset();
    if (word.text.find("CDPATH") != std::string::npos) context.cd_searches = true;
  }
  for (const auto& write : writes) record_write(context, write.target, directories);

  std::optional<std::size_t> program = std::size_t{0};
  if (syntax == Syntax::Shell) program = program_index(words);
  Directories run_in = directories;
  while (program && *program < words.size()) {
    const Word& word = words[*program];
    if (word.expands || word.globs) break;
    const auto next = past_wrapper(context, words, *program, run_in);
    if (next == program) break;
    program = next;
  }
  if (!program || *program >= words.size()) return;
  const std::size_t i = *program;
  if (words[i].expands || words[i].globs) {
    context.out.opaque = true;  // the program is known only when the line runs
    return;
  }
  const std::optional<std::string> name = normalize_program_name(words[i].text);
  if (!name) return;

  std::string text = *name;
  for (std::size_t arg = i + 1; arg < words.size(); ++arg) text += " " + words[arg].text;
  for (const auto& write : writes) text += " " + write.op + " " + write.target.text;
  context.out.commands.push_back({std::move(text), in_shell_line});

  if (is_posix_shell_name(*name)) {
    read_shell_arguments(context, words, i + 1, run_in, nesting);
  } else if (*name == "find") {
    read_find_actions(context, words, i + 1, in_shell_line, run_in, nesting);
  } else if (*name == "tee") {
    record_tee_files(context, words, i + 1, run_in);
  } else if (*name == "eval" || *name == "trap") {
    read_eval_or_trap(context, words, i + 1, *name == "trap", run_in, nesting);
  } else if (*name == "source" || *name == ".") {
    const std::size_t script = skip_plain_options(words, i + 1);
    if (script < words.size() && is_unknown_script(words[script])) context.out.opaque = true;
  } else if (*name == "cd" || *name == "pushd") {
    change_directory(context, words, i + 1, *name == "pushd", directories);
  }
}

// Reads one shell text: a whole line, or from just after "$(" up to its
// closing ")".
class LineReader {
 public:
  LineReader(Context& context, std::string_view text, Directories& directories, int nesting)
      : context_(context), text_(text), directories_(directories), nesting_(nesting) {}

  // Reads commands to the end of the text or, when `closing`, to the ")"
  // that closes the substitution the text starts in; whether it was found.
  bool read_commands(bool closing);
  // Reads only the substitutions of a text in which nothing else is
  // special, the body of a here-document.
  void read_substitutions_only();
  std::size_t position() const { return pos_; }

 private:
  enum class Kind { Write, Other, DuplicateOrWrite, HereDocument, HereDocumentStrippingTabs };
  struct PendingRedirection {
    Kind kind;
    std::string op;
  };
  struct HereDocument {
    std::string delimiter;
    bool strip_tabs;
    bool expands;  // an unquoted delimiter: the body's substitutions run
  };

  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void skip(std::size_t count) { pos_ = std::min(pos_ + count, text_.size()); }
  void opaque() { context_.out.opaque = true; }
  void start_word() {
    in_word_ = false;
    open_bracket_ = false;
    open_brace_ = false;
  }
  void append(std::string_view part) {
    word_.text += part;
    in_word_ = true;
  }
  // Enters one more level of nesting; past the limit the line is opaque and
  // read no further.
  bool enter() {
    if (nesting_ + depth_ >= kMaxNesting) {
      opaque();
      pos_ = text_.size();
      return false;
    }
    ++depth_;
    return true;
  }
  void leave() { --depth_; }

  void end_word();
  void end_command();
  void read_operator();
  void redirect(Kind kind, std::string op);
  void read_single_quoted();
  void read_double_quoted();
  void read_dollar(bool in_double_quotes);
  void read_ansi_c_quoted();
  void read_backquoted();
  void read_nested_commands();
  void read_arithmetic();
  void read_parameter();
  void read_here_documents();

  Context& context_;
  std::string_view text_;
  std::size_t pos_ = 0;
  Directories& directories_;
  int nesting_;
  int depth_ = 0;           // expansions being read, on top of nesting_
  int open_subshells_ = 0;  // "(" not yet closed
  // The words up to the next ")" are a pattern of a case command, not a
  // command.
  bool expect_pattern_ = false;
  Word word_;
  bool in_word_ = false;
  bool open_bracket_ = false;  // the word has an unquoted "["
  bool open_brace_ = false;    // the word has an unquoted "{"
  std::vector<Word> words_;
  std::vector<OutputRedirection> writes_;
  std::optional<PendingRedirection> pending_;  // waiting for its word
  std::vector<HereDocument> here_documents_;   // bodies start after the next newline
};

bool LineReader::read_commands(bool closing) {
  while (!at_end()) {
    const char c = text_[pos_];
    switch (c) {
      case ' ':
      case '\t':
        end_word();
        ++pos_;
        break;
      case '\n':
        end_command();
        ++pos_;
        read_here_documents();
        break;
      case '#':
        if (in_word_) {
          append("#");
          ++pos_;
        } else {
          pos_ = std::min(text_.find('\n', pos_), text_.size());
        }
        break;
      case '\\':
        if (peek(1) == '\n') {
          skip(2);  // a continued line
        } else if (pos_ + 1 < text_.size()) {
          word_.quoted = true;
          append(text_.substr(pos_ + 1, 1));
          skip(2);
        } else {
          append("\\");
          ++pos_;
        }
        break;
      case '\'':
        read_single_quoted();
        break;
      case '"':
        read_double_quoted();
        break;
      case '`':
        read_backquoted();
        break;
      case '$':
        read_dollar(false);
        break;
      case '~':
        if (!in_word_) word_.tilde = true;
        append("~");
        ++pos_;
        break;
      case '*':
      case '?':
        word_.globs = true;
        append(text_.substr(pos_, 1));
        ++pos_;
        break;
      case '[':
      case '{':
        // Only "[...]" and "{a,b}" expand; "[" alone is the test program.
        (c == '[' ? open_bracket_ : open_brace_) = true;
        append(text_.substr(pos_, 1));
        ++pos_;
        break;
      case ']':
      case ',':
        if (c == ']' ? open_bracket_ : open_brace_) word_.globs = true;
        append(text_.substr(pos_, 1));
        ++pos_;
        break;
      case ')':
        end_word();
        if ((expect_pattern_ && !ends_case(words_)) || starts_case(words_)) {
          words_.clear();
          writes_.clear();
          pending_.reset();
          expect_pattern_ = false;
          ++pos_;
          break;
        }
        if (closing && open_subshells_ == 0) {
          end_command();
          ++pos_;
          return true;
        }
        read_operator();
        break;
      case ';':
      case '&':
      case '|':
      case '(':
      case '<':
      case '>':
        read_operator();
        break;
      default:
        append(text_.substr(pos_, 1));
        ++pos_;
    }
  }
  end_command();
  return !closing;
}

void LineReader::read_substitutions_only() {
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '\\') {
      skip(2);
    } else if (c == '$') {
      read_dollar(true);
    } else if (c == '`') {
      read_backquoted();
    } else {
      ++pos_;
    }
  }
}

void LineReader::end_word() {
  if (!in_word_) return;
  Word word = std::exchange(word_, Word{});
  start_word();
  if (!pending_) {
    words_.push_back(std::move(word));
    return;
  }
  const PendingRedirection redirection = *std::exchange(pending_, std::nullopt);
  switch (redirection.kind) {
    case Kind::DuplicateOrWrite:
      // ">&2" and ">&-" duplicate or close a descriptor; ">& file" writes.
      if (!word.expands && (all_digits(word.text) || word.text == "-")) break;
      [[fallthrough]];
    case Kind::Write:
      writes_.push_back({redirection.op, std::move(word)});
      break;
    case Kind::HereDocument:
    case Kind::HereDocumentStrippingTabs:
      here_documents_.push_back({std::move(word.text),
                                 redirection.kind == Kind::HereDocumentStrippingTabs,
                                 !word.quoted});
      break;
    case Kind::Other:
      break;
  }
}

void LineReader::end_command() {
  end_word();
  if (pending_) {
    opaque();  // an operator without its word: the shell refuses the line
    pending_.reset();
  }
  if (!words_.empty()) expect_pattern_ = starts_case(words_);
  if (!words_.empty() || !writes_.empty()) {
    take_command(context_, words_, writes_, Syntax::Shell, true, directories_, nesting_);
  }
  words_.clear();
  writes_.clear();
}

void LineReader::redirect(Kind kind, std::string op) {
  if (pending_) opaque();
  skip(op.size());
  pending_ = PendingRedirection{kind, std::move(op)};
}

void LineReader::read_operator() {
  const char c = text_[pos_];
  if ((c == '<' || c == '>') && peek(1) == '(') {
    // A process substitution is a word whose commands run.
    const std::size_t start = pos_;
    const std::size_t kept = word_.text.size();
    skip(2);
    read_nested_commands();
    word_.text.resize(kept);
    word_.expands = true;
    append(text_.substr(start, pos_ - start));
    return;
  }
  if ((c == '<' || c == '>') && in_word_ && !word_.quoted && !word_.expands &&
      all_digits(word_.text)) {
    word_ = Word{};  // "2>": the descriptor redirected, not a word
    start_word();
  } else {
    end_word();
  }
  switch (c) {
    case ';':
      end_command();
      // ";;", ";&" and ";;&" end a branch of a case: a pattern follows.
      if (peek(1) == ';' || peek(1) == '&') expect_pattern_ = true;
      skip(peek(1) == ';' ? (peek(2) == '&' ? 3 : 2) : (peek(1) == '&' ? 2 : 1));
      return;
    case '|':
      if (expect_pattern_) {
        ++pos_;  // between the alternatives of a pattern
      } else if (peek(1) == '|') {
        end_command();
        skip(2);
      } else {
        end_command();
        skip(peek(1) == '&' ? 2 : 1);
      }
      return;
    case '&':
      if (peek(1) == '>') {
        redirect(Kind::Write, peek(2) == '>' ? "&>>" : "&>");
      } else if (peek(1) == '&') {
        end_command();
        skip(2);
      } else {
        end_command();
        ++pos_;
      }
      return;
    case '(':
      end_command();
      // A pattern may open with "(".
      if (!expect_pattern_) ++open_subshells_;
      ++pos_;
      return;
    case ')':
      end_command();
      if (open_subshells_ > 0) --open_subshells_;
      ++pos_;
      return;
    case '<':
      if (peek(1) == '<' && peek(2) == '<') {
        redirect(Kind::Other, "<<<");
      } else if (peek(1) == '<' && peek(2) == '-') {
        redirect(Kind::HereDocumentStrippingTabs, "<<-");
      } else if (peek(1) == '<') {
        redirect(Kind::HereDocument, "<<");
      } else if (peek(1) == '>') {
        redirect(Kind::Write, "<>");
      } else if (peek(1) == '&') {
        redirect(Kind::Other, "<&");
      } else {
        redirect(Kind::Other, "<");
      }
      return;
    default:  // '>'
      if (peek(1) == '>') {
        redirect(Kind::Write, ">>");
      } else if (peek(1) == '|') {
        redirect(Kind::Write, ">|");
      } else if (peek(1) == '&') {
        redirect(Kind::DuplicateOrWrite, ">&");
      } else {
        redirect(Kind::Write, ">");
      }
  }
}

void LineReader::read_single_quoted() {
  word_.quoted = true;
  const std::size_t close = text_.find('\'', pos_ + 1);
  if (close == std::string_view::npos) {
    opaque();
    append(text_.substr(pos_ + 1));
    pos_ = text_.size();
    return;
  }
  append(text_.substr(pos_ + 1, close - pos_ - 1));
  pos_ = close + 1;
}

void LineReader::read_double_quoted() {
  word_.quoted = true;
  append("");
  ++pos_;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return;
    }
    if (c == '\\' && contains("$`\"\\\n", peek(1))) {
      if (peek(1) != '\n') append(text_.substr(pos_ + 1, 1));
      skip(2);
    } else if (c == '$') {
      read_dollar(true);
    } else if (c == '`') {
      read_backquoted();
    } else {
      append(text_.substr(pos_, 1));
      ++pos_;
    }
  }
  opaque();
}

void LineReader::read_dollar(bool in_double_quotes) {
  const std::size_t start = pos_;
  const std::size_t kept = word_.text.size();
  const char next = peek(1);
  if (next == '(' && peek(2) == '(') {
    skip(3);
    read_arithmetic();
  } else if (next == '(') {
    skip(2);
    read_nested_commands();
  } else if (next == '{') {
    skip(2);
    read_parameter();
  } else if (next == '\'' && !in_double_quotes) {
    read_ansi_c_quoted();
    return;
  } else if (next == '"' && !in_double_quotes) {
    ++pos_;  // a translated string reads as a double-quoted one
    read_double_quoted();
    return;
  } else if (vorandel_platform::is_ascii_alpha(static_cast<unsigned char>(next)) || next == '_') {
    ++pos_;
    while (!at_end() && (vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(peek(0))) ||
                         peek(0) == '_')) {
      ++pos_;
    }
  } else if (vorandel_platform::is_ascii_digit(static_cast<unsigned char>(next)) ||
             (next != '\0' && contains("@*#?-$!", next))) {
    skip(2);
  } else {
    append("$");
    ++pos_;
    return;
  }
  // The expansion as written, whatever its reading added to the word.
  word_.text.resize(kept);
  word_.expands = true;
  append(text_.substr(start, pos_ - start));
}

void LineReader::read_ansi_c_quoted() {
  skip(2);
  word_.quoted = true;
  std::string content;
  while (!at_end() && peek(0) != '\'') {
    if (peek(0) == '\\') {
      // An escape may spell any character: its value is not worked out here.
      word_.expands = true;
      content += text_.substr(pos_, 2);
      skip(2);
    } else {
      content += peek(0);
      ++pos_;
    }
  }
  if (at_end()) {
    opaque();
  } else {
    ++pos_;
  }
  append(content);
}

void LineReader::read_backquoted() {
  const std::size_t start = pos_;
  const std::size_t kept = word_.text.size();
  ++pos_;
  std::string inner;
  bool closed = false;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '`') {
      ++pos_;
      closed = true;
      break;
    }
    if (c == '\\' && contains("`\\$", peek(1))) {
      inner += peek(1);
      skip(2);
    } else {
      inner += c;
      ++pos_;
    }
  }
  if (!closed) opaque();
  const std::string written(text_.substr(start, pos_ - start));
  if (enter()) {
    LineReader nested(context_, inner, directories_, nesting_ + depth_);
    nested.read_commands(false);
    leave();
  }
  word_.text.resize(kept);
  word_.expands = true;
  append(written);
}

void LineReader::read_nested_commands() {
  if (!enter()) return;
  LineReader nested(context_, text_.substr(pos_), directories_, nesting_ + depth_);
  const bool closed = nested.read_commands(true);
  skip(nested.position());
  if (!closed) opaque();
  leave();
}

void LineReader::read_arithmetic() {
  if (!enter()) return;
  int parentheses = 0;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == ')' && parentheses == 0 && peek(1) == ')') {
      skip(2);
      leave();
      return;
    }
    if (c == '(') {
      ++parentheses;
      ++pos_;
    } else if (c == ')') {
      if (parentheses > 0) --parentheses;
      ++pos_;
    } else if (c == '$') {
      read_dollar(true);
    } else if (c == '`') {
      read_backquoted();
    } else {
      ++pos_;
    }
  }
  opaque();
  leave();
}

void LineReader::read_parameter() {
  if (!enter()) return;
  int braces = 0;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '}' && braces == 0) {
      ++pos_;
      leave();
      return;
    }
    if (c == '\\') {
      skip(2);
    } else if (c == '$') {
      read_dollar(true);
    } else if (c == '`') {
      read_backquoted();
    } else if (c == '"') {
      read_double_quoted();
    } else if (c == '\'') {
      read_single_quoted();
    } else {
      if (c == '{') ++braces;
      if (c == '}') --braces;
      ++pos_;
    }
  }
  opaque();
  leave();
}

void LineReader::read_here_documents() {
  for (const HereDocument& document : std::exchange(here_documents_, {})) {
    const std::size_t body_start = pos_;
    std::size_t body_end = text_.size();  // an unterminated body runs to the end
    while (!at_end()) {
      const std::size_t line_end = std::min(text_.find('\n', pos_), text_.size());
      std::string_view line = text_.substr(pos_, line_end - pos_);
      if (document.strip_tabs)
        line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
      const std::size_t line_start = pos_;
      pos_ = std::min(line_end + 1, text_.size());
      if (line == document.delimiter) {
        body_end = line_start;
        break;
      }
    }
    if (!document.expands) continue;
    LineReader body(context_, text_.substr(body_start, body_end - body_start), directories_,
                    nesting_ + depth_);
    body.read_substitutions_only();
  }
}

void read_line(Context& context, std::string_view line, Directories directories, int nesting) {
  if (nesting > kMaxNesting) {
    context.out.opaque = true;
    return;
  }
  LineReader reader(context, line, directories, nesting);
  reader.read_commands(false);
}

}  // namespace

Reading read_shell_line(std::string_view line, const Start& start) {
  Reading reading;
  Context context{reading, start.home, start.cd_searches};
  read_line(context, line, std::vector{start.directory}, 0);
  return reading;
}

Reading read_argument_list(const std::vector<std::string>& words, const Start& start) {
  Reading reading;
  Context context{reading, start.home, start.cd_searches};
  std::vector<Word> literal;
  for (const std::string& word : words) literal.push_back(Word{word});
  Directories directories = std::vector{start.directory};
  take_command(context, literal, {}, Syntax::ArgumentList, false, directories, 0);
  return reading;
}

}  // namespace vorandel_tools::policy::shell_line
