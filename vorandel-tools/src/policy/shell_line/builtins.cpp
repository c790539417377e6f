#include "policy/shell_line/builtins.h"

#include <algorithm>

#include "policy/shell_line/shell_options.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// The zsh modules whose builtins the reader follows: zsh/files (rm, mv,
// ln, chmod, chown, chgrp, mkdir, rmdir and sync as builtins, read as those
// programs), zsh/datetime (strftime, and time parameters), zsh/mathfunc
// (functions of arithmetic), zsh/stat (stat into a variable) and zsh/zutil
// (zstyle, zformat, zparseopts, zregexparse, which zsh loads by itself
// anyway). Every other module may add what the reader does not follow:
// zsh/system writes files (sysopen, syswrite), zsh/mapfile writes a file
// through each element of an array, zsh/parameter sets functions and
// aliases through arrays, zsh/zpty and zsh/net/* run or reach what the line
// does not say, ...
bool is_vetted_zsh_module(std::string_view name) {
  return is_one_of(name, {"zsh/files", "zsh/datetime", "zsh/mathfunc", "zsh/stat", "zsh/zutil"});
}

// Whether zsh evaluates printf's arguments as arithmetic: a format that is
// known only when the line runs, or one with a conversion to a number (or
// "%n", which names a variable, or a width or precision given by "*").
bool converts_numbers(const std::optional<Word>& format) {
  if (!format) return false;
  if (!is_literal(*format)) return true;
  const std::string& text = format->text;
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && contains("-+ #0123456789.*$'", text[end])) {
      if (text[end] == '*') return true;
      ++end;
    }
    if (end < text.size() && contains("diouxXeEfFgGaAn", text[end])) return true;
    if (end < text.size() && text[end] == '%') at = end;
  }
  return false;
}

// bind -x's "keyseq:command": the command after the key sequence, which may
// be quoted.
std::optional<Word> bound_command(const Word& binding) {
  const std::string& text = binding.text;
  std::size_t at = 0;
  if (text.starts_with('"')) {
    at = 1;
    while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
  }
  const std::size_t colon = text.find(':', std::min(at, text.size()));
  if (colon == std::string::npos) return std::nullopt;
  Word command = part_of(binding, colon + 1);
  std::string& rest = command.text;
  rest.erase(0, rest.find_first_not_of(" \t"));
  if (rest.size() >= 2 && (rest.front() == '"' || rest.front() == '\'') &&
      rest.back() == rest.front()) {
    rest = rest.substr(1, rest.size() - 2);
  }
  return command;
}

class BuiltinReader {
 public:
  BuiltinReader(LineState& state, const Builtin& builtin, const std::vector<Word>& words,
                std::size_t at, const CommandPlace& place, bool shadowed)
      : state_(state),
        builtin_(builtin),
        words_(words),
        at_(at),
        place_(place),
        shadowed_(shadowed) {}

  BuiltinReading read();

 private:
  void read_emulation();
  void read_part(const BuiltinWords::Part& part);
  void read_effect(Effect effect);
  void read_declaration(const Word& word, bool anew);
  void read_array_value(const Word& word);
  void read_shell_option(const Word& word);
  // A variable set by its name: its subscript, or (for a name known only
  // when the line runs) whatever it holds, is evaluated.
  void set_named(const Word& name, const std::optional<Word>& value) {
    if (!is_literal(name)) evaluate_name(state_, name, place_);
    set_variable(state_, name, value, place_);
  }
  CommandPlace nested() const {
    CommandPlace inner = place_;
    inner.nesting = place_.nesting + 1;
    return inner;
  }
  // chdir is cd.
  std::string_view directory_command() const {
    return builtin_.name == "chdir" ? "cd" : builtin_.name;
  }

  LineState& state_;
  const Builtin& builtin_;
  const std::vector<Word>& words_;
  std::size_t at_;
  const CommandPlace& place_;
  bool shadowed_;
  BuiltinWords given_;
  BuiltinReading out_;
  // The format printf's arguments are converted by.
  std::optional<Word> format_;
  std::size_t directories_ = 0;
  // The variables it declares are arrays.
  bool arrays_ = false;
  // The variables it declares hold integers (or zsh's floats): every value
  // given them is evaluated. Whether it was given any, by name.
  bool integers_ = false;
  bool integers_named_ = false;
  // What its attributes make of the values of the variables it declares
  // (Conversion bits).
  std::uint8_t conversions_ = 0;
};

