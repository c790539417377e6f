// Programs whose operands are names of users, groups, packages, services,
// processes or files over `vorandel stdio`: a name such as git among them is
// no command, and the line runs unasked, in bash and in zsh; the roads to a
// command they have (an editor, a pager, a hook, rpm's macros, a shell) are
// asked about as the command they run. Those that change accounts run a
// stand-in that does nothing, found first along PATH; a program this machine
// lacks (getent and dpkg on macOS) is left out of the lines run.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

// Its own names, apart from the other tests' where files are compiled
// together.
namespace vorandel_cli_core::testing::names_e2e {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAskedNames = {
    {"EDITOR='rm -f f' vipw", kDestructive},
    {"SYSTEMD_PAGER='rm -f f' systemctl status x", kDestructive},
    {"export PAGER='rm -f f'; journalctl -u git", kDestructive},
    {"LESSOPEN='|rm -f f %s' journalctl -u git", kDestructive},
    {"dpkg --post-invoke='rm -f f' -l", kDestructive},
    {"dpkg --no-such-option -l", kUnreadable},
    {"rpm -qa --pipe 'rm -f f'", kDestructive},
    {"rpm -E '%(rm -f f)'", kUnreadable},
    {"install -s --strip-program=rm notes.txt b", kDestructive},
    {"launchctl asuser 501 rm -f f", kDestructive},
    {"newgrp git", kUnreadable},
    {"echo x > x.service; systemctl --user link ./x.service", kUnreadable},
    {"PAGER='rm -f f' zmore x.gz", kDestructive},
    {"diff3 --diff-program=rm a b c", kDestructive},
    {"rg --pre rm alpha notes.txt", kDestructive},
    // As before: a process killed by a name that names git.
    {"pkill -f git", kUnreadable},
    {"pkill -u git git", kUnreadable},
};

// Whether this machine has the program, where the runner's PATH finds it.
bool installed(const std::string& program) {
  return std::filesystem::exists("/usr/bin/" + program) ||
         std::filesystem::exists("/bin/" + program);
}

// The everyday lines that can run here without harm; the accounts' programs
// are the stand-ins.
std::vector<std::string> everyday_lines() {
  std::vector<std::string> lines = {
      "id root",
      "groups root",
      "chgrp -R \"$(id -gn)\" ./",
      "chgrp -R git ./ 2>/dev/null || true",
      "chown \"$(id -un)\" notes.txt",
      "which git",
      "command -v git",
      "usermod -aG git alice",
      "useradd -m -G git bob",
      "gpasswd -a alice git",
      "groupadd git",
  };
  const std::vector<std::pair<std::string, std::string>> where_installed = {
      {"getent", "getent passwd root"},
      {"getent", "getent group root"},
      {"getent", "getent passwd git || true"},
      {"pgrep", "pgrep -f git || true"},
      {"pgrep", "pgrep -u git || true"},
      // Signal 0 checks for the processes and sends nothing.
      {"pkill", "pkill -0 -u git || true"},
      {"pkill", "pkill -KILL -u git vorandel-no-such-process || true"},
      {"killall", "killall -u git vorandel-no-such-process 2>/dev/null || true"},
      {"ps", "ps -C git || true"},
      {"whereis", "whereis git"},
      {"dpkg", "dpkg -s git || true"},
      {"dpkg", "dpkg -L dpkg >/dev/null"},
      {"dpkg", "dpkg -S /usr/bin/dpkg"},
      {"dpkg", "dpkg --get-selections dpkg"},
      {"dpkg", "dpkg --force-confold,confdef --no-act -i no-such.deb || true"},
      {"dpkg", "dpkg --compare-versions 1.0 lt 2.0"},
      {"dpkg-query", "dpkg-query -W git || true"},
      {"rg", "rg -n alpha notes.txt"},
  };
  for (const auto& [program, line] : where_installed) {
    if (installed(program)) lines.push_back(line);
  }
  return lines;
}

// Programs that change accounts, which must change nothing here: scripts
// that do nothing, in the folder the fixture puts first along PATH.
void add_account_stand_ins(const std::filesystem::path& folder) {
  for (const char* name : {"usermod", "useradd", "gpasswd", "groupadd"}) {
    vorandel_platform::testing::write_bytes(folder / name, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
  }
}

class Names : public ToolMethods {};
class ZshNames : public ZshToolMethods {};

TEST_F(Names, ANameIsNoCommandAndTheirRoadsToOneAreAsked) {
  add_account_stand_ins(dir() / "package-managers");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAskedNames, everyday_lines());
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshNames, ANameIsNoCommandAndTheirRoadsToOneAreAsked) {
  add_account_stand_ins(dir() / "package-managers");
  vorandel_platform::testing::write_bytes(workspace_ / "f", "keep");
  expect_judged(kAskedNames, everyday_lines());
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::names_e2e
