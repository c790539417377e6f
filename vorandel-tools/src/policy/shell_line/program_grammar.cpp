/*
 * Reads the words of a shell command by the table of its program, and yields the commands those
 * words would run together with one uniform spelling of the command for rules to match. A caller
 * finds the table with find_program_grammar and hands it to read_program_words, which may first
 * turn run-time words into plain operands, then leaves the work to read_words_of. That fills a
 * ProgramReading in a fixed order: the program's options, the subcommand with its options and
 * operands, then restrictions and the spelling. The tables are gathered once into static storage,
 * and readings point into them.
 */
#include "policy/shell_line/program_grammar.h"

#include <algorithm>
#include <unordered_map>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// A role by its option's or variable's name, or by the prefix a family of
// them starts with ("--config.*", "CARGO_*").
const ValueUse* role_named(std::span<const ValueUse> roles, std::string_view name) {
  // The first match in table order wins, so a name needing its own role must stand before a family
  // that covers it: with "CARGO_*" ahead of "CARGO_HOME", the family's role answers for both. The
  // pointer returned is into the caller's table.
  const auto found = std::find_if(roles.begin(), roles.end(), [&](const ValueUse& role) {
    return role.name == name || (role.name.ends_with('*') &&
                                 name.starts_with(role.name.substr(0, role.name.size() - 1)));
  });
  return found == roles.end() ? nullptr : &*found;
}

// The commands an option's value runs, by the role the table gives it.
void add_runs(std::span<const ValueUse> roles, const ReadOption& option,
              std::vector<ValueRun>& runs) {
  const ValueUse* role = role_named(roles, option.name);
  if (role == nullptr || !option.value) return;
  // An entry with `named` set must also set `read`, which is called here directly. In the other
  // branches too a reader takes precedence: `use` counts just where there is none, and Text then
  // adds nothing.
  if (role->named) {
    // "NAME=VALUE", for a reader that tells by the name what the value is.
    Word named = *option.value;
    named.text = option.name + "=" + named.text;
    // The pieces were those of the value alone and would not match the text now that the name
    // stands before it.
    named.pieces.clear();
    for (ValueRun& run : role->read(named)) runs.push_back(std::move(run));
  } else if (role->read != nullptr) {
    for (ValueRun& run : role->read(*option.value)) runs.push_back(std::move(run));
  } else if (role->use != Use::Text) {
    runs.push_back({role->use, *option.value});
  }
}

void add_implied(std::span<const ImpliedOption> implied, const ReadOption& option,
                 std::vector<std::string>& spelled) {
  // Goes on after a match, so one option may imply several; each is spelled right after the option
  // it comes from, which stays in the spelling too.
  for (const ImpliedOption& one : implied) {
    if (one.option == option.name) spelled.emplace_back(one.implies);
  }
}

// Whether the program's words can start nothing but the reading of a file
// of settings (a root's login definitions, adduser's --conf): its
// environment and files aside, which no word changes. Whatever a word known
// only when the line runs turns out to be (an option among them), it then
// reads as text, or names such a file.
bool words_read_only_settings(const ProgramGrammar& grammar) {
  // A table without option values passes the last test as well, since all_of holds for an empty
  // range; read_program_words allows for that when it sets `settings_anywhere`. A single value of
  // role Text is enough to fail it.
  return grammar.operands == OperandUse::Text && grammar.subcommands.empty() &&
         !grammar.starts_shell_on_input && grammar.runs_as.empty() &&
         grammar.operand_reader == nullptr &&
         std::all_of(grammar.values.begin(), grammar.values.end(),
                     [](const ValueUse& role) { return role.use == Use::Settings; });
}

// A word known only when the line runs, given to such a program, read as
// an operand.
std::vector<Word> operands_for_run_time_words(const std::vector<Word>& words, std::size_t at) {
  // Works on a copy of the same length, so indexes found in it hold for the caller's words too. A
  // word whose text starts with "-" keeps its flags and is still treated as known only when the
  // line runs.
  std::vector<Word> known = words;
  for (std::size_t i = at + 1; i < known.size(); ++i) {
    if (!is_literal(known[i]) && !known[i].text.starts_with('-')) {
      known[i].expands = false;
      known[i].globs = false;
    }
  }
  return known;
}

