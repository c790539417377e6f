#pragma once

// What one run of the differential check runs: a line handed to bash or zsh,
// or an argument list started without a shell (a direct call), as the
// process runner starts each.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::differential {

enum class Launch {
  Bash,    // bash -c LINE
  Zsh,     // zsh -f -c LINE: no startup files of the user's
  Direct,  // the words themselves, the program looked up along PATH as execvp does
};

struct Call {
  Launch launch = Launch::Bash;
  // The line, as one word; or the program and its arguments.
  std::vector<std::string> words;
};

inline std::string_view launch_name(Launch launch) {
  switch (launch) {
    case Launch::Bash:
      return "bash";
    case Launch::Zsh:
      return "zsh";
    case Launch::Direct:
      return "direct";
  }
  return "?";
}

inline std::optional<Launch> launch_named(std::string_view name) {
  for (Launch launch : {Launch::Bash, Launch::Zsh, Launch::Direct}) {
    if (launch_name(launch) == name) return launch;
  }
  return std::nullopt;
}

}  // namespace vorandel_tools::policy::differential
