// busybox's sed's reading of a script (see sed_scripts.h), as busybox 1.35
// cuts it into commands: only its "w" command and the "w" flag of "s" write,
// and nothing runs a command.

#include <cstring>
#include <string>

#include "policy/shell_line/sed_scripts.h"
#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

constexpr std::string_view kSemicolonWhitespace = "; \n\r\t\v";

bool is_sed_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_decimal_digit(char c) {
  return vorandel_platform::is_ascii_digit(static_cast<unsigned char>(c));
}

class BusyboxSedScript {
 public:
  ScriptReading read(std::string_view script) {
    // Lines, each joined to the next where an odd number of backslashes
    // ends it (that backslash dropped).
    std::string pending;
    bool joining = false;
    std::size_t from = 0;
    while (!out_.refused) {
      const std::size_t newline = script.find('\n', from);
      const std::string_view line = script.substr(from, newline - from);
      std::string text = joining ? pending + "\n" + std::string(line) : std::string(line);
      std::size_t backslashes = 0;
      while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\') {
        ++backslashes;
      }
      joining = backslashes % 2 == 1;
      if (joining) {
        text.pop_back();
        pending = std::move(text);
      } else {
        commands(text);
      }
      if (newline == std::string_view::npos) break;
      from = newline + 1;
    }
    // What is left waiting for a line is read as it stands.
    if (joining && !out_.refused) commands(pending + "\n");
    return std::move(out_);
  }

 private:
  void refuse() { out_.refused = true; }

  void commands(const std::string& line) {
    text_ = line;
    pos_ = 0;
    while (!out_.refused && pos_ < text_.size()) {
      while (pos_ < text_.size() && contains(kSemicolonWhitespace, text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) break;
      if (text_[pos_] == '#') {
        const std::size_t end = text_.find_first_of("\n\r", pos_);
        if (end == std::string::npos) break;
        pos_ = end;
        continue;
      }
      command();
    }
  }

  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void skip_whitespace() {
    while (is_sed_space(peek())) ++pos_;
  }

  // [address[,address]][!]command
  void command() {
    const bool has_end = [&] {
      address();
      if (out_.refused || peek() != ',') return false;
      ++pos_;
      if (peek() == '+' && is_decimal_digit(peek(1))) {
        ++pos_;
        while (is_decimal_digit(peek())) ++pos_;
      } else if (!address()) {
        refuse();  // no address after the comma
      }
      return true;
    }();
    if (out_.refused) return;
    skip_whitespace();
    if (peek() == '!') {
      ++pos_;
      skip_whitespace();
    }
    if (pos_ >= text_.size()) return refuse();
    const char name = text_[pos_++];
    switch (name) {
      case 's':
        return substitute();
      case 'a':
      case 'i':
      case 'c':
        if (name != 'c' && has_end) return refuse();
        pos_ = text_.size();  // the text: the rest of the line
        return;
      case 'r':
        if (has_end) return refuse();
        file_name();
        return;
      case 'w':
        if (const auto name = file_name()) out_.actions.files.push_back(*name);
        return;
      case ':':
      case 'b':
      case 't':
      case 'T':
        skip_whitespace();
        while (pos_ < text_.size() && !contains(kSemicolonWhitespace, text_[pos_])) ++pos_;
        return;
      case 'y':
        if (delimited_pair()) ++pos_;
        return;
      default:
        if (!contains("dDgGhHlnNpPqx={}", name)) refuse();
    }
  }

  // A line's number, "$", "/re/" or "\cREc"; whether there is one.
  bool address() {
    const char c = peek();
    if (is_decimal_digit(c)) {
      while (is_decimal_digit(peek())) ++pos_;
      return true;
    }
    if (c == '$') {
      ++pos_;
      return true;
    }
    if (c != '/' && c != '\\') return false;
    char delimiter = '/';
    if (c == '\\') {
      ++pos_;
      delimiter = peek();
    }
    ++pos_;
    const auto end = delimiter != '\0' ? delimiter_at(delimiter, true) : std::nullopt;
    if (delimiter == '\0') refuse();
    if (!end) return true;
    // "//" is the last expression given before, which there must be.
    if (*end == pos_) {
      if (!has_expression_) refuse();
    } else {
      has_expression_ = true;
    }
    pos_ = *end + 1;
    return true;
  }

  // Where the delimiter is, from here; refused where there is none.
  std::optional<std::size_t> delimiter_at(char delimiter, bool brackets) {
    const auto at = busybox_delimiter_at(text_, pos_, delimiter, brackets);
    if (!at) refuse();
    return at;
  }

  // s and y: the delimiter, then two texts; `pos_` left at the last
  // delimiter. Whether both were there.
  bool delimited_pair() {
    if (pos_ >= text_.size()) {
      refuse();
      return false;
    }
    const char delimiter = text_[pos_++];
    const auto first = delimiter_at(delimiter, true);
    if (!first) return false;
    pos_ = *first + 1;
    const auto second = delimiter_at(delimiter, false);
    if (!second) return false;
    pos_ = *second;
    return true;
  }

  // s/re/replacement/flags: digits, blanks, g, p, i, I, "w FILE", up to
  // "#", ";" or "}".
  void substitute() {
    if (!delimited_pair()) return;
    while (!out_.refused && ++pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_decimal_digit(c) || is_sed_space(c) || contains("gpiI", c)) continue;
      if (c == 'w') {
        ++pos_;
        if (const auto name = file_name()) out_.actions.files.push_back(*name);
        --pos_;  // at the line's end, or its newline
        continue;
      }
      if (c == '#') {
        pos_ = text_.size();
        return;
      }
      if (c == ';' || c == '}') return;
      refuse();
    }
  }

  // A file's name: past blanks, to the end of the line; where lines were
  // joined, with the backslash put back. Refused where it is empty.
  std::optional<std::string> file_name() {
    skip_whitespace();
    const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
    if (end == pos_) {
      refuse();
      return std::nullopt;
    }
    std::string name = text_.substr(pos_, end - pos_);
    if (end < text_.size()) name += '\\';
    pos_ = end;
    return name;
  }

  std::string text_;
  std::size_t pos_ = 0;
  bool has_expression_ = false;  // an address gave a regular expression
  ScriptReading out_;
};

}  // namespace

std::optional<std::size_t> busybox_delimiter_at(std::string_view text, std::size_t from,
                                                char delimiter, bool brackets) {
  std::optional<std::size_t> bracket;
  bool escaped = false;
  for (std::size_t at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (bracket) {
      if (c == ']' && !(*bracket + 1 == at || (*bracket + 2 == at && text[at - 1] == '^'))) {
        bracket.reset();
      }
    } else if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (brackets && c == '[') {
      bracket = at;
    } else if (c == delimiter) {
      return at;
    }
  }
  return std::nullopt;
}

ScriptReading read_busybox_sed_script(std::string_view script) {
  return BusyboxSedScript().read(script);
}

}  // namespace vorandel_tools::policy::shell_line
