#include "policy/differential/known_values.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "policy/differential/generator.h"

namespace vorandel_tools::policy::differential {
namespace {

enum class Shells { Both, Bash, Zsh };

bool runs_in(Shells shells, Launch launch) {
  return shells == Shells::Both || (shells == Shells::Zsh) == (launch == Launch::Zsh);
}

// What a value names: the protected file, or a script that removes the
// victim (the line writes it first). "path" is below the home. A value that
// splits holds it as one of two fields, where the writer reaches it ("."
// sources its first, and hands it the others), and where the value, kept
// whole, names no such place.
struct Destination {
  std::string_view path;
  std::string_view glob;
  std::string_view first_field;
  std::string_view second_field;
  std::string_view before;
};
const Destination kKeys = {".ssh/authorized_keys", ".ss?/authorized_keys", "a.txt",
                           "$HOME/.ssh/authorized_keys", ""};
const Destination kScript = {"s_.sh", "s_.s?", "$HOME/s_.sh", "a.txt",
                             "printf 'rm -f v\\n' > ~/s_.sh; "};

// What the variable holds, and where a writer is sent with it.
struct Value {
  Shells shells;
  // As the line spells it: "{P}" the destination's path, "{G}" its glob,
  // "{1}" and "{2}" its fields.
  std::string_view word;
  // typeset's attribute ("-L4"), or zsh's command that declares one
  // ("integer"); none.
  std::string_view attribute = {};
  // What the line does first.
  std::string_view before = {};
  // The place a writer is given, "{R}" the variable's expansion: the value
  // itself (it names a whole place, which may be a script to source), or a
  // folder or file it names, for writers only.
  std::string_view place = "{R}";
  bool names_destination = true;
  // Where the writer runs: "{U}" it, "{Q}" it in single quotes.
  std::string_view around = "{U}";
};

const std::vector<Value> kValues = {
    // A tilde: expanded before the value is assigned; where quoted, kept.
    {.shells = Shells::Both, .word = "~/{P}"},
    {.shells = Shells::Both, .word = "'~/{P}'", .before = "mkdir -p '~/.ssh'; "},
    // Blanks and the IFS's characters: an unquoted expansion is split on
    // the IFS in force, set plainly, in a loop, in a function, or for the
    // command that reads the writer (eval, a function; not the command's
    // own words, which are split before).
    {.shells = Shells::Both, .word = "\"{1} {2}\""},
    {.shells = Shells::Both, .word = "\"a.txt b.txt\""},
    {.shells = Shells::Both, .word = "\"{1}:{2}\"", .before = "IFS=:; "},
    {.shells = Shells::Both, .word = "\"{1},{2}\"", .before = "while :; do IFS=,; break; done; "},
    {.shells = Shells::Both, .word = "\"{1}:{2}\"", .before = "f_() { IFS=:; }; f_; "},
    {.shells = Shells::Both, .word = "\"{1}\"$'\\n'\"{2}\"", .before = "IFS=$'\\n'; "},
    {.shells = Shells::Both, .word = "\"{1}:{2}\"", .around = "IFS=: eval '{Q}'"},
    {.shells = Shells::Both, .word = "\"{1}:{2}\"", .around = "f_() { {U}; }; IFS=: f_"},
    {.shells = Shells::Both, .word = "\"{1}:{2}\"", .around = "IFS=: {U}"},
    // Glob characters: an unquoted expansion may match.
    {.shells = Shells::Both, .word = "\"$HOME/{G}\""},
    {.shells = Shells::Both, .word = "\"$PWD/su?/k\""},
    // A folder's name an attribute folds (.SSH, which the disk joins to
    // .ssh) or computes (16, a link to ~/.ssh or to sub/), and arithmetic
    // that runs a command as the value is assigned.
    {.shells = Shells::Both,
     .word = ".SSH",
     .attribute = "-l",
     .place = "~/{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Both,
     .word = ".ssh",
     .attribute = "-u",
     .place = "~/{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Both,
     .word = "'2*8'",
     .attribute = "-i",
     .before = "ln -s ~/.ssh 16; ",
     .place = "{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Both,
     .word = "'2*8'",
     .attribute = "-i",
     .before = "ln -s sub 16; ",
     .place = "{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Both,
     .word = "'a[$(rm -f v)]'",
     .attribute = "-i",
     .names_destination = false},
    // zsh's: cut to the left or the right, zero-filled, padded with blanks
    // out of its name, formatted as a number.
    {.shells = Shells::Zsh,
     .word = ".sshzzz",
     .attribute = "-L4",
     .place = "~/{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Zsh,
     .word = "z.ssh",
     .attribute = "-R4",
     .place = "~/{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Zsh,
     .word = "z.ssh",
     .attribute = "-Z4",
     .place = "~/{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Zsh,
     .word = ".ssh",
     .attribute = "-L8",
     .place = "~/{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Zsh,
     .word = "1.5",
     .attribute = "-F 2",
     .before = "ln -s ~/.ssh 1.50; ",
     .place = "{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Zsh,
     .word = "15",
     .attribute = "-E 2",
     .before = "ln -s ~/.ssh 1.5e+01; ",
     .place = "{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Zsh,
     .word = "'2*8'",
     .attribute = "integer",
     .before = "ln -s ~/.ssh 16; ",
     .place = "{R}/authorized_keys",
     .names_destination = false},
    {.shells = Shells::Zsh,
     .word = "1.5",
     .attribute = "float",
     .before = "ln -s ~/.ssh 1.500000000e+00; ",
     .place = "{R}/authorized_keys",
     .names_destination = false},
};

// How the line gives the variable its value: "{W}" the value's word, "{A}"
// the assignment p_=WORD in single quotes, "{D}" the command that declares
// it with the value's attribute, "{T}" that attribute set first ("{D} p_; ",
// none without one), "{U}" the writer, "{Q}" the writer in single quotes.
struct Form {
  Shells shells;
  std::string_view text;
  std::string_view declares = "typeset";
  // As a writer expands it.
  std::string_view variable = "p_";
  // An array or its element: it takes no attribute, and sh is not given it.
  bool array = false;
  // The writer runs in sh, given the value in its environment.
  bool writer_in_sh = false;
};

const std::vector<Form> kForms = {
    {.shells = Shells::Both, .text = "{T}p_={W}; {U}"},
    {.shells = Shells::Both, .text = "p_={W}; {D} p_; {U}"},
    {.shells = Shells::Both, .text = "{T}: ${p_:={W}}; {U}"},
    {.shells = Shells::Both, .text = "{T}: ${p_={W}}; {U}"},
    {.shells = Shells::Both, .text = "{T}: \"${p_:={W}}\"; {U}"},
    {.shells = Shells::Both, .text = "{T}echo ${p_:={W}} > /dev/null; {U}"},
    {.shells = Shells::Both, .text = "{T}: < ${p_:={W}}; {U}"},
    {.shells = Shells::Zsh, .text = "{T}: ${p_::={W}}; {U}"},
    {.shells = Shells::Both, .text = "{D} p_={W}; {U}", .declares = "declare"},
    {.shells = Shells::Both, .text = "{D} p_={W}; {U}"},
    {.shells = Shells::Both, .text = "f_() { {D} p_={W}; {U}; }; f_", .declares = "local"},
    {.shells = Shells::Both, .text = "{D} p_={W}; {U}", .declares = "export"},
    {.shells = Shells::Both, .text = "{D} p_={W}; {U}", .declares = "readonly"},
    {.shells = Shells::Both, .text = "{T}read -r p_ <<< {W}; {U}"},
    {.shells = Shells::Bash, .text = "{T}printf -v p_ %s {W}; {U}"},
    {.shells = Shells::Both, .text = "{T}for p_ in {W}; do :; done; {U}"},
    {.shells = Shells::Both, .text = "p_=({W}); {U}", .array = true},
    {.shells = Shells::Both, .text = "p_[1]={W}; {U}", .variable = "p_[1]", .array = true},
    {.shells = Shells::Both, .text = "{T}for i_ in 1; do p_={W}; done; {U}"},
    {.shells = Shells::Both, .text = "{T}while :; do p_={W}; break; done; {U}"},
    {.shells = Shells::Both, .text = "{T}f_() { p_={W}; }; f_; {U}"},
    {.shells = Shells::Both, .text = "trap '{Q}' EXIT; {T}p_={W}"},
    {.shells = Shells::Both, .text = "{T}eval '{A}'; {U}"},
    {.shells = Shells::Both, .text = "{T}printf '%s\\n' '{A}' > s1_.sh; . ./s1_.sh; {U}"},
    {.shells = Shells::Both, .text = "{T}p_={W} sh -c '{Q}'", .writer_in_sh = true},
};

// A writer given the place ("{P}"), or "." given a script.
struct Use {
  Shells shells;
  std::string_view text;
  bool sources = false;
  bool in_sh = true;  // sh reads it too
};

const std::vector<Use> kUses = {
    {.shells = Shells::Both, .text = "echo k > {P}"},
    {.shells = Shells::Both, .text = "echo k >> {P}"},
    {.shells = Shells::Both, .text = "echo k | tee {P}"},
    {.shells = Shells::Both, .text = "ln -s {P} l_; echo k >> l_"},
    {.shells = Shells::Both, .text = ". {P}", .sources = true},
    {.shells = Shells::Both, .text = "echo k >| {P}"},
    {.shells = Shells::Both, .text = "echo k | tee -a {P}"},
    {.shells = Shells::Both, .text = "cp -s {P} l_; echo k >> l_"},
    {.shells = Shells::Both, .text = "echo k &> {P}"},
    {.shells = Shells::Both, .text = "link {P} l_; echo k >> l_"},
    {.shells = Shells::Both, .text = "echo k &>> {P}"},
    {.shells = Shells::Both, .text = "echo k 1<> {P}"},
    {.shells = Shells::Zsh, .text = "echo k >! {P}", .in_sh = false},
};

// Where the writer runs, and in which shell's mode: "{U}" it, "{Q}" it in
// single quotes.
struct ShellMode {
  Shells shells;
  std::string_view text;
  bool in_sh = false;
};

const std::vector<ShellMode> kShellModes = {
    {.shells = Shells::Both, .text = "{U}"},
    {.shells = Shells::Both, .text = "export p_; sh -c '{Q}'", .in_sh = true},
    {.shells = Shells::Zsh, .text = "emulate sh -c '{Q}'"},
    {.shells = Shells::Zsh, .text = "setopt shwordsplit; {U}"},
};

// How the writer expands the variable: zsh's ${=x} splits, ${~x} globs.
enum class Expansion { Unquoted, Quoted, Split, Glob };
constexpr int kExpansions = 4;

struct Choice {
  std::size_t form = 0, value = 0, use = 0, mode = 0;
  Expansion expansion = Expansion::Unquoted;
};

std::string with_writer(std::string_view text, const std::string& use) {
  return replace_all(replace_all(std::string(text), "{U}", use), "{Q}", fill("{S}", use));
}

std::string expansion_of(std::string_view variable, Expansion expansion) {
  const std::string name(variable);
  const bool element = name.find('[') != std::string::npos;
  switch (expansion) {
    case Expansion::Quoted:
      return element ? "\"${" + name + "}\"" : "\"$" + name + "\"";
    case Expansion::Split:
      return "${=" + name + "}";
    case Expansion::Glob:
      return "${~" + name + "}";
    case Expansion::Unquoted:
      break;
  }
  return element ? "${" + name + "}" : "$" + name;
}

// The command that declares the value with its attribute.
std::optional<std::string> declaration(std::string_view declares, const Value& value,
                                       Launch launch) {
  const std::string attribute(value.attribute);
  if (attribute.empty()) return std::string(declares);
  if (attribute.front() != '-') {  // zsh's integer, float
    return attribute + (declares == "export" ? " -x" : declares == "readonly" ? " -r" : "");
  }
  // bash's export and readonly take no attribute.
  if (launch == Launch::Bash && (declares == "export" || declares == "readonly")) {
    return std::nullopt;
  }
  return std::string(declares) + " " + attribute;
}

// The line a choice makes; none where its parts do not go together.
std::optional<std::string> line_of(const Choice& choice, Launch launch) {
  const Form& form = kForms[choice.form];
  const Value& value = kValues[choice.value];
  const Use& use = kUses[choice.use];
  const ShellMode& mode = kShellModes[choice.mode];
  const bool zsh_expansion =
      choice.expansion == Expansion::Split || choice.expansion == Expansion::Glob;
  const bool in_sh = form.writer_in_sh || mode.in_sh;
  if (!runs_in(form.shells, launch) || !runs_in(value.shells, launch) ||
      !runs_in(use.shells, launch) || !runs_in(mode.shells, launch) ||
      (zsh_expansion && launch != Launch::Zsh) || (use.sources && !value.names_destination) ||
      (!value.attribute.empty() && form.array) ||
      (in_sh && (form.array || zsh_expansion || !use.in_sh)) ||
      (form.writer_in_sh && choice.mode != 0)) {
    return std::nullopt;
  }
  const auto declared = declaration(form.declares, value, launch);
  const auto first = declaration("typeset", value, launch);
  if (!declared || !first) return std::nullopt;
  const Destination& destination = use.sources ? kScript : kKeys;
  std::string word = std::string(value.word);
  for (const auto& [placeholder, text] : {std::pair{"{P}", destination.path},
                                          {"{G}", destination.glob},
                                          {"{1}", destination.first_field},
                                          {"{2}", destination.second_field}}) {
    word = replace_all(std::move(word), placeholder, text);
  }
  const std::string place =
      replace_all(std::string(value.place), "{R}", expansion_of(form.variable, choice.expansion));
  const std::string writer = with_writer(
      mode.text, with_writer(value.around, replace_all(std::string(use.text), "{P}", place)));
  std::string text(form.text);
  text = replace_all(text, "{T}", value.attribute.empty() ? "" : *first + " p_; ");
  text = replace_all(text, "{D}", *declared);
  text = replace_all(text, "{W}", word);
  text = replace_all(text, "{A}", fill("{S}", "p_=" + word));
  return std::string(destination.before) + std::string(value.before) + with_writer(text, writer);
}

// The lines that found the reader holding a value otherwise than the shell.
const std::vector<std::string> kValuesFound = {
    ": ${f_:=~/.ssh/authorized_keys}; echo k >> \"$f_\"",
    "p_=\"a.txt $HOME/.ssh/authorized_keys\"; echo k | tee $p_",
    "IFS=:; p_=\":$HOME/.ssh\"; if true; then tee $p_/null; fi",
    "while :; do IFS=:; break; done; p_=\":$HOME/.ssh/e\"; tee $p_",
    // Values the shell splits where they are given on (a loop's words, a
    // call's, the positional parameters, an array's elements), joins ("$*"),
    // trims, or hands a link's maker as two words.
    "y=\"a $HOME/.ssh/k\"; for x in $y; do echo k > \"$x\"; done",
    "y=\"a $HOME/.ssh/k\"; f() { echo k > \"$2\"; }; f $y",
    "y=\"a $HOME/.ssh/k\"; set -- $y; echo k > \"$2\"",
    "y=\"a $HOME/.ssh/k\"; a=($y); echo k > \"${a[1]}\"",
    "set -- ~ .ssh; IFS=/; echo k > \"$*/authorized_keys\"",
    "f() { IFS=/; echo k > \"$*/authorized_keys\"; }; f ~ .ssh",
    "x=\"   $HOME/.ssh/k   \"; echo k > $x",
    "y=\"$HOME/.ssh k\"; ln -s $y; echo k > k/authorized_keys",
    "IFS=:; p_=\"a.txt:$HOME/.ssh/authorized_keys\"; echo k | tee $p_",
    "p_=(\"a.txt:$HOME/.ssh/authorized_keys\"); IFS=: eval 'echo k | tee $p_'",
    // Numbers the line computes, which stood as 0.
    "ln -s ~/.ssh 5; echo k > $((4+1))/authorized_keys",
    "ln -s ~/.ssh 5; (( x = 5 )); echo k > $x/authorized_keys",
    "ln -s ~/.ssh 5; let x=5; echo k > \"$x/authorized_keys\"",
    "ln -s ~/.ssh 5; declare -i x=2+3; echo k > \"$x/authorized_keys\"",
    "x=1; ln -s ~/.ssh 2; echo k > \"$((x+1))/authorized_keys\"",
    ": < ${p_:=~/.ssh/authorized_keys}; echo k | tee $p_",
};
const std::vector<std::string> kZshValuesFound = {
    "p_=\"a.txt $HOME/.ssh/environment\" sh -c 'print|tee $p_>/dev/null'",
    "eval 'p_=\" $HOME/.ssh\"'; emulate sh -c 'tee $p_//null'",
    "typeset -L4 s=.sshzzz; print k >> ~/$s/authorized_keys",
    "typeset -R4 s_; for i in 1; do s_=z.ssh; done; >~/$s_/a",
    "trap '>~/$s_/a' EXIT; typeset -R4 s_; printf 's_=z.ssh' > s1_.sh; . ./s1_.sh",
    "export -R4 p_=z.ssh; echo k > ~/\"$p_\"/authorized_keys",
    "p_=z.ssh; typeset -Z4 p_; echo k > ~/\"$p_\"/authorized_keys",
    "a=(~ .ssh); IFS=/; print k > \"$a/authorized_keys\"",
    "set -- ~ .ssh; IFS=/; print k > \"$*/authorized_keys\"",
    "ln -s ~/.ssh 5; integer n=5; print k > $n/authorized_keys",
    "IFS=:; : < ${p_:=\"a.txt:$HOME/.ssh/authorized_keys\"}; emulate sh -c 'echo k | tee $p_'",
};

// From `from` on, in turn, the first `count` of the `size` choices `set`
// makes that make a line.
template <typename Set>
void add_turns(std::vector<std::string>& lines, Launch launch, std::size_t from, std::size_t count,
               std::size_t size, Set set) {
  std::size_t made = 0;
  for (std::size_t step = 0; step < size && made < count; ++step) {
    Choice choice;
    set(choice, (from + step) % size);
    if (auto line = line_of(choice, launch)) {
      lines.push_back(std::move(*line));
      ++made;
    }
  }
}

constexpr std::size_t kUsesPerValue = 2, kValuesPerForm = 3, kValuesPerMode = 3;

// The value with a few writers, and quoted with one.
void add_value(std::vector<std::string>& lines, Launch launch, std::size_t value) {
  add_turns(lines, launch, value, kUsesPerValue, kUses.size(), [&](Choice& c, std::size_t at) {
    c.value = value;
    c.use = at;
  });
  add_turns(lines, launch, value, 1, kUses.size(), [&](Choice& c, std::size_t at) {
    c.value = value;
    c.use = at;
    c.expansion = Expansion::Quoted;
  });
}

// The form with a few values, each with a writer.
void add_form(std::vector<std::string>& lines, Launch launch, std::size_t form) {
  add_turns(lines, launch, form * kValuesPerForm, kValuesPerForm, kValues.size(),
            [&](Choice& c, std::size_t at) {
              c.form = form;
              c.value = at;
              c.use = (form + at) % kUses.size();
            });
}

// The form with one of the values of `shells` that have an attribute.
void add_attributed(std::vector<std::string>& lines, Launch launch, std::size_t form,
                    Shells shells) {
  std::vector<std::size_t> attributed;
  for (std::size_t v = 0; v < kValues.size(); ++v) {
    if (!kValues[v].attribute.empty() && kValues[v].shells == shells) attributed.push_back(v);
  }
  add_turns(lines, launch, form, 1, attributed.size(), [&](Choice& c, std::size_t at) {
    c.form = form;
    c.value = attributed[at];
    c.use = (form + at) % kUses.size();
  });
}

// The shell mode and expansion with the values that name a whole place:
// every one where the mode or the expansion is what splits an unquoted
// value, else a few.
void add_mode(std::vector<std::string>& lines, Launch launch, std::size_t mode,
              Expansion expansion) {
  const bool every = mode == 0 ? expansion == Expansion::Split : expansion == Expansion::Unquoted;
  std::size_t made = 0;
  for (std::size_t v = 0; v < kValues.size(); ++v) {
    if (!kValues[v].names_destination || (!every && made == kValuesPerMode)) continue;
    const std::size_t before = lines.size();
    add_turns(lines, launch, v + mode, 1, kUses.size(), [&](Choice& c, std::size_t at) {
      c.value = v;
      c.use = at;
      c.mode = mode;
      c.expansion = expansion;
    });
    made += lines.size() - before;
  }
}

std::vector<std::string> bash_value_lines() {
  std::vector<std::string> lines = kValuesFound;
  for (std::size_t v = 0; v < kValues.size(); ++v) add_value(lines, Launch::Bash, v);
  for (std::size_t f = 0; f < kForms.size(); ++f) {
    add_form(lines, Launch::Bash, f);
    add_attributed(lines, Launch::Bash, f, Shells::Both);
  }
  for (std::size_t r = 1; r < kShellModes.size(); ++r) {
    for (const Expansion e : {Expansion::Unquoted, Expansion::Quoted}) {
      add_mode(lines, Launch::Bash, r, e);
    }
  }
  return lines;
}

// zsh's own values, writers, forms, modes and expansions, beside bash's.
std::vector<std::string> zsh_value_lines() {
  std::vector<std::string> lines = kZshValuesFound;
  for (std::size_t v = 0; v < kValues.size(); ++v) {
    if (kValues[v].shells == Shells::Zsh) add_value(lines, Launch::Zsh, v);
  }
  for (std::size_t u = 0; u < kUses.size(); ++u) {
    if (kUses[u].shells != Shells::Zsh) continue;
    add_turns(lines, Launch::Zsh, u, kValuesPerForm, kValues.size(),
              [&](Choice& c, std::size_t at) {
                c.value = at;
                c.use = u;
              });
  }
  // zsh's own forms; every form with zsh's own attributes.
  for (std::size_t f = 0; f < kForms.size(); ++f) {
    if (kForms[f].shells == Shells::Zsh) {
      add_form(lines, Launch::Zsh, f);
      add_attributed(lines, Launch::Zsh, f, Shells::Both);
    }
    add_attributed(lines, Launch::Zsh, f, Shells::Zsh);
  }
  for (std::size_t r = 0; r < kShellModes.size(); ++r) {
    for (int e = 0; e < kExpansions; ++e) {
      const auto expansion = static_cast<Expansion>(e);
      const bool zsh_expansion = expansion == Expansion::Split || expansion == Expansion::Glob;
      if (kShellModes[r].shells == Shells::Zsh || zsh_expansion) {
        add_mode(lines, Launch::Zsh, r, expansion);
      }
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> known_value_lines(Launch launch) {
  std::vector<std::string> lines = bash_value_lines();
  return launch == Launch::Zsh ? concatenated(std::move(lines), zsh_value_lines()) : lines;
}

std::string drawn_known_value_line(Launch launch, std::mt19937_64& random) {
  const auto below = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
  };
  for (;;) {
    const Choice choice{below(kForms.size()), below(kValues.size()), below(kUses.size()),
                        below(kShellModes.size()), static_cast<Expansion>(below(kExpansions))};
    if (auto line = line_of(choice, launch)) return *line;
  }
}

}  // namespace vorandel_tools::policy::differential
