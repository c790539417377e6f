#pragma once

// How a direct-mode run_process call's program and arguments are read: models
// often pack a whole command line into the program or the first argument. The
// policy engine applies the same reading to judge a call before it runs, so
// everything here is free of side effects.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorandel_platform/result.h"

namespace vorandel_tools::run_process {

inline constexpr std::string_view kMissingProgramError =
    "run_process with mode=direct requires a 'program' parameter. Example: program='git', "
    "args=['status']. DO NOT include the program name in the args array.";
inline constexpr std::string_view kUnmatchedQuotesError =
    "run_process python compatibility parsing found unmatched quotes. Pass each argument as a "
    "separate args item.";

struct DirectCommand {
  std::string program;
  std::vector<std::string> args;

  friend bool operator==(const DirectCommand&, const DirectCommand&) = default;
};

// A program's last "/" or "\" segment (the whole text when that segment is
// empty; a backslash at the end belongs to the segment), trimmed, ASCII letters
// lower-cased. None for a blank text.
std::optional<std::string> program_base_name(std::string_view program);

// The name a program is compared by: its base name without a ".exe", ".cmd",
// ".bat" or ".ps1" ending. None for a blank text.
std::optional<std::string> normalize_program_name(std::string_view program);

// Splits a command line into words the way a POSIX shell would for plain
// words: single quotes keep everything literally, double quotes keep white
// space, a backslash outside single quotes takes the next character literally.
// Empty words ('' or "") vanish. An open quote at the end is
// kUnmatchedQuotesError.
vorandel_platform::Result<std::vector<std::string>> parse_python_compat_words(
    std::string_view text);

// The program and arguments a direct call runs. A Python-family call (uv,
// pip, python, python3) whose command line was packed into one item is split
// into words; any other packed item stays whole. Without a program the first
// argument supplies it; with neither, kMissingProgramError.
vorandel_platform::Result<DirectCommand> infer_direct_program_and_args(
    const std::optional<std::string>& program, const std::vector<std::string>& args);

}  // namespace vorandel_tools::run_process
