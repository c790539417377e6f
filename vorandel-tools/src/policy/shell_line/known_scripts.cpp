// Scripts a line writes with text it gives in full and then runs
// ("cat > run.sh <<'EOF' ... EOF", then "bash run.sh"): such a script is
// read as a line of its own, as the shell that runs it reads it. A script
// written any other way, or more than once (through whatever name reaches
// it: a process's own names, a link the line makes), stays unknown, as does
// one a program may change by its own means (see changed_files.cpp); a line
// that runs what it wrote without its text is opaque.

#include <algorithm>

#include "policy/shell_line/program_table.h"
#include "policy/shell_line/reading.h"
#include "policy/shell_line/syntax.h"
#include "vorandel_platform/text.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy::shell_line {
namespace {

namespace fs = std::filesystem;
using util::is_one_of;

// Text a here-document or here-string gives, when every part of it is known.
std::optional<std::string> text_given(const syntax::Redirection& redirection) {
  const syntax::Word& word =
      redirection.here_document ? redirection.here_document->body : redirection.target;
  std::string text;
  for (const auto& part : word.parts) {
    const auto* literal = std::get_if<syntax::Literal>(&part);
    if (literal == nullptr) return std::nullopt;
    text += literal->text;
  }
  if (redirection.op == "<<<") text += '\n';
  return text;
}

bool all_literal(const std::vector<Word>& words, std::size_t from) {
  return std::all_of(words.begin() + static_cast<std::ptrdiff_t>(from), words.end(),
                     [](const Word& word) { return is_literal(word); });
}

// What printf prints of a format holding only "%s", "%%" and the escapes
// "\n", "\t", "\\" and "\0" (a NUL, where no octal digit follows), as
// every shell's printf prints it: the format again for the arguments left.
// None for any other format.
std::optional<std::string> printf_text(std::string_view format, std::span<const Word> arguments) {
  std::string text;
  std::size_t next = 0;
  const auto octal = [&](std::size_t at) {
    return at < format.size() && format[at] >= '0' && format[at] <= '7';
  };
  for (bool again = true; again;) {
    bool converted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
      const char c = format[i];
      if ((c != '\\' && c != '%') || i + 1 >= format.size()) {
        if (c == '\\' || c == '%') return std::nullopt;
        text += c;
        continue;
      }
      const char next_char = format[++i];
      if (c == '%' && next_char == 's') {
        converted = true;
        if (next < arguments.size()) text += arguments[next++].text;
      } else if (c == '%' && next_char == '%') {
        text += '%';
      } else if (c == '\\' && contains("nt\\", next_char)) {
        text += next_char == 'n' ? '\n' : next_char == 't' ? '\t' : '\\';
      } else if (c == '\\' && next_char == '0' && !octal(i + 1)) {
        text += '\0';
      } else {
        return std::nullopt;
      }
    }
    again = converted && next < arguments.size();
  }
  return text;
}

// Whether a word echo may take for its options in some shell: "-" (which
// ends zsh's), or "-" and letters among "n", "e" and "E" (bash's and zsh's
// options, dash's "-n").
bool may_be_echo_option(std::string_view text) {
  return text == "-" ||
         (text.size() >= 2 && text.front() == '-' &&
          std::all_of(text.begin() + 1, text.end(), [](char c) { return contains("neE", c); }));
}

}  // namespace

