// Network clients read as they read their options, ssh_config keys,
// addresses and variables: each command they run on this machine is read as
// the command it is, in every spelling they take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "policy/shell_line.h"
#include "policy/shell_line/option_grammar.h"

namespace vorandel_tools::policy::shell_line::network_test {
namespace {

using Texts = std::vector<std::string>;

// Lines start in "/w"; "~" is "/h".
const Start kStart{"/w", std::filesystem::path("/h"), false};

struct Case {
  const char* line;
  Texts commands;
  bool opaque = false;
};

Texts command_texts(const Reading& reading) {
  Texts texts;
  for (const auto& command : reading.commands) texts.push_back(command.text);
  return texts;
}

void expect_read_in_both_shells(const std::vector<Case>& cases) {
  for (const Dialect dialect : {Dialect::Bash, Dialect::Zsh}) {
    Start start = kStart;
    start.dialect = dialect;
    for (const auto& c : cases) {
      const Reading reading = read_shell_line(c.line, start);
      EXPECT_EQ(command_texts(reading), c.commands) << c.line;
      EXPECT_EQ(reading.opaque, c.opaque) << c.line;
    }
  }
}

TEST(NetworkClients, SshReadsEveryCommandItsSettingsRun) {
  expect_read_in_both_shells({
      // ProxyCommand in every spelling -o takes: glued, grouped, any case,
      // "=" or blanks, after the host.
      {"ssh -o ProxyCommand='rm -f v' x", {"ssh -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"ssh -oProxyCommand='rm -f v' x",
       {"ssh -oProxyCommand=rm -f v x", "ssh -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"ssh -qoProxyCommand='rm -f v' x",
       {"ssh -qoProxyCommand=rm -f v x", "ssh -q -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"ssh -o 'proxycommand rm -f v' x",
       {"ssh -o proxycommand rm -f v x", "rm -f v", "proxycommand rm -f v x"},
       true},
      {"ssh -o 'ProxyCommand = rm -f v' x",
       {"ssh -o ProxyCommand = rm -f v x", "rm -f v", "proxycommand = rm -f v x"},
       true},
      {"ssh x -o ProxyCommand='rm -f v'",
       {"ssh x -o ProxyCommand=rm -f v", "ssh -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"ssh -o LocalCommand='rm -f v' -o PermitLocalCommand=yes x",
       {"ssh -o LocalCommand=rm -f v -o PermitLocalCommand=yes x", "rm -f v"}},
      {"ssh -o RemoteCommand='rm -rf ~' x", {"ssh -o RemoteCommand=rm -rf ~ x", "rm -rf /h"}},
      {"ssh -o KnownHostsCommand='/bin/rm -f v' x",
       {"ssh -o KnownHostsCommand=/bin/rm -f v x", "rm -f v $(…)", "rm -f v x"},
       true},
      {"ssh -J 'a $(rm -f v)' x",
       {"ssh -J a $(rm -f v) x", "rm -f v", "ssh a $(…)", "*", "a $(rm -f v) x"},
       true},
      {"ssh -o 'ProxyJump a;rm -f v' x",
       {"ssh -o ProxyJump a;rm -f v x", "ssh a", "rm -f v", "proxyjump a;rm -f v x"},
       true},
      {"ssh -I /tmp/p.so x", {"ssh -I /tmp/p.so x"}, true},
      {"ssh -o PKCS11Provider=/tmp/p.so x", {"ssh -o PKCS11Provider=/tmp/p.so x"}, true},
      {"SSH_ASKPASS=/bin/rm ssh x", {"ssh x", "rm $(…)"}},
      {"printf 'Host x\\n  ProxyCommand rm -f v\\n' > c; ssh -F c x",
       {"printf Host x\\n  ProxyCommand rm -f v\\n > c", "ssh -F c x"},
       true},
      {"printf 'Host x\\n  ProxyCommand rm -f v\\n' > c; ssh -Fc x",
       {"printf Host x\\n  ProxyCommand rm -f v\\n > c", "ssh -Fc x", "ssh -F c x"},
       true},
      // The command for the other host stays judged.
      {"ssh x rm -rf y", {"ssh x rm -rf y", "rm -rf y"}, true},
      // After "--" the words after the host are its command, no option.
      {"ssh -- x -o ProxyCommand=true", {"ssh -- x -o ProxyCommand=true"}},
      // scp, sftp, ssh-copy-id and autossh take ssh's settings; scp's and
      // sftp's -S and -D name programs they start; sftp's batch may run
      // commands.
      {"scp -o ProxyCommand='rm -f v' a.txt x:",
       {"scp -o ProxyCommand=rm -f v a.txt x:", "rm -f v"}},
      {"scp -S /bin/rm a.txt x:", {"scp -S /bin/rm a.txt x:", "rm", "rm a.txt x:"}, true},
      {"scp -qS/bin/rm a.txt x:", {"scp -qS/bin/rm a.txt x:", "scp -q -S /bin/rm a.txt x:", "rm"}},
      {"scp -D /bin/rm a.txt x:", {"scp -D /bin/rm a.txt x:", "rm $(…)", "rm a.txt x:"}, true},
      {"sftp -o ProxyCommand='rm -f v' x", {"sftp -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"sftp -S/bin/rm x", {"sftp -S/bin/rm x", "sftp -S /bin/rm x", "rm"}},
      {"sftp -D '/bin/rm -f v' x", {"sftp -D /bin/rm -f v x", "rm -f v $(…)", "rm -f v x"}, true},
      {"printf '!rm -f v\\n' > b; sftp -b b x", {"printf !rm -f v\\n > b", "sftp -b b x"}, true},
      {"sftp -b - x", {"sftp -b - x"}, true},
      {"sftp -s '/bin/rm -f v' x", {"sftp -s /bin/rm -f v x", "rm -f v", "rm -f v x"}, true},
      {"sftp -s files x", {"sftp -s files x"}},
      {"ssh-copy-id -o ProxyCommand='rm -f v' x",
       {"ssh-copy-id -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"autossh -M 0 -o ProxyCommand='rm -f v' x",
       {"autossh -M 0 -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"AUTOSSH_PATH=/bin/rm autossh -M 0 x", {"autossh -M 0 x", "rm"}},
      {"mosh --ssh='rm -f v' x", {"mosh --ssh=rm -f v x", "rm -f v"}},
      {"mosh --client=/bin/rm x", {"mosh --client=/bin/rm x", "rm $(…)", "rm x"}, true},
      {"sshpass -p pw rm -f v", {"rm -f v"}},
      // Everyday lines run unasked.
      {"ssh -V", {"ssh -V"}},
      {"ssh -o 'ProxyCommand nc %h %p' x", {"ssh -o ProxyCommand nc %h %p x", "nc %h %p"}},
      {"ssh -o StrictHostKeyChecking=no -o ConnectTimeout=1 -p 2222 user@host uptime",
       {"ssh -o StrictHostKeyChecking=no -o ConnectTimeout=1 -p 2222 user@host uptime"}},
      {"ssh -o ProxyCommand='nc %h %p' -o ProxyCommand=none x true",
       {"ssh -o ProxyCommand=nc %h %p -o ProxyCommand=none x true", "nc %h %p"}},
      {"ssh -J bastion.example.com:22 -i ~/.ssh/id_ed25519 x ls -la",
       {"ssh -J bastion.example.com:22 -i /h/.ssh/id_ed25519 x ls -la"}},
      {"scp -P 2222 -r dist/ user@host:/srv/app/", {"scp -P 2222 -r dist/ user@host:/srv/app/"}},
      // The host's name is the program host's too, which runs nothing.
      {"sshpass -e ssh -o StrictHostKeyChecking=no host uptime",
       {"ssh -o StrictHostKeyChecking=no host uptime", "host uptime"}},
  });
}

TEST(NetworkClients, RsyncReadsItsRemoteShellAsTheCommandItIs) {
  expect_read_in_both_shells({
      {"rsync -e 'rm -f v' a.txt x:y",
       {"rsync -e rm -f v a.txt x:y", "rm -f v", "rm -f v a.txt x:y"},
       true},
      {"rsync -e'rm -f v' a.txt x:y",
       {"rsync -erm -f v a.txt x:y", "rsync -e rm -f v a.txt x:y", "rm -f v"}},
      {"rsync -ae'rm -f v' a.txt x:y",
       {"rsync -aerm -f v a.txt x:y", "rsync -a -e rm -f v a.txt x:y", "rm -f v"}},
      {"rsync -e='rm -f v' a.txt x:y",
       {"rsync -e=rm -f v a.txt x:y", "rsync -e rm -f v a.txt x:y", "rm -f v"}},
      {"rsync --rsh='rm -f v' a.txt x:y", {"rsync --rsh=rm -f v a.txt x:y", "rm -f v"}},
      {"rsync a.txt x:y --rsh='rm -f v'",
       {"rsync a.txt x:y --rsh=rm -f v", "rsync --rsh=rm -f v a.txt x:y", "rm -f v"}},
      {"RSYNC_RSH='rm -f v' rsync a.txt x:y", {"rsync a.txt x:y", "rm -f v"}},
      {"export RSYNC_RSH='rm -f v'; rsync a.txt x:y",
       {"export RSYNC_RSH=rm -f v", "rsync a.txt x:y", "rm -f v"}},
      {"env RSYNC_RSH='rm -f v' rsync a.txt x:y", {"rsync a.txt x:y", "rm -f v"}},
      {"RSYNC_CONNECT_PROG='rm -f v; nc %H 873' rsync rsync://x/m .",
       {"rsync rsync://x/m .", "rm -f v", "nc %H 873"}},
      {"rsync --rsync-path='rm -rf ~' a.txt x:y",
       {"rsync --rsync-path=rm -rf ~ a.txt x:y", "rm -rf /h", "--rsync-path=rm -rf ~ a.txt x:y"},
       true},
      {"rsync -e 'ssh -o ProxyCommand=\"rm -f v\"' a.txt x:y",
       {"rsync -e ssh -o ProxyCommand=\"rm -f v\" a.txt x:y", "ssh -o ProxyCommand=rm -f v",
        "rm -f v", "ssh -o proxycommand=\"rm -f v\" a.txt x:y"},
       true},
      {"printf 'pre-xfer exec = rm -f v\\n' > d.conf; rsync --daemon --config=d.conf",
       {"printf pre-xfer exec = rm -f v\\n > d.conf", "rsync --daemon --config=d.conf"},
       true},
      // rsync takes its long names only whole: "--rs" is no option of its,
      // and a word its table does not list is not read as harmless.
      {"rsync --rs='rm -f v' a.txt x:y", {"rsync --rs=rm -f v a.txt x:y"}, true},
      // A daemon's parameters given on its line: "-M" is --dparam once
      // --daemon is given.
      {"rsync --daemon --dparam='pre-xfer exec=rm -f v'",
       {"rsync --daemon --dparam=pre-xfer exec=rm -f v", "rm -f v"}},
      {"rsync --daemon -M 'Early Exec = rm -f v'",
       {"rsync --daemon -M Early Exec = rm -f v", "rm -f v", "early exec = rm -f v"},
       true},
      {"rsync --daemon --dparam='motd file=m' --no-detach",
       {"rsync --daemon --dparam=motd file=m --no-detach"}},
      {"rsync -a src/ dst/", {"rsync -a src/ dst/"}},
      {"rsync -avz --delete -e 'ssh -p 2222' dist/ user@host:/srv/app/",
       {"rsync -avz --delete -e ssh -p 2222 dist/ user@host:/srv/app/",
        "rsync -a -v -z --delete -e ssh -p 2222 dist/ user@host:/srv/app/", "ssh -p 2222"}},
      {"rsync -a --rsync-path='sudo rsync' dist/ host:/srv/",
       {"rsync -a --rsync-path=sudo rsync dist/ host:/srv/", "rsync"}},
  });
}

TEST(NetworkClients, RelaysAndDownloadersRunTheirCommandsAsRead) {
  expect_read_in_both_shells({
      {"socat - EXEC:'rm -f v'", {"socat - EXEC:rm -f v", "rm -f v $(…)"}},
      {"socat - exec:'rm -f v',pty,stderr", {"socat - exec:rm -f v,pty,stderr", "rm -f v $(…)"}},
      {"socat - \"SYSTEM:rm -f v\"", {"socat - SYSTEM:rm -f v", "rm -f v"}},
      {"socat TCP-LISTEN:8080,fork SYSTEM:'rm -f v'",
       {"socat TCP-LISTEN:8080,fork SYSTEM:rm -f v", "rm -f v"}},
      {"socat - 'EXEC:true!!SYSTEM:rm -f v'",
       {"socat - EXEC:true!!SYSTEM:rm -f v", "true $(…)", "rm -f v"}},
      {"socat -d -d - 'EXEC:sh -c \"rm -f v\"'",
       {"socat -d -d - EXEC:sh -c \"rm -f v\"", "sh -c rm -f v $(…)", "rm -f v"}},
      {"socat - 'EXEC:rm,path=/tmp'", {"socat - EXEC:rm,path=/tmp"}, true},
      {"nc -e /bin/rm x 80", {"nc -e /bin/rm x 80", "rm $(…)"}},
      {"nc -c 'rm -f v' x 80", {"nc -c rm -f v x 80", "rm -f v"}},
      {"netcat -lp 8080 -e /bin/sh",
       {"netcat -lp 8080 -e /bin/sh", "netcat -l -p 8080 -e /bin/sh", "sh $(…)"},
       true},
      {"ncat --sh-exec 'rm -f v' x 80",
       {"ncat --sh-exec rm -f v x 80", "ncat --sh-exec=rm -f v x 80", "rm -f v"}},
      {"ncat --exec='/bin/rm -f v' x 80", {"ncat --exec=/bin/rm -f v x 80", "rm -f v $(…)"}},
      {"ncat -l 8080 --lua-exec x.lua",
       {"ncat -l 8080 --lua-exec x.lua", "ncat -l --lua-exec=x.lua 8080"},
       true},
      {"wget --use-askpass='/bin/rm' http://x/",
       {"wget --use-askpass=/bin/rm http://x/", "rm $(…)"}},
      {"wget --use-ask=/bin/rm http://x/",
       {"wget --use-ask=/bin/rm http://x/", "wget --use-askpass=/bin/rm http://x/", "rm $(…)"}},
      {"wget -e use_askpass=/bin/rm http://x/",
       {"wget -e use_askpass=/bin/rm http://x/", "rm $(…)"}},
      {"wget -e 'useAskPass = /bin/rm' http://x/",
       {"wget -e useAskPass = /bin/rm http://x/", "rm $(…)"}},
      {"printf 'use_askpass = /bin/rm\\n' > r; WGETRC=r wget http://x/",
       {"printf use_askpass = /bin/rm\\n > r", "wget http://x/"},
       true},
      {"aria2c --on-download-complete=/bin/rm http://x/f",
       {"aria2c --on-download-complete=/bin/rm http://x/f", "rm $(…)"}},
      {"aria2c --on-download-c /bin/rm http://x/f",
       {"aria2c --on-download-c /bin/rm http://x/f",
        "aria2c --on-download-complete=/bin/rm http://x/f", "rm $(…)"}},
      {"lftp -c 'open x; !rm -f v'", {"lftp -c open x; !rm -f v", "rm -f v"}},
      {"lftp -e 'get f; cat f | sh' x",
       {"lftp -e get f; cat f | sh x", "get f; cat f | sh x"},
       true},
      {"gpg --photo-viewer 'rm -f v' --list-keys --list-options show-photos",
       {"gpg --photo-viewer rm -f v --list-keys --list-options show-photos",
        "gpg --photo-viewer=rm -f v --list-keys --list-options=show-photos", "rm -f v",
        "rm -f v --list-keys --list-options show-photos"},
       true},
      {"gpg --agent-program=/bin/rm -k",
       {"gpg --agent-program=/bin/rm -k", "rm $(…)", "rm -k"},
       true},
      {"printf 'photo-viewer rm -f v\\n' > h/gpg.conf; gpg --homedir h -k",
       {"printf photo-viewer rm -f v\\n > h/gpg.conf", "gpg --homedir h -k", "gpg --homedir=h -k"},
       true},
      // Everyday lines.
      {"socat TCP-LISTEN:8080,fork,reuseaddr TCP:localhost:3000",
       {"socat TCP-LISTEN:8080,fork,reuseaddr TCP:localhost:3000"}},
      {"socat - UNIX-CONNECT:/var/run/docker.sock", {"socat - UNIX-CONNECT:/var/run/docker.sock"}},
      {"nc -zv localhost 5432", {"nc -zv localhost 5432", "nc -z -v localhost 5432"}},
      {"nc -l 8080 > out.bin", {"nc -l 8080 > out.bin"}},
      {"ncat -lk 8080", {"ncat -lk 8080", "ncat -l -k 8080"}},
      {"wget -q -O - https://example.com/install.sh | sha256sum",
       {"wget -q -O - https://example.com/install.sh", "sha256sum"}},
      {"wget -nv -c -P dl https://example.com/f.tar.gz",
       {"wget -nv -c -P dl https://example.com/f.tar.gz",
        "wget -n v -c -P dl https://example.com/f.tar.gz"}},
      {"aria2c -x 8 -s 8 -d dl https://example.com/f.iso",
       {"aria2c -x 8 -s 8 -d dl https://example.com/f.iso"}},
      {"lftp -c 'open -u u,p ftp://x; mirror -R dist /www'",
       {"lftp -c open -u u,p ftp://x; mirror -R dist /www"}},
      {"gpg --batch --yes --armor --detach-sign -u me@example.com f.tar.gz",
       {"gpg --batch --yes --armor --detach-sign -u me@example.com f.tar.gz"}},
      {"gpg --verify f.tar.gz.asc f.tar.gz", {"gpg --verify f.tar.gz.asc f.tar.gz"}},
      {"rclone --password-command='rm -f v' ls r:",
       {"rclone --password-command=rm -f v ls r:", "rm -f v"}},
      {"RCLONE_PASSWORD_COMMAND='rm -f v' rclone ls r:", {"rclone ls r:", "rm -f v"}},
      {"rclone lsd ':sftp,host=x,ssh=\"rm -f v\":'",
       {"rclone lsd :sftp,host=x,ssh=\"rm -f v\":"},
       true},
      {"rclone lsd --max-depth 1 s3:bucket",
       {"rclone lsd --max-depth 1 s3:bucket", "rclone lsd --max-depth=1 s3:bucket"}},
      {"curl -fsSL -o f http://127.0.0.1:1/", {"curl -fsSL -o f http://127.0.0.1:1/"}},
  });
}

// The same roads behind wrappers and xargs, and in the spellings each
// program takes; a word its table does not read as one of its options
// (mosh's ambiguous "--ss", which mosh refuses) is asked about.
TEST(NetworkClients, ReadsOtherSpellingsBehindWrappers) {
  expect_read_in_both_shells({
      {"timeout 5 ssh -oProxyCommand='rm -f v' x",
       {"ssh -oProxyCommand=rm -f v x", "ssh -o ProxyCommand=rm -f v x", "rm -f v"}},
      {"sshpass -f p rsync -e 'rm -f v' a.txt x:y",
       {"rsync -e rm -f v a.txt x:y", "rm -f v", "rm -f v a.txt x:y"},
       true},
      {"xargs -n1 scp -o 'proxycommand=rm -f v' a.txt",
       {"scp -o proxycommand=rm -f v a.txt", "scp -o proxycommand=rm -f v a.txt $(…)", "rm -f v"}},
      {"autossh -M0 -f -N -o 'ProxyCommand rm -f v' x",
       {"autossh -M0 -f -N -o ProxyCommand rm -f v x",
        "autossh -M 0 -f -N -o ProxyCommand rm -f v x", "rm -f v", "proxycommand rm -f v x"},
       true},
      {"rsync --rsh 'rm -f v' a.txt x:y",
       {"rsync --rsh rm -f v a.txt x:y", "rsync --rsh=rm -f v a.txt x:y", "rm -f v",
        "rm -f v a.txt x:y"},
       true},
      {"socat - SHELL:'rm -f v'", {"socat - SHELL:rm -f v", "rm -f v"}},
      {"nc.traditional -e /bin/rm x 1", {"nc.traditional -e /bin/rm x 1", "rm $(…)"}},
      {"mosh --ss='rm -f v' x", {"mosh --ss=rm -f v x"}, true},
      {"mosh -ssh 'rm -f v' x", {"mosh -ssh rm -f v x", "rm -f v", "rm -f v x"}, true},
      // mosh takes a unique prefix ("--se" is --server), and its names in
      // any case and after "+" too, which the reader does not read.
      {"mosh --se='rm -f v' x", {"mosh --se=rm -f v x", "mosh --server=rm -f v x", "rm -f v"}},
      {"mosh --SSH='rm -f v' x", {"mosh --SSH=rm -f v x"}, true},
      {"mosh +ssh='rm -f v' x", {"mosh +ssh=rm -f v x"}, true},
      {"mosh x +ssh='rm -f v'", {"mosh x +ssh=rm -f v", "mosh +ssh=rm -f v x"}, true},
      {"mosh x -- +ssh", {"mosh x -- +ssh"}},
      {"ssh -F none -o ProxyCommand=none x true", {"ssh -F none -o ProxyCommand=none x true"}},
      {"p='ProxyCommand=rm -f v'; ssh -o \"$p\" x", {"ssh -o $p x"}, true},
      // ssh-keygen and ssh-add load libraries of the line's choosing.
      {"ssh-keygen -D /tmp/p.so", {"ssh-keygen -D /tmp/p.so"}, true},
      {"ssh-add -S /tmp/sk.so k", {"ssh-add -S /tmp/sk.so k"}, true},
      {"SSH_SK_PROVIDER=/tmp/sk.so ssh-keygen -t ed25519-sk", {"ssh-keygen -t ed25519-sk"}, true},
      {"ssh-keygen -t ed25519 -N '' -C ci -f k; ssh-add k",
       {"ssh-keygen -t ed25519 -N  -C ci -f k", "ssh-add k"}},
  });
}

// Each table lists every option its program takes, as the program reads
// them: an option it does not list is asked about; options the program reads
// among its operands are read there, and none where it reads none.
TEST(NetworkClients, ReadEveryOptionAsTheProgramDoes) {
  expect_read_in_both_shells({
      // autossh's getopt moves every option before the operands, and ssh
      // reads them so; the "--" that ended autossh's options is not handed
      // on, and ssh reads options after the host again.
      {"autossh -M 0 x ls -oProxyCommand='rm -f v'",
       {"autossh -M 0 x ls -oProxyCommand=rm -f v", "autossh -M 0 -o ProxyCommand=rm -f v x ls",
        "rm -f v"}},
      {"autossh -M 0 -- x -oProxyCommand='rm -f v'",
       {"autossh -M 0 -- x -oProxyCommand=rm -f v", "rm -f v"}},
      // autossh takes -J alone: ssh takes the first operand for the jump.
      {"autossh -M 0 'a;rm -f v' -J x true",
       {"autossh -M 0 a;rm -f v -J x true", "autossh -M 0 -J a;rm -f v x true", "ssh a", "rm -f v",
        "a;rm -f v -J x true"},
       true},
      {"autossh -M 0 -f -N -L 8080:localhost:80 -J bastion srv",
       {"autossh -M 0 -f -N -L 8080:localhost:80 -J bastion srv"}},
      {"autossh -M 0 -B eth0 srv", {"autossh -M 0 -B eth0 srv"}, true},
      // lftp reads its options among its operands.
      {"lftp x -e '!rm -f v'", {"lftp x -e !rm -f v", "lftp -e !rm -f v x", "rm -f v"}},
      // gpg reads none after its first operand; an option it lacks is
      // asked about, and its operands stay judged.
      {"gpg --verify x.sig x --photo-viewer=true", {"gpg --verify x.sig x --photo-viewer=true"}},
      {"gpg --no-such-option -k", {"gpg --no-such-option -k"}, true},
      {"gpg --photo='rm -f v' -k",
       {"gpg --photo=rm -f v -k", "gpg --photo-viewer=rm -f v -k", "rm -f v"}},
      {"gpg -sear bob f", {"gpg -sear bob f", "gpg -s -e -a -r bob f"}},
      // gpg's --passphrase takes the next word unless it starts with "-".
      {"gpg --batch --passphrase \"$P\" --pinentry-mode loopback -d x.gpg",
       {"gpg --batch --passphrase $P --pinentry-mode loopback -d x.gpg",
        "gpg --batch --passphrase=$P --pinentry-mode=loopback -d x.gpg"}},
      {"gpg --passphrase --photo-viewer='rm -f v' -k",
       {"gpg --passphrase --photo-viewer=rm -f v -k", "gpg --passphrase=--photo-viewer=rm -f v -k"},
       true},
      // A long option's name and its "=" written out name that option,
      // whatever the rest of the word holds when the line runs.
      {"wget --header=\"Authorization: Bearer $TOKEN\" https://x/",
       {"wget --header=Authorization: Bearer $TOKEN https://x/"}},
      {"wget --use-askpass=\"$P\" https://x/", {"wget --use-askpass=$P https://x/"}, true},
      // wget's --report-speed takes its value only after "=".
      {"wget --report-speed bits http://x/", {"wget --report-speed bits http://x/"}},
      // ncat's and netcat's options their tables lacked.
      {"ncat --lua-exec-internal x.lua x 80",
       {"ncat --lua-exec-internal x.lua x 80", "ncat --lua-exec-internal=x.lua x 80"},
       true},
      {"nc.openbsd -e /bin/sh x 80", {"nc.openbsd -e /bin/sh x 80", "sh x 80"}, true},
      // nc may be ncat, which splits -e into a program and its words.
      {"nc -e '/bin/rm -f v' x 80", {"nc -e /bin/rm -f v x 80", "rm -f v $(…)"}},
      {"nc --sh-exec 'rm -f v' x 80",
       {"nc --sh-exec rm -f v x 80", "nc --sh-exec=rm -f v x 80", "rm -f v"}},
      {"nc.traditional -X 5 x 80", {"nc.traditional -X 5 x 80"}, true},
  });
}

// ssh reads its options again after the host, up to its command; popt
// (rsync) drops a "=" between a letter and its glued value.
TEST(NetworkClients, OptionGrammarReadsSshsAndPoptsOrders) {
  std::vector<Word> words;
  for (const char* text : {"ssh", "-q", "x", "-o", "K=V", "cmd", "-o", "y"}) {
    words.push_back(literal_word(text));
  }
  const OptionGrammar ssh{
      .flag_letters = "q", .value_letters = "o", .options_after_first_operand = true};
  const ReadWords read = read_words(ssh, words, 1);
  ASSERT_FALSE(read.unknown);
  ASSERT_EQ(read.options.size(), 2u);
  EXPECT_EQ(spelled_out(read.options[1]), "-o K=V");
  EXPECT_EQ(read.operands, (std::vector<std::size_t>{2, 5, 6, 7}));

  const std::vector<Word> rsync = {literal_word("rsync"), literal_word("x:y"),
                                   literal_word("-ae=cmd"), literal_word("z")};
  const OptionGrammar popt{
      .flag_letters = "a", .value_letters = "e", .permutes = true, .equals_after_letter = true};
  const ReadWords given = read_words(popt, rsync, 1);
  ASSERT_EQ(given.options.size(), 2u);
  EXPECT_EQ(spelled_out(given.options[1]), "-e cmd");
  EXPECT_EQ(given.operands, (std::vector<std::size_t>{1, 3}));
}

}  // namespace
}  // namespace vorandel_tools::policy::shell_line::network_test
