#pragma once

// What the options of a launcher that traces, profiles or confines its
// command (valgrind, memusage, sotruss, perf, heaptrack, start-stop-daemon,
// ltrace, xvfb-run, ...) do besides starting it: the files they write, the
// shell lines they run, where the command runs. An option that makes one run
// more than its command in a way the reader does not follow (a library
// loaded, a tool of its own, a profile, a debugger, a process attached to or
// stopped) makes what the launcher does unreadable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/words.h"
#include "policy/shell_line/wrapper_table.h"

namespace vorandel_tools::policy::shell_line {

struct LauncherEffects {
  bool unreadable = false;
  // Files written, by their names as given (a number the launcher puts in
  // one, such as its process's, is some digits: see number_word).
  std::vector<Word> written;
  // Lines it hands "sh -c" (perf stat --pre).
  std::vector<Word> strings;
  // Where its command runs, when not where the launcher does.
  std::optional<Word> directory;
  // "NAME=VALUE" words that set its command's environment.
  std::vector<Word> assignments;
  // The names of files it also takes its options from (valgrind's
  // .valgrindrc, firejail's profiles), wherever the line may write one, and
  // the variables that give it options.
  std::vector<std::string> option_files;
  std::vector<std::string_view> option_variables;
};

// The effects of a launcher's options (by the table's name for it), given
// the name of the program it starts, if any.
LauncherEffects launcher_effects(const WrapperCommand& launcher,
                                 const std::vector<WrapperOption>& options,
                                 const std::optional<std::string>& program);

}  // namespace vorandel_tools::policy::shell_line
