// The reader's tables of programs that start commands, held against each
// program's own list of its options: the list kept beside them as data
// (option_lists/<program>.txt, see option_list.h), and, where the program is
// installed in the version a list names, the options it prints of itself.
// A table that lacks an option reads a line that gives it as unreadable, so
// that an everyday option missing from a table is caught here, not by a
// user who is asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "policy/option_list.h"
#include "policy/shell_line/program_grammar.h"
#include "vorandel_platform/process.h"

namespace vorandel_tools::policy::shell_line::testing {
namespace {

bool contains_letter(std::string_view letters, char letter) {
  return letters.find(letter) != std::string_view::npos;
}

bool contains_name(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the table lists a name whose value is glued to it, spelled as the
// program spells it: "-march=" or "-Wl," for a list's "-march[=]", "-Wl[=]".
bool glued_in(const OptionGrammar& grammar, std::string_view name) {
  for (const std::string_view glue : {"", "=", ",", "-"}) {
    if (contains_name(grammar.glued_names, std::string(name) + std::string(glue))) return true;
  }
  return false;
}

// What the table makes of an option, the arity listed first where it reads
// the name in more than one way ("-Werror" and "-Werror="): none where it
// does not list it.
std::optional<Arity> arity_in(const OptionGrammar& grammar, std::string_view name,
                              Arity listed = Arity::Flag) {
  const bool letter = name.size() == 2 && name[1] != '-';
  if (letter) {
    if (contains_letter(grammar.flag_letters, name[1])) return Arity::Flag;
    if (contains_letter(grammar.value_letters, name[1])) return Arity::Value;
    if (contains_letter(grammar.optional_letters, name[1])) return Arity::GluedValue;
  }
  if (listed == Arity::GluedValue && glued_in(grammar, name)) return Arity::GluedValue;
  // Long options take a value after "=" whether or not they need one; a
  // letter or a word of one dash listed by its name is compared whole.
  if (contains_name(grammar.value_names, name)) return Arity::Value;
  if (contains_name(grammar.flag_names, name)) return Arity::Flag;
  if (glued_in(grammar, name)) return Arity::GluedValue;
  return std::nullopt;
}

bool same_arity(std::string_view name, Arity listed, Arity read) {
  if (listed == read) return true;
  // "--name[=]": a long flag takes its value after "=".
  return name.starts_with("--") && listed == Arity::GluedValue && read == Arity::Flag;
}

std::string arity_text(Arity arity) {
  switch (arity) {
    case Arity::Flag:
      return "no value";
    case Arity::Value:
      return "a value";
    case Arity::GluedValue:
      return "a value glued to it only";
  }
  return "";
}

// A printed option the table reads: by its name, a word of one dash whose
// first letter takes the rest as its value ("-nv" of wget's -n), or a name
// whose value glues to it that starts the word ("-Zc" of clang's "-Z").
bool table_reads(const OptionGrammar& grammar, const std::string& name) {
  if (arity_in(grammar, name)) return true;
  if (name.size() > 2 && name[1] != '-') {
    if (contains_letter(grammar.value_letters, name[1]) ||
        contains_letter(grammar.optional_letters, name[1])) {
      return true;
    }
  }
  return std::any_of(grammar.glued_names.begin(), grammar.glued_names.end(),
                     [&](std::string_view glued) { return name.starts_with(glued); });
}

std::filesystem::path lists_folder() {
  return std::filesystem::path(VORANDEL_TEST_DATA_DIR).parent_path() / "policy" /
         "option_lists";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct KeptList {
  OptionList list;
  std::filesystem::path file;
};

// Every kept list; a file that does not parse fails the test that reads it.
std::vector<KeptList> kept_lists() {
  std::vector<KeptList> lists;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(lists_folder())) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    ParsedList parsed = parse_option_list(file.stem().string(), read_file(file));
    for (const std::string& error : parsed.errors) ADD_FAILURE() << error;
    lists.push_back({std::move(parsed.list), file});
  }
  return lists;
}

const SubcommandGrammar* subcommand_of(const ProgramGrammar& grammar, std::string_view name) {
  const auto found =
      std::find_if(grammar.subcommands.begin(), grammar.subcommands.end(),
                   [&](const SubcommandGrammar& one) { return one.name == name; });
  return found == grammar.subcommands.end() ? nullptr : &*found;
}

// The options of a list's section as the reader's table reads them.
const OptionGrammar* options_of(const ProgramGrammar& grammar, const std::string& section) {
  if (section.empty()) return &grammar.options;
  const SubcommandGrammar* subcommand = subcommand_of(grammar, section);
  return subcommand == nullptr ? nullptr : &subcommand->options;
}

// What a command prints (both streams), run by /bin/sh in the C locale with
// no input; none where it cannot run or hangs.
std::optional<std::string> output_of(const std::string& command) {
  const vorandel_platform::ProcessSpec spec{
      .argv = {"/bin/sh", "-c", command},
      .env = {{"LC_ALL", "C"}, {"COLUMNS", "200"}, {"MANWIDTH", "200"}, {"PAGER", "cat"}},
      .deadline = vorandel_platform::ProcessSpec::Clock::now() + std::chrono::seconds(30)};
  const auto run = vorandel_platform::run_child_process(spec, vorandel_platform::CancellationToken());
  if (!run || run->end != vorandel_platform::ProcessEnd::Exited) return std::nullopt;
  return run->stdout_data + run->stderr_data;
}

TEST(OptionListFile, ReadsOptionsDirectivesAndSections) {
  const ParsedList parsed = parse_option_list("x", R"(# a comment
@source x 1.0: x --help
@version x --version => x 1.0
@live gnu x --help
-a -b= -c[=] --all --file= --color[=] -arch=
[sub]
@live tokens x sub --git-completion-helper
--quiet -q
)");
  EXPECT_TRUE(parsed.errors.empty());
  EXPECT_EQ(parsed.list.source, "x 1.0: x --help");
  ASSERT_TRUE(parsed.list.version);
  EXPECT_EQ(parsed.list.version->first, "x --version");
  EXPECT_EQ(parsed.list.version->second, "x 1.0");
  const OptionSection& own = parsed.list.sections.at("");
  ASSERT_EQ(own.options.size(), 7u);
  EXPECT_EQ(own.options[1].name, "-b");
  EXPECT_EQ(own.options[1].arity, Arity::Value);
  EXPECT_EQ(own.options[2].arity, Arity::GluedValue);
  EXPECT_EQ(own.options[6].name, "-arch");
  ASSERT_TRUE(own.live);
  EXPECT_EQ(own.live->format, LiveFormat::Gnu);
  EXPECT_EQ(own.live->command, "x --help");
  const OptionSection& sub = parsed.list.sections.at("sub");
  EXPECT_EQ(sub.options.size(), 2u);
  ASSERT_TRUE(sub.live);
  EXPECT_EQ(sub.live->format, LiveFormat::Tokens);
}

TEST(OptionListFile, NamesTheLinesItCannotRead) {
  const ParsedList parsed = parse_option_list("x", "--ok\nfile\n@live fancy x\n[x\n@version x\n");
  EXPECT_EQ(parsed.errors.size(), 4u);
  EXPECT_NE(parsed.errors.front().find("x.txt:2"), std::string::npos);
}

TEST(OptionListFile, ReadsTheOptionsProgramsPrint) {
  struct Case {
    LiveFormat format;
    std::string output;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {LiveFormat::Gnu,
       "Usage: tar [OPTION...] [FILE]...\n"
       "  -A, --catenate, --concatenate   append tar files\n"
       "      --checkpoint[=NUMBER]  display progress messages every NUMBERth record\n"
       "  -g, --listed-incremental=FILE   handle new GNU-format incremental backup\n"
       "                             in conjunction with -T option; see --delete\n"
       "  -nv, --no-verbose                turn off verboseness\n",
       {"--catenate", "--checkpoint", "--concatenate", "--listed-incremental", "--no-verbose",
        "-A", "-g", "-nv"}},
      {LiveFormat::Gnu,
       "    -F, --file <file>     read message from file\n"
       "    --[no-]status         include status\n"
       "    -S, --gpg-sign[=<key-id>]\n"
       "    -o FILE, --output FILE  write to FILE\n",
       {"--file", "--gpg-sign", "--no-status", "--output", "--status", "-F", "-S", "-o"}},
      {LiveFormat::Tokens, "--quiet --file= --no-quiet -- --author=\n",
       {"--author", "--file", "--no-quiet", "--quiet"}},
      {LiveFormat::Usage,
       "usage: ssh [-46Aa] [-B bind_interface]\n           [-D [bind_address:]port] [-o option]"
       " destination [command [argument ...]]\n",
       {"-4", "-6", "-A", "-B", "-D", "-a", "-o"}},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(options_in_output(one.format, one.output), one.names) << one.output;
  }
}

// Every program read closed (see starts_commands) is held to a list, each of
// its subcommands too.
TEST(ProgramOptionLists, EveryProgramThatStartsCommandsHasOne) {
  std::set<std::string, std::less<>> programs;
  for (const KeptList& kept : kept_lists()) {
    programs.insert(kept.list.program);
    const ProgramGrammar* grammar = find_program_grammar(kept.list.program);
    if (grammar == nullptr) {
      ADD_FAILURE() << kept.file << ": no table reads " << kept.list.program;
      continue;
    }
    for (const auto& [section, options] : kept.list.sections) {
      if (options_of(*grammar, section) == nullptr) {
        ADD_FAILURE() << kept.file << ": " << kept.list.program << " has no subcommand "
                      << section;
      }
    }
    for (const SubcommandGrammar& subcommand : grammar->subcommands) {
      if (!kept.list.sections.contains(std::string(subcommand.name))) {
        ADD_FAILURE() << kept.file << ": no section [" << subcommand.name << "]";
      }
    }
  }
  for (const ProgramGrammar* grammar : all_program_grammars()) {
    if (starts_commands(*grammar) && !programs.contains(grammar->name)) {
      ADD_FAILURE() << grammar->name << " starts commands and has no option list in "
                    << lists_folder();
    }
  }
}

TEST(ProgramOptionLists, EachTableListsTheOptionsKept) {
  for (const KeptList& kept : kept_lists()) {
    const ProgramGrammar* grammar = find_program_grammar(kept.list.program);
    if (grammar == nullptr) continue;  // named by the test above
    for (const auto& [section, listed] : kept.list.sections) {
      const OptionGrammar* options = options_of(*grammar, section);
      if (options == nullptr) continue;
      const std::string where = kept.list.program + (section.empty() ? "" : " " + section);
      for (const ListedOption& option : listed.options) {
        const auto read = arity_in(*options, option.name, option.arity);
        if (!read) {
          ADD_FAILURE() << where << ": the table lacks " << option.name << " (" << kept.file
                        << ")";
        } else if (!same_arity(option.name, option.arity, *read)) {
          ADD_FAILURE() << where << ": " << option.name << " takes " << arity_text(option.arity)
                        << ", the table reads it with " << arity_text(*read);
        }
      }
    }
  }
}

// The names of the kept lists, one test each: a program's own list of its
// options takes as long to print as it has subcommands.
std::vector<std::string> kept_list_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(lists_folder())) {
    if (entry.path().extension() == ".txt") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Where the program is installed in the version its list names, what it
// prints of its options is in its table too: the kept list is its own.
class InstalledProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(InstalledProgram, PrintsNoOptionItsTableLacks) {
  const std::filesystem::path file = lists_folder() / (GetParam() + ".txt");
  const ParsedList parsed = parse_option_list(GetParam(), read_file(file));
  const OptionList& list = parsed.list;
  const ProgramGrammar* grammar = find_program_grammar(list.program);
  if (grammar == nullptr || !list.version) GTEST_SKIP() << "no table, or no version to check";
  const auto version = output_of(list.version->first);
  if (!version || version->find(list.version->second) == std::string::npos) {
    GTEST_SKIP() << list.program << " is not installed in the version its list names";
  }
  for (const auto& [section, listed] : list.sections) {
    const OptionGrammar* options = options_of(*grammar, section);
    if (options == nullptr || !listed.live) continue;
    const auto output = output_of(listed.live->command);
    if (!output) {
      ADD_FAILURE() << list.program << ": " << listed.live->command << " did not run";
      continue;
    }
    const std::vector<std::string> printed = options_in_output(listed.live->format, *output);
    if (printed.empty()) ADD_FAILURE() << listed.live->command << " printed no option";
    for (const std::string& name : printed) {
      if (!table_reads(*options, name)) {
        ADD_FAILURE() << list.program << (section.empty() ? "" : " " + section) << ": "
                      << listed.live->command << " prints " << name << ", which the table lacks";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ProgramOptionLists, InstalledProgram,
                         ::testing::ValuesIn(kept_list_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::testing