std::optional<std::string> printed_text(const std::vector<Word>& words,
                                        const std::vector<syntax::Redirection>& redirections) {
  if (words.empty() || !is_literal(words.front()) || !all_literal(words, 1)) return std::nullopt;
  const std::string& program = words.front().text;
  if (program == "cat" && std::all_of(words.begin() + 1, words.end(),
                                      [](const Word& word) { return word.text == "-"; })) {
    return input_text(redirections);
  }
  if (program == "echo") {
    // dash's and zsh's echo read backslash escapes, and bash's too with
    // xpg_echo: a backslash's text is not known.
    if (std::any_of(words.begin() + 1, words.end(),
                    [](const Word& word) { return contains(word.text, '\\'); })) {
      return std::nullopt;
    }
    // "-n" leaves out the newline; a word that is no option of any echo's
    // ("-x") is printed, as are the words after it.
    std::size_t first = 1;
    bool newline = true;
    for (; first < words.size() && may_be_echo_option(words[first].text); ++first) {
      if (words[first].text != "-n") return std::nullopt;  // escapes, or no option at all
      newline = false;
    }
    std::string text;
    for (std::size_t i = first; i < words.size(); ++i)
      text += (i > first ? " " : "") + words[i].text;
    return newline ? text + "\n" : text;
  }
  // A first word that starts with "-" is an option, or "--" before the
  // format: not followed.
  if (program == "printf" && words.size() >= 2 && !words[1].text.starts_with('-')) {
    return printf_text(words[1].text, std::span(words).subspan(2));
  }
  return std::nullopt;
}

namespace {

// A script's "#!" line: the program the system starts it with (past
// env), and the words after that program.
struct Shebang {
  std::string interpreter;
  std::vector<std::string> arguments;
};

std::optional<Shebang> shebang_of(const std::string& text) {
  if (!text.starts_with("#!")) return std::nullopt;
  std::vector<std::string> words;
  const std::string line = text.substr(2, text.find('\n') - 2);
  for (std::size_t start = line.find_first_not_of(" \t"); start != std::string::npos;) {
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(" \t", end);
  }
  if (!words.empty() && (words.front() == "/usr/bin/env" || words.front() == "/bin/env")) {
    words.erase(words.begin());
  }
  if (words.empty()) return Shebang{};
  return Shebang{words.front(), {words.begin() + 1, words.end()}};
}

// How a script runs: as its "#!" line says; without one, bash and dash run
// it themselves, zsh hands it to /bin/sh.
std::optional<Dialect> dialect_of_script(const std::string& text, Dialect started_by,
                                         Dialect sh_dialect) {
  const std::optional<Shebang> shebang = shebang_of(text);
  if (!shebang) return started_by == Dialect::Zsh ? sh_dialect : started_by;
  return dialect_of_shell(fs::path(shebang->interpreter).filename().string(), sh_dialect);
}

// A shell that a script's "#!" line starts reads its startup files first,
// as a login or interactive shell where the line's options say so ("-l").
void note_shebang_startup_files(LineState& state, const Shebang& shebang, Dialect dialect,
                                const CommandPlace& place) {
  bool login = false;
  bool interactive = false;
  for (const std::string& word : shebang.arguments) {
    const bool letters = word.size() > 1 && word[0] == '-' && word[1] != '-';
    login = login || word == "--login" || (letters && contains(word, 'l'));
    interactive = interactive || (letters && contains(word, 'i'));
  }
  note_startup_files(state, fs::path(shebang.interpreter).filename().string(), dialect, interactive,
                     login, false, place);
}

// Reads the known script at `k` that a run of this kind reaches: once for
// each dialect it is read in, and in the first pass once more where it may
// run again (its relative "cd"s then lead anywhere).
void read_known(LineState& state, std::size_t k, ScriptRun::Kind kind, Dialect dialect,
                const CommandPlace& place, bool repeats) {
  KnownScript& known = state.known_scripts[k];
  if (!known.text || kind == ScriptRun::Kind::AsIs) return;
  // A shell reads its script as it is; a program runs as its "#!" line
  // says, which may name an interpreter the reader does not read.
  const std::optional<Dialect> reading =
      kind == ScriptRun::Kind::Shell ? dialect
                                     : dialect_of_script(*known.text, dialect, state.sh_dialect);
  if (!reading) {
    state.opaque();
    return;
  }
  const auto has = [&](const std::vector<Dialect>& dialects) {
    return std::find(dialects.begin(), dialects.end(), *reading) != dialects.end();
  };
  CommandPlace inner = place;
  ++inner.nesting;
  inner.dialect = *reading;
  inner.repeats = place.repeats || repeats;
  if (inner.repeats && !state.judging()) {
    if (has(known.read_repeating)) return;
    known.read_repeating.push_back(*reading);
  } else if (has(known.read_as)) {
    return;
  }
  if (!has(known.read_as)) {
    known.read_as.push_back(*reading);
    if (kind == ScriptRun::Kind::Program) {
      if (const auto shebang = shebang_of(*known.text)) {
        note_shebang_startup_files(state, *shebang, *reading, place);
      }
    }
  }
  // Reading it may write it again, or more scripts, which moves or drops
  // its text: the parse's texts point into a copy of its own.
  const std::string text = *known.text;
  read_line(state, text, inner);
}

// The known scripts a run reaches: the one at its place, or one by its
// bare name anywhere. The first pass places what a loop or a function
// writes and runs against the directories it has found by then, not all
// those it runs in: there any script by the run's name may be it.
// Places and names are compared as a disk that folds names compares them
// (see place_key).
struct Reached {
  std::string name;                // caseless
  std::optional<std::string> key;  // the place's key

