#include "policy/shell_line.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "vorandel_platform/text.h"
#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/process/python_detection.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;

// Substitutions and shell strings nested deeper than this are not read; the
// line is then opaque. Keeps the reading's stack small whatever the line.
constexpr int kMaxNesting = 32;

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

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

// Where relative places land; none once the line went somewhere that cannot
// be known.
using Directory = std::optional<fs::path>;

struct Context {
  Reading& out;
  std::optional<fs::path> home;
  bool cd_searches;
};

enum class Syntax { Shell, ArgumentList };

void take_command(Context& context, const std::vector<Word>& words,
                  const std::vector<OutputRedirection>& writes, Syntax syntax, bool in_shell_line,
                  Directory& directory, int nesting);
void read_line(Context& context, std::string_view line, Directory directory, int nesting);

// Where a word names a place: "~" and "~/..." below the home directory, a
// relative path below the directory. None when that cannot be known.
std::optional<fs::path> place_of(const Word& word, const Directory& directory,
                                 const Context& context) {
  if (word.expands || word.globs) return std::nullopt;
  const std::string_view text = word.text;
  if (word.tilde) {
    const std::size_t slash = text.find('/');
    // "~user", "~+" and "~-" name other directories.
    if (text.substr(0, slash) != "~" || !context.home) return std::nullopt;
    if (slash == std::string_view::npos) return *context.home;
    return *context.home / text.substr(slash + 1);
  }
  const fs::path path(text);
  if (path.is_absolute()) return path;
  if (!directory) return std::nullopt;
  return *directory / path;
}