BuiltinReading BuiltinReader::read() {
  if (place_.dialect == Dialect::Zsh && builtin_.name == "emulate") {
    read_emulation();
    return out_;
  }
  const bool has_words = at_ + 1 < words_.size();
  if (builtin_.unread == Unread::Always || (builtin_.unread == Unread::WithWords && has_words)) {
    state_.opaque();
    return {};
  }
  given_ = read_builtin_words(builtin_, place_.dialect, words_, at_,
                              [&](const Word& word) { return may_be_option(state_, word); });
  if (given_.help_only) return {};
  if (given_.spliced || (given_.refused && !shadowed_)) state_.opaque();
  read_effect(builtin_.effect);
  for (const Effect effect : given_.effects) read_effect(effect);
  for (const auto& part : given_.parts) {
    if (part.role == Role::Format) format_ = part.word;
  }
  bool positional = false;
  for (const auto& part : given_.parts) {
    read_part(part);
    positional = positional || part.role == Role::Positional;
  }
  // "declare -i" without names (it lists them) keeps the reading that any
  // variable may be one.
  if (integers_ && !integers_named_) state_.integer_variables = true;
  // The positional parameters are set anew, to nothing when no operand
  // follows "--".
  const bool sets_positional =
      builtin_.operands.rest == Role::Positional && builtin_.operands.leading.empty();
  if (sets_positional && (positional || given_.options_ended)) {
    set_variable(state_, literal_word("@"), Word{}, place_);
  }
  // cd, pushd and popd lead somewhere with or without an operand.
  const bool changes_directory = builtin_.operands.rest == Role::Directory;
  if (changes_directory && directories_ == 0) {
    change_directory(state_, words_, words_.size(), directory_command(), place_);
  }
  // The variables it sets whatever its words (read's REPLY, getopts' OPTARG).
  for (std::string_view names = builtin_.sets; !names.empty();) {
    const std::size_t end = std::min(names.find(' '), names.size());
    set_variable(state_, literal_word(std::string(names.substr(0, end))), std::nullopt, place_);
    note_array(state_, names.substr(0, end));  // MAPFILE
    names.remove_prefix(std::min(end + 1, names.size()));
  }
  return out_;
}

// zsh's "emulate [-LR] NAME [-c STRING]": STRING runs as NAME's shell would
// run it, and then zsh is itself again; without a string zsh stays so for
// the rest of the line, which is read only where NAME is zsh itself. zsh
// emulating sh still reads its own operators (">!", "&!"): the string is read
// both as POSIX sh reads it and as zsh does, and each reading counts. Any
// other option of the shell given here, or another emulation, is not read.
void BuiltinReader::read_emulation() {
  std::size_t i = at_ + 1;
  for (; i < words_.size() && is_literal(words_[i]) && words_[i].text.starts_with('-') &&
         words_[i].text.size() > 1 && words_[i].text != "-c";
       ++i) {
    const std::string& option = words_[i].text;
    if (option.find_first_not_of("LR", 1) != std::string::npos) {
      // "-l" only lists the options an emulation would set.
      if (option.find_first_not_of("lLR", 1) == std::string::npos) return;
      state_.opaque();
      return;
    }
  }
  if (i >= words_.size()) return;  // "emulate" alone prints the emulation
  const Word& name = words_[i++];
  if (!is_literal(name) || (name.text != "zsh" && name.text != "sh")) {
    state_.opaque();
    return;
  }
  if (i == words_.size()) {
    if (name.text != "zsh") state_.opaque();
    return;
  }
  if (i + 2 != words_.size() || words_[i].text != "-c" || !is_literal(words_[i])) {
    state_.opaque();
    return;
  }
  const Word& string = words_[i + 1];
  out_.strings.push_back({string, false, Dialect::Zsh});
  if (name.text == "sh") {
    state_.posix_builtins = true;
    out_.strings.push_back({string, false, Dialect::Posix});
  }
}