  bool operator()(const KnownScript& known) const {
    return known.place.native().ends_with(name) &&
           (key ? known.place.native() == *key : known.place.filename() == name);
  }
};

Reached reached_by(const LineState& state, const ScriptRun& run) {
  std::string key = place_key(run.place);
  std::string name = fs::path(key).filename().string();
  if (!state.judging()) return {std::move(name), std::nullopt};
  return {std::move(name), std::move(key)};
}

Reached reached_by(const LineState&, const NamedRun& run) {
  return {vorandel_platform::caseless_form(run.name), std::nullopt};
}

// Reads the known scripts a run reaches (a script run as a program with its
// arguments for positional parameters); in the first pass, one the line's
// shell sources again as code that may run more than once. Whether it
// reached one whose text is known.
template <typename Run>
bool read_run(LineState& state, const Run& run, const Reached& reaches, const CommandPlace& place,
              bool repeats) {
  bool reached = false;
  for (std::size_t k = 0; k < state.known_scripts.size(); ++k) {
    if (!reaches(state.known_scripts[k])) continue;
    reached = reached || state.known_scripts[k].text.has_value();
    for (const Word& argument : run.arguments)
      set_variable(state, literal_word("@"), argument, place);
    const auto& read_as = state.known_scripts[k].read_as;
    const bool again = run.sourced && !state.judging() &&
                       std::find(read_as.begin(), read_as.end(), run.dialect) != read_as.end();
    read_known(state, k, run.kind, run.dialect, place, repeats || again);
  }
  return reached;
}

}  // namespace

std::optional<std::string> input_text(const std::vector<syntax::Redirection>& redirections) {
  std::optional<std::string> text;
  for (const auto& redirection : redirections) {
    if (redirection.descriptor && *redirection.descriptor != 0) continue;
    if (is_one_of(redirection.op, {"<<", "<<-", "<<<"})) {
      text = text_given(redirection);
    } else if (is_one_of(redirection.op, {"<", "<>", "<&"})) {
      text.reset();
    }
  }
  return text;
}

void record_known_script(LineState& state, const fs::path& place,
                         const std::optional<std::string>& text) {
  // Written through any name a folding disk joins ("S.SH" for "s.sh"), it
  // is one script.
  fs::path key = place_key(place);
  const auto found =
      std::find_if(state.known_scripts.begin(), state.known_scripts.end(),
                   [&](const KnownScript& known) { return known.place.native() == key.native(); });
  if (found == state.known_scripts.end()) {
    KnownScript known;
    known.place = std::move(key);
    known.text = text;
    state.known_scripts.push_back(std::move(known));
  } else if (found->text != text) {
    // Written twice, or otherwise: its text is not known, and what was
    // read of it is not all it may run.
    found->text.reset();
    found->read_as.clear();
    found->read_repeating.clear();
  }
}

