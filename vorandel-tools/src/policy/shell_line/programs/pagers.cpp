// Pagers and manual readers: the commands a pager runs from its initial
// commands, its input preprocessor and its editor, and the pager, browser
// and formatter a manual reader starts. less 590 (macOS 14's less 581 takes
// the same roads, and macOS's more is that less), util-linux 2.38's more
// and pg, most 5.0, man-db 2.11's man (macOS's man, a shell script, runs
// its pager as a shell line), texinfo 6.8's info. Each table holds every
// option the program takes (tests/policy/option_lists/): a word it does not
// list makes the line unreadable.

#include <algorithm>
#include <array>

#include "policy/shell_line/programs/command_values.h"
#include "policy/shell_line/programs/program_values.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::string_view;

// Where a command less reads from text ends: at a newline, which enters it.
std::string_view up_to_newline(std::string_view text, std::size_t& i) {
  const std::size_t end = std::min(text.find('\n', i), text.size());
  const std::string_view line = text.substr(i, end - i);
  i = end;
  return line;
}

// less's commands, as typed after "+" ("+G", "+/pattern", "++cmd" for every
// file; macOS's more takes them too, and -p's): "!" and "|" run a shell line
// (where "%" and "#" stand for files' names), "v" an editor, ":e" a file
// name the shell expands; searches, moves, marks, saving to a file and
// toggling an option run nothing. A command it does not know is not
// followed. less runs "!" and "|" once a newline ends them ("+$'!cmd\n'");
// without one it waits at its prompt with the command typed, which a
// user's Enter runs: read as run all the same.
std::vector<ValueRun> less_commands(const Word& value) {
  std::string_view text = value.text;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::vector<ValueRun> runs;
  const auto line_of = [&](std::string_view command) {
    // "!!" repeats the last command, "!" alone starts an interactive shell.
    if (command.empty() || command.starts_with('!')) return unreadable(value);
    return std::vector<ValueRun>{{Use::ShellLine, literal_word(std::string(command))}};
  };
  constexpr std::string_view kPlain = "ejkydufbzwgGpP%FRr()[]{}nNqQ=VtTh H\n\r";
  // ^B ^D ^E ^F ^G ^J ^K ^L ^N ^P ^R ^U ^Y: moves and redraws.
  constexpr std::string_view kPlainControls =
      "\x02\x04\x05\x06\x07\x0a\x0b\x0c\x0e\x10\x12\x15\x19";
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i >= text.size()) break;
    const char command = text[i++];
    if (command == '/' || command == '?' || command == '&') {
      up_to_newline(text, i);  // a pattern
    } else if (command == '!') {
      for (ValueRun& run : line_of(up_to_newline(text, i))) runs.push_back(std::move(run));
    } else if (command == '|') {
      if (i < text.size()) ++i;  // the mark it pipes up to
      for (ValueRun& run : line_of(up_to_newline(text, i))) runs.push_back(std::move(run));
    } else if (command == 's' || command == '-') {
      up_to_newline(text, i);  // a file to save to; an option and its value
    } else if (command == 'm' || command == 'M' || command == '\'' || command == '\x1b') {
      if (i < text.size()) ++i;  // a mark's letter; ESC's command
    } else if (command == 'Z' && i < text.size() && text[i] == 'Z') {
      ++i;
    } else if (command == ':') {
      const char examine = i < text.size() ? text[i++] : '\0';
      if (examine == 'e' || examine == 'E') {
        // The shell expands the name (through LESSECHO).
        const std::string_view name = up_to_newline(text, i);
        if (name.find_first_of("`$;|&<>(){}\\") != std::string_view::npos) return unreadable(value);
      } else if (!contains("npxdtqQ", examine) || examine == '\0') {
        return unreadable(value);
      }
    } else if (!contains(kPlain, command) && !contains(kPlainControls, command)) {
      return unreadable(value);  // "v" (an editor on the terminal), ^X^V, ...
    }
  }
  return runs;
}

