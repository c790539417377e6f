#pragma once

// What the parts of the shell-line reader share while they read one line:
// the state of the reading, and the steps each part offers the others.
//
// A line is read in two passes over the same text. The first finds what may
// change anywhere in the line: the directories a "cd" may lead to, and
// whether HOME or CDPATH may be set. Shells run loops, functions and traps
// out of text order, so the second pass, which collects the commands and
// the places written, judges every relative place below all of those
// directories and every "~" against the HOME the whole line may leave.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line.h"
#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

// Substitutions and shell strings nested deeper than this are not read; the
// line is then opaque. Keeps the reading's stack small whatever the line.
inline constexpr int kMaxNesting = 32;

// Every directory relative places may land in; none once one of them cannot
// be known.
using Directories = std::optional<std::vector<std::filesystem::path>>;

enum class Pass {
  // Collects the directories and the changes to HOME and CDPATH.
  Discover,
  // Collects the commands, the places written and the scripts run.
  Judge,
};

struct LineState {
  Pass pass;
  Reading& out;
  // What "~" stands for; none when it cannot be known.
  std::optional<std::filesystem::path> home;
  // Whether a plain relative "cd" searches a CDPATH.
  bool cd_searches = false;
  // Discover: grows with every "cd"; Judge: all the line may be in.
  Directories directories;

  // Found while reading.
  bool home_may_change = false;
  // Where a plain "cd" or "popd" leads may change: CDPATH, DIRSTACK or
  // cdable_vars are set.
  bool cd_path_may_change = false;
  // In arithmetic ("(( ))", "$(( ))", let, "[[ -eq ]]", declare -i, array
  // subscripts) bash reads a variable's value as an expression, and runs the
  // command substitutions of a subscript in it: a line that evaluates
  // arithmetic and holds such a substitution as plain text (quoted, escaped,
  // or in the call's variables) may run it.
  bool evaluates_arithmetic = false;
  bool holds_quoted_substitution = false;
  // The places of the scripts the line runs (a shell's script, ". file",
  // BASH_ENV, a shell's startup files, a program given by its path) and the
  // programs it runs by bare name: a line that writes one of them runs what
  // it wrote.
  std::vector<std::filesystem::path> scripts;
  std::vector<std::string> programs_by_name;

  // What the reading may still spend, in bytes, on strings read again (an
  // eval inside an eval inside ...) and on the commands' texts, which the
  // rules then match: judging stays linear in the line, however it nests.
  std::size_t budget = 0;

  bool judging() const { return pass == Pass::Judge; }
  void opaque() { out.opaque = true; }
  bool spend(std::size_t bytes) {
    if (bytes > budget) {
      budget = 0;
      return false;
    }
    budget -= bytes;
    return true;
  }
};

// The budget of a reading: a few times the line, and some room for short
// lines that nest.
inline std::size_t reading_budget(std::size_t line_bytes) { return 8 * line_bytes + 64 * 1024; }

// Where a command stands in the line.
struct CommandPlace {
  // Part of a shell line (else of a program's own argument list), and judged
  // as such.
  bool in_shell_line = true;
  // Its words are a shell's: assignments may come before the program (else
  // they are a program's argument list, as find -exec runs it).
  bool shell_syntax = true;
  int nesting = 0;
  // It may run more than once (in a loop, a function or a trap), so a
  // relative "cd" in it leads ever further.
  bool repeats = false;
  // The directories it runs in, when not the line's (find -execdir).
  const Directories* run_in = nullptr;
};

// Reads a shell text as a line of commands.
void read_line(LineState& state, std::string_view text, int nesting, bool repeats);

// Reads only the substitutions of a text in which nothing else is special,
// as in a here-document's body or a prompt string.
void read_substitutions(LineState& state, std::string_view text, int nesting);

// One simple command: its words (assignments, program, arguments) and the
// redirections that write.
void take_command(LineState& state, std::vector<Word> words,
                  const std::vector<OutputRedirection>& writes, const CommandPlace& place);

// The places a word may name: "~" and "~/..." below the home directory, an
// absolute path as it is, a relative one below each directory. None when
// that cannot be known.
std::optional<std::vector<std::filesystem::path>> places_of(const LineState& state,
                                                            const Word& word,
                                                            const Directories& directories);

// A file a command writes (judged only in the second pass).
void record_write(LineState& state, const Word& target, const Directories& directories);

// A directory a command runs in (env -C DIR), counted among those the line
// may be in (first pass only).
void add_directory(LineState& state, const Word& target, const Directories& from);

// Where "cd", "pushd" or "popd" with these operands may lead (first pass
// only).
void change_directory(LineState& state, const std::vector<Word>& words, std::size_t first,
                      std::string_view command, const CommandPlace& place);

// Whether a path is a stream a shell would read commands from rather than a
// file: its input however spelled ("/dev//stdin", "/dev/fd/0",
// "/proc/self/fd/0", "/proc/self/root/dev/stdin"), another descriptor, a
// terminal.
bool is_input_stream(const std::filesystem::path& path);

// An assignment word ("NAME=value"), in front of a command, alone, or given to
// env, export, declare and the like.
void note_assignment(LineState& state, const Word& word, int nesting);

// A variable a command sets by name (read, printf -v, for, unset, ...).
void note_variable_set(LineState& state, const Word& name);

// The text of an arithmetic expression, where every name is a variable.
void note_arithmetic(LineState& state, std::string_view text);

}  // namespace vorandel_tools::policy::shell_line
