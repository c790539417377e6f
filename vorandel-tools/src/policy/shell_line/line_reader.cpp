// Reads shell text as bash does, character by character, into words,
// redirections and simple commands, and follows the compound commands
// around them (subshells, groups, if, while, until, for, select, case,
// functions, [[ ]] and (( ))). Whatever the reader cannot follow to its
// end with certainty (a construct left open or closed where none is open, a
// here-document whose end never comes, nesting past its limits) makes the
// line opaque; it still reads on, so that what it can see is judged too.

#include <algorithm>
#include <utility>

#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// Compound commands open at once past this are not followed.
constexpr std::size_t kMaxOpenConstructs = 64;

enum class Construct { Subshell, Group, If, Loop, For, Case };

enum class Stage {
  Body,
  Condition,  // if, elif, while and until, before their "then" or "do"
  Then,
  Else,
  Patterns,  // a case item's patterns, up to ")"
  Branch,    // a case item's commands, up to ";;" or "esac"
};

struct OpenConstruct {
  Construct construct;
  Stage stage;
  // Its commands may run more than once: a loop, or a function's body.
  bool repeats;
  // The word that closes a for or select: "done", or "}" after "{".
  std::string_view closer = {};
};

// What the next word may be.
enum class Expect {
  Command,        // a simple command, or a reserved word
  AfterCompound,  // redirections, an operator, or a word closing an outer construct
  ForName,        // the variable of a for or select
  ForIn,          // "in", "do", or a separator
  ForWords,       // the words a for goes through, up to a separator
  ForBody,        // "do" or "{"
  CaseWord,       // the word a case matches
  CaseIn,         // "in"
  Pattern,        // a case item's first pattern, or "esac"
  PatternWords,   // more of the patterns, "|" or ")"
  FunctionName,   // the name after "function"
};

bool opens_construct(std::string_view word) {
  return is_one_of(word, {"{", "if", "while", "until", "for", "select", "case", "[["});
}

class LineReader {
 public:
  // `substitution`: the text is a command substitution's, whose output
  // becomes a value.
  LineReader(LineState& state, std::string_view text, int nesting, bool repeats,
             bool substitution = false)
      : state_(state),
        text_(text),
        nesting_(nesting),
        repeats_(repeats),
        substitution_(substitution) {}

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
  // The line holds what the shell refuses or the reader cannot follow.
  void misread() { state_.opaque(); }
  void start_word() {
    in_word_ = false;
    open_bracket_ = false;
    open_brace_ = false;
  }
  void append(std::string_view part) {
    word_.text += part;
    in_word_ = true;
  }
  void append_here() {
    append(text_.substr(pos_, 1));
    skip(1);
  }
  bool repeating() const { return repeats_ || repeating_constructs_ > 0; }
  // Enters one more level of substitution; past the limit the line is
  // opaque and read no further.
  bool enter() {
    if (nesting_ + depth_ >= kMaxNesting) {
      misread();
      pos_ = text_.size();
      return false;
    }
    ++depth_;
    return true;
  }
  void leave() { --depth_; }

  // Words and commands.
  void end_word();
  bool becomes_value(const Word& word) const;
  void take_word(Word word);
  bool take_reserved_word(std::string_view word);
  void end_command();
  void end_line();
  bool end_text(bool closing);

  // Constructs.
  void open(Construct construct, Stage stage, bool repeats = false, std::string_view closer = {});
  void close();
  bool in(Construct construct) const {
    return !open_.empty() && open_.back().construct == construct;
  }
  bool in(Construct construct, Stage stage) const {
    return in(construct) && open_.back().stage == stage;
  }

  // Operators.
  void read_operator();
  void read_semicolon();
  void read_pipe();
  void read_ampersand();
  void read_open_parenthesis();
  bool read_close_parenthesis(bool closing);
  void redirect(Kind kind, std::string op);
  bool next_visible_is(char c) const;
  void skip_past(char c);

