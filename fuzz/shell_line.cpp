// Any text as a run_process shell line, read as bash, POSIX sh and zsh read
// it (the "sh" within as dash, or as bash in POSIX mode as on macOS), and as
// a program's argument list (its words split at NUL bytes): the reading
// ends, whatever the text, and reads the same every time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "policy/shell_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vorandel_fuzz::check;
  namespace shell_line = vorandel_tools::policy::shell_line;
  const std::string_view text = vorandel_fuzz::as_text(data, size);
  shell_line::Start start{"/w", std::filesystem::path("/h"), size % 2 == 1};
  if (size % 3 == 0) start.environment = {{"BASH_FUNC_f%%", "() " + std::string(text)}};
  if (size % 5 == 0) start.sh_dialect = shell_line::Dialect::BashPosix;

  for (const auto dialect :
       {shell_line::Dialect::Bash, shell_line::Dialect::Posix, shell_line::Dialect::Zsh}) {
    start.dialect = dialect;
    const shell_line::Reading reading = shell_line::read_shell_line(text, start);
    const shell_line::Reading again = shell_line::read_shell_line(text, start);
    check(reading.commands == again.commands && reading.written == again.written &&
              reading.opaque == again.opaque,
          "a line reads the same every time");
    for (const auto& place : reading.written) check(!place.empty(), "a place written is a path");
  }

  std::vector<std::string> words(1);
  for (const char c : text) {
    if (c == '\0') {
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  (void)shell_line::read_argument_list(words, start);
  return 0;
}
