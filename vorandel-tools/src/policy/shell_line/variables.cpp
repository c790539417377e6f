// The variables a line sets, by any means, and what setting them changes:
// HOME (what "~" and a bare "cd" mean), CDPATH (where "cd" searches), the
// scripts a shell runs on its own (BASH_ENV, ENV), the code it runs as a
// prompt or before one, how it finds programs and reads lines; and where
// each variable's values come from, for the values bash evaluates.

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "policy/shell_line/parameter_table.h"
#include "policy/shell_line/reading.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using util::is_one_of;

// Past this many sources a variable's values are taken as unknown.
constexpr std::size_t kMaxSources = 32;
// Past this many values a variable may hold any; past this many texts, so
// may a word.
constexpr std::size_t kMaxValues = 8;
constexpr std::size_t kMaxTexts = 16;

// Whether the name between `before` and `after`, in arithmetic text, is
// assigned: "x = 1", "x += 1", "x++", "--x".
bool assigns(std::string_view before, std::string_view after) {
  if (before.ends_with("++") || before.ends_with("--") || after.starts_with("++") ||
      after.starts_with("--")) {
    return true;
  }
  for (const std::string_view op :
       {"=", "+=", "-=", "*=", "/=", "%=", "&=", "^=", "|=", "<<=", ">>="}) {
    if (after.starts_with(op) && !after.substr(op.size()).starts_with('=')) return true;
  }
  return false;
}

CommandPlace deeper(const CommandPlace& place, bool repeats = false) {
  CommandPlace inner = place;
  ++inner.nesting;
  inner.repeats = place.repeats || repeats;
  return inner;
}

void add_source(std::vector<std::string>& into, std::string text, VariableSources& sources) {
  if (std::find(into.begin(), into.end(), text) != into.end()) return;
  if (into.size() >= kMaxSources) {
    sources.unknown = true;
    return;
  }
  into.push_back(std::move(text));
}

// A script a variable names for shells to run when they start (BASH_ENV,
// ENV) or for programs to load (LD_PRELOAD, LD_AUDIT).
void note_script_variable(LineState& state, const Word& value, ScriptRun::Kind kind,
                          Dialect dialect, const CommandPlace& place) {
  const bool expanded = kind == ScriptRun::Kind::Shell;
  if (!is_literal(value)) {
    state.opaque();  // a script named only when the line runs
    return;
  }
  // A shell expands BASH_ENV and ENV when it starts, substitutions and all.
  if (expanded) read_expansions(state, value.text, deeper(place));
  if (value.text.empty()) return;
  if (expanded && holds_expansion(value.text)) {
    state.opaque();
    return;
  }
  // The loader takes a list, split at ":" and blanks.
  std::vector<std::string> files{value.text};
  if (!expanded) {
    files.clear();
    std::string file;
    for (const char c : value.text + ":") {
      if (c != ':' && c != ' ' && c != '\t') {
        file += c;
      } else if (!file.empty()) {
        files.push_back(std::exchange(file, {}));
      }
    }
  }
  for (const std::string& file : files) {
    const auto places = places_of(literal_word(file), state.directories);
    if (!places || std::any_of(places->begin(), places->end(), is_input_stream)) {
      state.opaque();
      return;
    }
    // A shell reads it as it starts, before its commands, whenever one
    // starts.
    const bool sourced = kind == ScriptRun::Kind::Shell;
    const std::size_t scripts_before = state.scripts.size();
    note_scripts(state, *places, kind, dialect, {}, sourced);
    if (sourced)
      read_where_sourced(state, scripts_before, state.runs_by_name.size(), deeper(place, true));
  }
}

// What bash's prompt expansion makes of a prompt's backslash escapes
// before it expands the result as text in double quotes: "\NNN" (three
// octal digits, the value taken modulo 256) is that byte, none for 0;
// "\\" is a backslash, "\$" a "$" kept from expanding ("#" for root);
// "\a", "\e", "\n", "\r", "\[" and "\]" are control characters. The
// other escapes give text the reader does not know: the user, the host, the
// directory (whose name the line may make), the time, "\D{...}"'s own
// format through strftime, the shell's name (of "$0", which the line may
// set), its version, the numbers of the command, the history and the jobs.
// Each stands as a plain letter; where one comes after a "$" or a backquote,
// it may land in code ("$(\D{rm} -f v)", "$(echo \W)" in a folder named
// "x;rm -f v"), and the prompt cannot be read.
struct DecodedPrompt {
  std::string text;
  bool unknown_in_code = false;
};

