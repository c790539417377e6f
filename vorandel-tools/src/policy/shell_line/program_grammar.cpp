#include "policy/shell_line/program_grammar.h"

#include <algorithm>
#include <unordered_map>

#include "vorandel_platform/text.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// A role by its option's or variable's name, or by the prefix a family of
// them starts with ("--config.*", "CARGO_*").
const ValueUse* role_named(std::span<const ValueUse> roles, std::string_view name) {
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
  if (role->named) {
    // "NAME=VALUE", for a reader that tells by the name what the value is.
    Word named = *option.value;
    named.text = option.name + "=" + named.text;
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
  for (const ImpliedOption& one : implied) {
    if (one.option == option.name) spelled.emplace_back(one.implies);
  }
}

// What each operand runs, by the reader of the program's (or subcommand's)
// own syntax for them.
void add_operand_runs(ValueReader reader, const std::vector<Word>& words,
                      const std::vector<std::size_t>& operands, std::vector<ValueRun>& runs) {
  if (reader == nullptr) return;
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
  for (const std::string_view threads : {"-posix", "-win32"}) {
    if (name.ends_with(threads)) name.remove_suffix(threads.size());
  }
  std::size_t end = name.size();
  while (end > 0 && (vorandel_platform::is_ascii_digit(static_cast<unsigned char>(name[end - 1])) ||
                     name[end - 1] == '.')) {
    --end;
  }
  if (end == name.size() || end == 0 || name[end - 1] != '-' ||
      !vorandel_platform::is_ascii_digit(static_cast<unsigned char>(name[end]))) {
    return name;
  }
  name = name.substr(0, end - 1);
  if (name.ends_with("-mp")) name.remove_suffix(3);
  return name;
}

}  // namespace

const ProgramGrammar* find_program_grammar(std::string_view name) {
  // Every command of a line asks: looked up by hashing.
  static const std::unordered_map<std::string_view, const ProgramGrammar*> by_name = [] {
    std::unordered_map<std::string_view, const ProgramGrammar*> map;
    for (const auto family :
         {archiver_grammars(), compiler_grammars(), build_tool_grammars(),
          system_package_grammars(), language_package_grammars(), backup_grammars()}) {
      for (const ProgramGrammar& grammar : family) {
        map.emplace(grammar.name, &grammar);
        for (const std::string_view other : grammar.other_names) map.emplace(other, &grammar);
      }
    }
    return map;
  }();
  const auto named = [&](std::string_view base) -> const ProgramGrammar* {
    const auto found = by_name.find(base);
    return found == by_name.end() ? nullptr : found->second;
  };
  if (const ProgramGrammar* found = named(name)) return found;
  if (name.find('-') == std::string_view::npos) return nullptr;
  // A compiler by its target's and its version's name: the base name after
  // any part of the target, the machine first.
  const std::string_view base = without_version(name);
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
  for (std::size_t dash = machine_end; dash != std::string_view::npos;
       dash = base.find('-', dash + 1)) {
    if (const ProgramGrammar* found = versioned(base.substr(dash + 1))) return found;
  }
  return nullptr;
}

const ValueUse* environment_role(const ProgramGrammar& grammar, std::string_view variable) {
  return role_named(grammar.environment, variable);
}

std::optional<std::vector<std::string>> split_command_words(std::string_view text) {
  std::vector<std::string> words;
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

ProgramReading read_program_words(const ProgramGrammar& grammar, std::string_view name,
                                  const std::vector<Word>& words, std::size_t at) {
  ProgramReading reading;
  const ReadWords own = read_words(grammar.options, words, at + 1);
  if (own.unknown) {
    reading.unknown = true;
    return reading;
  }
  std::vector<std::string> spelled = {std::string(name)};
  for (const ReadOption& option : own.options) {
    add_runs(grammar.values, option, reading.runs);
    spelled.push_back(spelled_out(option));
    add_implied(grammar.implied, option, spelled);
  }
  reading.options = own.options;
  reading.operands = own.operands;
  reading.operand_role = grammar.operands;
  ValueReader operand_reader = grammar.operand_reader;
  CommandOf command_of = grammar.command_of;
  std::size_t command_from = at + 1;
  if (!grammar.subcommands.empty() && !reading.operands.empty()) {
    const Word& named = words[reading.operands.front()];
    const auto subcommand =
        std::find_if(grammar.subcommands.begin(), grammar.subcommands.end(),
                     [&](const SubcommandGrammar& one) { return one.name == named.text; });
    if (!is_literal(named) || subcommand == grammar.subcommands.end()) {
      reading.unknown = true;
      return reading;
    }
    reading.subcommand = &*subcommand;
    spelled.push_back(named.text);
    const ReadWords given = read_words(subcommand->options, words, reading.operands.front() + 1);
    if (given.unknown) {
      reading.unknown = true;
      return reading;
    }
    for (const ReadOption& option : given.options) {
      add_runs(subcommand->values, option, reading.runs);
      spelled.push_back(spelled_out(option));
      add_implied(subcommand->implied, option, spelled);
    }
    reading.options.insert(reading.options.end(), given.options.begin(), given.options.end());
    reading.operands = given.operands;
    reading.operand_role = subcommand->operands;
    operand_reader = subcommand->operand_reader;
    command_of = subcommand->command_of;
    command_from = own.operands.front() + 1;
    if (subcommand->operand_options != nullptr) {
      std::vector<Word> operands;
      for (const std::size_t operand : reading.operands) operands.push_back(words[operand]);
      for (std::string& option : subcommand->operand_options(operands)) {
        spelled.push_back(std::move(option));
      }
    }
  }
  add_operand_runs(operand_reader, words, reading.operands, reading.runs);
  if (command_of != nullptr) {
    const auto command = command_of(std::span(words).subspan(std::min(command_from, words.size())));
    if (!command) {
      reading.unknown = true;
      return reading;
    }
    reading.command = *command;
  }
  for (const std::size_t operand : reading.operands) spelled.push_back(words[operand].text);
  for (const std::string& part : spelled) {
    if (!reading.spelled_out.empty()) reading.spelled_out += ' ';
    reading.spelled_out += part;
  }
  return reading;
}

}  // namespace vorandel_tools::policy::shell_line
