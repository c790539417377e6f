// Programs that read, compare or search text beside those taken to start
// nothing (program_table.cpp's lists), through which a command of the
// line's choosing may run:
//   - gzip's scripts: zless hands its words to less; zmore hands what it
//     uncompresses to "eval $PAGER"; zgrep, zegrep and zfgrep run "eval
//     $GREP"; zdiff and zcmp "eval $DIFF" and "eval $CMP";
//   - diff3's and sdiff's --diff-program, the program they compare with,
//     and sdiff's editor (EDITOR, VISUAL) in its interactive merge;
//   - ripgrep's --pre (a program each file is handed to), 14's
//     --hostname-bin, and the file of options RIPGREP_CONFIG_PATH names.
//
// Read as Debian 12 ships them: gzip 1.12's scripts, diffutils 3.8, ripgrep
// 13.0 (with 14's options beside). zcat and gunzip (scripts that run gzip,
// which takes no command) stay among the programs taken to start nothing.

#include <array>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {
// Its own names, apart from the other tables' where files are compiled
// together.
namespace text_tools {
namespace {

using Names = std::string_view;

// The value is a line for the shell, not a program's name: eval has the shell parse it anew, so
// with PAGER set to "less; id" both commands would run, and a reading as one program would miss
// the second.
constexpr ValueUse kZmoreEnvironment[] = {{"PAGER", Use::ShellLine}};
// GREP is evaluated in the same way, so "grep -E" is a command with its option and not one name.
// The entry also covers zegrep and zfgrep, which share zgrep's row.
constexpr ValueUse kZgrepEnvironment[] = {{"GREP", Use::ShellLine}};
// zdiff and zcmp share one row, so both variables are given for both names. One that the called
// script does not evaluate is then listed as well, which errs towards reading too much.
constexpr ValueUse kZdiffEnvironment[] = {{"DIFF", Use::ShellLine}, {"CMP", Use::ShellLine}};
// Only the further names belong here: "zgrep" itself is its row's name.
constexpr Names kZgrepNames[] = {"zegrep", "zfgrep"};
constexpr Names kZcmp[] = {"zcmp"};

// Long options that take no value. The list an option stands in decides how the word after it is
// read: if an option with a value were put here, that value would pass for an operand, and if a
// flag were put among the values, the next word would be swallowed, even if it were
// --diff-program.
constexpr Names kDiff3Flags[] = {
    "--show-all",     "--ed",    "--show-overlap", "--easy-only",
    "--overlap-only", "--merge", "--text",         "--strip-trailing-cr",
    "--initial-tab",  "--help",  "--version"};
// --label is the long form of -L, the one value letter in diff3's row; --diff-program has no
// letter. It has to stand here as well as in kDiffProgramRoles: this list says that it takes a
// value, the other what is done with that value.
constexpr Names kDiff3Values[] = {"--diff-program", "--label"};
// The same split as for diff3. A new flag with a short form also needs its letter in flag_letters
// of sdiff's row, for neither list is derived from the other.
constexpr Names kSdiffFlags[] = {"--ignore-case",
                                 "--ignore-tab-expansion",
                                 "--ignore-trailing-space",
                                 "--ignore-space-change",
                                 "--ignore-all-space",
                                 "--ignore-blank-lines",
                                 "--strip-trailing-cr",
                                 "--text",
                                 "--left-column",
                                 "--suppress-common-lines",
                                 "--expand-tabs",
                                 "--minimal",
                                 "--speed-large-files",
                                 "--help",
                                 "--version"};
// -o, -I and -w, the value letters in sdiff's row, are the short forms of the first three;
// --tabsize and --diff-program have none.
constexpr Names kSdiffValues[] = {"--output", "--ignore-matching-lines", "--width", "--tabsize",
                                  "--diff-program"};
// Serves both diff3 and sdiff, which spell the option alike. The spelling, dashes included, must
// match the one in the value lists. From "diff3 --diff-program=./d a b c" the value is "./d", a
// program to run, while a, b and c are left as files.
constexpr ValueUse kDiffProgramRoles[] = {{"--diff-program", Use::Program}};
// Listed with no condition on --output, the option that starts the interactive merge: the row does
// not say when the editor is started, just that a value in either variable is a shell line.
constexpr ValueUse kEditorEnvironment[] = {{"VISUAL", Use::ShellLine}, {"EDITOR", Use::ShellLine}};

// rg's long names count only when whole (whole_long_names), so each spelling has to be listed by
// itself: the "--no-" forms, and pairs for one thing such as --passthru and --passthrough.
// Completing a beginning would be ambiguous here: "--pre" is an option of its own and also starts
// --pretty and --pre-glob.
constexpr Names kRgFlags[] = {"--auto-hybrid-regex",
                              "--binary",
                              "--block-buffered",
                              "--byte-offset",
                              "--case-sensitive",
                              "--column",
                              "--count",
                              "--count-matches",
                              "--crlf",
                              "--debug",
                              "--trace",
                              "--files",
                              "--files-with-matches",
                              "--files-without-match",
                              "--fixed-strings",
                              "--follow",
                              "--glob-case-insensitive",
                              "--heading",
                              "--help",
                              "--hidden",
                              "--ignore-case",
                              "--ignore-file-case-insensitive",
                              "--include-zero",
                              "--invert-match",
                              "--json",
                              "--line-buffered",
                              "--line-number",
                              "--line-regexp",
                              "--max-columns-preview",
                              "--mmap",
                              "--multiline",
                              "--multiline-dotall",
                              "--no-config",
                              "--no-filename",
                              "--no-heading",
                              "--no-ignore",
                              "--no-ignore-dot",
                              "--no-ignore-exclude",
                              "--no-ignore-files",
                              "--no-ignore-global",
                              "--no-ignore-messages",
                              "--no-ignore-parent",
                              "--no-ignore-vcs",
                              "--no-line-number",
                              "--no-messages",
                              "--no-mmap",
                              "--no-pcre2-unicode",
                              "--no-require-git",
                              "--no-unicode",
                              "--no-auto-hybrid-regex",
                              "--no-binary",
                              "--no-block-buffered",
                              "--no-column",
                              "--no-context-separator",
                              "--no-crlf",
                              "--no-encoding",
                              "--no-fixed-strings",
                              "--no-follow",
                              "--no-glob-case-insensitive",
                              "--no-hidden",
                              "--no-ignore-file-case-insensitive",
                              "--no-include-zero",
                              "--no-invert-match",
                              "--no-json",
                              "--no-line-buffered",
                              "--no-max-columns-preview",
                              "--no-multiline",
                              "--no-multiline-dotall",
                              "--no-one-file-system",
                              "--no-pcre2",
                              "--no-pre",
                              "--no-search-zip",
                              "--no-stats",
                              "--no-text",
                              "--no-trim",
                              "--no-sort-files",
                              "--sort-files",
                              "--null",
                              "--null-data",
                              "--one-file-system",
                              "--only-matching",
                              "--passthru",
                              "--passthrough",
                              "--pcre2",
                              "--pcre2-version",
                              "--pretty",
                              "--quiet",
                              "--search-zip",
                              "--smart-case",
                              "--stats",
                              "--text",
                              "--trim",
                              "--type-list",
                              "--unrestricted",
                              "--version",
                              "--vimgrep",
                              "--with-filename",
                              "--word-regexp",
                              "--stop-on-nonmatch"};
// In "rg --pre ./x pat src" the entry for --pre makes "./x" its value and leaves pat and src as
// operands. --pre-glob takes a value too, but that is a file pattern limiting where --pre applies,
// so it has no role in kRgRoles.
constexpr Names kRgValues[] = {"--after-context",
                               "--before-context",
                               "--color",
                               "--colors",
                               "--context",
                               "--context-separator",
                               "--dfa-size-limit",
                               "--encoding",
                               "--engine",
                               "--field-context-separator",
                               "--field-match-separator",
                               "--file",
                               "--glob",
                               "--iglob",
                               "--ignore-file",
                               "--max-columns",
                               "--max-count",
                               "--max-depth",
                               "--maxdepth",
                               "--max-filesize",
                               "--path-separator",
                               "--pre",
                               "--pre-glob",
                               "--regex-size-limit",
                               "--regexp",
                               "--replace",
                               "--sort",
                               "--sortr",
                               "--threads",
                               "--type",
                               "--type-add",
                               "--type-clear",
                               "--type-not",
                               "--hyperlink-format",
                               "--hostname-bin",
                               "--generate"};
// rg hands each file to --pre's program ("PROGRAM FILE"), and runs
// --hostname-bin's for the name its links give.
constexpr ValueUse kRgRoles[] = {{"--pre", Use::Program}, {"--hostname-bin", Use::Program}};
// A file of options, --pre among them, read before the line's.
constexpr ValueUse kRgEnvironment[] = {{"RIPGREP_CONFIG_PATH", Use::Settings}};

// No letters and no names are listed, since the options of zgrep and zdiff belong to grep, diff
// and cmp, to which the scripts hand them on; "lenient" takes the place of such lists. What these
// two rows say about running a command lies in their environment alone.
constexpr OptionGrammar kAnyWords = {.permutes = true, .lenient = true};

// The array's size is deduced, so a new row needs no count changed, but the fields named in a row
// must keep the order in which ProgramGrammar declares them. With permutes set, options count
// after operands too: "diff3 a b c --diff-program=./d" still gives up its program, which would
// otherwise pass for a fourth file. In a group of letters such as rg's "-nA3", n is a flag and A
// takes the rest, "3", as its value.
const std::array kTextTools = {
    ProgramGrammar{.name = "zless", .runs_as = "less"},
    // Debian's zmore takes no option; macOS's hands its options to more,
    // which are not read.
    ProgramGrammar{.name = "zmore", .environment = kZmoreEnvironment},
    // zgrep's options are grep's, none of which runs a command.
    ProgramGrammar{.name = "zgrep",
                   .other_names = kZgrepNames,
                   .options = kAnyWords,
                   .environment = kZgrepEnvironment},
    ProgramGrammar{.name = "zdiff",
                   .other_names = kZcmp,
                   .options = kAnyWords,
                   .environment = kZdiffEnvironment},
    ProgramGrammar{.name = "diff3",
                   .options = {.flag_letters = "AeE3xXimaTv",
                               .value_letters = "L",
                               .flag_names = kDiff3Flags,
                               .value_names = kDiff3Values,
                               .permutes = true},
                   .values = kDiffProgramRoles},
    ProgramGrammar{.name = "sdiff",
                   .options = {.flag_letters = "iEZbWBaldHstv",
                               .value_letters = "oIw",
                               .flag_names = kSdiffFlags,
                               .value_names = kSdiffValues,
                               .permutes = true},
                   .values = kDiffProgramRoles,
                   .environment = kEditorEnvironment},
    // clap: long names whole, options among the operands.
    ProgramGrammar{.name = "rg",
                   .options = {.flag_letters = ".0FHILNPSUVabchilnopqsuvwxz",
                               .value_letters = "ABCEMTdefgjmrt",
                               .flag_names = kRgFlags,
                               .value_names = kRgValues,
                               .whole_long_names = true,
                               .permutes = true},
                   .values = kRgRoles,
                   .environment = kRgEnvironment},
};

}  // namespace
}  // namespace text_tools

// Stands outside the unnamed namespace, so that other files can link to it while the table stays
// private to this one. The span is a view, not a copy: it remains valid after the return because
// the array has static storage, which a table local to the function would not have.
std::span<const ProgramGrammar> text_tool_grammars() { return text_tools::kTextTools; }

}  // namespace vorandel_tools::policy::shell_line