// The devices that stand for a stream: writing to them leaves no file.
bool is_stream_device(std::string_view text) {
  if (is_one_of(text, {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"})) return true;
  constexpr std::string_view kDescriptors = "/dev/fd/";
  return text.starts_with(kDescriptors) && all_digits(text.substr(kDescriptors.size()));
}

void record_write(Context& context, const Word& target, const Directory& directory) {
  const bool literal = !target.expands && !target.globs;
  if (literal && (target.text.empty() || is_stream_device(target.text))) return;
  if (auto place = place_of(target, directory, context)) {
    context.out.written.push_back(std::move(*place));
  } else {
    context.out.opaque = true;
  }
}

// The index past a wrapper's options: words that start with "-" (not "-"
// alone); "--" ends them. An option for which `takes_value` holds takes the
// next word as its value.
template <typename TakesValue>
std::size_t skip_options(const std::vector<Word>& words, std::size_t i, TakesValue takes_value) {
  while (i < words.size()) {
    const std::string& option = words[i].text;
    if (option == "--") return i + 1;
    if (option.size() < 2 || option.front() != '-') return i;
    i += takes_value(option) ? 2 : 1;
  }
  return i;
}

bool no_value(const std::string&) { return false; }

// Moves `directory` where cd or pushd goes from it.
void change_directory(const Context& context, const std::vector<Word>& words, std::size_t i,
                      bool stack, Directory& directory) {
  // pushd's "+N" and "-N" rotate the directory stack.
  if (stack && i < words.size() && !words[i].text.empty() &&
      (words[i].text.front() == '+' || words[i].text.front() == '-')) {
    directory.reset();
    return;
  }
  i = skip_options(words, i, no_value);
  if (i >= words.size()) {
    directory = context.home;
    return;
  }
  const Word& target = words[i];
  const std::string& text = target.text;
  // Only a path that starts at "/", "." or ".." is taken as it is.
  const bool searched = context.cd_searches && !target.tilde && !text.starts_with('/') &&
                        text != "." && text != ".." && !text.starts_with("./") &&
                        !text.starts_with("../");
  if (text == "-" || searched) {
    directory.reset();
    return;
  }
  directory = place_of(target, directory, context);
}

// The index of the program env starts, past its options and assignments;
// none when it runs nothing that can be read ("env -S" splits a string of
// its own). "-C" moves `directory`.
std::optional<std::size_t> past_env(Context& context, const std::vector<Word>& words, std::size_t i,
                                    Directory& directory) {
  while (i < words.size()) {
    const Word& word = words[i];
    const std::string& text = word.text;
    if (text == "--") return i + 1;
    // "-" alone empties the environment, as -i does.
    if (text == "-" || run_process::is_shell_assignment(text)) {
      ++i;
      continue;
    }
    if (!text.starts_with('-')) return i;
    if (text.starts_with("--split-string")) {
      context.out.opaque = true;
      return std::nullopt;
    }
    if (text.starts_with("--chdir")) {
      const bool attached = text.starts_with("--chdir=");
      const Word value =
          attached ? part_of(word, 8) : (i + 1 < words.size() ? words[i + 1] : Word{});
      directory = place_of(value, directory, context);
      i += attached ? 1 : 2;
      continue;
    }
    if (text.starts_with("--")) {
      i += text == "--unset" ? 2 : 1;
      continue;
    }
    // A cluster of short options; -u, -C, -P and -S take the rest of the
    // word, else the next word, as their value.
    std::size_t used = 1;
    for (std::size_t at = 1; at < text.size(); ++at) {
      const char letter = text[at];
      if (!contains("uCPS", letter)) continue;
      if (letter == 'S') {
        context.out.opaque = true;
        return std::nullopt;
      }
      const bool attached = at + 1 < text.size();
      if (letter == 'C') {
        const Word value =
            attached ? part_of(word, at + 1) : (i + 1 < words.size() ? words[i + 1] : Word{});
        directory = place_of(value, directory, context);
      }
      if (!attached) used = 2;
      break;
    }
    i += used;
  }
  return i;
}

// The index of the program a wrapper starts; none when it runs none. Not a
// wrapper: the index itself.
std::optional<std::size_t> past_wrapper(Context& context, const std::vector<Word>& words,
                                        std::size_t i, Directory& directory) {
  const std::string name = normalize_program_name(words[i].text).value_or("");
  if (name == "env") return past_env(context, words, i + 1, directory);
  if (name == "command") {
    const std::size_t next = skip_options(words, i + 1, no_value);
    for (std::size_t option = i + 1; option < next; ++option) {
      // "command -v x" and "-V" only say what x is.
      const std::string& text = words[option].text;
      if (text != "--" && text.find_first_of("vV") != std::string::npos) return std::nullopt;
    }
    return next;
  }
  if (name == "builtin") return i + 1;
  if (name == "exec") {
    return skip_options(words, i + 1, [](const std::string& o) { return o == "-a"; });
  }
  if (name == "nohup") return skip_options(words, i + 1, no_value);
  if (name == "time") {
    return skip_options(words, i + 1, [](const std::string& o) {
      return is_one_of(o, {"-o", "-f", "--output", "--format"});
    });
  }
  if (name == "nice") {
    return skip_options(words, i + 1,
                        [](const std::string& o) { return o == "-n" || o == "--adjustment"; });
  }
  return i;
}

void read_string(Context& context, const Word& string, const Directory& directory, int nesting) {
  // What an expansion puts into the string is read by the inner shell as
  // commands too.
  if (string.expands) context.out.opaque = true;
  read_line(context, string.text, directory, nesting + 1);
}

// A shell's arguments: the string of "-c" (also within "-ec", "-xc", ...)
// is read as a line; a shell without one and without a script file reads
// its commands from its input, which cannot be known.
void read_shell_arguments(Context& context, const std::vector<Word>& words, std::size_t i,
                          const Directory& directory, int nesting) {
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
      read_string(context, part_of(words[i], 10), directory, nesting);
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
    if (i < words.size()) read_string(context, words[i], directory, nesting);
    return;
  }
  if (from_input || i >= words.size()) context.out.opaque = true;
}

// The commands find runs for each file it finds: -exec, -execdir, -ok and
// -okdir up to their ";" or "+".
void read_find_actions(Context& context, const std::vector<Word>& words, std::size_t i,
                       bool in_shell_line, const Directory& directory, int nesting) {
  while (i < words.size()) {
    const std::string& action = words[i++].text;
    if (!is_one_of(action, {"-exec", "-execdir", "-ok", "-okdir"})) continue;
    std::size_t end = i;
    while (end < words.size() && words[end].text != ";" && words[end].text != "+") ++end;
    // The *dir actions run in the directory of each file found.
    Directory run_in = action.ends_with("dir") ? Directory{} : directory;
    const std::vector<Word> command(words.begin() + static_cast<std::ptrdiff_t>(i),
                                    words.begin() + static_cast<std::ptrdiff_t>(end));
    take_command(context, command, {}, Syntax::ArgumentList, in_shell_line, run_in, nesting + 1);
    i = end + 1;
  }
}

// The files tee writes: its operands.
void record_tee_files(Context& context, const std::vector<Word>& words, std::size_t i,
                      const Directory& directory) {
  bool options_done = false;
  for (; i < words.size(); ++i) {
    const std::string& text = words[i].text;
    if (!options_done && text == "--") {
      options_done = true;
    } else if (options_done || text.size() < 2 || text.front() != '-') {
      record_write(context, words[i], directory);
    }
  }
}

// Whether a word a command may start with is no program but the shell's own.
bool is_reserved_word(std::string_view text) {
  return is_one_of(text, {"!", "{", "}", "if", "then", "else", "elif", "fi", "do", "done", "while",
                          "until", "esac"});
}

// The index of the program of a simple command in shell syntax, past
// reserved words and assignments; none for a compound command's header,
// which runs nothing itself.
std::optional<std::size_t> program_index(const std::vector<Word>& words) {
  std::size_t i = 0;
  while (i < words.size()) {
    const Word& word = words[i];
    const bool plain = !word.quoted && !word.expands;
    if (plain && is_reserved_word(word.text)) {
      ++i;
    } else if (plain && word.text == "function") {
      i += 2;  // and the function's name; its body follows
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

void take_command(Context& context, const std::vector<Word>& words,
                  const std::vector<OutputRedirection>& writes, Syntax syntax, bool in_shell_line,
                  Directory& directory, int nesting) {
  if (nesting > kMaxNesting) {
    context.out.opaque = true;
    return;
  }
  // From here on "~" and "cd" may lead elsewhere than the start said.
  for (const Word& word : words) {
    if (word.text.starts_with("HOME=")) context.home.reset();
    if (word.text.starts_with("CDPATH=")) context.cd_searches = true;
  }
  for (const auto& write : writes) record_write(context, write.target, directory);

  std::optional<std::size_t> program = std::size_t{0};
  if (syntax == Syntax::Shell) program = program_index(words);
  Directory run_in = directory;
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
  } else if (*name == "cd" || *name == "pushd") {
    change_directory(context, words, i + 1, *name == "pushd", directory);
  } else if (*name == "popd") {
    directory.reset();
  }
}

// Reads one shell text: a whole line, or from just after "$(" up to its
// closing ")".
class LineReader {
 public:
  LineReader(Context& context, std::string_view text, Directory& directory, int nesting)
      : context_(context), text_(text), directory_(directory), nesting_(nesting) {}

  // Reads commands to the end of the text or, when `closing`, to the ")"
  // that closes the substitution the text starts in; whether it was found.
  bool read_commands(bool closing);
  // Reads only the substitutions of a text in which nothing else is
  // special, the body of a here-document.
  void read_substitutions_only();
  std::size_t position() const { return pos_; }

 private:
  enum class Kind { Write, Other, DuplicateOrWrite, HereDocument, HereDocumentStrippingTabs };
  // What ends a command: the next one runs after it, takes its output, or
  // runs beside it.
  enum class Separator { Sequence, Pipe, Background };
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
  void end_command(Separator next = Separator::Sequence);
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
  Directory& directory_;
  int nesting_;
  int depth_ = 0;  // expansions being read, on top of nesting_
  // The directory before each "(" not yet closed: a subshell's "cd" ends
  // with it.
  std::vector<Directory> subshells_;
  bool in_pipeline_ = false;  // the command being read takes a pipe's output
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
        if (closing && subshells_.empty()) {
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

void LineReader::end_command(Separator next) {
  end_word();
  if (pending_) {
    opaque();  // an operator without its word: the shell refuses the line
    pending_.reset();
  }
  const Directory before = directory_;
  if (!words_.empty() || !writes_.empty()) {
    take_command(context_, words_, writes_, Syntax::Shell, true, directory_, nesting_);
  }
  // The commands of a pipeline, and one run in the background, may each run
  // in a subshell (which ones depends on the shell): whether a "cd" among
  // them holds afterwards is not known.
  if ((next != Separator::Sequence || in_pipeline_) && directory_ != before) directory_.reset();
  in_pipeline_ = next == Separator::Pipe;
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
      skip(peek(1) == ';' ? (peek(2) == '&' ? 3 : 2) : (peek(1) == '&' ? 2 : 1));
      return;
    case '|':
      if (peek(1) == '|') {
        end_command();
        skip(2);
      } else {
        end_command(Separator::Pipe);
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
        end_command(Separator::Background);
        ++pos_;
      }
      return;
    case '(':
      end_command();
      subshells_.push_back(directory_);
      ++pos_;
      return;
    case ')':
      end_command();
      if (!subshells_.empty()) {
        directory_ = std::move(subshells_.back());
        subshells_.pop_back();
      }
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
    Directory inner_directory = directory_;
    LineReader nested(context_, inner, inner_directory, nesting_ + depth_);
    nested.read_commands(false);
    leave();
  }
  word_.text.resize(kept);
  word_.expands = true;
  append(written);
}

void LineReader::read_nested_commands() {
  if (!enter()) return;
  Directory inner_directory = directory_;  // a subshell's "cd" stays inside
  LineReader nested(context_, text_.substr(pos_), inner_directory, nesting_ + depth_);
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
    Directory body_directory = directory_;
    LineReader body(context_, text_.substr(body_start, body_end - body_start), body_directory,
                    nesting_ + depth_);
    body.read_substitutions_only();
  }
}

void read_line(Context& context, std::string_view line, Directory directory, int nesting) {
  if (nesting > kMaxNesting) {
    context.out.opaque = true;
    return;
  }
  LineReader reader(context, line, directory, nesting);
  reader.read_commands(false);
}

}  // namespace

Reading read_shell_line(std::string_view line, const Start& start) {
  Reading reading;
  Context context{reading, start.home, start.cd_searches};
  read_line(context, line, start.directory, 0);
  return reading;
}

Reading read_argument_list(const std::vector<std::string>& words, const Start& start) {
  Reading reading;
  Context context{reading, start.home, start.cd_searches};
  std::vector<Word> literal;
  for (const std::string& word : words) literal.push_back(Word{word});
  Directory directory = start.directory;
  take_command(context, literal, {}, Syntax::ArgumentList, false, directory, 0);
  return reading;
}

}  // namespace vorandel_tools::policy::shell_line
