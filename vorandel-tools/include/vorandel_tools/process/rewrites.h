#pragma once

// How a direct call is reshaped before it runs: Node, npm and pnpm commands go
// to Bun when Bun is at hand (with a note telling the model so), pip and
// `python -m pip` become `uv pip`, `uv run python ...` runs the interpreter
// directly, and a first argument that repeats the program is dropped.
// normalize_direct_command takes a call through all of these; the runner runs
// what it gives, and the policy judges the same.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_tools/process/direct_command.h"

namespace vorandel_tools::run_process {

struct BunCommandRewrite {
  std::string program;  // the Bun executable
  std::vector<std::string> args;
  std::string note;  // for the model, in front of the output

  friend bool operator==(const BunCommandRewrite&, const BunCommandRewrite&) = default;
};

// Where Bun is; asked only for a command that would be rewritten to it.
using BunLocator = std::function<std::optional<std::string>()>;

// The Bun the process-wide runtime detection found, a shipped one first. The
// first call in the process waits for the detection's probes.
std::optional<std::string> detected_bun();

// node <script> → bun run <script>; npm/pnpm run <name> → bun run <name>;
// npm/pnpm install|add <packages> (-D, -d, --dev, --save-dev allowed) → bun add
// [-d] <packages>. Anything else, any other option, or no Bun: none.
std::optional<BunCommandRewrite> rewrite_direct_command_to_bun(std::string_view program,
                                                               const std::vector<std::string>& args,
                                                               const BunLocator& find_bun);

// "Vorandel normalized `{program args}` to `bun {rewritten}`."
std::string build_bun_normalization_note(std::string_view program,
                                         const std::vector<std::string>& args,
                                         const std::vector<std::string>& rewritten);

// pip ... and python|python3|py (-m pip | pip) ... → uv pip ...; anything else
// unchanged (pip3 too).
DirectCommand rewrite_direct_pip_like_command(DirectCommand command);

// uv run [-options] [--] python|python3|py ... → python ..., a -c program
// joined into one argument without its enclosing quotes; anything else
// unchanged.
DirectCommand rewrite_direct_uv_run_python_command(DirectCommand command);

// Without one pair of enclosing quotes (single or double), else unchanged.
std::string_view trim_matching_quotes(std::string_view text);

// Drops args[0] when it names the same program and either the program is uv
// or Python or args[1] is an option: "git git --version" loses one git,
// "git git status" keeps both.
std::vector<std::string> normalized_run_process_args(std::string_view program,
                                                     const std::vector<std::string>& args);

struct NormalizedDirectCommand {
  DirectCommand command;            // what runs
  std::optional<std::string> note;  // Bun took over: for the model, in front of the output
  // The first argument, dropped because it repeated the program.
  std::optional<std::string> dropped_program;

  friend bool operator==(const NormalizedDirectCommand&, const NormalizedDirectCommand&) = default;
};

// The program and arguments a direct call runs: inferred from the call's
// program and args (infer_direct_program_and_args, whose error text ends the
// call), then sent to Bun, pip and `uv run python` reshaped, and a repeated
// program dropped, in that order. Nothing here has an effect beyond asking
// `find_bun`, so that the policy can judge exactly what the runner will run.
vorandel_platform::Result<NormalizedDirectCommand> normalize_direct_command(
    const std::optional<std::string>& program, const std::vector<std::string>& args,
    const BunLocator& find_bun);

// normalize_direct_command past its first step, for a caller that has the
// inferred program and arguments already.
NormalizedDirectCommand normalize_inferred_direct_command(DirectCommand inferred,
                                                          const BunLocator& find_bun);

}  // namespace vorandel_tools::run_process