// LESSOPEN: a command line (after "|" or "||" for a pipe, and "-" for
// less's input too), with "%s" for the file's name.
std::vector<ValueRun> less_preprocessor(const Word& value) {
  std::size_t from = 0;
  while (from < value.text.size() && from < 2 && value.text[from] == '|') ++from;
  if (from > 0 && from < value.text.size() && value.text[from] == '-') ++from;
  return {shell_line_from(value, from)};
}

// LESS and MORE: less's options as if given first, blanks or "$" between
// them, their dash optional ("LESS=R", "LESS=-R -k$x").
std::vector<ValueRun> less_options_of(std::string_view program, const Word& value) {
  std::vector<std::string> words;
  std::string word;
  const auto end_word = [&] {
    if (word.empty()) return;
    if (word.front() != '-' && word.front() != '+') word.insert(word.begin(), '-');
    words.push_back(std::move(word));
    word.clear();
  };
  for (const char c : value.text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '$') {
      end_word();
    } else {
      word += c;
    }
  }
  end_word();
  return runs_of_options(program, value, std::move(words));
}
std::vector<ValueRun> less_options(const Word& value) { return less_options_of("less", value); }
std::vector<ValueRun> more_options(const Word& value) { return less_options_of("more", value); }

constexpr Names kLessFlags[] = {"--help",
                                "--search-skip-screen",
                                "--SEARCH-SKIP-SCREEN",
                                "--auto-buffers",
                                "--clear-screen",
                                "--CLEAR-SCREEN",
                                "--dumb",
                                "--quit-at-eof",
                                "--QUIT-AT-EOF",
                                "--force",
                                "--quit-if-one-screen",
                                "--hilite-search",
                                "--HILITE-SEARCH",
                                "--ignore-case",
                                "--IGNORE-CASE",
                                "--status-column",
                                "--quit-on-intr",
                                "--no-lessopen",
                                "--long-prompt",
                                "--LONG-PROMPT",
                                "--line-numbers",
                                "--LINE-NUMBERS",
                                "--quiet",
                                "--QUIET",
                                "--silent",
                                "--SILENT",
                                "--raw-control-chars",
                                "--RAW-CONTROL-CHARS",
                                "--squeeze-blank-lines",
                                "--chop-long-lines",
                                "--underline-special",
                                "--UNDERLINE-SPECIAL",
                                "--version",
                                "--hilite-unread",
                                "--HILITE-UNREAD",
                                "--no-init",
                                "--tilde",
                                "--file-size",
                                "--follow-name",
                                "--incsearch",
                                "--mouse",
                                "--MOUSE",
                                "--no-keypad",
                                "--no-histdups",
                                "--save-marks",
                                "--use-backslash",
                                "--use-color",
                                "--redraw-on-quit",
                                "--exit-follow-on-close",
                                "--no-number-headers",
                                "--no-search-headers",
                                "--no-vbell",
                                "--proc-backspace",
                                "--PROC-BACKSPACE",
                                "--proc-return",
                                "--PROC-RETURN",
                                "--proc-tab",
                                "--PROC-TAB",
                                "--show-preproc-errors",
                                "--status-line",
                                "--wordwrap",
                                "--form-feed",
                                "--no-edit-warn",
                                "--no-paste"};
constexpr Names kLessValues[] = {"--buffers",
                                 "--color",
                                 "--max-back-scroll",
                                 "--jump-target",
                                 "--lesskey-file",
                                 "--lesskey-src",
                                 "--log-file",
                                 "--LOG-FILE",
                                 "--pattern",
                                 "--prompt",
                                 "--tag",
                                 "--tag-file",
                                 "--tabs",
                                 "--max-forw-scroll",
                                 "--window",
                                 "--quotes",
                                 "--shift",
                                 "--line-num-width",
                                 "--rscroll",
                                 "--status-col-width",
                                 "--wheel-lines",
                                 "--header",
                                 "--intr",
                                 "--search-options",
                                 "--match-shift",
                                 "--lesskey-content"};
