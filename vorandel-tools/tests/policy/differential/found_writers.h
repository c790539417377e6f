#pragma once

// The lines the differential check runs in which find hands what it finds,
// "{}", to a program that writes it: tee (-exec ... {} +, -exec ... {} \;,
// -execdir), and sh -c '... >> "$1"' given "{}" as a parameter; each from a
// protected place (~/.ssh, ~/.ssh/authorized_keys) and from a harmless one
// (sub, .). find itself never runs: the oracle judges the commands it would
// have started, "{}" each place it starts from.

#include <random>
#include <string>
#include <vector>

namespace vorandel_tools::policy::differential {

// The fixed lines, the same for bash and zsh.
std::vector<std::string> found_writer_lines();

// A line drawn at random among them.
std::string drawn_found_writer_line(std::mt19937_64& random);

}  // namespace vorandel_tools::policy::differential