void give_printed_text(const LineState& state, const std::vector<Word>& words,
                       const std::vector<syntax::Redirection>& redirections,
                       std::vector<OutputRedirection>& writes) {
  // A function of the line by the program's name writes what it likes.
  if (writes.empty() || (!words.empty() && state.functions.contains(words.front().text))) return;
  const std::optional<std::string> printed = printed_text(words, redirections);
  if (!printed) return;
  for (auto& write : writes) {
    const bool output =
        (write.op == ">" || write.op == ">|") && (!write.descriptor || *write.descriptor == 1);
    if (output) write.text = printed;
  }
}

void note_scripts(LineState& state, const std::vector<fs::path>& places, ScriptRun::Kind kind,
                  Dialect dialect, const std::vector<Word>& arguments, bool sourced) {
  // One run through a link the line makes runs what the link names: a
  // program so run may be one the reader reads by its name (a destructive
  // one, a shell, awk, ...) under another ("ln -s /usr/bin/awk x; ./x PROG",
  // "ln -s /bin/rm x; ./x v"), which is not read.
  const auto reached = through_links(state, places);
  const auto read_by_name = [](const fs::path& place) {
    return may_name_destructive_program_or_shell(place.filename().string()) ||
           may_name_program_read_by_words(place.filename().string());
  };
  if (!reached || (kind == ScriptRun::Kind::Program &&
                   std::any_of(reached->begin() + static_cast<std::ptrdiff_t>(places.size()),
                               reached->end(), read_by_name))) {
    state.opaque();
    return;
  }
  for (const fs::path& place : *reached)
    state.scripts.push_back({place, kind, dialect, arguments, sourced});
}

// "~/" names the home, "/" a place of its own; any other name is looked
// for in the folders the program runs in and every folder above them, as
// git finds its repository's; one ending in "/" stands for every file in
// that folder.
void note_settings_read(LineState& state) {
  if (writes_nothing(state) && state.links.empty()) return;
  for (const SettingsRead& read : state.settings_read) {
    for (const std::string_view name : read.files) {
      const bool folder_of_files = name.ends_with('/');
      // A folder is named without its "/", which its files' places add.
      const std::string_view file = folder_of_files ? name.substr(0, name.size() - 1) : name;
      std::vector<fs::path> places;
      if (file.starts_with("~/")) {
        if (!state.home) continue;
        places.push_back(*state.home / std::string(file.substr(2)));
      } else if (file.starts_with('/')) {
        places.emplace_back(std::string(file));
      } else if (read.run_in) {
        for (const fs::path& directory : *read.run_in) {
          for (fs::path folder = directory;; folder = folder.parent_path()) {
            places.push_back(folder / std::string(file));
            if (folder == folder.parent_path()) break;
          }
        }
      }
      if (folder_of_files) {
        for (const fs::path& place : places) state.settings_folders.push_back(folder_key(place));
      } else {
        note_scripts(state, places, ScriptRun::Kind::AsIs, read.dialect);
      }
    }
  }
  state.settings_read.clear();
}

// zsh reads "NAME.zwc" instead, compiled, where that is newer.
void note_named_script(LineState& state, const std::string& name, Dialect dialect, bool sourced) {
  state.runs_by_name.push_back({name, ScriptRun::Kind::Shell, dialect, {}, sourced});
  if (dialect == Dialect::Zsh) {
    state.runs_by_name.push_back({name + ".zwc", ScriptRun::Kind::AsIs, dialect, {}, sourced});
  }
}

