// sed's scripts, read in sed's own language (see text_programs.h), and sed's
// words: which of them give the script, as GNU sed and BSD sed (macOS's)
// take them.
//
// Where the two seds read the words or a script otherwise ("sed -i '' ..."
// gives BSD sed a suffix and GNU sed an empty script; a label BSD sed reads
// may run to the end of its line, over commands GNU sed runs), each reading
// counts, where the system's sed may be BSD's (see Start). sed refuses a
// script it cannot read whole, and then runs nothing: a script GNU sed's
// reading refuses is not known (the reading may fall short of GNU sed),
// while a reading only BSD sed makes counts where BSD sed takes the script.

#include <algorithm>
#include <set>

#include "policy/shell_line/text_programs.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

bool is_decimal(char c) { return vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c)); }

// Where a label ends: in GNU sed at a blank, ";", "#" or "}" (the commands
// after it on its line run), in BSD sed at the end of its line.
enum class Labels { Gnu, ToLineEnd };

struct ScriptReading {
  ProgramActions actions;
  bool refused = false;  // sed would refuse the script
  // A label (read as GNU sed reads it) has more commands after it on its line.
  bool label_goes_on = false;
};

class SedScript {
 public:
  SedScript(std::string_view text, Labels labels) : text_(text), labels_(labels) {}

