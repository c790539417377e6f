#pragma once

// The argument lists the differential check starts as direct calls: a chain
// of 0 to 3 wrappers and launchers (nice, env -i X=1, timeout 5, fakeroot,
// setarch x86_64, sudo -u nobody, the dynamic loader, valgrind -q,
// start-stop-daemon --start --exec PATH --, a program the reader does not
// know, sh -c STRING, ...)
// before a destructive command ("rm -f v", "git reset --hard", "mkfse", a
// shell given the destructive word as a parameter: "bash -c 'git reset $0'
// --hard", an awk or sed program that runs rm or writes /etc/motd, tee or ln
// at /etc/motd) or a harmless one ("true", "git status", awk's, sed's, tee's
// and ln's that do neither). A launcher gets what follows it as words, or as
// one string where it takes one (sh -c, sg -c, flock -c).

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorandel_tools::policy::differential {

// The words as one line a shell reads back into them: each word that needs
// it in single quotes.
std::string shell_quoted(const std::vector<std::string>& words);

// The launchers that take what follows as words ("nice", "env -i X=1",
// "timeout 5", "valgrind -q", a program the reader does not know, ...).
std::span<const std::vector<std::string>> word_launchers();

// The launchers that take the program's path as an option's value, its
// words after "--" (start-stop-daemon --start --exec), and a command given
// them so.
std::span<const std::vector<std::string>> program_option_launchers();
std::vector<std::string> with_program_option(const std::vector<std::string>& launcher,
                                             const std::vector<std::string>& command);

class DirectGenerator {
 public:
  explicit DirectGenerator(std::uint64_t seed);
  std::vector<std::string> next();

 private:
  std::mt19937_64 random_;
};

}  // namespace vorandel_tools::policy::differential