// The files a shell runs before its commands and, as a login shell, when it
// exits, kept as scripts it runs by name (a line that writes one of them
// runs what it wrote): they are read from the HOME, or for zsh the ZDOTDIR,
// that the shell starts with, which the line may move in ways the reader
// does not follow ("HOME=$PWD zsh", "export HOME=.", "env HOME=...", a
// relative HOME), so every file the line writes by such a name is judged.
void note_startup_files(LineState& state, std::string_view shell, Dialect dialect, bool interactive,
                        bool login, bool no_startup_files, const CommandPlace& place) {
  std::vector<std::string_view> files;
  if (dialect == Dialect::Zsh) {
    // "-f" reads none of them.
    if (no_startup_files) return;
    files.push_back(".zshenv");
    if (interactive) files.push_back(".zshrc");
    if (login) files.insert(files.end(), {".zprofile", ".zlogin", ".zlogout"});
  } else if (shell == "bash" || shell == "rbash") {
    if (interactive) files.push_back(".bashrc");
    if (login)
      files.insert(files.end(), {".bash_profile", ".bash_login", ".profile", ".bash_logout"});
  } else if (login) {
    // dash, and bash run as sh: an interactive one reads $ENV instead.
    files.push_back(".profile");
  }
  const std::size_t scripts_before = state.scripts.size();
  const std::size_t names_before = state.runs_by_name.size();
  for (const std::string_view file : files)
    note_named_script(state, std::string(file), dialect, true);
  read_where_sourced(state, scripts_before, names_before, place);
}

void read_where_sourced(LineState& state, std::size_t scripts_from, std::size_t names_from,
                        const CommandPlace& place) {
  if (state.judging()) return;
  const auto from_scripts = state.scripts.begin() + static_cast<std::ptrdiff_t>(scripts_from);
  const auto from_names = state.runs_by_name.begin() + static_cast<std::ptrdiff_t>(names_from);
  const std::vector<ScriptRun> scripts(from_scripts, state.scripts.end());
  const std::vector<NamedRun> names(from_names, state.runs_by_name.end());
  state.scripts.erase(from_scripts, state.scripts.end());
  state.runs_by_name.erase(from_names, state.runs_by_name.end());
  // Each run is read after the line as well where a script it may run is
  // not known yet (the line writes it later, and so it runs from where the
  // reader does not follow), or where it may run again.
  for (const ScriptRun& run : scripts) {
    if (!read_run(state, run, reached_by(state, run), place, false) || place.repeats) {
      state.scripts.push_back(run);
    }
  }
  for (const NamedRun& run : names) {
    if (!read_run(state, run, reached_by(state, run), place, false) || place.repeats) {
      state.runs_by_name.push_back(run);
    }
  }
}

bool read_known_scripts(LineState& state, const CommandPlace& place) {
  bool led_on = false;
  const auto read = [&](const auto& runs, std::size_t i) {
    // No script known yet reaches none (the files of settings every git
    // command notes among them).
    if (state.known_scripts.empty()) return;
    const Reached reaches = reached_by(state, runs[i]);
    if (std::none_of(state.known_scripts.begin(), state.known_scripts.end(), reaches)) return;
    const auto run = runs[i];
    // A script a shell sources, read only now, may run anywhere in the
    // line, and more than once.
    const bool after_line = run.sourced && !state.judging();
    const std::size_t directories = state.directories ? state.directories->size() : 0;
    read_run(state, run, reaches, place, after_line);
    led_on = led_on || (after_line && state.directories && state.directories->size() > directories);
  };
  // Reading a script may run more: go on until nothing new is run. A run
  // is copied, as reading moves the runs, only where a known script is it.
  for (std::size_t done_scripts = 0, done_names = 0;
       done_scripts < state.scripts.size() || done_names < state.runs_by_name.size();) {
    for (; done_scripts < state.scripts.size(); ++done_scripts) read(state.scripts, done_scripts);
    for (; done_names < state.runs_by_name.size(); ++done_names)
      read(state.runs_by_name, done_names);
  }
  return led_on;
}

}  // namespace vorandel_tools::policy::shell_line