DecodedPrompt decoded_prompt(std::string_view text) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  DecodedPrompt decoded;
  // A "$" or a backquote has come: what follows may be code.
  bool code = false;
  const auto add = [&](char c) {
    decoded.text += c;
    code = code || c == '$' || c == '`';
  };
  const auto unknown = [&](char letter) {
    decoded.text += letter;
    decoded.unknown_in_code = decoded.unknown_in_code || code;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      add(text[i]);
      continue;
    }
    const char c = text[++i];
    if (i + 2 < text.size() && octal(c) && octal(text[i + 1]) && octal(text[i + 2])) {
      const int value = ((c - '0') * 64 + (text[i + 1] - '0') * 8 + (text[i + 2] - '0')) & 0xff;
      if (value != 0) add(static_cast<char>(value));
      i += 2;
      continue;
    }
    switch (c) {
      case 'a':
        decoded.text += '\a';
        break;
      case 'e':
        decoded.text += '\033';
        break;
      case 'n':
        decoded.text += '\n';
        break;
      case 'r':
        decoded.text += '\r';
        break;
      case '[':
        decoded.text += '\001';
        break;
      case ']':
        decoded.text += '\002';
        break;
      case '\\':
        decoded.text += '\\';
        break;
      case '$':
        decoded.text += "\\$";
        break;
      case 'D':
        if (i + 1 < text.size() && text[i + 1] == '{') {
          i = std::min(text.find('}', i), text.size() - 1);
          unknown('D');
        } else {
          decoded.text += "\\D";
        }
        break;
      default:
        if (contains("dhHjlstT@AuvVwW!#", c)) {
          unknown(c);
        } else {
          decoded.text += '\\';
          decoded.text += c;
        }
    }
  }
  return decoded;
}

// The function bash imports from a variable of its environment by this
// name: "BASH_FUNC_NAME%%" (bash 4.3 on, and the patched older ones), or
// "BASH_FUNC_NAME()" as some distributions' patches named it; never a name
// holding "/". Neither zsh nor dash imports any.
std::optional<std::string> imported_function(std::string_view name) {
  constexpr std::string_view kPrefix = "BASH_FUNC_";
  if (!name.starts_with(kPrefix) || name.size() <= kPrefix.size() + 2) return std::nullopt;
  if (!name.ends_with("%%") && !name.ends_with("()")) return std::nullopt;
  const std::string_view function = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 2);
  if (function.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(function);
}

// What setting one of the variables the shell itself reads does.
void note_watched(LineState& state, std::string_view name, const std::optional<Word>& value,
                  const CommandPlace& place) {
  if (name == "HOME") state.home_may_change = true;
  // The shell's own integer variables: a value given them is evaluated.
  if (const ShellParameter* own = find_parameter(place.dialect, name); own && own->integer) {
    note_evaluated(state, name);
  }
  // CDPATH leads cd elsewhere; DIRSTACK, popd.
  if (name == "CDPATH" || name == "DIRSTACK" || name == "cdpath" || name == "dirstack") {
    state.cd_path_may_change = true;
  }
  if (is_one_of(name, {"BASH_ENV", "ENV", "LD_PRELOAD", "LD_AUDIT"})) {
    if (!value) {
      state.opaque();
      return;
    }
    note_script_variable(state, *value,
                         name.starts_with("LD_") ? ScriptRun::Kind::AsIs : ScriptRun::Kind::Shell,
                         name == "BASH_ENV" ? Dialect::Bash : Dialect::Posix, place);
  }
  if (is_one_of(name, {"PS0", "PS1", "PS2", "PS3", "PS4"})) {
    if (!value || !is_literal(*value)) {
      state.opaque();
      return;
    }
    read_prompt(state, value->text, deeper(place, true));
  }
  if (name == "PROMPT_COMMAND") {
    if (!value || !is_literal(*value)) {
      state.opaque();
      return;
    }
    read_line(state, value->text, deeper(place, true));
  }
  if (name == "STTY" && place.dialect == Dialect::Zsh) {
    // zsh runs "stty VALUE" as a line of its own before a program it is
    // given to starts, where the program's input is a terminal.
    if (!value || !is_literal(*value)) {
      state.opaque();
      return;
    }
    read_line(state, "stty " + value->text, deeper(place));
  }
  if (const auto function = imported_function(name)) {
    // A function bash imports from its environment, which runs in place of
    // any program of that name.
    if (!value) {
      state.functions.emplace(*function);
      state.opaque();
      return;
    }
    // Imported only where its value starts "() {": text before an
    // expansion may tell.
    constexpr std::string_view kDefinition = "() {";
    const std::size_t plain = plain_head(*value);
    const std::string_view head = std::string_view(value->text).substr(0, plain);
    const bool written = is_literal(*value);
    if (written ? !head.starts_with(kDefinition)
                : !kDefinition.starts_with(head.substr(0, kDefinition.size())) &&
                      !head.starts_with(kDefinition)) {
      return;
    }
    state.functions.emplace(*function);
    if (!written) {
      state.opaque();
      return;
    }
    read_line(state, std::string_view(value->text).substr(2), deeper(place, true));
  }
  // Aliases, the command hash, the options a shell starts with and how it
  // reads lines: each may make any name run anything. zsh runs the program
  // $NULLCMD or $READNULLCMD names for redirections without a command,
  // loads modules from $module_path, writes the files of its here-documents
  // and "=(...)" at $TMPPREFIX, gives a program it starts $ARGV0 as its name
  // (a zsh named "-zsh" is a login shell), and a zsh the line starts reads
  // its startup files from $ZDOTDIR.
  if (is_one_of(name, {"BASH_ALIASES", "BASH_CMDS", "SHELLOPTS", "BASHOPTS", "BASH_COMPAT",
                       "POSIXLY_CORRECT", "NULLCMD", "READNULLCMD", "MODULE_PATH", "module_path",
                       "ZDOTDIR", "TMPPREFIX", "ARGV0"})) {
    state.opaque();
  }
  // zsh's own tables, set like arrays: functions, aliases, the command
  // hash, options, named directories.
  if (place.dialect == Dialect::Zsh &&
      is_one_of(name,
                {"functions",    "dis_functions", "aliases",      "galiases",     "saliases",
                 "dis_aliases",  "dis_galiases",  "dis_saliases", "commands",     "options",
                 "nameddirs",    "userdirs",      "builtins",     "dis_builtins", "reswords",
                 "dis_reswords", "patchars",      "dis_patchars", "modules",      "parameters"})) {
    state.opaque();
  }
}