// What each operand runs, by the reader of the program's (or subcommand's)
// own syntax for them.
void add_operand_runs(ValueReader reader, const std::vector<Word>& words,
                      const std::vector<std::size_t>& operands, std::vector<ValueRun>& runs) {
  if (reader == nullptr) return;
  // The operands are indexes, so `words` must be the very list they were read from.
  for (const std::size_t operand : operands) {
    for (ValueRun& run : reader(words[operand])) runs.push_back(std::move(run));
  }
}

// The first part of a target's name ("x86_64-linux-gnu", "arm-none-eabi",
// "arm64-apple-darwin23"): the machine.
constexpr std::string_view kMachines[] = {
    "x86_64",  "amd64",   "i386",        "i486",        "i586",   "i686",       "aarch64",
    "arm64",   "arm64e",  "aarch64_be",  "arm",         "armeb",  "armel",      "armhf",
    "armv5",   "armv6",   "armv7",       "armv7a",      "armv7l", "armv8",      "thumb",
    "riscv32", "riscv64", "powerpc",     "powerpc64",   "ppc",    "ppc64",      "ppc64le",
    "s390",    "s390x",   "powerpc64le", "mips",        "mipsel", "mips64",     "mips64el",
    "sparc",   "sparc64", "sparcv9",     "loongarch64", "alpha",  "hppa",       "ia64",
    "m68k",    "sh4",     "avr",         "msp430",      "xtensa", "or1k",       "nios2",
    "wasm32",  "wasm64",  "csky",        "arc",         "bpf",    "microblaze", "nvptx",
    "nvptx64", "amdgcn"};

// A name without the version's suffix a compiler is installed with:
// "-12", "-14.0", MacPorts' "-mp-17", and the threads' "-posix" or "-win32"
// of the MinGW compilers.
std::string_view without_version(std::string_view name) {
  // The threads' suffix goes first because it stands after the version: "gcc-12-posix" becomes
  // "gcc-12", then "gcc". It stays off even where no version follows from the steps below.
  for (const std::string_view threads : {"-posix", "-win32"}) {
    if (name.ends_with(threads)) name.remove_suffix(threads.size());
  }
  // Walks back over digits and dots to where the version starts: for "gcc-12", `end` goes from 6
  // to 4, name[3] is the dash, and the first 3 characters are kept.
  std::size_t end = name.size();
  while (end > 0 && (vorandel_platform::is_ascii_digit(static_cast<unsigned char>(name[end - 1])) ||
                     name[end - 1] == '.')) {
    --end;
  }
  // The order of the tests matters: the first two keep name[end] and name[end - 1] within the
  // name. A version needs a dash before it and a digit first, so "python3" stays whole.
  if (end == name.size() || end == 0 || name[end - 1] != '-' ||
      !vorandel_platform::is_ascii_digit(static_cast<unsigned char>(name[end]))) {
    return name;
  }
  name = name.substr(0, end - 1);
  if (name.ends_with("-mp")) name.remove_suffix(3);
  return name;
}

}  // namespace

const std::vector<const ProgramGrammar*>& all_program_grammars() {
  // Built on the first call and kept for the rest of the run. It holds pointers to the tables' own
  // entries, so each family must return a span over storage that lasts as long.
  static const std::vector<const ProgramGrammar*> all = [] {
    std::vector<const ProgramGrammar*> grammars;
    for (const auto family : {archiver_grammars(),
                              git_grammars(),
                              ssh_grammars(),
                              rsync_grammars(),
                              network_client_grammars(),
                              account_grammars(),
                              process_grammars(),
                              service_grammars(),
                              package_query_grammars(),
                              lookup_grammars(),
                              text_tool_grammars(),
                              compiler_grammars(),
                              build_tool_grammars(),
                              system_package_grammars(),
                              language_package_grammars(),
                              backup_grammars(),
                              pager_grammars(),
                              editor_grammars(),
                              database_grammars(),
                              mail_grammars()}) {
      for (const ProgramGrammar& grammar : family) grammars.push_back(&grammar);
    }
    return grammars;
  }();
  return all;
}

