#pragma once

// sed's scripts, as GNU sed, BSD sed (macOS's) and busybox's sed read them
// (see text_programs.h), and sed's words, as each takes them.
//
// Each sed opens the files its script writes as it reads the script, so a
// script it refuses part way has opened those before the fault.

#include <optional>
#include <string_view>

#include "policy/shell_line/text_programs.h"

namespace vorandel_tools::policy::shell_line {

struct ScriptReading {
  // What the script runs and writes; where the sed refuses the script, the
  // files it opened before it came to the fault.
  ProgramActions actions;
  bool refused = false;
  // GNU's reading: a label has more commands after it on its line, which
  // BSD sed takes for the label.
  bool label_goes_on = false;
  // GNU's reading: busybox's sed may cut the script otherwise (a regular
  // expression or y's text it ends elsewhere, a label up to "}" or "#" or
  // past a carriage return, a comment past one).
  bool busybox_differs = false;
  // GNU's reading: a "\" right after the "\" of "a\", "i\" or "c\", which
  // GNU sed takes for the text's first character, and a BSD sed that takes
  // text on that line for an escape.
  bool text_opens_with_backslash = false;
};

// GNU sed 4.9's reading of a script (the default), or BSD sed's: no e, F,
// L, Q, R, T, v, W or z, no e, m or M flag, "a" and "i" at one address at
// most, and "a", "i" and "c" given "\" and the end of their line, their
// text on the lines after. Some BSD seds end a label at the end of its line
// (`line_labels`), and some may take text after "a\" on its line
// (`same_line_text`).
struct SedDialect {
  bool bsd = false;
  bool line_labels = false;
  bool same_line_text = false;
};
ScriptReading read_sed_script(std::string_view script, SedDialect dialect = {});

// Where busybox's sed finds the delimiter no backslash escapes in `text`
// from `from`: in a bracket expression (where `brackets`) only a "]" counts,
// closing it, whatever class it holds. None where there is none.
std::optional<std::size_t> busybox_delimiter_at(std::string_view text, std::size_t from,
                                                char delimiter, bool brackets);

// busybox's sed's reading of a script: lines joined where an odd number of
// backslashes ends one, no separator needed between commands, a bracket
// expression ended by its first "]", no e command or flag.
ScriptReading read_busybox_sed_script(std::string_view script);

}  // namespace vorandel_tools::policy::shell_line
