#pragma once

// git's tables, one purpose a file: git_options.cpp holds every
// subcommand's options, git_settings.cpp the keys of its settings and the
// variables of its environment, git_refs.cpp what settings and input do to
// refs, git.cpp what its options, operands and files run and the grammar
// made of them all.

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

// What the settings of refs the line gives (see git_setting_runs: the
// keys of remote.NAME.push, .mirror, .fetch, .prune, .pruneTags,
// fetch.prune, fetch.pruneTags) imply for a command, as the rules know it
// (git_refs.cpp): a push by the remote's refspecs or as a mirror, its
// ":x" deleting ("--delete") and "+x" forcing ("--force"); a fetch or a
// pull that prunes (--prune, -P, the prune settings) by refspecs whose
// destinations hold branches or tags ("--delete"); git remote prune and
// update, which prune by the remotes' refspecs.
std::vector<std::string> git_push_setting_options(std::span<const Word> settings,
                                                  std::span<const ReadOption> options,
                                                  std::span<const Word> operands);
std::vector<std::string> git_fetch_setting_options(std::span<const Word> settings,
                                                   std::span<const ReadOption> options,
                                                   std::span<const Word> operands);
std::vector<std::string> git_remote_setting_options(std::span<const Word> settings,
                                                    std::span<const ReadOption> options,
                                                    std::span<const Word> operands);

// The settings "git remote add --mirror[=fetch|push] NAME URL" stores.
std::vector<ValueRun> git_remote_stored_settings(std::span<const ReadOption> options,
                                                 std::span<const Word> operands);

// The refs update-ref --stdin deletes by the commands on its input, spelled
// out as "git update-ref -d REF" (-z: NUL-separated), and the refspecs
// send-pack --stdin reads there, read as its operands are.
InputReading git_update_ref_input(const ProgramReading& reading, const std::vector<Word>& words);
InputReading git_send_pack_input(const ProgramReading& reading, const std::vector<Word>& words);

// "update-ref REF NEW" with NEW of zeros deletes REF, as -d does.
std::vector<std::string> git_update_ref_operand_options(std::span<const Word> operands);

}  // namespace vorandel_tools::policy::shell_line