const ProgramGrammar* find_program_grammar(std::string_view name) {
  // Every command of a line asks: looked up by hashing.
  static const std::unordered_map<std::string_view, const ProgramGrammar*> by_name = [] {
    std::unordered_map<std::string_view, const ProgramGrammar*> map;
    for (const ProgramGrammar* grammar : all_program_grammars()) {
      // emplace keeps the entry already there, so where two grammars share a name, the one
      // gathered first by all_program_grammars answers. The keys are views of the tables' own
      // text.
      map.emplace(grammar->name, grammar);
      for (const std::string_view other : grammar->other_names) map.emplace(other, grammar);
    }
    return map;
  }();
  const auto named = [&](std::string_view base) -> const ProgramGrammar* {
    const auto found = by_name.find(base);
    return found == by_name.end() ? nullptr : found->second;
  };
  // The name as given is tried before anything is cut off, so a listed name that itself holds a
  // dash or ends in a version finds its own grammar.
  if (const ProgramGrammar* found = named(name)) return found;
  if (name.find('-') == std::string_view::npos) return nullptr;
  // A compiler by its target's and its version's name: the base name after
  // any part of the target, the machine first.
  const std::string_view base = without_version(name);
  // A name found by cutting counts just for grammars that allow it; otherwise any listed program
  // with a machine's name before it would be taken for that program.
  const auto versioned = [&](std::string_view candidate) -> const ProgramGrammar* {
    const ProgramGrammar* found = named(candidate);
    return found != nullptr && found->versioned_names ? found : nullptr;
  };
  if (base.size() != name.size()) {
    if (const ProgramGrammar* found = versioned(base)) return found;
  }
  const std::size_t machine_end = base.find('-');
  if (machine_end == std::string_view::npos ||
      std::find(std::begin(kMachines), std::end(kMachines), base.substr(0, machine_end)) ==
          std::end(kMachines)) {
    return nullptr;
  }
  // Drops one part of the target at a time, longest remainder first: "x86_64-linux-gnu-gcc-12" has
  // the base "x86_64-linux-gnu-gcc" and is tried as "linux-gnu-gcc", "gnu-gcc", then "gcc". A
  // listed name with a dash in it is thus met before its own last part.
  for (std::size_t dash = machine_end; dash != std::string_view::npos;
       dash = base.find('-', dash + 1)) {
    if (const ProgramGrammar* found = versioned(base.substr(dash + 1))) return found;
  }
  return nullptr;
}

bool options_run_nothing(std::span<const ValueUse> roles) {
  // Text with a reader does not pass, since add_runs calls the reader whatever the role says. An
  // empty table passes.
  return std::all_of(roles.begin(), roles.end(), [](const ValueUse& role) {
    return role.use == Use::Text && role.read == nullptr;
  });
}

namespace {

// Names of processes to signal start nothing, as text does not.
bool operands_may_start_commands(OperandUse use) {
  return use != OperandUse::Text && use != OperandUse::JudgedNames;
}

bool subcommand_starts_commands(const SubcommandGrammar& subcommand) {
  return !options_run_nothing(subcommand.values) ||
         operands_may_start_commands(subcommand.operands) ||
         subcommand.operand_reader != nullptr || subcommand.command_of != nullptr ||
         subcommand.operand_runs != nullptr;
}

}  // namespace

bool starts_commands(const ProgramGrammar& grammar) {
  return !options_run_nothing(grammar.values) || operands_may_start_commands(grammar.operands) ||
         grammar.operand_reader != nullptr || grammar.command_of != nullptr ||
         grammar.alias != nullptr || !grammar.external_prefix.empty() ||
         !grammar.environment.empty() || !grammar.settings_files.empty() ||
         grammar.word_runs != nullptr || grammar.input != nullptr ||
         grammar.starts_shell_on_input || !grammar.runs_as.empty() ||
         std::any_of(grammar.subcommands.begin(), grammar.subcommands.end(),
                     subcommand_starts_commands);
}