  // Quotes, expansions and the special words.
  bool read_quote_or_expansion(bool in_double_quotes);
  void read_single_quoted();
  void read_double_quoted();
  void read_dollar(bool in_double_quotes);
  void read_ansi_c_quoted();
  void read_backquoted();
  void read_nested_commands();
  bool arithmetic_closes_at(std::size_t open) const;
  void read_arithmetic(char close);
  void read_arithmetic_command();
  void read_parameter();
  void read_here_documents();
  void read_conditional();
  bool starts_subscript() const;
  void read_subscript();
  bool starts_compound_assignment() const;
  void read_compound_assignment();

  LineState& state_;
  std::string_view text_;
  std::size_t pos_ = 0;
  int nesting_;
  bool repeats_;
  bool substitution_;
  int depth_ = 0;  // expansions being read, on top of nesting_

  Word word_;
  bool in_word_ = false;
  bool open_bracket_ = false;  // the word has an unquoted "["
  bool open_brace_ = false;    // the word has an unquoted "{"
  // The word holds a substitution as plain text (quoted or escaped).
  bool word_holds_substitution_ = false;
  std::vector<Word> words_;
  std::vector<OutputRedirection> writes_;
  std::optional<PendingRedirection> pending_;  // waiting for its word
  std::vector<HereDocument> here_documents_;   // bodies start after the next newline

  std::vector<OpenConstruct> open_;
  int repeating_constructs_ = 0;
  Expect expect_ = Expect::Command;
  bool command_needed_ = false;      // after "&&", "||", "|" or "!"
  bool function_body_next_ = false;  // after "function f" or "f ()"
  bool after_time_ = false;          // "time" may take "-p"
  bool after_coproc_ = false;        // "coproc" may name its coprocess
  bool conditional_next_ = false;    // "[[" was read: its words follow
};

bool LineReader::read_commands(bool closing) {
  while (!at_end()) {
    if (std::exchange(conditional_next_, false)) {
      read_conditional();
      continue;
    }
    const char c = text_[pos_];
    switch (c) {
      case ' ':
      case '\t':
        end_word();
        skip(1);
        break;
      case '\n':
        end_word();
        end_line();
        skip(1);
        read_here_documents();
        break;
      case '#':
        if (in_word_) {
          append_here();
        } else {
          pos_ = std::min(text_.find('\n', pos_), text_.size());
        }
        break;
      case '\\':
        if (peek(1) == '\n') {
          skip(2);  // a continued line
        } else if (pos_ + 1 < text_.size()) {
          word_.quoted = true;
          if (peek(1) == '$' || peek(1) == '`') word_holds_substitution_ = true;
          append(text_.substr(pos_ + 1, 1));
          skip(2);
        } else {
          append_here();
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
        append_here();
        break;
      case '*':
      case '?':
        word_.globs = true;
        append_here();
        break;
      case '[':
        if (starts_subscript()) {
          read_subscript();
        } else {
          // Only "[...]" expands; "[" alone is the test program.
          open_bracket_ = true;
          append_here();
        }
        break;
      case '{':
        open_brace_ = true;
        append_here();
        break;
      case '.':
        // "{a..b}" is a sequence of words.
        if (open_brace_ && peek(1) == '.') word_.globs = true;
        append_here();
        break;
      case ']':
      case ',':
        if (c == ']' ? open_bracket_ : open_brace_) word_.globs = true;
        append_here();
        break;
      case ')':
        if (read_close_parenthesis(closing)) return true;
        break;
      case '(':
        if (starts_compound_assignment()) {
          read_compound_assignment();
        } else {
          read_operator();
        }
        break;
      case ';':
      case '&':
      case '|':
      case '<':
      case '>':
        read_operator();
        break;
      default:
        append_here();
    }
  }
  return end_text(closing);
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
      skip(1);
    }
  }
}