// A value given to a variable, with those it had.
void add_value(VariableSources& sources, const std::optional<Word>& value) {
  if (!value) {
    sources.unknown = true;
    sources.any_value = true;
    return;
  }
  const bool listed =
      std::none_of(value->pieces.begin(), value->pieces.end(),
                   [](const Piece& piece) { return piece.kind == Piece::Kind::Unknown; });
  if (!listed || sources.values.size() >= kMaxValues) {
    sources.any_value = true;
    const bool line_text = std::any_of(value->pieces.begin(), value->pieces.end(),
                                       [](const Piece& piece) { return piece.line_text; });
    sources.any_option = sources.any_option || line_text || value->text.starts_with('-');
  } else if (std::find_if(sources.values.begin(), sources.values.end(), [&](const Word& known) {
               return known.pieces == value->pieces && known.text == value->text;
             }) == sources.values.end()) {
    sources.values.push_back(*value);
  }
  if (value->any_output) {
    sources.unknown = true;
    return;
  }
  for (const std::string& from : value->variables) add_source(sources.from, from, sources);
  if (!value->holds_code) return;
  // Code spliced with expansions may become any code.
  if (!is_literal(*value)) {
    sources.unknown = true;
    return;
  }
  add_source(sources.code, value->text, sources);
}

}  // namespace

void set_variable(LineState& state, const Word& name, const std::optional<Word>& value,
                  const CommandPlace& place) {
  if (!is_literal(name)) {
    // A name spliced together when the line runs may be any of those the
    // shell reads.
    state.opaque();
    return;
  }
  // "name[subscript]": an element; the subscript is evaluated.
  const std::size_t bracket = name.text.find('[');
  if (bracket != std::string::npos) {
    evaluate_name(state, name, place);
  }
  const std::string base = name.text.substr(0, bracket);
  note_watched(state, base, value, place);
  // Kept under the name the shell keeps it under ("argv[1]=x" sets "$1",
  // "PROMPT4=x" PS4).
  const std::string kept(value_name(place.dialect, base));
  if (kept != base) note_watched(state, kept, value, place);
  VariableSources& sources = state.variables[kept];
  if (bracket != std::string::npos) sources.array = true;
  add_value(sources, value);
}

void set_environment_variable(LineState& state, const std::string& name, const Word& value,
                              const CommandPlace& place) {
  if (is_variable_name(name)) {
    set_variable(state, literal_word(name), value, place);
    return;
  }
  // No shell reads it as a variable, nor its brackets as a subscript.
  note_watched(state, name, value, place);
  add_value(state.variables[name], value);
}

void note_environment_word(LineState& state, const Word& word, const CommandPlace& place) {
  const std::size_t equals = word.text.find('=');
  if (equals == std::string::npos) return;
  if (equals >= plain_head(word)) {
    // A name spliced together when the line runs may be any.
    state.opaque();
    return;
  }
  set_environment_variable(state, word.text.substr(0, equals), part_of(word, equals + 1), place);
}


void note_array(LineState& state, std::string_view name) {
  state.variables[std::string(name)].array = true;
}

void note_conversions(LineState& state, Dialect dialect, std::string_view name,
                      std::uint8_t conversions) {
  state.variables[std::string(value_name(dialect, name))].conversions |= conversions;
}

bool may_be_array(const LineState& state, Dialect dialect, std::string_view name) {
  if (const ShellParameter* own = find_parameter(dialect, name); own && own->array) return true;
  const auto found = state.variables.find(value_name(dialect, name));
  return found != state.variables.end() && found->second.array;
}

void note_assignment(LineState& state, const Word& word, const CommandPlace& place) {
  const auto split = split_assignment(word.text);
  if (!split) return;
  set_variable(state, literal_word(word.text.substr(0, split->name_end)),
               part_of(word, split->value_start), place);
}

void note_evaluated(LineState& state, std::string_view name) { state.evaluated.emplace(name); }

void read_prompt(LineState& state, std::string_view text, const CommandPlace& place) {
  read_expansions(state, text, place);
  if (text.find('\\') == std::string_view::npos) return;
  const DecodedPrompt decoded = decoded_prompt(text);
  if (decoded.unknown_in_code) {
    state.opaque();
    return;
  }
  read_expansions(state, decoded.text, place);
}