bool unread_words_may_start_commands(const ProgramGrammar& grammar,
                                     const ProgramReading& reading) {
  if (!reading.unknown || !starts_commands(grammar)) return false;
  // An unlisted option or subcommand could do anything, so the roles of the listed options do not
  // matter here.
  if (reading.unlisted) return true;
  // Once a subcommand is set, the program's own options were read in full, which leaves just the
  // subcommand's in doubt.
  if (reading.subcommand != nullptr) return !options_run_nothing(reading.subcommand->values);
  // With no subcommand set, the unread word may itself name one, so having subcommands at all is
  // enough.
  return !grammar.subcommands.empty() || !options_run_nothing(grammar.values);
}

const ValueUse* environment_role(const ProgramGrammar& grammar, std::string_view variable) {
  return role_named(grammar.environment, variable);
}

std::optional<std::vector<std::string>> split_command_words(std::string_view text) {
  std::vector<std::string> words;
  // Empty until a word begins, which tells no word from an empty one: "a '' b" gives three words,
  // the second empty. Quotes may open inside a word, so "a'b c'd" is the one word "ab cd". A
  // backslash is an ordinary character.
  std::optional<std::string> word;
  char quote = 0;
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        *word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (word) words.push_back(std::move(*word));
      // Moving the text out leaves the optional engaged; without the reset, a second blank would
      // add an empty word.
      word.reset();
      continue;
    }
    if (!word) word.emplace();
    if (c == '\'' || c == '"') {
      quote = c;
    } else {
      *word += c;
    }
  }
  if (quote != 0) return std::nullopt;
  if (word) words.push_back(std::move(*word));
  return words;
}

const SubcommandGrammar* subcommand_named(const ProgramGrammar& grammar, const Word& name) {
  if (!is_literal(name)) return nullptr;
  const auto found =
      std::find_if(grammar.subcommands.begin(), grammar.subcommands.end(),
                   [&](const SubcommandGrammar& one) { return one.name == name.text; });
  return found == grammar.subcommands.end() ? nullptr : &*found;
}

std::optional<std::size_t> subcommand_index(const ProgramGrammar& grammar,
                                            const std::vector<Word>& words, std::size_t at) {
  for (std::size_t i = at + 1; i < words.size(); ++i) {
    const Word& word = words[i];
    // Which option it turns out to be decides whether the next word is its value, so no later word
    // can be taken for the subcommand with certainty.
    if (!is_literal(word) && is_option_word(word)) return std::nullopt;
    if (!is_option_word(word)) return i;
    // Steps over the option's value: in "git -C dir status", where "-C" takes the next word, "dir"
    // at 2 is skipped and 3 is returned. The word found need be neither literal nor listed;
    // subcommand_named decides that.
    if (takes_next_word(grammar.options, word.text)) ++i;
  }
  return std::nullopt;
}