void LineReader::end_word() {
  if (!in_word_) return;
  Word word = std::exchange(word_, Word{});
  start_word();
  if (std::exchange(word_holds_substitution_, false) && becomes_value(word)) {
    state_.holds_quoted_substitution = true;
  }
  if (!pending_) {
    take_word(std::move(word));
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
      // The end of the body is the delimiter's text itself, quotes removed;
      // one with an expansion in it may end anywhere.
      if (word.expands) misread();
      here_documents_.push_back({std::move(word.text),
                                 redirection.kind == Kind::HereDocumentStrippingTabs,
                                 !word.quoted});
      break;
    case Kind::Other:
      break;
  }
}

// Whether a word's text may become a variable's value: an assignment, a
// word a for goes through, a here-string, what the builtins that set
// variables are given, anything a command substitution prints.
bool LineReader::becomes_value(const Word& word) const {
  return substitution_ || expect_ == Expect::ForWords || !assigned_name(word.text).empty() ||
         (pending_ && pending_->op == "<<<") ||
         (!words_.empty() &&
          is_one_of(words_.front().text, {"printf", "read", "mapfile", "readarray", "declare",
                                          "typeset", "local", "export", "readonly", "let"}));
}

void LineReader::take_word(Word word) {
  const bool plain = is_plain(word);
  const auto plain_is = [&](std::string_view text) { return plain && word.text == text; };
  switch (expect_) {
    case Expect::Command:
      if (words_.empty() && writes_.empty() && plain) {
        // The time keyword's own options.
        if (after_time_ && (word.text == "-p" || word.text == "--")) return;
        if (take_reserved_word(word.text)) return;
      }
      // "coproc NAME" names the coprocess only before a compound command.
      if (after_coproc_ && words_.size() == 1 && plain && opens_construct(word.text)) {
        words_.clear();
        after_coproc_ = false;
        take_reserved_word(word.text);
        return;
      }
      after_time_ = false;
      function_body_next_ = false;
      command_needed_ = false;
      words_.push_back(std::move(word));
      return;
    case Expect::AfterCompound:
      // A construct's end may close the one around it at once: "{ { a; } }".
      if (plain &&
          is_one_of(word.text, {"}", "fi", "done", "esac", "then", "do", "else", "elif"})) {
        expect_ = Expect::Command;
        take_reserved_word(word.text);
        return;
      }
      misread();
      return;
    case Expect::ForName:
      note_variable_set(state_, word);
      if (!plain || !is_variable_name(word.text)) misread();
      expect_ = Expect::ForIn;
      return;
    case Expect::ForIn:
      if (plain_is("in")) {
        expect_ = Expect::ForWords;
      } else if (plain_is("do")) {
        open(Construct::For, Stage::Body, true, "done");
      } else {
        misread();
      }
      return;
    case Expect::ForWords:
      return;
    case Expect::ForBody:
      if (plain_is("do")) {
        open(Construct::For, Stage::Body, true, "done");
      } else if (plain_is("{")) {
        open(Construct::For, Stage::Body, true, "}");
      } else {
        misread();
      }
      return;
    case Expect::CaseWord:
      expect_ = Expect::CaseIn;
      return;
    case Expect::CaseIn:
      if (plain_is("in")) {
        open(Construct::Case, Stage::Patterns);
        expect_ = Expect::Pattern;
      } else {
        misread();
      }
      return;
    case Expect::Pattern:
      if (plain_is("esac")) {
        close();
      } else {
        expect_ = Expect::PatternWords;
      }
      return;
    case Expect::PatternWords:
      return;
    case Expect::FunctionName:
      expect_ = Expect::Command;
      function_body_next_ = true;
      return;
  }
}

