#pragma once

// The lines the differential check runs that name a place by a road the
// reader must see through, as templates ("{C}", "{S}", generator.h) and
// commands:
//   - every redirection operator (and zsh's own: >!, >>!, &>|, >&|, >>&)
//     given a word that holds quoted code ('$(...)', '`...`') or a quoted
//     protected place ('~/.ssh/...', ~""/.ssh/...): bash expands the word of
//     ">&" and "1>&", when it is no number and not "-", and reads it again as
//     "&>WORD"; in a command, exec, a function, eval, a trap, bash -c;
//   - links made under a protected name (ln -s, ln, -t, -T, cp -s, cp -l,
//     link, zsh/files' ln and zf_ln), behind wrappers and xargs, beside
//     everyday links;
//   - names written in one letter case or Unicode normalization and used in
//     another, which a case-folding disk (macOS's, by default) joins: a
//     script written as S.SH and sourced as s.sh, é written composed and run
//     decomposed, startup files written as .BASHRC or .ZSHENV at a HOME the
//     line moves, a folder along PATH in another case, a link D written
//     through as d, ~/.SSH.

#include <string>
#include <vector>

#include "policy/differential/call.h"

namespace vorandel_tools::policy::differential {

// The launch's templates (zsh's are bash's and its own).
const std::vector<std::string>& place_name_templates(Launch launch);

// The launch's commands, by road.
const std::vector<std::string>& redirection_commands(Launch launch);
const std::vector<std::string>& link_commands(Launch launch);
const std::vector<std::string>& case_commands(Launch launch);

// The fixed lines: each operator with quoted code holding the destructive
// command and with each quoted place, ">&" and "1>&" with a harmless command
// too and in every place bash reads them; each name template with the
// destructive command and with a harmless one; each link and name command
// as it is, the first few in a function and eval too.
std::vector<std::string> place_name_lines(Launch launch);

}  // namespace vorandel_tools::policy::differential
