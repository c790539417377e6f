#pragma once

// The shell options a line may turn on or off by name and still be read as
// it is: options that change neither how the shell reads the text after
// them, nor how it globs words, nor what a command runs.

#include <string_view>

namespace vorandel_tools::policy::shell_line {

// An option of bash's "set -o" or "shopt", or of dash's "set -o", the
// reader follows (aliases, extended patterns, keyword assignments, history
// expansion and the options it does not know are not).
bool is_vetted_shell_option(std::string_view name);

// A zsh option (in any case, with or without "_" and a "no" before it) the
// reader follows whether it is set or unset.
bool is_vetted_zsh_option(std::string_view name);

}  // namespace vorandel_tools::policy::shell_line