// A reserved word at the start of a command; false for any other word.
bool LineReader::take_reserved_word(std::string_view word) {
  const bool closes_for = in(Construct::For) && open_.back().closer == word;
  if (word == "{") {
    open(Construct::Group, Stage::Body);
  } else if (word == "}") {
    if (in(Construct::Group) || closes_for) {
      close();
    } else {
      misread();
    }
  } else if (word == "if") {
    open(Construct::If, Stage::Condition);
  } else if (word == "then" || word == "elif" || word == "else") {
    const Stage from = word == "then" ? Stage::Condition : Stage::Then;
    if (in(Construct::If, from)) {
      open_.back().stage = word == "then"   ? Stage::Then
                           : word == "elif" ? Stage::Condition
                                            : Stage::Else;
    } else {
      misread();
    }
  } else if (word == "fi") {
    if (in(Construct::If, Stage::Then) || in(Construct::If, Stage::Else)) {
      close();
    } else {
      misread();
    }
  } else if (word == "while" || word == "until") {
    open(Construct::Loop, Stage::Condition, true);
  } else if (word == "do") {
    if (in(Construct::Loop, Stage::Condition)) {
      open_.back().stage = Stage::Body;
    } else {
      misread();
    }
  } else if (word == "done") {
    if (in(Construct::Loop, Stage::Body) || closes_for) {
      close();
    } else {
      misread();
    }
  } else if (word == "for" || word == "select") {
    expect_ = Expect::ForName;
  } else if (word == "case") {
    expect_ = Expect::CaseWord;
  } else if (word == "esac") {
    if (in(Construct::Case, Stage::Branch)) {
      close();
    } else {
      misread();
    }
  } else if (word == "!") {
    command_needed_ = true;
  } else if (word == "time") {
    after_time_ = true;
  } else if (word == "[[") {
    conditional_next_ = true;
  } else if (word == "function") {
    expect_ = Expect::FunctionName;
  } else if (word == "coproc") {
    after_coproc_ = true;
  } else {
    return false;
  }
  return true;
}

void LineReader::end_command() {
  end_word();
  if (pending_) {
    misread();  // an operator without its word: the shell refuses the line
    pending_.reset();
  }
  if (!words_.empty() || !writes_.empty()) {
    const CommandPlace place{.nesting = nesting_, .repeats = repeating()};
    take_command(state_, std::exchange(words_, {}), writes_, place);
  }
  words_.clear();
  writes_.clear();
  after_time_ = false;
  after_coproc_ = false;
}

void LineReader::end_line() {
  end_command();
  switch (expect_) {
    case Expect::ForIn:
    case Expect::ForWords:
      expect_ = Expect::ForBody;
      break;
    case Expect::AfterCompound:
      expect_ = Expect::Command;
      break;
    case Expect::PatternWords:
    case Expect::ForName:
    case Expect::CaseWord:
      misread();
      break;
    default:
      break;  // a newline may come between a construct's words
  }
}

bool LineReader::end_text(bool closing) {
  end_command();
  if (closing) return false;  // the ")" never came: the caller counts it
  // A here-document whose body never comes, a construct still open, a
  // command still owed: the shell refuses the line, or reads it otherwise.
  if (!here_documents_.empty() || !open_.empty() || command_needed_ ||
      (expect_ != Expect::Command && expect_ != Expect::AfterCompound)) {
    misread();
  }
  return true;
}

void LineReader::open(Construct construct, Stage stage, bool repeats, std::string_view closer) {
  if (open_.size() >= kMaxOpenConstructs) {
    misread();
    pos_ = text_.size();
    return;
  }
  // A function's body runs whenever the function is called.
  const bool repeated = repeats || std::exchange(function_body_next_, false);
  open_.push_back({construct, stage, repeated, closer});
  if (repeated) ++repeating_constructs_;
  expect_ = Expect::Command;
  command_needed_ = false;
}

void LineReader::close() {
  if (open_.back().repeats) --repeating_constructs_;
  open_.pop_back();
  expect_ = Expect::AfterCompound;
}

