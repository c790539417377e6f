#pragma once

// Values that programs of several families read alike: lists joined by a
// character, a compiler's flags handed on in a variable or an option, a
// folder's list of programs. Each reader gives the commands the value
// runs, or a run of role Unreadable where that cannot be told.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {

// Tables as one, for programs that share some of their variables or files
// (the compilers run through ccache, the package managers that run git).
template <typename Entry, std::size_t... Sizes>
constexpr std::array<Entry, (Sizes + ...)> joined(const Entry (&... tables)[Sizes]) {
  std::array<Entry, (Sizes + ...)> all{};
  std::size_t at = 0;
  const auto add = [&](const auto& table) {
    for (const Entry& entry : table) all[at++] = entry;
  };
  (add(tables), ...);
  return all;
}

// A subcommand of each name, all with the same options and roles.
template <std::size_t Count>
constexpr std::array<SubcommandGrammar, Count> subcommands_named(
    const std::string_view (&names)[Count], const OptionGrammar& options,
    std::span<const ValueUse> values, ValueReader operand_reader = nullptr) {
  std::array<SubcommandGrammar, Count> all{};
  for (std::size_t i = 0; i < Count; ++i) {
    all[i] = {
        .name = names[i], .options = options, .values = values, .operand_reader = operand_reader};
  }
  return all;
}

// The parts of a text between the separators (empty ones too).
std::vector<std::string> split_text(std::string_view text, char separator);

// A value that may run anything, or a form the reader does not read.
std::vector<ValueRun> unreadable_value(const Word& value);

// A command given as its words joined by `separator` (gcc's "-wrapper
// gdb,--args", CMake's lists "ccache;--x"): read as that command, given the
// program's words where `given_more`. A part holding a blank or a quote is
// not read.
std::vector<ValueRun> joined_command(const Word& value, char separator, bool given_more);

// A program the value names, by its name or path, that the program starts
// with words of its own (the build's, not the line's): read as that program.
std::vector<ValueRun> program_named(const Word& value);

// A command line the program splits at blanks (quotes keeping words
// together) and runs as it is, or with words of its own: read as that
// command.
std::vector<ValueRun> command_line(const Word& value);

// A compiler's flags (CFLAGS, CMAKE_C_FLAGS, rustc's "-C link-arg=..."):
// read as the words of "cc", so that "-wrapper", "-B", "-fplugin=" and the
// rest of a compiler's roads are read as the compiler reads them.
std::vector<ValueRun> compiler_flags(const Word& value);

// Folders of programs joined by ":" (COMPILER_PATH, CCACHE_PATH): each a
// folder whose files may run.
std::vector<ValueRun> program_folders(const Word& value);

// A folder the program takes programs from (DEVELOPER_DIR, GOROOT): every
// file below it may run.
std::vector<ValueRun> program_folder(const Word& value);

// git's variables and files that make it run a program, for the programs
// that run git to fetch what an address names (go get, cargo, npm, pip,
// brew): its ssh command, proxy and password programs, the folder of its
// own programs and hooks' templates, and its settings.
inline constexpr ValueUse kGitRunEnvironment[] = {{"GIT_SSH_COMMAND", Use::ShellLine},
                                                  {"GIT_SSH", Use::Text, program_named},
                                                  {"GIT_PROXY_COMMAND", Use::Text, program_named},
                                                  {"GIT_ASKPASS", Use::Text, program_named},
                                                  {"SSH_ASKPASS", Use::Text, program_named},
                                                  {"GIT_EXEC_PATH", Use::Text, program_folder},
                                                  {"GIT_TEMPLATE_DIR", Use::Text, program_folder},
                                                  {"GIT_CONFIG_PARAMETERS", Use::Unreadable},
                                                  {"GIT_CONFIG_KEY_*", Use::Unreadable},
                                                  {"GIT_CONFIG_GLOBAL", Use::Settings},
                                                  {"GIT_CONFIG_SYSTEM", Use::Settings},
                                                  {"GIT_CONFIG", Use::Settings}};
inline constexpr std::string_view kGitRunSettings[] = {"~/.gitconfig", "~/.config/git/config"};

}  // namespace vorandel_tools::policy::shell_line
