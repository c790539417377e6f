#include "policy/shell_line/builtin_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "policy/shell_probe.h"

namespace vorandel_tools::policy::shell_line {
namespace {

using Names = std::set<std::string, std::less<>>;

// The words that run a builtin with one option where it does not fail for
// where it stands: local in a function, break in a loop, ...
std::string probe_command(Dialect dialect, const Builtin& builtin, const std::string& option) {
  const std::string name(builtin.name);
  const std::string call = name + " " + option;
  if (name == "local" && dialect != Dialect::Zsh) return "f() { " + call + "; }; f";
  if (name == "return") return "f() { " + call + "; }; f";
  if (name == "break" || name == "continue") return "for i in 1; do " + call + "; done";
  if (!builtin.module.empty()) return "zmodload " + std::string(builtin.module) + "; " + call;
  // bash reads fg's and bg's options only with job control; zsh reads
  // autoload's -X only in a function, exec's and zformat's flags only with
  // words to act on.
  if (dialect == Dialect::Bash && (name == "fg" || name == "bg")) return "set -m; " + call;
  if (dialect == Dialect::Zsh && name == "autoload") return "f() { " + call + "; }; f";
  if (dialect == Dialect::Zsh && name == "exec") return call + " vorandel-no-such-program";
  if (dialect == Dialect::Zsh && name == "zformat") return call + " x y z";
  return call;
}

// Whether a builtin may be probed: not suspend (it would stop the probe),
// not zsh's "-" (it runs its option as a command), not what zsh/files makes
// of the programs it stands for.
bool probed(const Builtin& builtin) {
  return builtin.name != "suspend" && builtin.name != "-" && !builtin.reserved_word &&
         !builtin.as_program;
}

std::string letters_of(std::string_view text) {
  std::string letters;
  for (const char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters += c;
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

std::string option_letters(const Builtin& builtin) {
  return letters_of(std::string(builtin.flags) + std::string(builtin.values) +
                    std::string(builtin.optional_values) + std::string(builtin.numbers));
}

const std::string kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The letters each builtin takes after "-" and after "+", as the shell says
// by what it refuses. After "+" a builtin is asked every letter where the
// table gives it "+" forms, else those it takes after "-" and one more.
struct Probed {
  std::map<std::string, std::string> minus, plus;
  std::map<std::string, bool> refuses_minus, refuses_plus;
};

struct Probe {
  std::string name;
  std::string option;
  std::string command;
};

// Runs probes, each after a marker, as four scripts at once: the letters of
// each builtin in a subshell of their own, or (`alone`) each letter in one.
// The messages after each marker, by builtin and option.
std::map<std::pair<std::string, std::string>, std::string> run_probes(
    const Shell& shell, const std::vector<Probe>& probes, bool alone) {
  constexpr int kParts = 4;
  std::string scripts[kParts];
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const Probe& probe = probes[i];
    const bool opens = alone || i == 0 || probes[i - 1].name != probe.name;
    const bool closes = alone || i + 1 == probes.size() || probes[i + 1].name != probe.name;
    std::string& script = scripts[std::hash<std::string>{}(probe.name) % kParts];
    if (opens) script += "(\n";
    script += "echo '@@ " + probe.name + " " + probe.option + "'\n{ " + probe.command +
              "; } </dev/null 2>&1 >/dev/null\n";
    if (closes) script += ")\n";
  }
  std::string outputs[kParts];
  std::vector<std::thread> runs;
  for (int part = 0; part < kParts; ++part) {
    runs.emplace_back(
        [&, part] { outputs[part] = run_script(shell, "exec 2>&1\n" + scripts[part], part); });
  }
  for (std::thread& run : runs) run.join();
  std::map<std::pair<std::string, std::string>, std::string> messages;
  for (const std::string& output : outputs) {
    std::istringstream lines(output);
    std::string* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("@@ ")) {
        std::istringstream marker(line.substr(3));
        std::string name, option;
        marker >> name >> option;
        current = &messages[{name, option}];
      } else if (current != nullptr) {
        *current += line + "\n";
      }
    }
  }
  return messages;
}

Probed probe_letters(const Shell& shell, Dialect dialect) {
  std::vector<Probe> probes;
  for (const Builtin& builtin : builtins_of(dialect)) {
    if (!probed(builtin)) continue;
    const std::string plus = builtin.plus.empty() ? option_letters(builtin) + "Q" : kLetters;
    for (const char sign : {'-', '+'}) {
      for (const char letter : sign == '-' ? kLetters : plus) {
        const std::string option{sign, letter};
        probes.push_back(
            {std::string(builtin.name), option, probe_command(dialect, builtin, option)});
      }
    }
  }
  auto messages = run_probes(shell, probes, false);
  // A letter that ended its subshell (exit, set -e, set -n, ...) leaves the
  // letters after it unasked: each is asked again, alone.
  std::vector<Probe> again;
  for (const Probe& probe : probes) {
    if (!messages.contains({probe.name, probe.option})) again.push_back(probe);
  }
  messages.merge(run_probes(shell, again, true));

  Probed found;
  for (const Probe& probe : probes) {
    const auto said = messages.find({probe.name, probe.option});
    if (said == messages.end()) {
      ADD_FAILURE() << shell.program << " gave no answer to " << probe.command;
      continue;
    }
    const bool refused = std::any_of(
        shell.refusals.begin(), shell.refusals.end(),
        [&](const std::string& r) { return said->second.find(r) != std::string::npos; });
    auto& accepted = probe.option.front() == '-' ? found.minus : found.plus;
    auto& refuses = probe.option.front() == '-' ? found.refuses_minus : found.refuses_plus;
    accepted[probe.name];
    refuses[probe.name] = refuses[probe.name] || refused;
    if (!refused) accepted[probe.name] += probe.option[1];
  }
  return found;
}

// Every builtin's option letters are those the shell takes, after "-" and
// after "+"; one the table reads as an operand is refused by none.
void expect_letters_as_probed(const Shell& shell, Dialect dialect) {
  const Probed found = probe_letters(shell, dialect);
  for (const Builtin& builtin : builtins_of(dialect)) {
    if (!probed(builtin)) continue;
    const std::string name(builtin.name);
    ASSERT_TRUE(found.minus.contains(name) && found.plus.contains(name))
        << shell.program << ": " << name;
    const bool refuses = builtin.unknown != Unknown::Operand;
    EXPECT_EQ(found.refuses_minus.at(name), refuses) << shell.program << ": " << name;
    if (refuses) {
      EXPECT_EQ(letters_of(found.minus.at(name)), option_letters(builtin))
          << shell.program << ": " << name << " -X";
    }
    if (builtin.plus.empty()) {
      EXPECT_FALSE(found.refuses_plus.at(name)) << shell.program << ": " << name << " +X";
    } else {
      EXPECT_EQ(letters_of(found.plus.at(name)), letters_of(builtin.plus))
          << shell.program << ": " << name << " +X";
    }
  }
}

Names lines_of(const std::string& text) {
  Names names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.insert(line);
  }
  return names;
}