void LineReader::redirect(Kind kind, std::string op) {
  if (pending_) misread();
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
  // "2>" and "{fd}>": the descriptor redirected, not a word.
  const bool names_descriptor =
      in_word_ && !word_.quoted && !word_.expands &&
      (all_digits(word_.text) ||
       (word_.text.size() > 2 && word_.text.front() == '{' && word_.text.back() == '}' &&
        is_variable_name(std::string_view(word_.text).substr(1, word_.text.size() - 2))));
  if ((c == '<' || c == '>') && names_descriptor) {
    word_ = Word{};
    start_word();
  } else {
    end_word();
  }
  switch (c) {
    case ';':
      read_semicolon();
      return;
    case '|':
      read_pipe();
      return;
    case '&':
      read_ampersand();
      return;
    case '(':
      read_open_parenthesis();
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

void LineReader::read_semicolon() {
  end_command();
  if (peek(1) == ';' || peek(1) == '&') {
    // ";;", ";&" and ";;&" end a case item: patterns follow.
    skip(peek(1) == ';' && peek(2) == '&' ? 3 : 2);
    if (in(Construct::Case, Stage::Branch) &&
        (expect_ == Expect::Command || expect_ == Expect::AfterCompound) && !command_needed_) {
      open_.back().stage = Stage::Patterns;
      expect_ = Expect::Pattern;
    } else {
      misread();
    }
    return;
  }
  skip(1);
  if (command_needed_) misread();
  switch (expect_) {
    case Expect::ForIn:
    case Expect::ForWords:
      expect_ = Expect::ForBody;
      break;
    case Expect::Command:
    case Expect::AfterCompound:
      expect_ = Expect::Command;
      break;
    case Expect::ForBody:
      break;  // for ((...)); do
    default:
      misread();
  }
}

void LineReader::read_pipe() {
  if (expect_ == Expect::PatternWords) {
    skip(1);  // between the alternatives of a pattern
    return;
  }
  end_command();
  if (expect_ != Expect::Command && expect_ != Expect::AfterCompound) misread();
  skip(peek(1) == '|' || peek(1) == '&' ? 2 : 1);
  expect_ = Expect::Command;
  command_needed_ = true;
}

void LineReader::read_ampersand() {
  if (peek(1) == '>') {
    redirect(Kind::Write, peek(2) == '>' ? "&>>" : "&>");
    return;
  }
  end_command();
  if (expect_ != Expect::Command && expect_ != Expect::AfterCompound) misread();
  if (peek(1) == '&') {
    skip(2);
    command_needed_ = true;
  } else {
    skip(1);
    if (command_needed_) misread();
  }
  expect_ = Expect::Command;
}

bool LineReader::next_visible_is(char c) const {
  const std::size_t next = text_.find_first_not_of(" \t", pos_ + 1);
  return next != std::string_view::npos && text_[next] == c;
}

void LineReader::skip_past(char c) { pos_ = std::min(text_.find(c, pos_) + 1, text_.size()); }

void LineReader::read_open_parenthesis() {
  if (expect_ == Expect::Pattern) {
    skip(1);  // a pattern may open with "("
    return;
  }
  if (expect_ == Expect::ForName && peek(1) == '(') {
    // for ((init; test; step))
    read_arithmetic_command();
    expect_ = Expect::ForBody;
    return;
  }
  if (expect_ == Expect::Command) {
    // "name ()" and "function name ()": a function, its body next.
    const bool names_function = words_.size() == 1 && writes_.empty() && is_plain(words_.front());
    if ((names_function || (function_body_next_ && words_.empty())) && next_visible_is(')')) {
      words_.clear();
      skip_past(')');
      function_body_next_ = true;
      return;
    }
    if (after_coproc_ && words_.size() == 1) words_.clear();  // coproc NAME ( ... )
    if (words_.empty() && writes_.empty()) {
      if (peek(1) == '(' && arithmetic_closes_at(pos_)) {
        read_arithmetic_command();
        expect_ = Expect::AfterCompound;
        command_needed_ = false;
        return;
      }
      skip(1);
      open(Construct::Subshell, Stage::Body);
      return;
    }
  }
  // "(" inside a simple command: the shell refuses the line. Read on as a
  // subshell, to see what may be seen.
  misread();
  end_command();
  skip(1);
  open(Construct::Subshell, Stage::Body);
}

bool LineReader::read_close_parenthesis(bool closing) {
  end_word();
  if ((expect_ == Expect::Pattern || expect_ == Expect::PatternWords) &&
      in(Construct::Case, Stage::Patterns)) {
    skip(1);  // the patterns end; the item's commands follow
    open_.back().stage = Stage::Branch;
    expect_ = Expect::Command;
    return false;
  }
  end_command();
  if (command_needed_) misread();
  skip(1);
  if (in(Construct::Subshell)) {
    close();
    return false;
  }
  if (closing && open_.empty()) {
    if (!here_documents_.empty() ||
        (expect_ != Expect::Command && expect_ != Expect::AfterCompound)) {
      misread();
    }
    return true;
  }
  misread();
  return false;
}

void LineReader::read_single_quoted() {
  word_.quoted = true;
  const std::size_t close = text_.find('\'', pos_ + 1);
  if (close == std::string_view::npos) {
    misread();
    append(text_.substr(pos_ + 1));
    pos_ = text_.size();
    return;
  }
  const std::string_view content = text_.substr(pos_ + 1, close - pos_ - 1);
  if (holds_substitution(content)) word_holds_substitution_ = true;
  append(content);
  pos_ = close + 1;
}

void LineReader::read_double_quoted() {
  word_.quoted = true;
  append("");
  skip(1);
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '"') {
      skip(1);
      return;
    }
    if (c == '\\' && contains("$`\"\\\n", peek(1))) {
      if (peek(1) == '$' || peek(1) == '`') word_holds_substitution_ = true;
      if (peek(1) != '\n') append(text_.substr(pos_ + 1, 1));
      skip(2);
    } else if (c == '$') {
      read_dollar(true);
    } else if (c == '`') {
      read_backquoted();
    } else {
      append_here();
    }
  }
  misread();
}