namespace {

ProgramReading read_words_of(const ProgramGrammar& grammar, std::string_view name,
                             const std::vector<Word>& words, std::size_t at, bool aliases,
                             std::span<const Word> settings, const MayBeOption& may_be_option) {
  ProgramReading reading;
  ReadWords own = read_words(grammar.options, words, at + 1, may_be_option);
  std::vector<std::string> spelled = {std::string(name)};
  for (const ReadOption& option : own.options) {
    // Runs are collected before `unknown` is looked at, so commands of the options that were read
    // are reported even when the reading stops below.
    add_runs(grammar.values, option, reading.runs);
    spelled.push_back(spelled_out(option));
    add_implied(grammar.implied, option, spelled);
  }
  reading.bare_options = std::move(own.bare_options);
  // A reading that ends early with `unknown` has an empty `spelled_out`, and its runs have not
  // been through the restriction step further down.
  if (own.unknown) {
    reading.unknown = true;
    reading.unlisted = own.unlisted;
    reading.refused = own.missing_value;
    return reading;
  }
  reading.options = std::move(own.options);
  reading.operands = std::move(own.operands);
  reading.operand_role = grammar.operands;
  std::optional<std::size_t> end_of_options = own.end_of_options;
  // Operands in the program's own syntax: those of a subcommand are read by
  // the subcommand's reader too.
  add_operand_runs(grammar.operand_reader, words, reading.operands, reading.runs);
  // These two go together, and a subcommand replaces both, even with none: the program's own
  // command_of is then not asked.
  CommandOf command_of = grammar.command_of;
  std::size_t command_from = at + 1;
  if (!grammar.subcommands.empty() && !reading.operands.empty()) {
    const std::size_t named_at = reading.operands.front();
    const Word& named = words[named_at];
    const SubcommandGrammar* subcommand = subcommand_named(grammar, named);
    if (subcommand == nullptr && aliases && grammar.alias != nullptr && is_literal(named)) {
      // Read again with the words the alias stands for in its place.
      if (const auto alias = grammar.alias(reading.options, named.text)) {
        // The words before the alias keep their places, so `at` still points to the program's name
        // in the second reading.
        std::vector<Word> expanded(words.begin(),
                                   words.begin() + static_cast<std::ptrdiff_t>(named_at));
        for (const std::string& word : *alias) expanded.push_back(literal_word(word));
        expanded.insert(expanded.end(), words.begin() + static_cast<std::ptrdiff_t>(named_at) + 1,
                        words.end());
        // Passing false stops a second expansion: an alias that stands for itself or for another
        // alias ends as an unlisted subcommand and not in endless recursion.
        ProgramReading again = read_words_of(grammar, name, expanded, at, false, settings, may_be_option);
        again.runs.insert(again.runs.begin(), reading.runs.begin(), reading.runs.end());
        // The words after the alias's, where they stand among the words given.
        for (BareOption& option : again.bare_options) {
          if (option.word > named_at) option.word -= alias->size() - 1;
        }
        return again;
      }
    }
    if (subcommand == nullptr) {
      reading.unknown = true;
      // A word known only when the line runs might still turn out to be a listed subcommand, so it
      // is left unknown without being called unlisted.
      if (is_literal(named)) {
        reading.unlisted = true;
        reading.unlisted_subcommand = named.text;
      }
      return reading;
    }
    reading.subcommand = subcommand;
    reading.operand_role = subcommand->operands;
    spelled.push_back(named.text);
    ReadWords given = read_words(subcommand->options, words, named_at + 1, may_be_option);
    for (const ReadOption& option : given.options) {
      add_runs(subcommand->values, option, reading.runs);
      spelled.push_back(spelled_out(option));
      add_implied(subcommand->implied, option, spelled);
    }
    reading.bare_options.insert(reading.bare_options.end(), given.bare_options.begin(),
                                given.bare_options.end());
    if (given.unknown) {
      reading.unknown = true;
      reading.unlisted = given.unlisted;
      reading.refused = given.missing_value;
      return reading;
    }
    // Counted before the subcommand's options are appended, so that the span below covers those
    // alone. The span is taken after the insertion, which may move the vector's storage;
    // `reading.options` must not grow again while it is in use.
    const std::size_t own_options = reading.options.size();
    reading.options.insert(reading.options.end(), std::make_move_iterator(given.options.begin()),
                           std::make_move_iterator(given.options.end()));
    const auto subcommand_options = std::span(reading.options).subspan(own_options);
    // Replaces the program's operands, the subcommand's name among them. Both lists index the same
    // `words`.
    reading.operands = std::move(given.operands);
    end_of_options = given.end_of_options;
    add_operand_runs(subcommand->operand_reader, words, reading.operands, reading.runs);
    command_of = subcommand->command_of;
    command_from = named_at + 1;
    if (subcommand->operand_options != nullptr || subcommand->operand_runs != nullptr) {
      std::vector<Word> operands;
      for (const std::size_t operand : reading.operands) operands.push_back(words[operand]);
      if (subcommand->operand_options != nullptr) {
        for (std::string& option : subcommand->operand_options(operands)) {
          spelled.push_back(std::move(option));
        }
      }
      if (subcommand->operand_runs != nullptr) {
        for (ValueRun& run : subcommand->operand_runs(subcommand_options, operands)) {
          reading.runs.push_back(std::move(run));
        }
      }
    }
    if (subcommand->setting_options != nullptr) {
      // The settings its own options give it ("-c KEY=VALUE") beside the
      // line's others.
      std::vector<Word> given(settings.begin(), settings.end());
      // Must follow the steps that add to `runs` above, so that settings from the program's
      // options, the subcommand's options and its operands are all seen.
      for (const ValueRun& run : reading.runs) {
        if (run.use == Use::Setting) given.push_back(run.text);
      }
      std::vector<Word> operands;
      for (const std::size_t operand : reading.operands) operands.push_back(words[operand]);
      for (std::string& option : subcommand->setting_options(given, subcommand_options, operands)) {
        spelled.push_back(std::move(option));
      }
    }
  }
  if (command_of != nullptr) {
    // The clamp keeps the start within the words, as subspan requires; a program given no words
    // passes on an empty span.
    const auto command = command_of(std::span(words).subspan(std::min(command_from, words.size())));
    if (!command) {
      reading.unknown = true;
      return reading;
    }
    reading.command = *command;
  }
  // The reader sees options, operands, runs and command as read so far, but `restricted` and
  // `spelled_out` are not set yet.
  if (reading.subcommand == nullptr && grammar.word_runs != nullptr) {
    for (ValueRun& run : grammar.word_runs(reading, words)) reading.runs.push_back(std::move(run));
  }
  // The subcommand's options were merged into `reading.options` above, so a restricting option
  // counts on either side of the subcommand.
  reading.restricted =
      grammar.restricted ||
      std::any_of(reading.options.begin(), reading.options.end(), [&](const ReadOption& option) {
        return std::find(grammar.restricting.begin(), grammar.restricting.end(), option.name) !=
               grammar.restricting.end();
      });
  if (reading.restricted) {
    // It runs none, but reads its own files of settings still, and what
    // is not followed stays so.
    std::erase_if(reading.runs, [](const ValueRun& run) {
      return run.use == Use::ShellLine || run.use == Use::Program || run.use == Use::ProgramWords ||
             run.use == Use::RemoteShell || run.use == Use::CommandWords;
    });
  }
  // The operands after "--" stay after it: the program reads none of them
  // as an option.
  bool separated = false;
  for (const std::size_t operand : reading.operands) {
    if (!separated && end_of_options && operand > *end_of_options) {
      spelled.emplace_back("--");
      separated = true;
    }
    spelled.push_back(words[operand].text);
  }
  for (const std::string& part : spelled) {
    if (!reading.spelled_out.empty()) reading.spelled_out += ' ';
    reading.spelled_out += part;
  }
  return reading;
}

}  // namespace