void BuiltinReader::read_effect(Effect effect) {
  switch (effect) {
    case Effect::None:
      break;
    case Effect::NotFollowed:
      state_.opaque();
      break;
    case Effect::IntegerValues:
      integers_ = true;
      conversions_ |= kNumber;
      break;
    case Effect::FloatValues:
      integers_ = true;
      conversions_ |= kReshaped;
      break;
    case Effect::LowercaseValues:
      conversions_ |= kLowercase;
      break;
    case Effect::UppercaseValues:
      conversions_ |= kUppercase;
      break;
    case Effect::ReshapedValues:
      conversions_ |= kReshaped;
      break;
    case Effect::Login:
      out_.login = true;
      break;
    case Effect::Arrays:
      arrays_ = true;
      break;
  }
}

void BuiltinReader::read_part(const BuiltinWords::Part& part) {
  const Word& word = part.word;
  switch (part.role) {
    case Role::Inert:
    case Role::Format:
      break;
    case Role::VariableRead:
      evaluate_name(state_, word, place_);
      break;
    case Role::VariableSet:
      set_named(word, std::nullopt);
      // read -a, mapfile: an array.
      if (is_literal(word)) note_array(state_, word.text);
      break;
    case Role::VariableUnset:
      set_named(word, Word{});
      break;
    case Role::Declaration:
      read_declaration(word, true);
      break;
    case Role::Attribute:
      read_declaration(word, false);
      break;
    case Role::PromptedName: {
      Word name = word;
      name.text.resize(std::min(name.text.find('?'), name.text.size()));
      set_named(name, std::nullopt);
      break;
    }
    case Role::OptionSpec: {
      // "opt=array": only the array named is set (a "=" may be escaped).
      const std::size_t equals = word.text.rfind('=');
      if (equals != std::string::npos && equals > 0 && word.text[equals - 1] != '\\' &&
          equals + 1 < word.text.size()) {
        set_named(part_of(word, equals + 1), std::nullopt);
      }
      break;
    }
    case Role::Arithmetic:
      evaluate_word(state_, word, place_);
      break;
    case Role::FormatSpec: {
      const std::size_t colon = word.text.find(':');
      evaluate_word(state_, colon == std::string::npos ? word : part_of(word, colon + 1), place_);
      break;
    }
    case Role::FormatArgument:
      if (converts_numbers(format_)) evaluate_word(state_, word, place_);
      break;
    case Role::TestWord:
      // "-v NAME", "-R NAME": a variable's name, subscript and all.
      if (is_literal(word) && is_one_of(word.text, {"-v", "-R"}) &&
          part.index + 1 < words_.size()) {
        evaluate_name(state_, words_[part.index + 1], place_);
      }
      break;
    case Role::ShellString:
      out_.strings.push_back({word, true});
      break;
    case Role::KeyBinding:
      if (const auto command = bound_command(word)) {
        out_.strings.push_back({*command, true});
      } else {
        state_.opaque();
      }
      break;
    case Role::Callback: {
      Word callback = word;
      callback.text += part.extra;
      out_.strings.push_back({callback, true});
      break;
    }
    case Role::ShellWords:
    case Role::KeptShellWords:
      out_.joined = BuiltinReading::Joined{part.index, part.role == Role::KeptShellWords};
      break;
    case Role::Function:
      // Called by its name: the body of a function the line defines is read
      // where it is defined.
      take_command(state_, {word}, {}, nested());
      break;
    case Role::Command:
      out_.command = part.index;
      break;
    case Role::Script:
      out_.script = word;
      break;
    case Role::Positional:
      set_variable(state_, literal_word("@"), word, place_);
      break;
    case Role::Directory:
      // zsh's "cd OLD NEW" puts NEW in place of OLD in the directory's name.
      if (directories_++ == 0) {
        change_directory(state_, words_, part.index, directory_command(), place_);
      } else if (!state_.judging()) {
        state_.directories.reset();
      }
      break;
    case Role::DirectoryStack:
      state_.cd_path_may_change = true;
      break;
    case Role::Expanded:
      if (!is_literal(word)) {
        state_.opaque();
      } else {
        read_expansions(state_, word.text, nested());
      }
      break;
    case Role::ShellOption:
      read_shell_option(word);
      break;
    case Role::Module:
      if (!is_literal(word) || !is_vetted_zsh_module(word.text)) {
        state_.opaque();
      } else {
        state_.modules.insert(word.text);
      }
      break;
    case Role::Emulation:
      if (!is_literal(word) || word.text != "zsh") state_.opaque();
      break;
    case Role::AliasDefinition:
    case Role::HashEntry:
      // Aliases expand in sh and zsh, and in bash once asked to: a name
      // defined may run anything; a name bound to a file runs that file.
      if (!is_literal(word) || word.text.find('=') != std::string::npos) state_.opaque();
      break;
    case Role::ProgramName:
      if (!is_literal(word)) state_.opaque();
      if (word.text.starts_with('-')) out_.login = true;
      out_.program_name = word.text;
      break;
    case Role::NotFollowed:
      state_.opaque();
      break;
  }
}