void LineReader::read_dollar(bool in_double_quotes) {
  const std::size_t start = pos_;
  const std::size_t kept = word_.text.size();
  const char next = peek(1);
  if (next == '(' && peek(2) == '(' && arithmetic_closes_at(pos_ + 1)) {
    skip(3);
    read_arithmetic(')');
  } else if (next == '(') {
    skip(2);
    read_nested_commands();
  } else if (next == '[') {
    skip(2);
    read_arithmetic(']');
  } else if (next == '{') {
    skip(2);
    read_parameter();
  } else if (next == '\'' && !in_double_quotes) {
    read_ansi_c_quoted();
    return;
  } else if (next == '"' && !in_double_quotes) {
    skip(1);  // a translated string reads as a double-quoted one
    read_double_quoted();
    return;
  } else if (vorandel_platform::is_ascii_alpha(static_cast<unsigned char>(next)) || next == '_') {
    skip(1);
    while (!at_end() && (vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(peek(0))) ||
                         peek(0) == '_')) {
      skip(1);
    }
  } else if (vorandel_platform::is_ascii_digit(static_cast<unsigned char>(next)) ||
             (next != '\0' && contains("@*#?-$!", next))) {
    skip(2);
  } else {
    append_here();  // a "$" that starts nothing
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
      if (contains("xuUc01234567", peek(1))) word_holds_substitution_ = true;
      content += text_.substr(pos_, 2);
      skip(2);
    } else {
      content += peek(0);
      skip(1);
    }
  }
  if (at_end()) {
    misread();
  } else {
    skip(1);
  }
  if (holds_substitution(content)) word_holds_substitution_ = true;
  append(content);
}

