#include "policy/shell_line/parameter_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "policy/shell_line/words.h"
#include "policy/shell_probe.h"

namespace vorandel_tools::policy::shell_line {
namespace {

// A parameter as a shell lists it: whether it is an integer the line may
// assign to, an array.
struct Listed {
  bool integer = false;
  bool array = false;
};
using Parameters = std::map<std::string, Listed, std::less<>>;
using Names = std::set<std::string, std::less<>>;

// What bash lists with "declare -p": "declare -FLAGS NAME[=VALUE]". Names
// the probe gave values of its own start with "probe_".
Parameters declared(const std::string& output) {
  Parameters found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string declare, flags, name;
    if (!(words >> declare >> flags >> name) || declare != "declare") continue;
    name = name.substr(0, name.find('='));
    if (name.starts_with("probe_")) continue;
    found[name] = {flags.find('i') != std::string::npos && flags.find('r') == std::string::npos,
                   flags.find_first_of("aA") != std::string::npos};
  }
  return found;
}

// What zsh lists as "NAME TYPE" ("HISTSIZE integer-special").
Parameters typed(const std::string& output) {
  Parameters found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) continue;
    const std::string name = line.substr(0, space);
    const std::string type = line.substr(space + 1);
    if (name.starts_with("probe_")) continue;
    found[name] = {(type.find("integer") != std::string::npos ||
                    type.find("float") != std::string::npos) &&
                       type.find("readonly") == std::string::npos,
                   type.find("array") != std::string::npos ||
                       type.find("association") != std::string::npos};
  }
  return found;
}

// What dash lists with "set": "NAME=VALUE", a value over several lines.
Parameters assigned(const std::string& output) {
  Parameters found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find('='));
    if (name.size() < line.size() && is_variable_name(name) && !name.starts_with("probe_")) {
      found[name];
    }
  }
  return found;
}

// Every name the shell lists is in the table, with its attributes, but
// those the probe's environment gave it.
void expect_in_table(Dialect dialect, const Parameters& listed, const std::string& where) {
  ASSERT_FALSE(listed.empty()) << where;
  Names given;
  for (const auto& [name, value] : probe_environment("/")) given.insert(name);
  for (const auto& [name, attributes] : listed) {
    if (given.contains(name)) continue;
    const ShellParameter* own = find_parameter(dialect, name);
    if (own == nullptr) {
      ADD_FAILURE() << where << ": " << name << " is not in the table";
      continue;
    }
    EXPECT_EQ(own->integer, attributes.integer) << where << ": " << name << " integer";
    EXPECT_EQ(own->array, attributes.array) << where << ": " << name << " array";
  }
}

// The text of an installed manual page; empty when there is none.
std::string manual(const std::string& page) {
  for (const char* directory : {"/usr/share/man/man1", "/usr/local/share/man/man1"}) {
    const std::string file = std::string(directory) + "/" + page + ".1";
    if (std::filesystem::exists(file + ".gz")) return run_script(kBash, "gzip -dc " + file + ".gz");
    if (std::filesystem::exists(file)) return run_script(kBash, "cat " + file);
  }
  return "";
}

// A word of a manual page as it is printed: roff's "\-" is a "-".
std::string printed(std::string text) {
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
    text.erase(at, 1);
  }
  return text;
}

bool is_parameter_name(const std::string& text) {
  return is_variable_name(text) || (text.size() == 1 && contains("*@#?$!0_-", text.front()));
}

// The names each item of bash's manual sections gives: ".TP" then ".B NAME".
Names bash_manual_names(const std::string& page, const std::set<std::string>& sections) {
  Names names;
  bool inside = false;
  bool item = false;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SS ") || line.starts_with(".SH ")) {
      std::string title = line.substr(4);
      std::erase(title, '"');
      inside = sections.contains(title);
      continue;
    }
    if (!inside) continue;
    if (line.starts_with(".TP")) {
      item = true;
      continue;
    }
    if (line.starts_with(".PD")) continue;
    if (item && line.starts_with(".B ")) {
      std::string name = printed(line.substr(3));
      name = name.substr(0, name.find_first_of("[ "));
      if (is_parameter_name(name)) names.insert(name);
    }
    item = false;
  }
  return names;
}

// The names zshparam's "PARAMETERS SET BY THE SHELL" lists: each item's
// "\fBNAME\fP", outside the lists nested in an item.
Names zsh_manual_names(const std::string& page) {
  Names names;
  bool inside = false;
  bool item = false;
  int depth = 0;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH")) {
      inside = line.find("PARAMETERS SET BY THE SHELL") != std::string::npos;
      continue;
    }
    if (!inside) continue;
    if (line.starts_with(".RS")) ++depth;
    if (line.starts_with(".RE")) --depth;
    if (line.starts_with(".TP")) {
      item = true;
      continue;
    }
    if (line.starts_with(".PD")) continue;
    if (item && depth == 0) {
      for (std::size_t open = line.find("\\fB"); open != std::string::npos;
           open = line.find("\\fB", open + 1)) {
        const std::size_t close = line.find("\\fP", open);
        if (close == std::string::npos) break;
        const std::string name = printed(line.substr(open + 3, close - open - 3));
        if (is_parameter_name(name)) names.insert(name);
      }
    }
    item = false;
  }
  return names;
}

