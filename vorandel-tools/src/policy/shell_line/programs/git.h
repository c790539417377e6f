#pragma once

// git's tables, one purpose a file: git_options.cpp holds every
// subcommand's options, git_settings.cpp the keys of its settings and the
// variables of its environment, git.cpp what its options, operands and
// files run and the grammar made of them all.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/shell_line/program_grammar.h"

namespace vorandel_tools::policy::shell_line {

// A subcommand's options, by its name.
struct GitOptions {
  std::string_view subcommand;
  OptionGrammar options;
};

// The options of every subcommand the reader reads (git_options.cpp).
std::span<const GitOptions> git_subcommand_options();

// What a setting "KEY=VALUE" (or "KEY" alone, true) runs, as "-c", "clone
// -c", GIT_CONFIG_KEY_n/VALUE_n and "git config KEY VALUE" give it: nothing
// for a key that only sets a value git uses itself, the command for a key
// that names one, Unreadable for a key the table does not know.
std::vector<ValueRun> git_setting_runs(const Word& setting);

// The same for "--config-env=KEY=VARIABLE", whose value the variable gives
// when git runs.
std::vector<ValueRun> git_setting_from_environment_runs(const Word& setting);

// What GIT_CONFIG_PARAMETERS runs: settings in git's own quoting,
// "'KEY'='VALUE' 'KEY2=VALUE2' ...".
std::vector<ValueRun> git_parameters_runs(const Word& value);

// The variables of git's environment that name commands, settings or the
// folders git runs programs and hooks from (git_settings.cpp).
std::span<const ValueUse> git_environment();

// What a diff or merge tool's name runs (difftool -t, diff.tool): one of
// git's own tools runs its known program; another's command comes from
// settings the line does not give.
std::vector<ValueRun> git_tool_runs(const Word& name);

// What a browser's name runs (instaweb -b, web.browser).
std::vector<ValueRun> git_browser_runs(const Word& name);

// What a merge strategy's name runs (merge -s, pull.twohead): git's own
// strategies, or "git-merge-NAME" looked up along PATH.
std::vector<ValueRun> git_strategy_runs(const Word& name);

// The settings files and hook folders of the repository a path names (-C,
// --git-dir, GIT_DIR, a local remote): below it, and for -C every folder
// above it that git searches.
std::vector<ValueRun> git_repository_settings(std::string_view path, bool git_dir);

}  // namespace vorandel_tools::policy::shell_line
