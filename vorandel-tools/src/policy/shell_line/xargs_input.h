#pragma once

// What xargs makes of input the line gives it in full ("echo -x | xargs
// sed ...", "xargs sed ... <<< TEXT"): the arguments of each run of its
// command, as GNU's xargs cuts its input into them. busybox's and BSD's cut
// it alike, where they take the options at all (BSD's takes no -d or -a,
// and runs nothing on no input, where GNU's runs the command once).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/reading.h"
#include "policy/shell_line/wrapper_table.h"

namespace vorandel_tools::policy::shell_line {

struct XargsRuns {
  // Each run's arguments; with -I, each run's one argument, which takes the
  // place of `replaced` in the command's words.
  std::vector<std::vector<std::string>> runs;
  std::optional<std::string> replaced;
};

// The runs xargs makes of `input` with its options: items apart at blanks
// and newlines (quotes and backslashes keep them together), at a -d
// character or at NULs (-0), up to an -E string; all in one run, or -n's,
// -L's or -I's share of them in each. None where the reading does not
// follow the options (-s, several of -n, -L and -I, a value known only
// when the line runs) or the input is longer than one run surely takes.
std::optional<XargsRuns> xargs_runs(std::span<const WrapperOption> options, std::string_view input);

// The commands the runs start: `command`'s words (echo where there are
// none) with each run's arguments after them, or in place of -I's text.
// None where BSD's xargs replaces that text otherwise (in more than five
// words, past 255 bytes) or a word holding it is known only when the line
// runs.
std::optional<std::vector<std::vector<Word>>> xargs_commands(std::vector<Word> command,
                                                             const XargsRuns& runs);

struct XargsFileRead {
  Word file;
  std::vector<WrapperOption> options;
  std::vector<Word> command;
  // Where the command stands (its run_in is `run_in`).
  bool in_shell_line;
  Dialect dialect;
  int nesting;
  bool repeats;
  Directories run_in;
};

}  // namespace vorandel_tools::policy::shell_line