void expect_names_in_table(Dialect dialect, const Names& names, const std::string& where) {
  for (const std::string& name : names) {
    EXPECT_NE(find_parameter(dialect, name), nullptr) << where << ": " << name;
  }
}

// What bash sets at its start, interactive, and in a function after a match,
// read, mapfile, getopts, select and coproc.
TEST(ParameterTable, HoldsEveryParameterBashSets) {
  if (!installed(kBash.program)) GTEST_SKIP() << "no bash";
  expect_in_table(Dialect::Bash, declared(run_script(kBash, "declare -p\n")), "bash");
  const Shell interactive{"bash", {"-i"}, {}};
  expect_in_table(Dialect::Bash, declared(run_script(interactive, "declare -p\n")),
                  "interactive bash");
  expect_in_table(Dialect::Bash,
                  declared(run_script(kBash,
                                      "f() {\n"
                                      "  [[ a =~ a ]]; read <<< x; mapfile < /dev/null\n"
                                      "  getopts a: probe_o -a x; select probe_s in a; do break; "
                                      "done <<< 1 2>/dev/null\n"
                                      "  coproc { :; }; true | true; declare -p\n"
                                      "}\nf\n")),
                  "bash in a function");
  const std::string page = manual("bash");
  if (page.empty()) GTEST_SKIP() << "no manual page of bash";
  const Names names = bash_manual_names(page, {"Special Parameters", "Shell Variables"});
  EXPECT_TRUE(names.contains("BASH_REMATCH") && names.contains("@")) << page.size();
  expect_names_in_table(Dialect::Bash, names, "bash's manual");
}

TEST(ParameterTable, HoldsEveryParameterZshSets) {
  if (!installed(kZsh.program)) GTEST_SKIP() << "no zsh";
  const std::string list =
      "for probe_k in ${(k)parameters}; do print -r -- \"$probe_k ${parameters[$probe_k]}\"; "
      "done\n";
  expect_in_table(Dialect::Zsh, typed(run_script(kZsh, list)), "zsh");
  const Shell interactive{"zsh", {"-f", "-i"}, {}};
  expect_in_table(Dialect::Zsh, typed(run_script(interactive, list)), "interactive zsh");
  // With the modules the reader follows.
  expect_in_table(Dialect::Zsh,
                  typed(run_script(kZsh,
                                   "zmodload zsh/files zsh/datetime zsh/mathfunc zsh/stat "
                                   "zsh/zutil\n"
                                   "f() {\n"
                                   "  [[ a =~ a ]]; setopt bashrematch; [[ a =~ a ]]\n"
                                   "  read <<< x; read -A <<< x; getopts a: probe_o -a x\n"
                                   "  select probe_s in a; do break; done <<< 1 2>/dev/null\n"
                                   "  coproc :\n" +
                                       list + "}\nf\n")),
                  "zsh in a function");
  const std::string page = manual("zshparam");
  if (page.empty()) GTEST_SKIP() << "no manual page of zsh's parameters";
  const Names names = zsh_manual_names(page);
  EXPECT_TRUE(names.contains("argv") && names.contains("ZSH_SUBSHELL")) << page.size();
  expect_names_in_table(Dialect::Zsh, names, "zshparam");
}

TEST(ParameterTable, HoldsEveryParameterDashSets) {
  if (!installed(kDash.program)) GTEST_SKIP() << "no dash";
  const Parameters listed = assigned(
      run_script(kDash, "f() { getopts a: probe_o -a x; cd /; cd - >/dev/null; set; }; f\n"));
  Parameters plain;
  for (const auto& [name, attributes] : listed) plain[name] = {};
  expect_in_table(Dialect::Posix, plain, "dash");
}

// What the table says of a parameter holds together: one row per name, an
// alias names a parameter of the same shell that is none.
TEST(ParameterTable, SaysOneThingOfEachParameter) {
  for (const Dialect dialect : {Dialect::Bash, Dialect::Posix, Dialect::Zsh}) {
    Names seen;
    for (const ShellParameter& parameter : parameters_of(dialect)) {
      EXPECT_TRUE(seen.insert(std::string(parameter.name)).second) << parameter.name;
      if (parameter.held != Held::Alias) continue;
      const ShellParameter* of = find_parameter(dialect, parameter.text);
      EXPECT_TRUE(of != nullptr && of->held != Held::Alias) << parameter.name;
    }
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line
