#pragma once

// How a program reads the options among its words, as getopt and
// getopt_long read them and as most programs read them by hand: short
// options that group ("-fdx" is "-f -d -x"), a short option's value glued
// to it ("-I'cmd'", "-oProxyCommand=x") or in the next word, long options
// with "--name=value" or the value in the next word, shortened to any
// unique prefix where the program takes that, options spelled as one word
// with one dash ("-exec", macOS's "-arch"), and options among the operands
// where the program permutes them. Every table of programs (wrappers,
// package managers, the programs whose options run commands) states its
// programs' options in this one form and reads them through here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/words.h"

namespace vorandel_tools::policy::shell_line {

struct OptionGrammar {
  // Short options: those taking no value; those taking the rest of their
  // word, else the next word; those taking only the rest of their word.
  std::string_view flag_letters;
  std::string_view value_letters;
  std::string_view optional_letters;
  // Long options: those taking no value (or one after "="), and those
  // taking one after "=", else the next word. A name spelled with one dash
  // ("-arch") is a whole word of one dash, never a group of letters.
  std::span<const std::string_view> flag_names;
  std::span<const std::string_view> value_names;
  // Long options spelled with two dashes are taken only whole: the program
  // takes no shortened long option.
  bool whole_long_names = false;
  // Options are read among the operands too, up to "--" (GNU getopt's
  // order, git's parse-options).
  bool permutes = false;
  // Any option is skipped as a flag, "-" alone too (busybox, arch).
  bool lenient = false;
  // A "-" followed by digits is an option of its own (nice -10).
  bool numeric_options = false;
  // A name of one dash in `value_names` takes its value glued to it too
  // ("-TTcmd", "-TT=cmd"), as zip reads its options of two letters.
  bool glued_one_dash_values = false;
  // A first word without a dash bundles short options, whose values are
  // the words after it, in order (tar's old style: "tar cfI x.tar CMD").
  bool bundled_first_word = false;
  // A word starting with "+" is an option of its own, named "+", the rest
  // of the word its value: a command to start with or a place to start at
  // (less's "+G" and "++cmd", vim's "+cmd", "+42", "+/pattern").
  bool plus_options = false;
  // Options are read again after the first operand, up to the next one
  // (ssh reads its options after the host too: "ssh x -o K=V cmd -o").
  bool options_after_first_operand = false;
  // A "=" between a short option and its value glued to it is dropped
  // ("-e=CMD" is "-e CMD"), as popt reads it (rsync).
  bool equals_after_letter = false;
  // A word of one dash and a signal's number or name, in any letter case
  // and with or without "SIG" ("-9", "-KILL", "-sigterm", "-RTMIN+1"), is
  // an option of its own (pkill, killall, skill): before its letters.
  bool signal_options = false;
  // Names whose value is glued to them only, as gcc and clang spell many of
  // theirs: "-std=" of "-std=c11", "-Wl," of "-Wl,-z,now", "-O" of "-O2",
  // "--plugin=" of "--plugin=p.so" (with `sorted_names`).
  std::span<const std::string_view> glued_names;
  // The names are sorted (a test holds it) and looked up by halving, as a
  // compiler's thousands are: a word is read as a name listed whole (a long
  // one before its "=value"), else by the longest name of `glued_names` (and
  // of `value_names`, with glued_one_dash_values) it starts with, as gcc and
  // clang read theirs; no "=" is dropped from a value glued so.
  bool sorted_names = false;
  // Options after which every word is an operand, an option's word too, as
  // ninja's "-t TOOL" and cmake's "-E" end theirs: by the name a read option
  // has (a letter, "--name" or "-name").
  std::span<const std::string_view> ending_options;
  // The program's own options, which a subcommand's words take too wherever
  // they stand (cobra's global flags, after the subcommand's name as
  // before): an option word this grammar does not list is read by those.
  const OptionGrammar* outer = nullptr;
};

// One option given, with its value.
struct ReadOption {
  // The letter ("C"), or the long option's whole name ("--chdir") however
  // shortened, or the one-dash word ("-arch").
  std::string name;
  std::optional<Word> value;
  // The index of the word that names it.
  std::size_t word = 0;
  // The value was glued to its option ("-I'cmd'", "--name=value").
  bool glued = false;
  // Where its value, glued to its letter, is known only when the line runs
  // and may be no text at all ("-m$msg" of an empty msg): the length of the
  // word's text before the value ("-qm" of "-qm$msg"). The program then
  // takes the next word for it, as it does for "-qm" alone.
  std::size_t alone_length = 0;
};

// A word of options whose last value, glued to its letter, may be no text
// (see ReadOption::alone_length): its index, and the length of the options
// alone.
struct BareOption {
  std::size_t word = 0;
  std::size_t length = 0;
};

// Options and operands read from a run of words.
struct ReadWords {
  std::vector<ReadOption> options;
  // The index of the first word after the options; where the program
  // permutes, the indexes of every operand.
  std::size_t first_operand = 0;
  std::vector<std::size_t> operands;
  // The index of the "--" that ended the options, where one did.
  std::optional<std::size_t> end_of_options;
  // An option the grammar does not know, one spliced from an expansion, or
  // a value missing at the end: what the program makes of its words cannot
  // be told.
  bool unknown = false;
  // Of those, an option word written out in full that the grammar does not
  // list: its table lacks it, or the program refuses it.
  bool unlisted = false;
  // The words end where an option's value should be: the program refuses
  // them and runs nothing.
  bool missing_value = false;
  // The words of the options whose glued value may be no text.
  std::vector<BareOption> bare_options;
};

// Whether a word is one a program may read as an option: "-" and more.
bool is_option_word(const Word& word);

// How an option word was read.
enum class OptionWordRead : std::uint8_t {
  Read,
  // It holds an option the grammar does not list.
  Unlisted,
  // An option whose own part a value known only when the line runs gives,
  // or which the shell may split into more words.
  NotWritten,
  // Its option takes a value and no word is left for it: the program
  // refuses its words and runs nothing.
  ValueMissing,
};

// A word known only when the line runs is read as options where their own
// part (the dashes and the name up to "=", or the letters up to the one
// whose value is glued) lies in its plain head (see plain_head):
// "--message=$msg", "-qm$msg", "--exclude=*.o" are read as "--message
// VALUE", "-q -m VALUE" and "--exclude VALUE" are, whatever the value holds.

// Reads the option word at `i` into `out`, moving `i` past it and past a
// value taken from the next word.
OptionWordRead read_option_word(const OptionGrammar& grammar, const std::vector<Word>& words,
                                std::size_t& i, std::vector<ReadOption>& out);

// Whether a word known only when the line runs is options that the grammar
// reads in full, the line's expansions in a value glued to the last of them
// ("--message=$msg", "-qm$msg").
bool is_glued_option_word(const OptionGrammar& grammar, const Word& word);

// Whether a word known only when the line runs may be an option, or become
// several words of which one may be: the values the line gives it tell,
// where the reader knows them.
using MayBeOption = std::function<bool(const Word&)>;

// Reads the words from `from` on: options up to the first operand (or, for a
// program that permutes, among all of them) and "--", which ends them. A
// word known only when the line runs is an operand where it cannot be an
// option: by `may_be_option`, else by its own text (it starts with literal
// text that is no "-", and nothing splits it).
ReadWords read_words(const OptionGrammar& grammar, const std::vector<Word>& words,
                     std::size_t from, const MayBeOption& may_be_option = {});

// The long option a name ("--har") stands for, exactly or as the one name
// it starts; none when it names none or several.
std::optional<std::string_view> long_option_named(const OptionGrammar& grammar,
                                                  std::string_view name);

// Whether an option word, as the grammar reads it, takes the next word as
// its value ("-m", "-qm", "--mess" for "--message"; not "-mx" or
// "--message=x"): a word known only when the line runs there is a value.
bool takes_next_word(const OptionGrammar& grammar, std::string_view word);

// Whether an option read is one of these names (letters or long names).
bool is_option(const ReadOption& option, std::initializer_list<std::string_view> names);

// An option as the program reads it, spelled out for the rules: "-f",
// "--hard", "-m MESSAGE", "--to-command=CMD".
std::string spelled_out(const ReadOption& option);

}  // namespace vorandel_tools::policy::shell_line
