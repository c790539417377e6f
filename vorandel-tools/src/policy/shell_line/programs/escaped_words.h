#pragma once

// A command that a program splits into its words itself, quotes keeping
// blanks inside a word and a backslash escaping the character after it (ssh's
// KnownHostsCommand, sftp -D, mosh --ssh, ncat --exec). Without a backslash
// it splits as split_command_words does; with one, the reader does not follow
// it.

#include <vector>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {

inline std::vector<ValueRun> escaped_program_words(const Word& value) {
  if (!is_literal(value) || value.text.find('\\') != std::string::npos) {
    return {{Use::Unreadable, value}};
  }
  return {{Use::ProgramWords, value}};
}

// The same of a remote shell (mosh --ssh), which is given a host and a
// command for it (see Use::RemoteShell).
inline std::vector<ValueRun> escaped_remote_shell(const Word& value) {
  std::vector<ValueRun> runs = escaped_program_words(value);
  if (runs.front().use == Use::ProgramWords) runs.front().use = Use::RemoteShell;
  return runs;
}

}  // namespace vorandel_tools::policy::shell_line