void evaluate_word(LineState& state, const Word& word, const CommandPlace& place) {
  // A name assigned there ("let x=5") is given a number.
  const auto evaluate = [&](std::string_view name, bool assigned) {
    note_evaluated(state, name);
    if (assigned) {
      set_variable(state, literal_word(std::string(name)),
                   number_word(arithmetic_number_forms(place.dialect)), place);
    }
  };
  if (!is_literal(word)) {
    // The files a glob finds may be named anything its pattern allows, and
    // each name is evaluated in turn.
    if (word.globs) {
      if (state.judging()) state.opaque();
      return;
    }
    for (const std::string& name : word.variables) note_evaluated(state, name);
    // Text a program printed, or code spliced with expansions, evaluated.
    if (state.judging() && (word.any_output || word.holds_code)) state.opaque();
    // The literal text spliced with the values names variables too ("x$z"
    // evaluates x where z is empty), and their subscripts run.
    for (const PossibleText& text : possible_texts(state, word)) {
      for_each_name(text.text, evaluate);
      if (!text.any_part) read_subscripts(state, text.text, place);
    }
    return;
  }
  for_each_name(word.text, evaluate);
  read_subscripts(state, word.text, place);
}

void evaluate_name(LineState& state, const Word& word, const CommandPlace& place) {
  if (!is_literal(word)) {
    evaluate_word(state, word, place);
    return;
  }
  read_subscripts(state, word.text, place);
}

// Every "name[...]" of literal text: bash expands the subscript when it
// evaluates the name, command substitutions and all.
void read_subscripts(LineState& state, std::string_view text, const CommandPlace& place) {
  for (std::size_t open = text.find('['); open != std::string_view::npos;
       open = text.find('[', open + 1)) {
    if (open == 0 || !is_name_character(text[open - 1])) continue;
    int depth = 0;
    std::size_t close = open;
    for (; close < text.size(); ++close) {
      if (text[close] == '[') ++depth;
      if (text[close] == ']' && --depth == 0) break;
    }
    if (close >= text.size()) {
      state.opaque();  // a subscript bash reads to some other end
      return;
    }
    read_arithmetic_text(state, text.substr(open + 1, close - open - 1), deeper(place));
    open = close;
  }
}

void for_each_name(std::string_view text,
                   const std::function<void(std::string_view name, bool assigned)>& visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_name_character(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_name_character(text[i])) ++i;
    const std::string_view name = text.substr(start, i - start);
    // A number ("16#ff" included) names nothing.
    if (vorandel_platform::is_ascii_digit(static_cast<unsigned char>(name.front()))) continue;
    std::string_view after = text.substr(i);
    after.remove_prefix(std::min(after.find_first_not_of(" \t\n"), after.size()));
    visit(name, assigns(vorandel_platform::trim(text.substr(0, start)), after));
  }
}

