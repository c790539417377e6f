#pragma once

// The options each program read closed takes, by its own list of them
// (option_lists/<program>.txt, see option_list.h), and the words of an exec
// such a program was given that its list does not hold: read with the
// list's arities, apart from the reader's tables, so that an option a table
// lists and the program does not take, or one the reader lets through
// unlisted, is caught by what the run gave the program.
//
// A program is read closed where the reader's grammar for its name starts
// commands (starts_commands); only those with a kept list are judged (a
// program with none is left out). Its words are read as its list says:
//   - the program's own options (the list's section "") first; where the
//     list has sections for subcommands, the first operand naming one picks
//     that section's options for the words after it, and one naming none (an
//     alias of git's, a command git looks up) leaves the words unjudged;
//   - a long option by its name or any start of it that no other listed
//     name shares ("--upl" for "--upload-pack"); one that several share is
//     refused by the program, which then runs nothing: the words after it
//     are unjudged. A value after "=" whatever the option; one that takes a
//     value ("--name=") takes the next word where no "=" gives it;
//   - a word of one dash that a listed one-dash name spells ("-nv",
//     "-batch", "-cmd=" with its value after "=" or in the next word), else
//     a group of letters ("-czf x"): a letter that takes a value ("-x=")
//     takes the rest of the word, else the next word; one that takes it only
//     glued ("-x[=]") the rest of the word, if any;
//   - "-" and digits alone ("-5", git log's "-1", less's "-20") is a count
//     unless the list holds its first digit as a letter (ssh's "-46"); "-"
//     alone is an operand; a "+" word is an option of its own where the
//     program's grammar reads one (less's "+G", vim's "+cmd"), else an
//     operand; a letter no list can spell (less's "-~") leaves the words
//     unjudged;
//   - "--" ends the options; the first operand ends them too, but where the
//     grammar says the program reads options among its operands (permutes)
//     or again after its first (ssh's host); tar's first word without a
//     dash bundles letters whose values are the words after it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/option_list.h"

namespace vorandel_tools::policy::differential {

using shell_line::testing::OptionList;

// The kept list of a program read closed, by its normalised name (or the
// name of the table that reads it: "vi" by vim's); none for a program not
// read closed or without a list. The lists are read once.
const OptionList* closed_program_list(std::string_view program);

// Every kept list of a program read closed, by program.
const std::vector<const OptionList*>& closed_program_lists();

// The first of a program's words (after its name) that gives an option its
// list does not hold, as the program reads its words; none where every
// option is listed, or where its words cannot be judged (above).
std::optional<std::string> unlisted_option(const OptionList& list,
                                           const std::vector<std::string>& arguments);

}  // namespace vorandel_tools::policy::differential
