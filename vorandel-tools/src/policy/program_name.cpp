// The names the policy compares programs by. Apart from the rest of the call's
// reading, so that the shell-line reader, which needs only these, stands on
// its own (its fuzz target builds it alone).

#include "vorandel_tools/policy/call.h"
#include "vorandel_tools/util/one_of.h"

namespace vorandel_tools::policy {

bool is_posix_shell_name(std::string_view name) {
  return util::is_one_of(name, {"sh", "zsh", "bash", "dash", "fish"});
}

std::optional<std::string> normalize_program_name(std::string_view program) {
  std::optional<std::string> name = run_process::program_base_name(program);
  if (name && name->ends_with(".exe")) name->resize(name->size() - 4);
  return name;
}

}  // namespace vorandel_tools::policy