namespace {

// A text a word may have, "*" standing for each part that may be any
// text, with the bytes the shell may split into fields: those unquoted
// expansions gave, where the shell splits (`splits` holds 1 for each, or
// is empty where none may split).
struct Expanded {
  std::string text;
  std::string splits;
  bool any_part = false;
  std::uint8_t number_forms = 0;  // NumberForm bits
};

void expand_pieces(const LineState& state, const std::vector<Piece>& pieces,
                   std::vector<std::string>& visiting, std::vector<Expanded>& texts);

const PossibleText kAnyText{"*", true};
// Any text the line's own words write (a Piece's line_text): an option's
// "-" may come first.
const PossibleText kAnyOptionText{"-*", true};

// Whether an expanded text holds the line's own text that may be an
// option, where a field of it may start.
bool holds_line_text(const std::string& text, bool any_part) {
  return any_part && text.find(kAnyOptionText.text) != std::string::npos;
}

// What a variable holds before the line sets it: a value of the shell's
// own (see parameter_table.h), else the one the environment gives (the
// call's, the server's), else none. The positional parameters have none
// until "set", a function's caller or a shell's arguments give some.
void value_before(const LineState& state, const std::string& name, Dialect dialect,
                  std::vector<PossibleText>& options) {
  const char* inherited = std::getenv(name.c_str());
  const ShellParameter* own = find_parameter(dialect, name);
  if (name == "@" || own == nullptr) {
    options.push_back({name != "@" && inherited != nullptr ? inherited : "", false});
    return;
  }
  switch (own->held) {
    case Held::Positional:  // kept as "@"
    case Held::Alias:       // kept under the parameter it stands for
    case Held::Any:
      options.push_back(kAnyText);
      return;
    case Held::Fixed:
      options.push_back({std::string(own->text), false});
      return;
    case Held::Inherited:
      options.push_back({inherited != nullptr ? inherited : std::string(own->text), false});
      return;
    case Held::Directory:
      if (!state.directories) {
        options.push_back(kAnyText);
        return;
      }
      for (const auto& directory : *state.directories)
        options.push_back({directory.string(), false});
      if (inherited != nullptr) options.push_back({inherited, false});
      return;
  }
}

void variable_values(const LineState& state, const Piece& variable,
                     std::vector<std::string>& visiting, std::vector<PossibleText>& options);

constexpr std::string_view kDefaultIfs = " \t\n";

// What IFS may hold where the line splits a text: its default, and every
// value the line gives it. None where one may be any text.
std::optional<std::vector<std::string>> ifs_values(const LineState& state,
                                                   std::vector<std::string>& visiting) {
  if (!state.variables.contains("IFS")) return std::vector<std::string>{std::string(kDefaultIfs)};
  if (std::find(visiting.begin(), visiting.end(), "IFS") != visiting.end()) return std::nullopt;
  std::vector<PossibleText> values;
  variable_values(state, {Piece::Kind::Variable, "IFS", Dialect::Bash}, visiting, values);
  std::vector<std::string> ifs{std::string(kDefaultIfs)};
  for (PossibleText& value : values) {
    if (value.any_part) return std::nullopt;
    // No shell text holds a NUL (zsh's IFS has one).
    std::erase(value.text, '\0');
    if (std::find(ifs.begin(), ifs.end(), value.text) == ifs.end()) ifs.push_back(value.text);
  }
  return ifs;
}

// The fields the shell splits a text into at the characters of `ifs`, as
// POSIX says: only a byte an unquoted expansion gave splits; a run of IFS
// white space ends a field, and so does one other IFS character with the
// white space around it, which makes an empty field where no text comes
// before it. A word with nothing left is no word, unless quoted.
std::vector<std::string> fields_of(const Expanded& expanded, std::string_view ifs, bool quoted) {
  const std::string& text = expanded.text;
  const auto splits_at = [&](std::size_t at) {
    return !expanded.splits.empty() && expanded.splits[at] != 0 && contains(ifs, text[at]);
  };
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::vector<std::string> fields;
  std::string field;
  bool open = false;
  for (std::size_t at = 0; at < text.size();) {
    if (!splits_at(at)) {
      field += text[at++];
      open = true;
      continue;
    }
    while (at < text.size() && splits_at(at) && white(text[at])) ++at;
    bool ends = open;
    if (at < text.size() && splits_at(at) && !white(text[at])) {
      ends = true;
      ++at;
      while (at < text.size() && splits_at(at) && white(text[at])) ++at;
    }
    if (ends) fields.push_back(std::exchange(field, {}));
    open = false;
  }
  if (open) fields.push_back(std::move(field));
  if (fields.empty() && quoted) fields.emplace_back();
  return fields;
}

// The lists of fields a text may split into (one for each IFS that splits
// it otherwise); none where that cannot be known: a part that may be any
// text, or an IFS that may be any, where the shell may split.
std::optional<std::vector<std::vector<std::string>>> field_lists_of(
    const LineState& state, const Expanded& expanded, bool quoted,
    std::vector<std::string>& visiting) {
  const bool splits =
      std::any_of(expanded.splits.begin(), expanded.splits.end(), [](char c) { return c != 0; });
  if (!splits) {
    if (expanded.text.empty() && !quoted) return std::vector<std::vector<std::string>>{{}};
    return std::vector<std::vector<std::string>>{{expanded.text}};
  }
  if (expanded.any_part) return std::nullopt;
  const auto ifs = ifs_values(state, visiting);
  if (!ifs) return std::nullopt;
  // A number's digits (or a float's, another base's) split where IFS holds
  // one of them.
  const auto splits_numbers = [&](const std::string& each) {
    return std::any_of(each.begin(), each.end(), [](char c) {
      return vorandel_platform::is_ascii_alnum(static_cast<unsigned char>(c)) ||
             contains(".#+-", c);
    });
  };
  // A number with blanks before it splits away from text before it in its
  // field, where IFS holds a blank (at the field's start they only go).
  const bool splits_blanks = (expanded.number_forms & kPaddedNumber) != 0 &&
                             std::any_of(ifs->begin(), ifs->end(), [](const std::string& each) {
                               return contains(each, ' ');
                             });
  for (std::size_t at = 0; at < expanded.text.size(); ++at) {
    if (expanded.text[at] != kDigitsMark || expanded.splits[at] == 0) continue;
    if (std::any_of(ifs->begin(), ifs->end(), splits_numbers)) return std::nullopt;
    const bool starts_field =
        at == 0 || (expanded.splits[at - 1] != 0 && contains(kDefaultIfs, expanded.text[at - 1]));
    if (splits_blanks && !starts_field) return std::nullopt;
  }
  std::vector<std::vector<std::string>> lists;
  for (const std::string& each : *ifs) {
    std::vector<std::string> fields = fields_of(expanded, each, quoted);
    if (std::find(lists.begin(), lists.end(), fields) == lists.end()) {
      lists.push_back(std::move(fields));
    }
  }
  return lists;
}

// The texts a value the line gave a variable may stand for: its text, or
// where the shell split it (the words of "for" and of a call, an array's
// elements), each field.
void stored_values(const LineState& state, const Word& value, std::vector<std::string>& visiting,
                   std::vector<PossibleText>& options) {
  // A value read from no shell text (a word of the call's own argument
  // list, a variable of its environment) has no pieces: it is its text.
  if (value.pieces.empty()) {
    options.push_back({value.text, !is_literal(value)});
    return;
  }
  std::vector<Expanded> texts;
  expand_pieces(state, value.pieces, visiting, texts);
  for (const Expanded& text : texts) {
    // A glob's pattern stands for the names it found ("for f in *.txt").
    if (text.splits.empty() || value.globs) {
      options.push_back({text.text, text.any_part || value.globs, text.number_forms});
      continue;
    }
    const auto lists = field_lists_of(state, text, value.quoted, visiting);
    if (!lists) {
      options.push_back(kAnyText);
      if (holds_line_text(text.text, text.any_part)) options.push_back(kAnyOptionText);
      continue;
    }
    for (const auto& fields : *lists) {
      for (const std::string& field : fields) options.push_back({field, false, text.number_forms});
    }
  }
}

// The value's text in one letter case, where it is ASCII; any text else
// (a shell converts other letters by its locale).
PossibleText in_case(const PossibleText& value, bool upper) {
  if (value.any_part || !vorandel_platform::is_ascii(value.text)) return kAnyText;
  if (!upper) return {vorandel_platform::to_lower_ascii(value.text), false, value.number_forms};
  PossibleText converted = value;
  for (char& c : converted.text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return converted;
}

// The values an attribute makes of those a variable may hold, beside them
// (bash converts only what is given after it, zsh converts as it expands).
void add_converted(std::uint8_t conversions, std::vector<PossibleText>& options, std::size_t from) {
  if ((conversions & kReshaped) != 0) {
    options.push_back(kAnyText);
    return;
  }
  const std::size_t end = options.size();
  for (std::size_t at = from; at < end; ++at) {
    if ((conversions & kLowercase) != 0) options.push_back(in_case(options[at], false));
    if ((conversions & kUppercase) != 0) options.push_back(in_case(options[at], true));
  }
  if ((conversions & kNumber) != 0) {
    options.push_back({std::string(1, kDigitsMark), false, kSignedNumber});
  }
}

// Every value a variable may have: those the line gives it, and the one it
// has before, as its attributes make them. A value that names the variable
// itself ("x=$x:more") takes it as it was before.
void variable_values(const LineState& state, const Piece& variable,
                     std::vector<std::string>& visiting, std::vector<PossibleText>& options) {
  const std::string name(value_name(variable.dialect, variable.text));
  const ShellParameter* own = find_parameter(variable.dialect, name);
  if ((own != nullptr && own->held == Held::Any) || visiting.size() > 3) {
    options.push_back(kAnyText);
    return;
  }
  const std::size_t first = options.size();
  const auto found = state.variables.find(name);
  const bool again = std::find(visiting.begin(), visiting.end(), name) != visiting.end();
  if (found != state.variables.end() && !again) {
    if (found->second.any_value) {
      options.push_back(kAnyText);
      if (found->second.any_option) options.push_back(kAnyOptionText);
      return;
    }
    visiting.push_back(name);
    for (const Word& value : found->second.values) stored_values(state, value, visiting, options);
    visiting.pop_back();
  }
  // A value that names the variable itself still takes it as it was.
  if (again || !state.set_first.contains(name))
    value_before(state, name, variable.dialect, options);
  std::uint8_t conversions = found != state.variables.end() ? found->second.conversions : 0;
  if (state.integer_variables) conversions |= kNumber;
  if (conversions != 0) add_converted(conversions, options, first);
}

// Every value one element of a variable may have: one of the variable's
// values, nothing (past the end, or unset), or, where zsh takes a scalar's
// element, one of its characters: a byte, or in a UTF-8 locale a whole
// character ("é" of "éx").
void element_values(const LineState& state, const Piece& variable,
                    std::vector<std::string>& visiting, std::vector<PossibleText>& options) {
  std::vector<PossibleText> values;
  variable_values(state, variable, visiting, values);
  std::set<std::string> characters;
  std::uint8_t forms = 0;
  options.push_back({"", false});
  for (const PossibleText& value : values) {
    options.push_back(value);
    forms |= value.number_forms;
    if (variable.dialect != Dialect::Zsh || value.any_part) continue;
    const std::string& text = value.text;
    for (std::size_t at = 0; at < text.size(); ++at) {
      characters.emplace(1, text[at]);
      const int length = vorandel_platform::utf8_sequence_length(text, at);
      if (length > 1) characters.insert(text.substr(at, static_cast<std::size_t>(length)));
    }
  }
  for (const std::string& character : characters) options.push_back({character, false, forms});
}

// What a value with a suffix cut off may be: empty, or any text that
// starts with the value's first character ("${f%.c}" of "src/a.c" is "" or
// "s*").
void value_starts(const LineState& state, const Piece& cut, std::vector<std::string>& visiting,
                  std::vector<PossibleText>& options) {
  std::vector<PossibleText> values;
  Piece variable = cut;
  variable.kind = Piece::Kind::Variable;
  variable.start_kept = false;
  variable_values(state, variable, visiting, values);
  options.push_back({"", false});
  for (const PossibleText& value : values) {
    if (value.text.empty()) continue;
    if (value.any_part && value.text.front() == '*') {
      options.push_back(kAnyText);
      continue;
    }
    PossibleText start{std::string(1, value.text.front()) + "*", true, value.number_forms};
    const bool known = std::any_of(options.begin(), options.end(), [&](const PossibleText& one) {
      return one.text == start.text && one.any_part;
    });
    if (!known) options.push_back(std::move(start));
  }
}

// Whether literal text that braces expand may give a word a first "-":
// it starts so, or its first group holds an alternative that does, or
// that is empty or starts with another group ("{x,-e}", "{,}-e",
// "{-1..3}"), or is not closed.
bool braces_may_start_option(std::string_view text) {
  if (text.starts_with('-')) return true;
  if (!text.starts_with('{')) return false;
  int depth = 0;
  std::size_t from = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (depth == 1 && (c == ',' || c == '}')) {
      const std::string_view alternative = text.substr(from, i - from);
      if (alternative.empty() || contains("-{", alternative.front())) return true;
      from = i + 1;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) return false;
  }
  return true;
}

void expand_pieces(const LineState& state, const std::vector<Piece>& pieces,
                   std::vector<std::string>& visiting, std::vector<Expanded>& texts) {
  std::vector<Expanded> current{{}};
  std::vector<PossibleText> options;
  for (const Piece& piece : pieces) {
    options.clear();
    if (piece.kind == Piece::Kind::Unknown && piece.start_kept) {
      value_starts(state, piece, visiting, options);
    } else if (piece.kind == Piece::Kind::Unknown) {
      options.push_back(kAnyText);
      if (piece.line_text) options.push_back(kAnyOptionText);
    } else if (piece.kind == Piece::Kind::Literal) {
      options.push_back({piece.text, false, piece.number_forms});
    } else if (piece.kind == Piece::Kind::Element) {
      element_values(state, piece, visiting, options);
    } else {
      variable_values(state, piece, visiting, options);
    }
    std::vector<Expanded> next;
    for (const Expanded& prefix : current) {
      for (const PossibleText& option : options) {
        if (next.size() >= kMaxTexts) {
          texts.push_back({"*", piece.split ? std::string(1, 1) : std::string(), true});
          return;
        }
        Expanded joined{prefix.text + option.text, prefix.splits,
                        prefix.any_part || option.any_part,
                        static_cast<std::uint8_t>(prefix.number_forms | option.number_forms)};
        if (piece.split || !joined.splits.empty()) {
          joined.splits.resize(prefix.text.size(), 0);
          joined.splits.append(option.text.size(), piece.split ? 1 : 0);
        }
        next.push_back(std::move(joined));
      }
    }
    current = std::move(next);
  }
  texts.insert(texts.end(), std::make_move_iterator(current.begin()),
               std::make_move_iterator(current.end()));
}

// The lists of fields a word may give, or none where they cannot be known.
std::optional<std::vector<std::vector<PossibleText>>> field_lists(const LineState& state,
                                                                  const Word& word) {
  std::vector<Expanded> texts;
  std::vector<std::string> visiting;
  expand_pieces(state, word.pieces, visiting, texts);
  std::vector<std::vector<PossibleText>> lists;
  for (const Expanded& text : texts) {
    const auto split = field_lists_of(state, text, word.quoted, visiting);
    if (!split) return std::nullopt;
    for (const auto& fields : *split) {
      std::vector<PossibleText> list;
      for (const std::string& field : fields)
        list.push_back({field, text.any_part, text.number_forms});
      lists.push_back(std::move(list));
    }
  }
  return lists;
}

}  // namespace