ProgramReading read_program_words(const ProgramGrammar& grammar, std::string_view name,
                                  const std::vector<Word>& given, std::size_t at,
                                  std::span<const Word> settings, const MayBeOption& may_be_option) {
  // Needs both a program whose words can do no more than name settings and at least one run-time
  // word after its name. Otherwise the words are read as given.
  const bool settled = words_read_only_settings(grammar) &&
                       std::any_of(given.begin() + static_cast<std::ptrdiff_t>(at) + 1, given.end(),
                                   [](const Word& word) { return !is_literal(word); });
  const std::vector<Word> known =
      settled ? operands_for_run_time_words(given, at) : std::vector<Word>();
  ProgramReading reading =
      read_words_of(grammar, name, settled ? known : given, at, true, settings,
                    may_be_option);
  // Without option values no word could be an option naming a settings file, so there is nothing
  // to flag.
  reading.settings_anywhere = settled && !grammar.values.empty();
  return reading;
}

InputCommands input_commands_of(const ProgramGrammar& grammar, const ProgramReading& reading) {
  // A subcommand without a reading of its own falls back to the program's, unlike command_of,
  // which it replaces outright. The result is null where neither has one, so test it before
  // calling.
  if (reading.subcommand != nullptr && reading.subcommand->input != nullptr) {
    return reading.subcommand->input;
  }
  return grammar.input;
}

}  // namespace vorandel_tools::policy::shell_line
