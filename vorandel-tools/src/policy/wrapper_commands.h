#pragma once

// The programs that only start another program given after their options
// (env, sudo, nice, timeout, xargs, ...), and how their options are read, so
// that a reading of a command line looks past them to the program they start.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorandel_tools::policy {

struct WrapperCommand {
  std::string_view name;
  // The short options that take a value: the rest of their word, else the
  // next word.
  std::string_view value_letters;
  // The long options that take a value: after "=", else the next word.
  std::array<std::string_view, 12> value_names = {};
  // Operands before the program (timeout's duration).
  std::size_t leading_operands = 0;
};

// The wrapper of a normalised program name; none for any other program.
const WrapperCommand* find_wrapper_command(std::string_view name);

// The option of an option word that takes a value, with where that value is.
struct OptionValue {
  // The letter ("C"), or the long option's full name ("--chdir") however
  // abbreviated.
  std::string name;
  // Where in the word the value starts; none when it is the next word.
  std::optional<std::size_t> attached_at;
};

// Reads one option word ("-xC", "--ch", "--chdir=x") of a wrapper: within a
// cluster of short options the first one taking a value takes the rest of
// the word; a long option may be any prefix of its name. None when the
// word is no option or none of its options takes a value.
std::optional<OptionValue> option_value(std::string_view word, const WrapperCommand& wrapper);

}  // namespace vorandel_tools::policy