std::vector<PossibleText> possible_texts(const LineState& state, const Word& word) {
  // Braces that expand make words the reader does not list: the line's own
  // text, which may start with "-" ("{x,-e}", "-e{p,w}").
  if (word.globs && word.text.find('{') != std::string::npos) {
    const bool literal_start =
        word.pieces.empty() || word.pieces.front().kind == Piece::Kind::Literal;
    const std::string& start = word.pieces.empty() ? word.text : word.pieces.front().text;
    if (literal_start && braces_may_start_option(start)) return {kAnyText, kAnyOptionText};
    return {kAnyText};
  }
  if (word.pieces.empty()) return {{word.text, !is_literal(word)}};
  std::vector<PossibleText> texts;
  if (!may_split(word)) {
    std::vector<Expanded> expanded;
    std::vector<std::string> visiting;
    expand_pieces(state, word.pieces, visiting, expanded);
    if (expanded.size() > kMaxTexts) return {kAnyText};
    texts.reserve(expanded.size());
    for (Expanded& text : expanded)
      texts.push_back({std::move(text.text), text.any_part, text.number_forms});
    return texts;
  }
  const auto lists = field_lists(state, word);
  if (!lists) {
    std::vector<Expanded> expanded;
    std::vector<std::string> visiting;
    expand_pieces(state, word.pieces, visiting, expanded);
    const bool line_text = std::any_of(expanded.begin(), expanded.end(), [](const Expanded& text) {
      return holds_line_text(text.text, text.any_part);
    });
    if (line_text) return {kAnyText, kAnyOptionText};
    return {kAnyText};
  }
  for (const auto& fields : *lists) {
    for (const PossibleText& field : fields) {
      const bool known = std::any_of(texts.begin(), texts.end(), [&](const PossibleText& text) {
        return text.text == field.text && text.any_part == field.any_part &&
               text.number_forms == field.number_forms;
      });
      if (known) continue;
      // More than that many stand for any text: no need to look further.
      if (texts.size() == kMaxTexts) return {kAnyText};
      texts.push_back(field);
    }
  }
  return texts;
}