void LineReader::read_backquoted() {
  const std::size_t start = pos_;
  const std::size_t kept = word_.text.size();
  skip(1);
  std::string inner;
  bool closed = false;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '`') {
      skip(1);
      closed = true;
      break;
    }
    if (c == '\\' && contains("`\\$", peek(1))) {
      inner += peek(1);
      skip(2);
    } else {
      inner += c;
      skip(1);
    }
  }
  if (!closed) misread();
  const std::string written(text_.substr(start, pos_ - start));
  if (enter()) {
    LineReader nested(state_, inner, nesting_ + depth_, repeating(), true);
    nested.read_commands(false);
    leave();
  }
  word_.text.resize(kept);
  word_.expands = true;
  append(written);
}

void LineReader::read_nested_commands() {
  if (!enter()) return;
  LineReader nested(state_, text_.substr(pos_), nesting_ + depth_, repeating(), true);
  const bool closed = nested.read_commands(true);
  skip(nested.position());
  if (!closed) misread();
  leave();
}

// Whether the "((" at `open` is closed by "))" (an arithmetic expression)
// rather than by ") )" (two nested subshells), as bash decides.
bool LineReader::arithmetic_closes_at(std::size_t open) const {
  int depth = 0;
  for (std::size_t i = open + 2; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c == '\\') {
      ++i;
    } else if (c == '\'' || c == '"') {
      const std::size_t close = text_.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return i + 1 < text_.size() && text_[i + 1] == ')';
      --depth;
    }
  }
  return false;
}

// After "((", "$((" (`close` ')') or "$[" (`close` ']'): the expression up
// to the "))" or "]" that closes it.
void LineReader::read_arithmetic(char close) {
  if (!enter()) return;
  const char open = close == ')' ? '(' : '[';
  const std::size_t start = pos_;
  int depth = 0;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == close && depth == 0 && (close != ')' || peek(1) == ')')) {
      note_arithmetic(state_, text_.substr(start, pos_ - start));
      skip(close == ')' ? 2 : 1);
      leave();
      return;
    }
    if (c == open) ++depth;
    if (c == close && depth > 0) --depth;
    if (c == '$') {
      read_dollar(true);
    } else if (c == '`') {
      read_backquoted();
    } else {
      skip(1);
    }
  }
  misread();
  leave();
}

// "((" ... "))" as a command of its own, which is no word.
void LineReader::read_arithmetic_command() {
  skip(2);
  read_arithmetic(')');
  word_ = Word{};
  start_word();
  word_holds_substitution_ = false;
}

void LineReader::read_parameter() {
  if (!enter()) return;
  // "${NAME=value}" and "${NAME:=value}" assign NAME when it is unset or empty.
  std::size_t name_end = pos_;
  while (name_end < text_.size() &&
         (vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(text_[name_end])) ||
          text_[name_end] == '_')) {
    ++name_end;
  }
  const std::string_view after = text_.substr(name_end);
  if (after.starts_with('[')) state_.evaluates_arithmetic = true;  // an array's subscript
  if (after.starts_with('=') || after.starts_with(":=")) {
    note_variable_set(state_, Word{std::string(text_.substr(pos_, name_end - pos_))});
  }
  int braces = 0;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '}' && braces == 0) {
      skip(1);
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
      skip(1);
    }
  }
  misread();
  leave();
}

void LineReader::read_here_documents() {
  for (const HereDocument& document : std::exchange(here_documents_, {})) {
    const std::size_t body_start = pos_;
    std::optional<std::size_t> body_end;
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
    // Without its end the body runs on over every line after it, which the
    // shell would then not run: the line is not what it seems.
    if (!body_end) misread();
    const std::string_view body = text_.substr(body_start, body_end.value_or(pos_) - body_start);
    if (document.expands ? (body.find("\\$") != std::string_view::npos ||
                            body.find("\\`") != std::string_view::npos)
                         : holds_substitution(body)) {
      state_.holds_quoted_substitution = true;
    }
    if (!document.expands) continue;
    LineReader substitutions(state_, body, nesting_ + depth_, repeating());
    substitutions.read_substitutions_only();
  }
}

