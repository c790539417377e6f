#pragma once

// Lines read as bash and as zsh read them, for the tables of programs:
// the commands the reading gives (each command as written, the command as
// its program reads its options, and each command a value or the input
// runs), the places written, and whether the line is unreadable. Lines
// start in "/w"; "~" is "/h".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "policy/shell_line.h"

namespace vorandel_tools::policy::shell_line::testing {

using Texts = std::vector<std::string>;

struct LineCase {
  const char* line;
  Texts commands;
  Texts written = {};
  bool opaque = false;
};

inline void expect_read_in_both_shells(const std::vector<LineCase>& cases) {
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start{"/w", std::filesystem::path("/h"), false};
    start.dialect = dialect;
    for (const LineCase& c : cases) {
      const Reading reading = read_shell_line(c.line, start);
      Texts commands;
      for (const auto& command : reading.commands) commands.push_back(command.text);
      Texts written;
      for (const auto& place : reading.written) written.push_back(place.string());
      EXPECT_EQ(commands, c.commands) << c.line;
      EXPECT_EQ(written, c.written) << c.line;
      EXPECT_EQ(reading.opaque, c.opaque) << c.line;
    }
  }
}

}  // namespace vorandel_tools::policy::shell_line::testing