bool may_be_option(const LineState& state, const Word& word) {
  const auto texts = possible_texts(state, word);
  return std::any_of(texts.begin(), texts.end(), [](const PossibleText& text) {
    return text.text.starts_with('-') || text.text.starts_with('+') ||
           (text.any_part && text.text.starts_with('*'));
  });
}

bool always_one_field(const LineState& state, const Word& word) {
  if (!may_split(word)) return true;
  // An empty value names nothing, here as wherever a place is named.
  const auto lists = field_lists(state, word);
  return lists && std::all_of(lists->begin(), lists->end(),
                              [](const auto& fields) { return fields.size() <= 1; });
}

std::optional<std::vector<std::vector<PossibleText>>> known_field_lists(const LineState& state,
                                                                        const Word& word) {
  std::vector<std::vector<PossibleText>> lists;
  if (!may_split(word)) {
    for (PossibleText& text : possible_texts(state, word)) {
      if (text.any_part) return std::nullopt;
      lists.push_back({std::move(text)});
    }
    return lists;
  }
  auto split = field_lists(state, word);
  if (!split || split->size() > kMaxTexts) return std::nullopt;
  for (const auto& fields : *split) {
    if (std::any_of(fields.begin(), fields.end(),
                    [](const PossibleText& field) { return field.any_part; })) {
      return std::nullopt;
    }
  }
  return split;
}

