#pragma once

// A program's own list of its options, kept beside the reader's tables as data
// (option_lists/<program>.txt) and read from the program itself where it is
// installed, so that each table the reader reads a program's words by can be
// held against what the program takes.
//
// A list file holds, one or more to a line, the options of the program as its
// version the file names takes them; "#" starts a comment line:
//   -x            a letter that takes no value
//   -x=           a letter that takes a value (glued, or the next word)
//   -x[=]         a letter that takes a value only glued to it
//   --name        a long option that takes no value (or one after "=")
//   --name=       a long option that takes a value (after "=", or the next word)
//   --name[=]     a long option that takes a value only after "="
//   -name, -name= an option spelled with one dash, as one word
// and these directives:
//   @source TEXT         where the list comes from (version, command, manual)
//   @version CMD => TEXT the installed program is the one listed when the
//                        output of CMD (run by /bin/sh) holds TEXT
//   @live FORMAT CMD     where it is, CMD's output lists its options, read as
//                        FORMAT (below)
//   [NAME]               the options that follow are the subcommand NAME's
//                        (a "@live" after it is the subcommand's)
// FORMAT is one of:
//   gnu     the options at the head of each line whose first character is
//           "-" ("  -f, --file=ARCHIVE   ...", "    -m, --message <msg>")
//   tokens  every word that starts with "-" ("--quiet --file= ...")
//   usage   the options of a synopsis ("[-46AaC] [-B bind] [--long]"), the
//           letters of a bracketed group each one option

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::shell_line::testing {

enum class Arity {
  Flag,
  Value,
  // A value only glued to the option ("-x[=]", "--name[=]").
  GluedValue,
};

struct ListedOption {
  // "-x", "--name" or "-name", without its value's mark.
  std::string name;
  Arity arity = Arity::Flag;
};

// How the options a program prints of itself are read.
enum class LiveFormat { Gnu, Tokens, Usage };

struct LiveList {
  LiveFormat format = LiveFormat::Gnu;
  std::string command;
};

// The options of the program, or of one of its subcommands.
struct OptionSection {
  std::vector<ListedOption> options;
  std::optional<LiveList> live;
};

struct OptionList {
  std::string program;
  std::string source;
  // The command whose output tells the version, and the text it must hold.
  std::optional<std::pair<std::string, std::string>> version;
  // By subcommand; "" for the program's own options.
  std::map<std::string, OptionSection> sections;
};

// Reads a list file's text; the errors, one a line, name the line.
struct ParsedList {
  OptionList list;
  std::vector<std::string> errors;
};
ParsedList parse_option_list(std::string_view program, std::string_view text);

// The option names (as "-x", "--name" or "-name") a program's output lists,
// read as `format`: of "-x, --name=ARG" both names; "--[no-]name" stands for
// "--name" and "--no-name".
std::vector<std::string> options_in_output(LiveFormat format, std::string_view output);

}  // namespace vorandel_tools::policy::shell_line::testing
