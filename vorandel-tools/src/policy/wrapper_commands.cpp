/*
 * Looks a program up in a fixed table of wrappers and, given the entry found, tells whether an
 * option word takes a value and where in the word that value starts. The entry from
 * find_wrapper_command supplies the letters and long names that option_value reads by, so the
 * lookup comes first. The entries are constants, so a returned pointer stays valid.
 */
#include "policy/wrapper_commands.h"

#include <algorithm>

namespace vorandel_tools::policy {
namespace {

// The order of an entry's long names decides what an abbreviation means, as the first match wins:
// sudo's "--ch" reads as "--chdir", which stands before "--chroot".
constexpr std::array<WrapperCommand, 12> kWrapperCommands = {{
    {"env", "uCPS", {"--unset", "--chdir", "--split-string"}},
    {"command", ""},
    {"builtin", ""},
    {"exec", "a"},
    {"nohup", ""},
    {"time", "of", {"--output", "--format"}},
    {"nice", "n", {"--adjustment"}},
    {"arch", ""},
    {"sudo",
     "aCcDgpRrTtUu",
     {"--auth-type", "--close-from", "--login-class", "--chdir", "--group", "--prompt", "--chroot",
      "--role", "--command-timeout", "--type", "--other-user", "--user"}},
    {"doas", "uC"},
    {"timeout", "ks", {"--kill-after", "--signal"}, 1},
    {"xargs",
     "aEILnPsd",
     {"--arg-file", "--delimiter", "--max-args", "--max-procs", "--max-chars",
      "--process-slot-var"}},
}};

}  // namespace

const WrapperCommand* find_wrapper_command(std::string_view name) {
  const auto found = std::find_if(kWrapperCommands.begin(), kWrapperCommands.end(),
                                  [&](const WrapperCommand& w) { return w.name == name; });
  return found == kWrapperCommands.end() ? nullptr : &*found;
}

std::optional<OptionValue> option_value(std::string_view word, const WrapperCommand& wrapper) {
  if (word.size() < 2 || word.front() != '-' || word == "--") return std::nullopt;
  if (word.starts_with("--")) {
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    if (name.size() <= 2) return std::nullopt;
    for (const std::string_view known : wrapper.value_names) {
      // Entries with fewer than twelve long names leave the rest of the array empty; those slots
      // are passed over.
      if (known.empty() || !known.starts_with(name)) continue;
      if (equals == std::string_view::npos) return OptionValue{std::string(known), std::nullopt};
      return OptionValue{std::string(known), equals + 1};
    }
    return std::nullopt;
  }
  for (std::size_t at = 1; at < word.size(); ++at) {
    if (wrapper.value_letters.find(word[at]) == std::string_view::npos) continue;
    std::optional<std::size_t> attached;
    // With env, "-C/tmp" gives 2, where "/tmp" starts; a bare "-C" gives none, so the value is the
    // next word.
    if (at + 1 < word.size()) attached = at + 1;
    return OptionValue{std::string(1, word[at]), attached};
  }
  return std::nullopt;
}

}  // namespace vorandel_tools::policy
