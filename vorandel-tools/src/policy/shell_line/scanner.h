#pragma once

// The text a parser reads, byte by byte, paid for from its budget.
//
// The shell removes a backslash followed by a newline (a line continuation)
// everywhere but inside single quotes and $'...', in comments, as the byte a
// backslash escapes and in the body of a here-document whose delimiter is
// quoted. get() and peek() remove it the same way, so that whatever looks
// ahead sees what the shell sees; the _raw reads leave it for the places the
// shell leaves it.

#include <cstddef>
#include <string_view>

#include "policy/shell_line/parser.h"

namespace vorandel_tools::policy::shell_line {

class Scanner {
 public:
  // What peek() and get() give at the end of the text (the text holds no NUL:
  // the shell's text ends at the first one).
  static constexpr char kEnd = '\0';

  Scanner(std::string_view text, ParseBudget& budget) : text_(text), budget_(budget) {}

  // The byte `ahead` bytes on, line continuations removed.
  char peek(std::size_t ahead = 0) const {
    std::size_t at = joined(pos_);
    for (; ahead > 0 && at < text_.size(); --ahead) at = joined(at + 1);
    return at < text_.size() ? text_[at] : kEnd;
  }
  char get() {
    pos_ = joined(pos_);
    return take();
  }
  bool at_end() const { return joined(pos_) >= text_.size(); }

  // The same, continuations kept.
  char peek_raw(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : kEnd;
  }
  char get_raw() { return take(); }
  bool at_end_raw() const { return pos_ >= text_.size(); }

  std::size_t position() const { return pos_; }
  // Back to a position read before (the budget is not given back).
  void seek(std::size_t at) { pos_ = at; }
  std::string_view text() const { return text_; }
  // The budget ran out: the rest reads as the end of the text.
  bool exhausted() const { return exhausted_; }
  ParseBudget& budget() const { return budget_; }

 private:
  std::size_t joined(std::size_t at) const {
    while (at + 1 < text_.size() && text_[at] == '\\' && text_[at + 1] == '\n') at += 2;
    return at;
  }
  char take() {
    if (pos_ >= text_.size()) return kEnd;
    if (budget_.bytes == 0) {
      exhausted_ = true;
      pos_ = text_.size();
      return kEnd;
    }
    --budget_.bytes;
    return text_[pos_++];
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  ParseBudget& budget_;
  bool exhausted_ = false;
};

}  // namespace vorandel_tools::policy::shell_line