  ScriptReading read() {
    while (going_) {
      skip(" \t\n;");
      if (at_end()) break;
      if (peek() == '#') {
        skip_line();
      } else {
        command();
      }
    }
    if (going_ && depth_ != 0) refuse();
    return std::move(out_);
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void skip(std::string_view characters) {
    while (!at_end() && contains(characters, text_[pos_])) ++pos_;
  }
  void skip_blanks() { skip(" \t"); }
  void skip_line() {
    while (!at_end() && text_[pos_] != '\n') ++pos_;
  }
  void digits() {
    while (is_decimal(peek())) ++pos_;
  }
  void refuse() {
    out_.refused = true;
    going_ = false;
  }
  // Seds read it apart: what follows cannot be known.
  void unreadable() {
    out_.actions.unknown = true;
    going_ = false;
  }

  // [address[,address]][!]command
  void command() {
    const bool addressed = address();
    if (!going_) return;
    skip_blanks();
    if (peek() == ',') {
      ++pos_;
      skip_blanks();
      if (!addressed) return refuse();
      second_address();
      if (!going_) return;
      skip_blanks();
    }
    while (peek() == '!') {
      ++pos_;
      skip_blanks();
    }
    if (at_end()) return refuse();
    const char name = text_[pos_++];
    switch (name) {
      case '{':
        ++depth_;
        break;
      case '}':
        if (depth_ == 0) return refuse();
        --depth_;
        end_of_command();
        break;
      case '=':
      case 'd':
      case 'D':
      case 'F':
      case 'g':
      case 'G':
      case 'h':
      case 'H':
      case 'n':
      case 'N':
      case 'p':
      case 'P':
      case 'x':
      case 'z':
        end_of_command();
        break;
      case 'l':
      case 'L':
      case 'q':
      case 'Q':
        skip_blanks();
        digits();
        end_of_command();
        break;
      case ':':
        if (label() == 0) refuse();
        break;
      case 'b':
      case 't':
      case 'T':
      case 'v':
        label();
        break;
      case 'a':
      case 'i':
      case 'c':
        text();
        break;
      case 'e':
        run_command();
        break;
      case 'r':
      case 'R':
        if (file_name().empty()) refuse();
        break;
      case 'w':
      case 'W':
        write_file();
        break;
      case 's':
        substitute();
        break;
      case 'y':
        transliterate();
        break;
      default:
        refuse();
    }
  }

  // A line's number, "first~step", "$", "/re/" or "\cREc" (with GNU's
  // flags I and M). Whether there is one.
  bool address() {
    const char c = peek();
    if (is_decimal(c)) {
      digits();
      if (peek() == '~') {
        ++pos_;
        digits();
      }
      return true;
    }
    if (c == '$') {
      ++pos_;
      return true;
    }
    if (c != '/' && c != '\\') return false;
    ++pos_;
    char delimiter = '/';
    if (c == '\\') {
      if (at_end() || peek() == '\n' || peek() == '\\') {
        refuse();
        return true;
      }
      delimiter = text_[pos_++];
    }
    delimited(delimiter, true);
    while (peek() == 'I' || peek() == 'M') ++pos_;
    return true;
  }

  // After ",": an address, or GNU's "+N" and "~N".
  void second_address() {
    if (peek() == '+' || peek() == '~') {
      ++pos_;
      if (!is_decimal(peek())) return refuse();
      digits();
      return;
    }
    if (!address()) refuse();
  }

  // Text up to the delimiter no backslash escapes (a backslash and a
  // newline go on with the text); a newline, or the script's end, before
  // it is refused. In a regular expression a bracket expression may hold
  // the delimiter, where the seds read it apart.
  void delimited(char delimiter, bool regex) {
    while (going_ && !at_end()) {
      const char c = text_[pos_];
      if (c == '\n') break;
      if (c == '\\') {
        if (pos_ + 1 >= text_.size()) break;
        pos_ += 2;
      } else if (c == delimiter) {
        ++pos_;
        return;
      } else if (regex && c == '[') {
        bracket(delimiter);
      } else {
        ++pos_;
      }
    }
    if (going_) refuse();
  }

  // A bracket expression. BSD sed and GNU sed 4.9 read a delimiter within
  // it as part of the expression, older GNU seds as its end: one there
  // cannot be read. An escaped delimiter stays in the expression for every
  // sed.
  void bracket(char delimiter) {
    if (const auto end = bracket_expression_end(text_, pos_, delimiter, false)) {
      pos_ = *end;
    } else {
      unreadable();
    }
  }

  // After the command: blanks, then the end of the line or the script, ";",
  // "}" or a comment.
  void end_of_command() {
    skip_blanks();
    if (!at_end() && !contains("\n;}#", peek())) refuse();
  }

  // A label's name: its length.
  std::size_t label() {
    skip_blanks();
    const std::size_t from = pos_;
    if (labels_ == Labels::ToLineEnd) {
      skip_line();
      return pos_ - from;
    }
    while (!at_end() && !contains(" \t\n;#}", text_[pos_])) ++pos_;
    if (!out_.label_goes_on) {
      for (std::size_t rest = pos_; rest < text_.size() && text_[rest] != '\n'; ++rest) {
        if (!contains(" \t;", text_[rest])) {
          out_.label_goes_on = true;
          break;
        }
      }
    }
    return pos_ - from;
  }

  // The text of "a", "i" and "c", in GNU's one-line form or after "\" and
  // a newline: up to a newline no backslash escapes.
  void text() {
    skip_blanks();
    if (peek() == '\\') {
      ++pos_;
      if (peek() == '\n') ++pos_;
    }
    while (!at_end()) {
      const char c = text_[pos_++];
      if (c == '\n') return;
      if (c == '\\' && !at_end()) ++pos_;
    }
  }

  // GNU's "e COMMAND": the rest of the line, read as its text is; "e"
  // alone runs the pattern space. A backslash there is decoded as sed
  // decodes text, which is not followed.
  void run_command() {
    skip_blanks();
    if (at_end() || peek() == '\n') {
      out_.actions.unknown = true;
      return;
    }
    if (peek() == '\\') {
      ++pos_;
      if (peek() == '\n') ++pos_;
    }
    const std::size_t from = pos_;
    skip_line();
    const std::string_view command = text_.substr(from, pos_ - from);
    if (command.empty() || command.find('\\') != std::string_view::npos) {
      out_.actions.unknown = true;
    } else {
      out_.actions.commands.emplace_back(command);
    }
  }

  // A file's name: the rest of the line, as it stands.
  std::string file_name() {
    skip_blanks();
    const std::size_t from = pos_;
    skip_line();
    return std::string(text_.substr(from, pos_ - from));
  }

  void write_file() {
    std::string name = file_name();
    if (name.empty()) return refuse();
    out_.actions.files.push_back(std::move(name));
  }

  // s/re/replacement/flags: "e" runs the pattern space; "w FILE" writes.
  void substitute() {
    if (at_end() || peek() == '\n' || peek() == '\\') return refuse();
    const char delimiter = text_[pos_++];
    delimited(delimiter, true);
    if (going_) delimited(delimiter, false);
    while (going_ && !at_end()) {
      const char c = text_[pos_];
      if (c == 'w') {
        ++pos_;
        return write_file();
      }
      if (c == 'e') out_.actions.unknown = true;
      if (!contains("gpiImMe \t", c) && !is_decimal(c)) break;
      ++pos_;
    }
    if (going_) end_of_command();
  }

  // y/source/target/
  void transliterate() {
    if (at_end() || peek() == '\n' || peek() == '\\') return refuse();
    const char delimiter = text_[pos_++];
    delimited(delimiter, false);
    if (going_) delimited(delimiter, false);
    if (going_) end_of_command();
  }

  std::string_view text_;
  Labels labels_;
  std::size_t pos_ = 0;
  int depth_ = 0;  // blocks open
  bool going_ = true;
  ScriptReading out_;
};

// The options of GNU sed and of BSD sed; long ones are GNU's alone.
constexpr ProgramOption kGnuOptions[] = {
    {'n', "quiet"},
    {'\0', "silent"},
    {'e', "expression", Arity::Required},
    {'f', "file", Arity::Required},
    {'i', "in-place", Arity::Optional},
    {'l', "line-length", Arity::Required},
    {'E', "regexp-extended"},
    {'r', {}},
    {'s', "separate"},
    {'u', "unbuffered"},
    {'z', "null-data"},
    {'\0', "zero-terminated"},
    {'b', "binary"},
    {'\0', "debug"},
    {'\0', "follow-symlinks"},
    {'\0', "posix"},
    {'\0', "sandbox"},
    {'\0', "help"},
    {'\0', "version"},
};
constexpr ProgramOption kBsdOptions[] = {
    {'e', {}, Arity::Required},
    {'f', {}, Arity::Required},
    {'i', {}, Arity::Required},
    {'I', {}, Arity::Required},
    {'E', {}},
    {'a', {}},
    {'l', {}},
    {'n', {}},
    {'r', {}},
    {'s', {}},
    {'u', {}},
    {'z', {}},
};

// One way to take sed's words.
struct WordReading {
  bool gnu = true;
  // GNU's getopt takes options among the operands too (but where
  // POSIXLY_CORRECT is set).
  bool permutes = false;
};

// What one reading of sed's words gives.
struct SedCall {
  bool refused = false;  // this sed takes no such option
  bool unknown = false;  // an option or the script is known only when the line runs
  std::optional<std::string> script;
};

// `may_be_option` holds, for each word, whether one the line expands may
// start with "-".
SedCall read_sed_words(std::span<const Word> words, const std::vector<bool>& may_be_option,
                       bool more, const WordReading& reading) {
  SedCall call;
  const std::span<const ProgramOption> table = reading.gnu
                                                   ? std::span<const ProgramOption>(kGnuOptions)
                                                   : std::span<const ProgramOption>(kBsdOptions);
  std::vector<std::string> expressions;
  bool script_given = false;  // by -e or -f
  std::vector<std::size_t> operands;
  bool options_done = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    if (!options_done && (reading.permutes || operands.empty())) {
      if (word.text == "--") {
        options_done = true;
        continue;
      }
      // Before the script, an expansion may be an option or the script.
      // Among the files, where getopt takes options too, a value that may
      // start with "-" may give the script ("-e", "--expression=...").
      if (!is_literal(word) && (operands.empty() || may_be_option[i])) {
        call.unknown = true;
        return call;
      }
      if (is_literal(word) && word.text.size() >= 2 && word.text.front() == '-') {
        const auto given = read_options(table, words, i, reading.gnu);
        if (!given) {
          call.refused = true;
          return call;
        }
        for (const GivenOption& option : *given) {
          if (option.spec->letter == 'e') {
            script_given = true;
            if (!option.value || !is_literal(*option.value)) call.unknown = true;
            if (option.value) expressions.push_back(option.value->text);
          } else if (option.spec->letter == 'f') {
            script_given = true;
            call.unknown = true;  // the script in a file
          }
        }
        continue;
      }
    }
    operands.push_back(i);
  }
  if (script_given) {
    std::string script;
    for (const std::string& expression : expressions) {
      if (!script.empty()) script += '\n';
      script += expression;
    }
    call.script = std::move(script);
  } else if (!operands.empty()) {
    call.script = words[operands.front()].text;
  } else if (more) {
    call.unknown = true;  // xargs gives the script
  }
  return call;
}

}  // namespace

