// Programs whose operands are names of users, groups, packages, services,
// processes, hosts or files, never commands, and the roads to a command each
// of them has (an editor, a pager, a hook, a file of settings), read as the
// programs read their words; and programs beside the inert ones through which
// a command may run (gzip's scripts, diff3, sdiff, ripgrep). Both shells hand
// them the same words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "policy/shell_line.h"
#include "policy/shell_line/program_table.h"
#include "policy/shell_line/words.h"

// Its own names, apart from the other tests' where files are compiled
// together.
namespace vorandel_tools::policy::shell_line::names_test {
namespace {

using Texts = std::vector<std::string>;

// Lines start in "/w"; "~" is "/h".
const Start kStart{"/w", std::filesystem::path("/h"), false};

struct Case {
  const char* line;
  Texts commands;
  Texts written = {};
  bool opaque = false;
};

void expect_read_in_both_shells(const std::vector<Case>& cases) {
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    for (const auto& c : cases) {
      const Reading reading = read_shell_line(c.line, start);
      Texts commands;
      for (const Command& command : reading.commands) commands.push_back(command.text);
      Texts written;
      for (const auto& place : reading.written) written.push_back(place.string());
      EXPECT_EQ(commands, c.commands) << c.line;
      EXPECT_EQ(written, c.written) << c.line;
      EXPECT_EQ(reading.opaque, c.opaque) << c.line;
    }
  }
}

TEST(ShellLineNames, HandsANameOverAsTextNeverAsACommand) {
  expect_read_in_both_shells({
      // The issue's lines: a user's, a group's, a process's, a service's or a
      // package's name is no command.
      {"chgrp -R git ./", {"chgrp -R git ./"}},
      {"chown git:git f", {"chown git:git f"}},
      {"usermod -aG git alice", {"usermod -aG git alice", "usermod -a -G git alice"}},
      {"useradd -m -G git bob", {"useradd -m -G git bob"}},
      {"gpasswd -a alice git", {"gpasswd -a alice git"}},
      {"groupadd git", {"groupadd git"}},
      {"getent passwd git", {"getent passwd git"}},
      {"getent group git", {"getent group git"}},
      {"id git", {"id git"}},
      {"groups git", {"groups git"}},
      {"pgrep -f git", {"pgrep -f git"}},
      {"pidof git", {"pidof git"}},
      {"ps -C git", {"ps -C git"}},
      {"systemctl status git-daemon", {"systemctl status git-daemon"}},
      {"journalctl -u git", {"journalctl -u git"}},
      {"dpkg -l git", {"dpkg -l git"}},
      {"dpkg -s git", {"dpkg -s git"}},
      {"dpkg-query -W -f='${Version}' git",
       {"dpkg-query -W -f=${Version} git", "dpkg-query -W -f =${Version} git"}},
      {"rpm -q git", {"rpm -q git"}},
      {"apt-cache policy git", {"apt-cache policy git"}},
      {"brew info git", {"brew info git"}},
      {"which git", {"which git"}},
      {"whereis git", {"whereis git"}},
      {"command -v git", {}},
      {"type git", {"type git"}},
      {"finger git", {"finger git"}},
      {"last git", {"last git"}},
      {"who", {"who"}},
      // Spelled otherwise: grouped letters, long names, values glued or after
      // "=", options after the operands.
      {"chown -R --from=git:git alice: /srv", {"chown -R --from=git:git alice: /srv"}},
      {"useradd --create-home --groups=git --shell /bin/bash bob",
       {"useradd --create-home --groups=git --shell /bin/bash bob",
        "useradd --create-home --groups=git --shell=/bin/bash bob"}},
      {"groupmod -n git2 git", {"groupmod -n git2 git"}},
      {"getent -s files hosts git.example.com", {"getent -s files hosts git.example.com"}},
      {"pgrep -af git", {"pgrep -af git", "pgrep -a -f git"}},
      {"ps aux | grep git", {"ps aux", "grep git"}},
      {"pstree -p git", {"pstree -p git"}},
      {"lsof -c git", {"lsof -c git"}},
      {"fuser -v /usr/bin/git", {"fuser -v /usr/bin/git"}},
      {"systemctl --user status git", {"systemctl --user status git"}},
      {"systemctl status git --no-pager -l",
       {"systemctl status git --no-pager -l", "systemctl status --no-pager -l git"}},
      {"systemctl enable --now git-daemon", {"systemctl enable --now git-daemon"}},
      {"journalctl -b -1 -u git -n 20 --no-pager",
       {"journalctl -b -1 -u git -n 20 --no-pager", "journalctl -b -u git -n --no-pager 20"}},
      {"loginctl user-status git", {"loginctl user-status git"}},
      {"launchctl list git", {"launchctl list git"}},
      {"dscl . -read /Users/git", {"dscl . -read /Users/git", "dscl -r -e -a -d . /Users/git"}},
      {"dseditgroup -o edit -a alice -t user git",
       {"dseditgroup -o edit -a alice -t user git", "dseditgroup -o -a -t edit alice user git"}},
      {"dpkg -L git", {"dpkg -L git"}},
      {"dpkg -S /usr/bin/git", {"dpkg -S /usr/bin/git"}},
      {"dpkg --get-selections git", {"dpkg --get-selections git"}},
      {"dpkg --force-confold,confdef -i git.deb", {"dpkg --force-confold,confdef -i git.deb"}},
      {"dpkg --no-act --refuse-downgrade -EGi git.deb",
       {"dpkg --no-act --refuse-downgrade -EGi git.deb",
        "dpkg --no-act --refuse-downgrade -E -G -i git.deb"}},
      {"dpkg --validate-pkgname git",
       {"dpkg --validate-pkgname git", "dpkg --validate-pkgname=git"}},
      // dpkg reads every option its table lists; another may be a hook.
      {"dpkg --no-such-option -l git", {"dpkg --no-such-option -l git", "git"}, {}, true},
      {"dpkg --pre-invok='rm -f v' -l git", {"dpkg --pre-invok=rm -f v -l git", "git"}, {}, true},
      {"rpm -qf /usr/bin/git", {"rpm -qf /usr/bin/git", "rpm -q -f /usr/bin/git"}},
      {"rpm -E '%{_arch}'", {"rpm -E %{_arch}"}},
      {"locate git", {"locate git"}},
      {"namei -l /usr/bin/git", {"namei -l /usr/bin/git"}},
      {"tree -L 2 git", {"tree -L 2 git"}},
      {"lastlog -u git", {"lastlog -u git"}},
      {"w -h git", {"w -h git"}},
      {"host git", {"host git"}},
      {"install -o git -g git -m 755 a /usr/local/bin/a",
       {"install -o git -g git -m 755 a /usr/local/bin/a"}},
      // A word known only when the line runs, given to a program none of whose
      // options runs anything, is text wherever it stands.
      {"chgrp -R \"$(id -gn)\" ./", {"id -gn", "chgrp -R $(…) ./"}},
      {"pgrep -f \"$name\"", {"pgrep -f $name"}},
      {"find . -type f | xargs chgrp git", {"find . -type f", "chgrp git", "chgrp git $(…)"}},
      {"journalctl -u \"$unit\" --no-pager", {"journalctl -u $unit --no-pager"}},
      // One whose options lead at most to files of settings (usermod's root)
      // too, where the line writes no file.
      {"sudo usermod -aG docker \"$(whoami)\"",
       {"whoami", "usermod -aG docker $(…)", "usermod -a -G docker $(…)"}},
  });
}

TEST(ShellLineNames, ReadsEachRoadToACommandTheProgramsHave) {
  expect_read_in_both_shells({
      // An editor, a pager, a preprocessor of less's: the command the line
      // gives it, wherever the line sets it.
      {"EDITOR='rm -f v' vipw", {"vipw", "rm -f v"}},
      {"VISUAL='rm -f v' vigr", {"vigr", "rm -f v"}},
      {"SYSTEMD_PAGER='rm -f v' systemctl status x", {"systemctl status x", "rm -f v"}},
      {"export PAGER='rm -f v'; journalctl -u git",
       {"export PAGER=rm -f v", "journalctl -u git", "rm -f v"}},
      {"env SYSTEMD_EDITOR='rm -f v' systemctl edit x", {"systemctl edit x", "rm -f v"}},
      {"LESSOPEN='|rm -f v %s' journalctl", {"journalctl", "rm -f v %s"}},
      {"DPKG_PAGER='rm -f v' dpkg -l", {"dpkg -l", "rm -f v"}},
      {"PAGER='rm -f v' dpkg-query -l", {"dpkg-query -l", "rm -f v"}},
      // less's options: letters that run nothing, or not read.
      {"LESS=FRX journalctl", {"journalctl"}},
      {"LESS='+!rm -f v' journalctl", {"journalctl"}, {}, true},
      {"SYSTEMD_LESS=-k./keys journalctl", {"journalctl"}, {}, true},
      // A shell on its input; ssh to another host's bus.
      {"newgrp git", {"newgrp git"}, {}, true},
      {"newgrp", {"newgrp"}, {}, true},
      {"systemctl -H git.example.com status x",
       {"systemctl -H git.example.com status x", "ssh -xT -- git.example.com systemd-stdio-bridge",
        "ssh -x -T -- git.example.com systemd-stdio-bridge"}},
      // Commands in an option's value, or a program's words.
      {"dpkg --post-invoke='rm -f v' -i x.deb", {"dpkg --post-invoke=rm -f v -i x.deb", "rm -f v"}},
      {"dpkg -l --status-logger 'rm -f v'",
       {"dpkg -l --status-logger rm -f v", "dpkg -l --status-logger=rm -f v", "rm -f v"}},
      {"rpm -qa --pipe 'rm -f v'",
       {"rpm -qa --pipe rm -f v", "rpm -q -a --pipe=rm -f v", "rm -f v"}},
      {"install -s --strip-prog=rm a b",
       {"install -s --strip-prog=rm a b", "install -s --strip-program=rm a b", "rm $(…)"}},
      {"STRIPBIN=rm install -s a b", {"install -s a b", "rm $(…)"}},
      {"launchctl submit -l x -- rm -f v",
       {"launchctl submit -l x -- rm -f v", "rm -f v"},
       {},
       true},
      {"launchctl submit -l x -p /bin/rm -- -f v",
       {"launchctl submit -l x -p /bin/rm -- -f v", "rm $(…)", "rm -- -f v"},
       {},
       true},
      {"launchctl asuser 501 rm -f v", {"launchctl asuser 501 rm -f v", "rm -f v"}, {}, true},
      // rpm's macros run what "%(...)" and Lua say as they expand.
      {"rpm -E '%(rm -f v)'", {"rpm -E %(rm -f v)"}, {}, true},
      {"rpm --eval '%{lua: os.execute(\"rm -f v\")}'",
       {"rpm --eval %{lua: os.execute(\"rm -f v\")}", "rpm --eval=%{lua: os.execute(\"rm -f v\")}"},
       {},
       true},
      {"rpm -D '_x %(rm -f v)' -q git", {"rpm -D _x %(rm -f v) -q git"}, {}, true},
      {"rpm -q --qf '%(rm -f v)' git",
       {"rpm -q --qf %(rm -f v) git", "rpm -q --qf=%(rm -f v) git"},
       {},
       true},
      // A file of settings, or a folder of them, that the line writes first.
      {"echo x > ~/.config/systemd/user/x.service; systemctl --user start x",
       {"echo x > /h/.config/systemd/user/x.service", "systemctl --user start x"},
       {"/h/.config/systemd/user/x.service"},
       true},
      {"echo x > x.service; systemctl --user link ./x.service",
       {"echo x > x.service", "systemctl --user link ./x.service"},
       {"/w/x.service"},
       true},
      {"echo x > ~/Library/LaunchAgents/x.plist; launchctl load ~/Library/LaunchAgents/x.plist",
       {"echo x > /h/Library/LaunchAgents/x.plist",
        "launchctl load /h/Library/LaunchAgents/x.plist"},
       {"/h/Library/LaunchAgents/x.plist"},
       true},
      {"echo 'post-invoke=rm -f v' >> ~/.dpkg.cfg; dpkg -l",
       {"echo post-invoke=rm -f v >> /h/.dpkg.cfg", "dpkg -l"},
       {"/h/.dpkg.cfg"},
       true},
      {"mkdir -p db/info; echo 'rm -f v' > db/info/x.postinst; dpkg --admindir=./db --configure -a",
       {"mkdir -p db/info", "echo rm -f v > db/info/x.postinst",
        "dpkg --admindir=./db --configure -a"},
       {"/w/db/info/x.postinst"},
       true},
      {"echo '%_dbpath %(rm -f v)' > ~/.rpmmacros; rpm -qa",
       {"echo %_dbpath %(rm -f v) > /h/.rpmmacros", "rpm -qa", "rpm -q -a"},
       {"/h/.rpmmacros"},
       true},
      {"echo x > m; rpm --macros=/usr/lib/rpm/macros:./m -qa",
       {"echo x > m", "rpm --macros=/usr/lib/rpm/macros:./m -qa",
        "rpm --macros=/usr/lib/rpm/macros:./m -q -a"},
       {"/w/m"},
       true},
      {"echo x > a.conf; adduser --conf ./a.conf bob",
       {"echo x > a.conf", "adduser --conf ./a.conf bob", "adduser --conf=./a.conf bob"},
       {"/w/a.conf"},
       true},
      // Where it writes one, such a word may name its folder.
      {"echo x > f; usermod -aG docker \"$(whoami)\"",
       {"echo x > f", "whoami", "usermod -aG docker $(…)", "usermod -a -G docker $(…)"},
       {"/w/f"},
       true},
      {"u=-Rr; echo x > r/etc/login.defs; userdel $u git",
       {"echo x > r/etc/login.defs", "userdel $u git"},
       {"/w/r/etc/login.defs"},
       true},
      {"echo x > r/etc/login.defs; userdel -R r git",
       {"echo x > r/etc/login.defs", "userdel -R r git"},
       {"/w/r/etc/login.defs"},
       true},
  });
}

// Programs that signal processes are judged as before: by the rule for
// unknown programs, as kill is by its refusing rule; a subcommand that a
// program read closed does not list is asked besides.
TEST(ShellLineNames, LeavesWhatSignalsProcessesAsItWas) {
  expect_read_in_both_shells({
      // Asked before for the name git, or the word kill, and still.
      {"pkill -f git", {"pkill -f git", "git"}, {}, true},
      {"killall git", {"killall git", "git"}, {}, true},
      {"systemctl kill git", {"systemctl kill git", "kill git"}, {}, true},
      {"loginctl terminate-user git", {"loginctl terminate-user git", "git"}, {}, true},
      {"fuser -k /usr/bin/git", {"fuser -k /usr/bin/git", "git"}, {}, true},
      // Run before, and still.
      {"pkill node", {"pkill node"}},
      // A user, a group, a session, a terminal or a parent given to an
      // option is text; the names signalled stay judged, a signal before
      // them or not.
      {"pkill -u git", {"pkill -u git"}},
      {"pkill -KILL -u git node", {"pkill -KILL -u git node"}},
      {"pkill -9 -G git -t pts/1 -P 1 -s 1 node", {"pkill -9 -G git -t pts/1 -P 1 -s 1 node"}},
      {"pkill --euid=git --signal HUP node",
       {"pkill --euid=git --signal HUP node", "pkill --euid=git --signal=HUP node"}},
      {"pkill -int git", {"pkill -int git", "git"}, {}, true},
      {"pkill -u git git", {"pkill -u git git", "git"}, {}, true},
      {"killall -u git node", {"killall -u git node"}},
      {"killall -HUP -u git -s TERM node", {"killall -HUP -u git -s TERM node"}},
      {"skill -u git", {"skill -u git"}},
      {"skill -KILL -t pts/1 -u git", {"skill -KILL -t pts/1 -u git"}},
      {"snice +5 -u git", {"snice +5 -u git"}},
      // A process's name given to an option, and an option after the first
      // name (BSD's programs take it for a name), are judged as before.
      {"skill -c git", {"skill -c git", "git"}, {}, true},
      {"pkill node -u git", {"pkill node -u git", "git"}, {}, true},
      // Subcommands their tables do not list: asked, since the programs may
      // start commands and the reader cannot tell what these do.
      {"loginctl kill-user alice", {"loginctl kill-user alice"}, {}, true},
      {"systemctl set-environment X=1", {"systemctl set-environment X=1"}, {}, true},
      // A new root's init, a program the line names.
      {"systemctl switch-root /x /bin/sh", {"systemctl switch-root /x /bin/sh", "sh"}, {}, true},
  });
}

TEST(ShellLineNames, ReadsTheCommandsTextToolsRun) {
  expect_read_in_both_shells({
      // gzip's scripts: zless hands its words to less; the others evaluate a
      // variable as a command.
      {"zless +'!rm -f v' x.gz", {"zless +!rm -f v x.gz", "less +!rm -f v x.gz", "rm -f v"}},
      {"PAGER='rm -f v' zmore x.gz", {"zmore x.gz", "rm -f v"}},
      {"PAGER=cat zmore x.gz", {"zmore x.gz", "cat"}},
      {"GREP='rm -f v' zgrep x f.gz", {"zgrep x f.gz", "rm -f v"}},
      {"DIFF='rm -f v' zdiff a.gz b.gz", {"zdiff a.gz b.gz", "rm -f v"}},
      // A program to compare with, an editor to merge in, a preprocessor.
      {"diff3 --diff-program=rm a b c", {"diff3 --diff-program=rm a b c", "rm $(…)"}},
      {"sdiff --diff-prog rm a b",
       {"sdiff --diff-prog rm a b", "sdiff --diff-program=rm a b", "rm $(…)"}},
      {"EDITOR='rm -f v' sdiff -o out a b", {"sdiff -o out a b", "rm -f v"}},
      {"rg --pre rm git .", {"rg --pre rm git .", "rg --pre=rm git .", "rm $(…)"}},
      {"rg -n git src", {"rg -n git src"}},
      {"echo '--pre=rm' > rc; RIPGREP_CONFIG_PATH=./rc rg git",
       {"echo --pre=rm > rc", "rg git"},
       {"/w/rc"},
       true},
  });
}

// A direct call's argument list is read as the same command in a line.
TEST(ShellLineNames, ReadsAnArgumentListAsItsProgramReadsIt) {
  struct ListCase {
    Texts words;
    Texts commands;
    bool opaque = false;
  };
  const ListCase cases[] = {
      {{"chgrp", "-R", "git", "./"}, {"chgrp -R git ./"}},
      {{"getent", "passwd", "git"}, {"getent passwd git"}},
      {{"systemctl", "status", "git"}, {"systemctl status git"}},
      {{"newgrp", "git"}, {"newgrp git"}, true},
      {{"dpkg", "--pre-invoke=rm -f v", "-l"}, {"dpkg --pre-invoke=rm -f v -l", "rm -f v"}},
  };
  for (const auto& c : cases) {
    const Reading reading = read_argument_list(c.words, kStart);
    Texts commands;
    for (const Command& command : reading.commands) commands.push_back(command.text);
    EXPECT_EQ(commands, c.commands) << c.words.front();
    EXPECT_EQ(reading.opaque, c.opaque) << c.words.front();
  }
}

// What an unknown program handed these words would be told (and the
// differential oracle asks): whether they may run one of them.
TEST(ShellLineNames, SaysWhichWordsMayRunACommand) {
  struct AloneCase {
    const char* program;
    Texts arguments;
    bool alone;
  };
  const AloneCase cases[] = {
      {"chgrp", {"-R", "git", "./"}, true},
      {"usermod", {"-aG", "git", "alice"}, true},
      {"pgrep", {"-f", "git"}, true},
      {"systemctl", {"status", "git"}, true},
      {"dpkg", {"--post-invoke=rm -f v", "-l"}, false},
      {"launchctl", {"asuser", "501", "rm"}, false},
      {"newgrp", {"git"}, false},
      {"zmore", {"x.gz"}, true},
  };
  for (const auto& c : cases) {
    std::vector<Word> arguments;
    for (const std::string& text : c.arguments) arguments.push_back(literal_word(text));
    EXPECT_EQ(leaves_arguments_alone(c.program, arguments), c.alone) << c.program;
  }
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::names_test