// After "[[": its words up to "]]". "<", ">", "(", ")", "&&", "||" and "!"
// are its own operators there, never redirections or separators.
void LineReader::read_conditional() {
  while (true) {
    while (!at_end() && (peek(0) == ' ' || peek(0) == '\t')) skip(1);
    if (at_end() || peek(0) == '\n') {
      misread();
      return;
    }
    word_ = Word{};
    start_word();
    while (!at_end() && !contains(" \t\n", peek(0))) {
      // "]]" ends where an operator of the line follows it.
      if (!word_.quoted && word_.text == "]]" && contains(";&|<>()", peek(0))) break;
      if (!read_quote_or_expansion(false)) append_here();
    }
    const Word word = std::exchange(word_, Word{});
    start_word();
    // Its operands may be read as arithmetic (-eq, ...).
    if (std::exchange(word_holds_substitution_, false)) state_.holds_quoted_substitution = true;
    if (is_plain(word) && word.text == "]]") {
      expect_ = Expect::AfterCompound;
      return;
    }
    if (is_plain(word) && is_one_of(word.text, {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"})) {
      state_.evaluates_arithmetic = true;
    }
  }
}

// A quote, an escape or an expansion at the current byte, read into the
// word; false for any other byte.
bool LineReader::read_quote_or_expansion(bool in_double_quotes) {
  switch (peek(0)) {
    case '\\':
      word_.quoted = true;
      if (peek(1) == '$' || peek(1) == '`') word_holds_substitution_ = true;
      append(text_.substr(pos_ + 1, 1));
      skip(2);
      return true;
    case '\'':
      read_single_quoted();
      return true;
    case '"':
      read_double_quoted();
      return true;
    case '$':
      read_dollar(in_double_quotes);
      return true;
    case '`':
      read_backquoted();
      return true;
    default:
      return false;
  }
}

// "name[" at the start of an assignment: bash reads the subscript whole, so
// "<<" or ";" in it is no operator.
bool LineReader::starts_subscript() const {
  return expect_ == Expect::Command && in_word_ && is_plain(word_) &&
         is_variable_name(word_.text) &&
         std::all_of(words_.begin(), words_.end(),
                     [](const Word& word) { return !assigned_name(word.text).empty(); });
}

void LineReader::read_subscript() {
  int brackets = 0;
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == '[') ++brackets;
    if (c == ']' && --brackets == 0) {
      append_here();
      return;
    }
    if (!read_quote_or_expansion(true)) append_here();
  }
  misread();
}

// "name=(" (or "name+=("): the words of an array, up to its ")".
bool LineReader::starts_compound_assignment() const {
  return in_word_ && (word_.text.ends_with('=')) && !assigned_name(word_.text).empty();
}

void LineReader::read_compound_assignment() {
  append_here();
  while (!at_end()) {
    const char c = text_[pos_];
    if (c == ')') {
      append_here();
      return;
    }
    if (read_quote_or_expansion(false)) continue;
    if (contains("(;&|<>", c)) misread();  // no operator belongs in an array's words
    append_here();
  }
  misread();
}

}  // namespace

void read_line(LineState& state, std::string_view text, int nesting, bool repeats) {
  // The line itself is read once; the strings it runs (eval, sh -c, ...) are
  // read again, from the budget.
  if (nesting > kMaxNesting || (nesting > 0 && !state.spend(text.size()))) {
    state.opaque();
    return;
  }
  LineReader reader(state, text, nesting, repeats);
  reader.read_commands(false);
}

void read_substitutions(LineState& state, std::string_view text, int nesting) {
  if (nesting > kMaxNesting || !state.spend(text.size())) {
    state.opaque();
    return;
  }
  LineReader reader(state, text, nesting, false);
  reader.read_substitutions_only();
}

}  // namespace vorandel_tools::policy::shell_line
