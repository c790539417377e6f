// GNU sed's and BSD sed's reading of a script (see sed_scripts.h): the
// commands and flags that run and write, the text, labels and regular
// expressions between them.

#include "policy/shell_line/sed_scripts.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// The flags of "s" (and blanks between them), as GNU sed and BSD sed take them.
constexpr std::string_view kGnuFlags = "gpiImMe \t";
constexpr std::string_view kBsdFlags = "gpiI \t";

bool is_decimal(char c) { return vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c)); }

class SedScript {
 public:
  SedScript(std::string_view text, SedDialect dialect) : text_(text), dialect_(dialect) {}

  ScriptReading read() {
    while (going_) {
      skip(" \t\n;");
      if (at_end()) break;
      if (peek() == '#') {
        // busybox's sed ends a comment at a carriage return too.
        const std::size_t from = pos_;
        skip_line();
        if (text_.substr(from, pos_ - from).find('\r') != std::string_view::npos) {
          out_.busybox_differs = true;
        }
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
  // [address[,address]][!]command
  void command() {
    const bool addressed = address();
    if (!going_) return;
    skip_blanks();
    const bool range = peek() == ',';
    if (range) {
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
    if (dialect_.bsd && (contains("eFLQRTvWz", name) || (range && contains("ai", name)))) {
      return refuse();
    }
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
        // GNU's take a number (a line's length, an exit status).
        if (!dialect_.bsd) {
          skip_blanks();
          digits();
        }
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
    delimited(delimiter, Brackets::Regex);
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
  // it is refused. A regular expression's bracket expressions hold the
  // delimiter; busybox's sed reads brackets in y's source text too. Where
  // a bracket expression holds a class, a "[" is only busybox's, or the
  // text goes on over a line, busybox's sed may find the delimiter
  // elsewhere.
  enum class Brackets { None, Regex, BusyboxOnly };
  void delimited(char delimiter, Brackets brackets) {
    const std::size_t start = pos_;
    bool busybox_may_differ = false;
    // (The place in a local: the loop runs over every character.)
    const std::string_view text = text_;
    std::size_t at = pos_;
    while (at < text.size()) {
      const char c = text[at];
      if (c == delimiter) {
        if (busybox_may_differ) {
          const std::string_view line = text_.substr(start, text_.find('\n', start) - start);
          if (busybox_delimiter_at(line, 0, delimiter, brackets != Brackets::None) != at - start) {
            out_.busybox_differs = true;
          }
        }
        pos_ = at + 1;
        return;
      }
      if (c == '\n') break;
      if (c == '\\') {
        if (at + 1 >= text.size()) break;
        busybox_may_differ = busybox_may_differ || text[at + 1] == '\n';
        at += 2;
      } else if (c != '[' || brackets == Brackets::None) {
        ++at;
      } else if (brackets == Brackets::BusyboxOnly) {
        busybox_may_differ = true;
        ++at;
      } else {
        pos_ = at;
        busybox_may_differ = bracket(delimiter) || busybox_may_differ;
        if (!going_) return;
        at = pos_;
      }
    }
    pos_ = at;
    refuse();
  }

  // A bracket expression, where GNU sed 4.9 and BSD sed read the delimiter
  // as part of the expression, and a backslash as itself. Whether busybox's
  // sed, which ends one at its first "]", whatever class it holds, may then
  // read what follows otherwise: where what it leaves of GNU's expression
  // holds the delimiter, a backslash or a "[".
  bool bracket(char delimiter) {
    std::size_t busybox_end = 0;
    const auto end = bracket_expression_end(text_, pos_, {.escapes = false, .classes = true}, '\n',
                                            &busybox_end);
    if (!end) {
      refuse();
      return false;
    }
    const bool differs =
        busybox_end < *end &&
        text_.substr(busybox_end, *end - busybox_end)
                .find_first_of(std::string{delimiter, '\\', '['}) != std::string_view::npos;
    pos_ = *end;
    return differs;
  }

  // After the command: blanks, then the end of the line or the script, ";",
  // "}" or a comment.
  void end_of_command() {
    skip_blanks();
    if (!at_end() && !contains("\n;}#", peek())) refuse();
  }

  // A label's name: its length. GNU's ends at a blank, ";", "#" or "}"
  // (busybox's runs on over the last two, and ends at a carriage return or
  // vertical tab too), some BSD seds' at the end of its line.
  std::size_t label() {
    skip_blanks();
    const std::size_t from = pos_;
    if (dialect_.line_labels) {
      skip_line();
      return pos_ - from;
    }
    while (!at_end() && !contains(" \t\n;#}", text_[pos_])) ++pos_;
    const std::string_view name = text_.substr(from, pos_ - from);
    if (peek() == '#' || peek() == '}' || name.find_first_of("\r\v") != std::string_view::npos) {
      out_.busybox_differs = true;
    }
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

  // The text of "a", "i" and "c". GNU's: after blanks, a "\" takes the
  // character after it (a newline, which the text does not hold, or a
  // second "\") for the text's first, and without one the text starts
  // there. BSD's: "\" must come, then blanks and the end of its line (or,
  // for some, the text), the text on the lines after.
  void text() {
    if (!dialect_.bsd) {
      skip_blanks();
      if (peek() == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\\') {
        out_.text_opens_with_backslash = true;
      }
      text_start();
      text_end();
      return;
    }
    skip(" \t\v\f\r");
    if (peek() != '\\') return refuse();
    ++pos_;
    skip(" \t\v\f\r");
    if (peek() == '\n') {
      ++pos_;
    } else if (!at_end() && !dialect_.same_line_text) {
      return refuse();
    }
    text_end();
  }

  // GNU's text (of "a", "i", "c" and "e") from its "\", where there is
  // one: where it starts, `pos_` left past its first character.
  std::size_t text_start() {
    if (peek() != '\\') return pos_;
    ++pos_;
    if (peek() == '\n') return ++pos_;
    const std::size_t from = pos_;
    if (!at_end()) ++pos_;
    return from;
  }

  // The text's end: a newline no backslash escapes, or the script's end.
  // Where it ends, `pos_` left past the newline.
  std::size_t text_end() {
    while (!at_end()) {
      const char c = text_[pos_++];
      if (c == '\n') return pos_ - 1;
      if (c == '\\' && !at_end()) ++pos_;
    }
    return pos_;
  }

  // GNU's "e COMMAND": text, read as that of "a" is; "e" alone runs the
  // pattern space. A backslash there is decoded as sed decodes text, which
  // is not followed.
  void run_command() {
    skip_blanks();
    if (at_end() || peek() == '\n') {
      out_.actions.unknown = true;
      return;
    }
    const std::size_t from = text_start();
    const std::string_view command = text_.substr(from, text_end() - from);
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
    delimited(delimiter, Brackets::Regex);
    if (going_) delimited(delimiter, Brackets::None);
    while (going_ && !at_end()) {
      const char c = text_[pos_];
      if (c == 'w') {
        ++pos_;
        return write_file();
      }
      // BSD's flags are g, p, i, I and a number.
      const std::string_view flags = dialect_.bsd ? kBsdFlags : kGnuFlags;
      if (!contains(flags, c) && !is_decimal(c)) {
        break;
      }
      if (c == 'e') out_.actions.unknown = true;
      ++pos_;
    }
    if (going_) end_of_command();
  }

  // y/source/target/
  void transliterate() {
    if (at_end() || peek() == '\n' || peek() == '\\') return refuse();
    const char delimiter = text_[pos_++];
    delimited(delimiter, Brackets::BusyboxOnly);
    if (going_) delimited(delimiter, Brackets::None);
    if (going_) end_of_command();
  }

  std::string_view text_;
  SedDialect dialect_;
  std::size_t pos_ = 0;
  int depth_ = 0;  // blocks open
  bool going_ = true;
  ScriptReading out_;
};

}  // namespace

ScriptReading read_sed_script(std::string_view script, SedDialect dialect) {
  return SedScript(script, dialect).read();
}

}  // namespace vorandel_tools::policy::shell_line
