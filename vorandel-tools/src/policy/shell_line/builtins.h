#pragma once

// A builtin's words read as the builtin table says (builtin_table.h): the
// variables it names, sets and evaluates, the arithmetic it evaluates, the
// directories it leads to, the options and modules it turns on; and what the
// command reader itself must read next: the strings it runs, the script it
// reads, the command it starts.

#include <cstddef>
#include <optional>
#include <vector>

#include "policy/shell_line/builtin_table.h"
#include "policy/shell_line/reading.h"

namespace vorandel_tools::policy::shell_line {

// What is left to the command reader, which knows where the command runs.
struct BuiltinReading {
  struct String {
    Word text;
    bool repeats = false;  // kept, and maybe run more than once
    // Read in another dialect than the line's (zsh's "emulate sh -c").
    std::optional<Dialect> dialect = std::nullopt;
  };
  // Lines the shell runs, in its own dialect.
  std::vector<String> strings;
  // The words from this one on, joined with spaces into a line the shell
  // runs (eval).
  struct Joined {
    std::size_t from;
    bool repeats = false;
  };
  std::optional<Joined> joined;
  // A script the shell reads.
  std::optional<Word> script;
  // The index of the command it starts.
  std::optional<std::size_t> command;
  // That command starts as a login shell.
  bool login = false;
  // The name that command is given to run by (exec -a), where it is known.
  std::optional<std::string> program_name;
};

// The builtin a word names where the command stands, and where the line may
// have loaded it (zsh's modules); none for every other word.
const Builtin* builtin_named(const LineState& state, const CommandPlace& place,
                             std::string_view name);

// Reads the words of the builtin at `at`. Where a function of the line may
// run instead (`shadowed`), an option the builtin refuses is no matter: the
// builtin would only fail.
BuiltinReading read_builtin(LineState& state, const Builtin& builtin,
                            const std::vector<Word>& words, std::size_t at,
                            const CommandPlace& place, bool shadowed);

}  // namespace vorandel_tools::policy::shell_line
