#pragma once

// awk's words after its name, as each awk takes them: which options it
// knows, which of them take a value, what it does with an option it does
// not know, and which word (or -e's values) is its program.
//
//   mawk 1.3.4       -f -F -v -W (its own options, abbreviated), "--"; a
//                    long option is refused, but for --lint, --lint-old,
//                    --posix, --re-interval and --traditional, after which
//                    every long option is passed over (and with
//                    MAWK_LONG_OPTIONS set, any, or any ends the options)
//   gawk 5.2, 5.3    getopt_long without reordering: its letters grouped,
//                    its long options abbreviated, "-W name" for "--name";
//                    an option it does not know ends the options (then
//                    -e's values are the program, else it refuses); an
//                    empty -e is passed over
//   one true awk     -f -F -v -d -safe -version, "--"; any other word that
//                    starts with "-" is passed over
//   busybox awk      getopt: -F -v -f -e -W; anything else is refused; any
//                    -e, even empty, is the program

#include <span>
#include <string>
#include <vector>

#include "policy/shell_line/text_programs.h"

namespace vorandel_tools::policy::shell_line {

// How mawk takes a long option, by its MAWK_LONG_OPTIONS setting: unset (or
// "e..."), "i..." or "w..." (passed over), "a..." (allowed).
enum class MawkLongOptions { Unset, Ignored, Allowed };

struct AwkCall {
  // It exits before it runs a program: a usage error, --version, --help.
  bool refused = false;
  // Its program, or what an option does, is known only when it runs: a
  // program file, an expansion that may be an option, a library.
  bool unknown = false;
  std::vector<std::string> sources;  // the program, in pieces (-e's values)
  std::vector<std::string> files;    // written by its options (gawk's dumps and profiles)
  // The variables its words set: -v's "name=value", and the operands of
  // that form among its files, which awk takes as it reaches them. Any,
  // where such a word's text is known only when the line runs, or xargs
  // may add words.
  std::vector<std::string> assigned;
  bool assigns_any = false;
};

// How `awk` takes `words`, where `more` words (xargs') may follow them.
AwkCall read_awk_words(Awk awk, std::span<const Word> words, bool more,
                       MawkLongOptions mawk_long_options = MawkLongOptions::Unset);

// Whether any of the words before awk's program may be a long option, where
// mawk's setting decides how it is taken.
bool has_long_option(std::span<const Word> words);

}  // namespace vorandel_tools::policy::shell_line