std::optional<std::vector<std::vector<std::string>>> possible_field_lists(const LineState& state,
                                                                          const Word& word) {
  const auto known = known_field_lists(state, word);
  if (!known) return std::nullopt;
  std::vector<std::vector<std::string>> lists;
  for (const auto& fields : *known) {
    std::vector<std::string>& list = lists.emplace_back();
    for (const PossibleText& field : fields) list.push_back(field.text);
  }
  return lists;
}

void judge_evaluated(LineState& state, const CommandPlace& place) {
  // Evaluated, a value's names are evaluated in turn (their subscripts run
  // their command substitutions): a value whose text cannot be listed may
  // name any variable, and so run the code any of them holds.
  const auto code_held = [&] {
    return std::any_of(state.variables.begin(), state.variables.end(), [](const auto& entry) {
      const VariableSources& sources = entry.second;
      return !sources.code.empty() || sources.unknown;
    });
  };
  // Code read here may give more variables code, or evaluate more of them:
  // read until nothing new comes (the budget bounds it).
  std::map<std::string, std::size_t, std::less<>> code_read;
  std::set<std::string, std::less<>> prompts_read;
  for (bool more = true; more && !state.out.opaque;) {
    more = false;
    // A value expanded as a prompt: each text it may have, read as one.
    for (const std::string& name :
         std::vector<std::string>(state.prompted.begin(), state.prompted.end())) {
      Word value;
      value.pieces = {{Piece::Kind::Variable, name, Dialect::Bash}};
      for (const PossibleText& text : possible_texts(state, value)) {
        if (text.any_part) {
          state.opaque();
          return;
        }
        if (prompts_read.insert(name + '\0' + text.text).second) {
          read_prompt(state, text.text, deeper(place));
          more = true;
        }
      }
    }
    // With "declare -i" anywhere, a value assigned anywhere may be evaluated.
    if (state.integer_variables) {
      for (const auto& [name, sources] : state.variables) note_evaluated(state, name);
    }
    const bool any_code = code_held();
    // Everything whose values may flow into an evaluated variable.
    std::set<std::string, std::less<>> reached;
    std::vector<std::string> pending(state.evaluated.begin(), state.evaluated.end());
    while (!pending.empty()) {
      const std::string named = std::move(pending.back());
      pending.pop_back();
      // A name is read as each shell that may evaluate it reads it: the
      // positional parameters, set by "set", a function's caller, a shell's
      // arguments, are "@"; what a shell holds itself may be any text
      // ("$_"), or one of the directories the line names, whose names may
      // hold code.
      for (const Dialect dialect : {Dialect::Bash, Dialect::Posix, Dialect::Zsh}) {
        const std::string name(value_name(dialect, named));
        if (!reached.insert(name).second) continue;
        const ShellParameter* own = find_parameter(dialect, name);
        if (own != nullptr && own->held == Held::Any) {
          state.opaque();
          return;
        }
        if (own != nullptr && own->held == Held::Directory) {
          if (!state.directories) {
            state.opaque();
            return;
          }
          for (const auto& directory : *state.directories) {
            if (holds_expansion(directory.string())) {
              read_arithmetic_text(state, directory.string(), deeper(place));
            }
          }
        }
        const auto found = state.variables.find(name);
        if (found == state.variables.end()) continue;
        const VariableSources& sources = found->second;
        if (sources.unknown || (sources.any_value && any_code)) {
          state.opaque();
          return;
        }
        for (const Word& value : sources.values) {
          for (const PossibleText& text : possible_texts(state, value)) {
            if (text.any_part && any_code) {
              state.opaque();
              return;
            }
            for_each_name(text.text,
                          [&](std::string_view next, bool) { pending.emplace_back(next); });
          }
        }
        for (std::size_t& done = code_read[name]; done < sources.code.size(); more = true) {
          const std::string code = sources.code[done++];
          read_arithmetic_text(state, code, deeper(place));
        }
        pending.insert(pending.end(), sources.from.begin(), sources.from.end());
      }
    }
  }
}

}  // namespace vorandel_tools::policy::shell_line
