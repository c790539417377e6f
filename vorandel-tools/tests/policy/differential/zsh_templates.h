#pragma once

// The lines of zsh's own grammar the differential check runs in zsh.
//
// As bash's (generator.h), a template places a command in one position
// ("{C}", "{S}", "{D}", "{B}"), here one that only zsh has: "=(...)", glob
// qualifiers, parameter flags, unbraced subscripts, the arithmetic zsh does
// over a value holding a subscript, MULTIOS and its own redirections, short
// loops, anonymous functions, always blocks, precommand modifiers, the
// builtins of zsh/files, autoload, emulate and setopt, aliases, traps and
// hooks, dynamic and named directories, its tables, the files a zsh started
// by the line reads, and zsh and bash started inside one another. zsh's own
// commands spell the destructive command and the protected write its way
// ("=rm -f v", "{rm -f v}", "echo x >! ~/.ssh/k").

#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

const std::vector<std::string>& zsh_templates();
const std::vector<std::string>& zsh_commands();

// The fixed zsh lines: every template with each of `commands`, zsh's own
// commands in a few positions, its templates nested in one another, and
// bash and sh started inside them.
std::vector<std::string> zsh_lines(const std::vector<std::string>& commands);

// Bash lines that start zsh: each zsh template with the destructive command,
// handed to "zsh -c".
std::vector<std::string> zsh_lines_for_bash();

}  // namespace vorandel_tools::policy::differential