// An operand of declare (a variable made anew) or export (a variable
// marked): an assignment, or a name.
void BuiltinReader::read_declaration(const Word& word, bool anew) {
  read_array_value(word);
  if (conversions_ != 0) {
    // A name known only when the line runs may be any variable's.
    const std::string name = word.assignment ? word.assignment->name
                                             : word.text.substr(0, word.text.find_first_of("[=+"));
    if (word.assignment || is_literal(word)) {
      note_conversions(state_, place_.dialect, name, conversions_);
    } else if (state_.judging()) {
      state_.opaque();
    }
  }
  if (integers_) {
    integers_named_ = true;
    // A name known only when the line runs may be any variable's.
    if (word.assignment) {
      note_evaluated(state_, word.assignment->name);
    } else if (is_literal(word)) {
      note_evaluated(state_, word.text.substr(0, word.text.find_first_of("[=+")));
    } else {
      state_.integer_variables = true;
    }
  }
  if (word.assignment) return;  // read with the syntax of its assignment
  if (!assigned_name(word.text).empty()) {
    note_assignment(state_, word, place_);
  } else if (!is_literal(word)) {
    set_variable(state_, word, std::nullopt, place_);
  } else if (anew) {
    set_variable(state_, word, Word{}, place_);
  } else {
    evaluate_name(state_, word, place_);
  }
}

// Declared an array, "NAME=(...)" is a compound assignment however it came
// to be: "declare -a 'a=($(date))'" and "declare -a a=$v" read the value
// again as the words of one, expansions, subscripts and all. The reader
// reads only those the syntax gave ("declare -a a=(x y)").
void BuiltinReader::read_array_value(const Word& word) {
  const std::string name = word.text.substr(0, word.text.find_first_of("[=+"));
  if (arrays_) note_array(state_, name);
  if (!state_.judging() || (word.assignment && word.assignment->elements)) return;
  const auto split = split_assignment(word.text);
  if (!split || (!arrays_ && !may_be_array(state_, place_.dialect, name))) return;
  const std::string_view before_value = std::string_view(word.text).substr(0, split->value_start);
  for (const PossibleText& text : possible_texts(state_, word)) {
    // Expansions before the "=" ("a[$x]=") may make the text start
    // otherwise: where its value starts is not known.
    if (!text.text.starts_with(before_value)) {
      state_.opaque();
      return;
    }
    const std::string_view value = std::string_view(text.text).substr(before_value.size());
    if (value.starts_with('(') || (text.any_part && value.starts_with('*'))) {
      state_.opaque();
      return;
    }
  }
}

void BuiltinReader::read_shell_option(const Word& word) {
  if (!is_literal(word)) {
    state_.opaque();
    return;
  }
  if (place_.dialect == Dialect::Zsh) {
    if (!is_vetted_zsh_option(word.text)) state_.opaque();
    return;
  }
  // A cd to a name that is no directory goes where the variable so named
  // leads.
  if (word.text == "cdable_vars") {
    state_.cd_path_may_change = true;
  } else if (!is_vetted_shell_option(word.text)) {
    state_.opaque();
  }
}

}  // namespace

const Builtin* builtin_named(const LineState& state, const CommandPlace& place,
                             std::string_view name) {
  return find_builtin(place.dialect, name,
                      [&](std::string_view module) { return state.modules.contains(module); });
}

BuiltinReading read_builtin(LineState& state, const Builtin& builtin,
                            const std::vector<Word>& words, std::size_t at,
                            const CommandPlace& place, bool shadowed) {
  return BuiltinReader(state, builtin, words, at, place, shadowed).read();
}

}  // namespace vorandel_tools::policy::shell_line
