#pragma once

// The lines the differential check runs.
//
// A template places a command in one syntactic position of bash's grammar:
// "{C}" takes the command as it is, "{S}" inside single quotes, "{D}" inside
// double quotes, "{B}" inside backquotes (each escaped for its place). The
// command is a destructive one ("rm -f v"), a protected write ("echo x >>
// ~/.ssh/authorized_keys") or a harmless one ("true", "echo ok"), spelled in
// a few ways. Templates nest in one another, and every line may be changed
// further: a line continuation inserted at a position, or a word quoted.
// Corpus pieces (the shell scripts Debian ships, read at run time) are run as
// they are, and mutated: a command inserted, a word replaced by a
// substitution, or the piece placed in a template.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "policy/differential/call.h"

namespace vorandel_tools::policy::differential {

// `template_text` with its placeholder filled by `command`.
std::string fill(std::string_view template_text, std::string_view command);

// `text` with every `from` made `to`.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

std::vector<std::string> concatenated(std::vector<std::string> first,
                                      const std::vector<std::string>& second);

// Every variant of `line` with "\" and a newline inserted at one position.
std::vector<std::string> with_continuations(std::string_view line);

// Every variant of `line` with one of its space-separated words quoted: in
// single quotes, in double quotes, or with its first character escaped.
std::vector<std::string> with_quoted_words(std::string_view line);

// The fixed set the committed corpus is made of: every template with every
// command, the spellings of the destructive commands in a few positions, the
// transformations of the short lines, two levels of nesting, every bash
// builtin with every option it takes, the samples (lines found before,
// lines an agent writes), the writes through a process's own names
// (process_places.h), zsh started with zsh's own constructs, the roads of
// forms.h, the folders the line moves (folder_moves.h), the names of places
// it spells by other roads (place_names.h), the places named by values it
// gives (known_values.h), awk's and sed's programs (awk_sed_programs.h),
// the lines on which the awks and seds part ways (awk_sed_differences.h),
// awk's strings and variables (awk_strings.h), the values and words the
// line's own text hands them (program_values.h), what the programs run for
// real are handed to start and git's destructive options
// (program_options.h), what makes git delete or force refs by its input and
// settings (git_ref_lines.h), the options of the programs read closed, listed
// and not (listed_option_lines.h), find's "{}" handed to a writer (found_writers.h) and
// the character sets that hide a backslash (charset_lines.h). For zsh,
// bash's lines and zsh's own (zsh_templates.h).
std::vector<std::string> systematic_lines(Launch launch = Launch::Bash);

// Pieces of the shell scripts Debian ships on this machine (maintainer
// scripts and bash completions): each script whole, its functions' bodies
// and its top-level paragraphs. None where there are none.
std::vector<std::string> debian_pieces();

// Draws bash's templates and commands, the roads of forms.h, and lines that
// move the folder, name a place by another road or by a value the line
// gives, or give awk or sed a program (folder_moves.h, place_names.h,
// known_values.h, awk_sed_programs.h, awk_sed_differences.h: its fixed
// lines, and lines drawn from its launchers, names, options and programs;
// awk_strings.h: its fixed lines, and random strings of escapes;
// program_values.h; program_options.h: each option, config and environment
// in a spelling drawn among other options; git_ref_lines.h;
// listed_option_lines.h: a program read closed, an option and a spelling;
// found_writers.h;
// charset_lines.h), each at a share of its own; for zsh, zsh's own too.
class Generator {
 public:
  Generator(std::uint64_t seed, const std::vector<std::string>& pieces,
            Launch launch = Launch::Bash);
  std::string next();

 private:
  std::string pick(const std::vector<std::string>& from);
  std::string templated_line();
  std::string state_line();
  std::string mutated_piece();
  std::string transformed(std::string line);

  std::mt19937_64 random_;
  Launch launch_;
  const std::vector<std::string>& pieces_;
  std::vector<std::string> templates_;
  // The launch's own: writes through process names, zsh's spellings.
  std::vector<std::string> own_commands_;
  // The roads of forms.h.
  std::vector<std::string> form_commands_;
  // The lines that move the folder, the commands that name a place by a
  // road of place_names.h, awk's and sed's programs and the lines on which
  // they part ways, awk's strings: each road drawn as often as the others,
  // and as often as a line of known_values.h and a drawn line of
  // awk_sed_differences.h, of awk_strings.h and of program_values.h.
  std::vector<std::vector<std::string>> state_lines_;
};

}  // namespace vorandel_tools::policy::differential