Names table_names(Dialect dialect, std::string_view module, bool reserved = false) {
  Names names;
  for (const Builtin& builtin : builtins_of(dialect)) {
    if (builtin.module == module && builtin.reserved_word == reserved)
      names.insert(std::string(builtin.name));
  }
  return names;
}

TEST(BuiltinTable, HoldsEveryBuiltinOfBashWithTheOptionsItTakes) {
  if (!installed(kBash.program)) GTEST_SKIP() << "no bash";
  EXPECT_EQ(table_names(Dialect::Bash, ""), lines_of(run_script(kBash, "compgen -b\n")));
  expect_letters_as_probed(kBash, Dialect::Bash);
}

TEST(BuiltinTable, HoldsEveryBuiltinOfDashWithTheOptionsItTakes) {
  if (!installed(kDash.program)) GTEST_SKIP() << "no dash";
  // dash cannot list its builtins: it is asked of every name any table holds.
  Names candidates;
  for (const Dialect dialect : {Dialect::Bash, Dialect::Posix, Dialect::Zsh}) {
    for (const Builtin& builtin : builtins_of(dialect)) {
      if (builtin.name != "-") candidates.insert(std::string(builtin.name));
    }
  }
  std::string script;
  for (const std::string& name : candidates) {
    script += "if type '" + name + "' 2>/dev/null | grep -q 'shell builtin'; then echo '" + name +
              "'; fi\n";
  }
  EXPECT_EQ(table_names(Dialect::Posix, ""), lines_of(run_script(kDash, script)));
  expect_letters_as_probed(kDash, Dialect::Posix);
}

TEST(BuiltinTable, HoldsEveryBuiltinOfZshAndOfTheModulesItFollowsWithTheOptionsItTakes) {
  if (!installed(kZsh.program)) GTEST_SKIP() << "no zsh";
  EXPECT_EQ(table_names(Dialect::Zsh, ""),
            lines_of(run_script(kZsh, "print -rl -- ${(k)builtins}\n")));
  const Names reserved = lines_of(run_script(kZsh, "print -rl -- ${(k)reswords}\n"));
  for (const std::string& name : table_names(Dialect::Zsh, "", true)) {
    EXPECT_TRUE(reserved.contains(name)) << name;
  }
  Names modules;
  for (const Builtin& builtin : builtins_of(Dialect::Zsh)) {
    if (!builtin.module.empty()) modules.insert(std::string(builtin.module));
  }
  for (const std::string& module : modules) {
    const std::string added =
        run_script(kZsh, "before=(${(k)builtins}); zmodload " + module +
                             "; after=(${(k)builtins}); print -rl -- ${after:|before}\n");
    EXPECT_EQ(table_names(Dialect::Zsh, module), lines_of(added)) << module;
  }
  expect_letters_as_probed(kZsh, Dialect::Zsh);
}

// What a table says of a builtin's letters holds together: each letter
// takes one kind of value, and the letters with roles, "+" forms or
// effects are letters it takes.
TEST(BuiltinTable, SaysOneThingOfEachLetter) {
  for (const Dialect dialect : {Dialect::Bash, Dialect::Posix, Dialect::Zsh}) {
    Names seen;
    for (const Builtin& builtin : builtins_of(dialect)) {
      EXPECT_TRUE(seen.insert(std::string(builtin.name)).second) << builtin.name;
      const std::string all = std::string(builtin.flags) + std::string(builtin.values) +
                              std::string(builtin.optional_values) + std::string(builtin.numbers);
      for (const char letter : all) {
        EXPECT_EQ(std::count(all.begin(), all.end(), letter), 1) << builtin.name << " " << letter;
      }
      const auto takes = [&](char letter) { return all.find(letter) != std::string::npos; };
      for (const char letter : builtin.plus)
        EXPECT_TRUE(takes(letter)) << builtin.name << " +" << letter;
      for (const char letter : builtin.not_followed)
        EXPECT_TRUE(takes(letter)) << builtin.name << " " << letter;
      for (const OptionRole& role : builtin.roles) {
        EXPECT_TRUE(takes(role.letter)) << builtin.name << " " << role.letter;
        // A value's role needs a letter that takes one.
        if (role.value != Role::Inert) {
          EXPECT_EQ(builtin.flags.find(role.letter), std::string_view::npos)
              << builtin.name << " " << role.letter;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line