void read_sed_arguments(LineState& state, std::span<const Word> arguments, bool more,
                        const CommandPlace& place, const Directories& run_in) {
  std::vector<bool> may_be_option;
  may_be_option.reserve(arguments.size());
  for (const Word& word : arguments) {
    bool option = false;
    if (!is_literal(word)) {
      const auto texts = possible_texts(state, word);
      option = std::any_of(texts.begin(), texts.end(),
                           [](const PossibleText& text) { return text.text.starts_with('-'); });
    }
    may_be_option.push_back(option);
  }
  ProgramActions actions;
  std::set<std::string> gnu_scripts;
  std::set<std::string> bsd_scripts;
  bool taken = false;
  for (const WordReading reading :
       {WordReading{true, true}, WordReading{true, false}, WordReading{false, false}}) {
    if (!reading.gnu && !state.bsd_sed) continue;
    const SedCall call = read_sed_words(arguments, may_be_option, more, reading);
    if (call.refused) continue;
    taken = true;
    if (call.unknown) actions.unknown = true;
    if (call.script) (reading.gnu ? gnu_scripts : bsd_scripts).insert(*call.script);
  }
  // An option neither sed knows.
  if (!taken) actions.unknown = true;
  const auto spend = [&](const std::string& script) {
    if (state.spend(script.size())) return true;
    actions.unknown = true;
    return false;
  };
  for (const std::string& script : gnu_scripts) {
    if (!spend(script)) break;
    ScriptReading read = SedScript(script, Labels::Gnu).read();
    if (read.refused) read.actions.unknown = true;
    actions.add(read.actions);
  }
  for (const std::string& script : bsd_scripts) {
    if (!spend(script)) break;
    const ScriptReading read = SedScript(script, Labels::Gnu).read();
    if (!read.refused) actions.add(read.actions);
    // Where a label's line goes on, BSD sed takes the rest for the label.
    if (!read.refused && !read.label_goes_on) continue;
    if (!spend(script)) break;
    const ScriptReading to_line_end = SedScript(script, Labels::ToLineEnd).read();
    if (!to_line_end.refused) actions.add(to_line_end.actions);
  }
  take_program_actions(state, actions, place, run_in);
}

}  // namespace vorandel_tools::policy::shell_line