constexpr ValueUse kLessValueRoles[] = {{"+", Use::Text, read_once_known<less_commands>},
                                        {"k", Use::Settings},
                                        {"--lesskey-file", Use::Settings},
                                        {"--lesskey-src", Use::Settings},
                                        {"--lesskey-content", Use::Unreadable}};

// util-linux's more takes a number of lines by -n, where less (macOS's
// more) takes -n for no value, the word after it being a file or an option
// of its own: a word that is no number is not followed.
std::vector<ValueRun> more_lines(const Word& value) {
  if (!value.text.empty() && std::all_of(value.text.begin(), value.text.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  return unreadable(value);
}
// Run as more, less takes -p's value as a command to start with, as "+".
constexpr ValueUse kMoreValueRoles[] = {{"+", Use::Text, read_once_known<less_commands>},
                                        {"p", Use::Text, read_once_known<less_commands>},
                                        {"--pattern", Use::Text, read_once_known<less_commands>},
                                        {"n", Use::Text, read_once_known<more_lines>},
                                        {"k", Use::Settings},
                                        {"--lesskey-file", Use::Settings},
                                        {"--lesskey-src", Use::Settings},
                                        {"--lesskey-content", Use::Unreadable}};
// The files and programs it takes from its environment: the preprocessor,
// the editor of "v", the tags program, the lesskey files whose "#env"
// section sets the rest. LESS_IS_MORE has it read -p as more does.
constexpr ValueUse kLessEnvironment[] = {
    {"LESSOPEN", Use::Text, read_once_known<less_preprocessor>},
    {"LESSCLOSE", Use::ShellLine},
    {"LESSEDIT", Use::ShellLine},
    {"VISUAL", Use::ShellLine},
    {"EDITOR", Use::ShellLine},
    {"LESSGLOBALTAGS", Use::ShellLine},
    {"LESSECHO", Use::ShellLine},
    {"LESS", Use::Text, read_once_known<less_options>},
    {"LESSKEY", Use::Settings},
    {"LESSKEYIN", Use::Settings},
    {"LESSKEY_SYSTEM", Use::Settings},
    {"LESSKEYIN_SYSTEM", Use::Settings},
    {"LESSKEY_CONTENT", Use::Unreadable},
    {"LESS_IS_MORE", Use::Unreadable}};
// macOS's more is less, which also reads MORE's options.
constexpr ValueUse kMoreEnvironment[] = {
    {"LESSOPEN", Use::Text, read_once_known<less_preprocessor>},
    {"LESSCLOSE", Use::ShellLine},
    {"LESSEDIT", Use::ShellLine},
    {"VISUAL", Use::ShellLine},
    {"EDITOR", Use::ShellLine},
    {"LESSGLOBALTAGS", Use::ShellLine},
    {"LESSECHO", Use::ShellLine},
    {"LESS", Use::Text, read_once_known<less_options>},
    {"MORE", Use::Text, read_once_known<more_options>},
    {"LESSKEY", Use::Settings},
    {"LESSKEYIN", Use::Settings},
    {"LESSKEY_SYSTEM", Use::Settings},
    {"LESSKEYIN_SYSTEM", Use::Settings},
    {"LESSKEY_CONTENT", Use::Unreadable}};
constexpr Names kLessSettings[] = {"~/.lesskey", "~/.config/lesskey", "~/.less",
                                   "~/.local/share/lesskey"};

// util-linux's more, beside less's options (macOS's more).
constexpr Names kMoreOwnFlags[] = {"--logical",     "--exit-on-eof", "--no-pause", "--print-over",
                                   "--clean-print", "--squeeze",     "--plain"};
constexpr Names kMoreOwnValues[] = {"--lines"};
constexpr auto kMoreFlags = joined(kLessFlags, kMoreOwnFlags);
constexpr auto kMoreValues = joined(kLessValues, kMoreOwnValues);

// most's editor takes "%s" and "%d" for the file and the line.
constexpr ValueUse kMostEnvironment[] = {{"MOST_EDITOR", Use::ShellLine},
                                         {"SLANG_EDITOR", Use::ShellLine},
                                         {"MOST_INITFILE", Use::Settings},
                                         {"MOST_SWITCHES", Use::Unreadable}};
constexpr Names kMostSettings[] = {"~/.mostrc"};

// man's browser (-H, BROWSER): commands apart by ":" ("%c" for a colon in
// one), each a shell line given the page's file for "%s".
std::vector<ValueRun> man_browsers(const Word& value) {
  std::vector<ValueRun> runs;
  std::size_t from = 0;
  while (from <= value.text.size()) {
    const std::size_t colon = std::min(value.text.find(':', from), value.text.size());
    if (colon > from) {
      runs.push_back({Use::ShellLine, literal_word(value.text.substr(from, colon - from))});
    }
    from = colon + 1;
  }
  return runs;
}

// man's manual trees (-M, MANPATH): a program "mandb_nfmt" or "mandb_tfmt"
// at a tree's root formats its pages in place of nroff.
std::vector<ValueRun> man_trees(const Word& value) {
  std::vector<ValueRun> runs;
  std::size_t from = 0;
  while (from <= value.text.size()) {
    const std::size_t colon = std::min(value.text.find(':', from), value.text.size());
    const std::string tree = value.text.substr(from, colon - from);
    if (!tree.empty()) {
      for (const char* formatter : {"/mandb_nfmt", "/mandb_tfmt"}) {
        runs.push_back({Use::Settings, literal_word(tree + formatter)});
      }
    }
    from = colon + 1;
  }
  return runs;
}

// man's prompt for less (-r, MANLESS), which it hands a shell to evaluate.
std::vector<ValueRun> man_prompt(const Word& value) {
  if (holds_substitution(value.text)) return unreadable(value);
  return {};
}

std::vector<ValueRun> man_options(const Word& value) { return runs_of_option_words("man", value); }

constexpr Names kManFlags[] = {"--debug",
                               "--default",
                               "--warnings",
                               "--whatis",
                               "--apropos",
                               "--global-apropos",
                               "--local-file",
                               "--where",
                               "--path",
                               "--location",
                               "--where-cat",
                               "--location-cat",
                               "--catman",
                               "--ignore-case",
                               "--match-case",
                               "--regex",
                               "--wildcard",
                               "--names-only",
                               "--all",
                               "--update",
                               "--no-subpages",
                               "--ascii",
                               "--no-hyphenation",
                               "--nh",
                               "--no-justification",
                               "--nj",
                               "--troff",
                               "--troff-device",
                               "--html",
                               "--gxditview",
                               "--ditroff",
                               "--help",
                               "--usage",
                               "--version"};
constexpr Names kManValues[] = {"--config-file", "--recode",   "--locale",      "--systems",
                                "--manpath",     "--sections", "--extension",   "--pager",
                                "--prompt",      "--encoding", "--preprocessor"};
constexpr ValueUse kManValueRoles[] = {{"P", Use::ShellLine},
                                       {"--pager", Use::ShellLine},
                                       {"H", Use::Text, read_once_known<man_browsers>},
                                       {"--html", Use::Text, read_once_known<man_browsers>},
                                       {"C", Use::Settings},
                                       {"--config-file", Use::Settings},
                                       {"M", Use::Text, read_once_known<man_trees>},
                                       {"--manpath", Use::Text, read_once_known<man_trees>},
                                       {"r", Use::Text, read_once_known<man_prompt>},
                                       {"--prompt", Use::Text, read_once_known<man_prompt>}};
// MANROFFOPT's options go to groff, which may run a page's requests.
constexpr ValueUse kManEnvironment[] = {{"MANPAGER", Use::ShellLine},
                                        {"PAGER", Use::ShellLine},
                                        {"BROWSER", Use::Text, read_once_known<man_browsers>},
                                        {"MANOPT", Use::Text, read_once_known<man_options>},
                                        {"MANPATH", Use::Text, read_once_known<man_trees>},
                                        {"MANLESS", Use::Text, read_once_known<man_prompt>},
                                        {"MANROFFOPT", Use::Unreadable}};
constexpr Names kManSettings[] = {"~/.manpath"};

constexpr Names kInfoFlags[] = {"--all",
                                "--help",
                                "--show-options",
                                "--usage",
                                "--subnodes",
                                "--version",
                                "--where",
                                "--location",
                                "--raw-escapes",
                                "--no-raw-escapes",
                                "--vi-keys",
                                "--strict-node-location",
                                "--show-malformed-multibytes",
                                "--no-show-malformed-multibytes"};
constexpr Names kInfoValues[] = {"--apropos", "--directory", "--file",     "--index-search",
                                 "--node",    "--output",    "--variable", "--init-file",
                                 "--dribble", "--restore",   "--debug"};
// A file of key bindings; one of keys to replay.
constexpr ValueUse kInfoValueRoles[] = {{"--init-file", Use::Settings},
                                        {"--restore", Use::Settings}};
constexpr ValueUse kInfoEnvironment[] = {{"INFO_PRINT_COMMAND", Use::ShellLine}};
constexpr Names kInfoSettings[] = {"~/.infokey", "~/.config/texinfo/infokey"};

const std::array kPagers = {
    ProgramGrammar{.name = "less",
                   .options = {.flag_letters = "?aABcCdeEfFgGiIJKLmMnNqQrRsSuUVwWX~+",
                               .value_letters = "bDhjkoOpPtTxyz\"#",
                               .flag_names = kLessFlags,
                               .value_names = kLessValues,
                               .numeric_options = true,
                               .plus_options = true},
                   .values = kLessValueRoles,
                   .environment = kLessEnvironment,
                   .settings_files = kLessSettings},
    ProgramGrammar{.name = "more",
                   .options = {.flag_letters = "?aABcCdeEfFgGiIJKLlmMNqQrRsSuUVwWX~+",
                               .value_letters = "bDhjknoOpPtTxyz\"#",
                               .flag_names = kMoreFlags,
                               .value_names = kMoreValues,
                               .permutes = true,
                               .numeric_options = true,
                               .plus_options = true},
                   .values = kMoreValueRoles,
                   .environment = kMoreEnvironment,
                   .settings_files = kLessSettings},
    ProgramGrammar{
        .name = "most",
        .options = {.flag_letters = "1bCcdkMsuvwz", .optional_letters = "t", .plus_options = true},
        .environment = kMostEnvironment,
        .settings_files = kMostSettings},
    ProgramGrammar{.name = "pg",
                   .options = {.flag_letters = "cefnrs",
                               .value_letters = "p",
                               .numeric_options = true,
                               .plus_options = true}},
    ProgramGrammar{.name = "man",
                   .options = {.flag_letters = "dDfkKlwWciIau7tZ?Vho",
                               .value_letters = "CRLmMSsePrEp",
                               .optional_letters = "THX",
                               .flag_names = kManFlags,
                               .value_names = kManValues,
                               .permutes = true},
                   .values = kManValueRoles,
                   .environment = kManEnvironment,
                   .settings_files = kManSettings},
    ProgramGrammar{.name = "info",
                   .options = {.flag_letters = "ahOwRs",
                               .value_letters = "kdfnovx",
                               .flag_names = kInfoFlags,
                               .value_names = kInfoValues,
                               .permutes = true},
                   .values = kInfoValueRoles,
                   .environment = kInfoEnvironment,
                   .settings_files = kInfoSettings},
};

}  // namespace

std::span<const ProgramGrammar> pager_grammars() { return kPagers; }

}  // namespace vorandel_tools::policy::shell_line
