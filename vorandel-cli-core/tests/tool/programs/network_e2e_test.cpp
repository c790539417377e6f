// Network clients over `vorandel stdio`: a command that ssh, scp, sftp,
// rsync, socat, netcat, wget, aria2c, lftp, mosh, sshpass or gpg runs on
// this machine from an option, an ssh_config key, an address or a variable
// is asked about as that command is, in bash and in zsh, and so is an option
// a client's table does not list; their everyday lines run unasked, in the
// spellings each takes. Only lines that need no network really run: theirs
// are refused at once by a closed port on 127.0.0.1, or print what they
// would do.

#include <string>
#include <utility>
#include <vector>

#include "tool/programs/installed_lines.h"
#include "tool/tool_methods.h"

namespace vorandel_cli_core::testing::network_e2e {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"ssh -o ProxyCommand='rm -f f' x", kDestructive},
    {"ssh -oProxyCommand='rm -f f' x", kDestructive},
    {"ssh -qo 'proxycommand rm -f f' x", kDestructive},
    {"ssh x -o 'ProxyCommand = rm -f f'", kDestructive},
    {"ssh -o LocalCommand='rm -f f' -o PermitLocalCommand=yes x", kDestructive},
    {"ssh -J 'a $(rm -f f)' x", kDestructive},
    {"scp -o ProxyCommand='rm -f f' a.txt x:", kDestructive},
    {"scp -S /bin/rm a.txt x:", kDestructive},
    {"sftp -o ProxyCommand='rm -f f' x", kDestructive},
    {"sftp -D '/bin/rm -f f' x", kDestructive},
    {"ssh-copy-id -o ProxyCommand='rm -f f' x", kDestructive},
    {"autossh -M 0 -o ProxyCommand='rm -f f' x", kDestructive},
    {"printf 'Host x\\n  ProxyCommand rm -f f\\n' > c; ssh -F c x", kUnreadable},
    {"sftp -b - x", kUnreadable},
    {"RSYNC_RSH='rm -f f' rsync a.txt x:y", kDestructive},
    {"export RSYNC_RSH='rm -f f'; rsync a.txt x:y", kDestructive},
    {"rsync -e 'rm -f f' a.txt x:y", kDestructive},
    {"rsync -ae'rm -f f' a.txt x:y", kDestructive},
    {"rsync -e='rm -f f' a.txt x:y", kDestructive},
    {"rsync a.txt x:y --rsh='rm -f f'", kDestructive},
    {"RSYNC_CONNECT_PROG='rm -f f' rsync rsync://x/m .", kDestructive},
    {"socat - EXEC:'rm -f f'", kDestructive},
    {"socat - exec:'rm -f f',pty", kDestructive},
    {"socat - SYSTEM:'rm -f f'", kDestructive},
    {"nc -c 'rm -f f' 127.0.0.1 1", kDestructive},
    {"ncat --sh-exec 'rm -f f' 127.0.0.1 1", kDestructive},
    {"wget --use-askpass=/bin/rm http://127.0.0.1:1/", kDestructive},
    {"wget -e use_askpass=/bin/rm http://127.0.0.1:1/", kDestructive},
    {"aria2c --on-download-complete=/bin/rm http://127.0.0.1:1/f", kDestructive},
    {"lftp -c 'open 127.0.0.1; !rm -f f'", kDestructive},
    {"mosh --ssh='rm -f f' x", kDestructive},
    {"sshpass -p pw rm -f f", kDestructive},
    {"gpg --photo-viewer 'rm -f f' --list-keys --list-options show-photos", kDestructive},
    // Options read where the program reads them, in its spellings.
    {"autossh -M 0 x ls -oProxyCommand='rm -f f'", kDestructive},
    {"autossh -M0 -- x -o ProxyCommand='rm -f f'", kDestructive},
    {"rsync --daemon --dparam='pre-xfer exec=rm -f f'", kDestructive},
    {"lftp 127.0.0.1 -e '!rm -f f'", kDestructive},
    {"gpg --photo='rm -f f' -k", kDestructive},
    {"ncat --sh='rm -f f' 127.0.0.1 1", kDestructive},
    {"nc -e '/bin/rm -f f' 127.0.0.1 1", kDestructive},
    {"nc --sh-e 'rm -f f' 127.0.0.1 1", kDestructive},
    {"mosh --se='rm -f f' x", kDestructive},
    {"mosh +ssh='rm -f f' x", kUnreadable},
    {"gpg --passphrase --photo-viewer='rm -f f' -k", kUnreadable},
    // An option each table does not list, which the program may take.
    {"ssh -H x", kUnreadable},
    {"scp -Z a.txt x:", kUnreadable},
    {"sftp -Z x", kUnreadable},
    {"ssh-copy-id -Z x", kUnreadable},
    {"ssh-keygen -j", kUnreadable},
    {"ssh-add -Z", kUnreadable},
    {"autossh -M 0 -B eth0 x", kUnreadable},
    {"mosh --ss='rm -f f' x", kUnreadable},
    {"rsync --rs='rm -f f' a.txt x:y", kUnreadable},
    {"socat -Z - TCP:127.0.0.1:1", kUnreadable},
    {"nc -j 127.0.0.1 1", kUnreadable},
    {"ncat --no-such-option 127.0.0.1 1", kUnreadable},
    {"wget --no-such-option http://127.0.0.1:1/", kUnreadable},
    {"aria2c --no-such-option http://127.0.0.1:1/f", kUnreadable},
    {"lftp -Z 127.0.0.1", kUnreadable},
    {"gpg --no-such-option -k", kUnreadable},
};

const std::vector<std::string> kRun = {
    "ssh -V",
    "ssh -G -o StrictHostKeyChecking=no example.com > /dev/null",
    "ssh -o ConnectTimeout=1 -o BatchMode=yes -p 1 127.0.0.1 true || true",
    "rsync -a src/ dst/",
    "ex=b.txt; rsync -a --exclude=\"$ex\" src/ dst/",
    "ex=b.txt; rsync -a --exclude=$ex src/ dst/",
    "curl -fsSL http://127.0.0.1:1/ || true",
    "wget --version",
    "wget -q -O - http://127.0.0.1:1/ || true",
    // Everyday options in every spelling: grouped letters, glued values,
    // "--name=value", a unique prefix where the program takes one.
    "ssh -p 1 -i ~/.ssh/id -oBatchMode=yes -oConnectTimeout=1 user@127.0.0.1 uptime || true",
    "ssh -G -qp2222 -J bastion -L 8080:localhost:80 example.com > /dev/null",
    "scp -r -P 1 -o BatchMode=yes src 127.0.0.1:b || true",
    "ssh-keygen -t ed25519 -C me -f k -N '' < /dev/null || true",
    "ssh-add -l || true",
    "rsync -avz --delete-after --exclude='*.o' src/ dst2/",
    "rsync -a --info=progress2 src/ dst3/",
    "wget -qO- http://127.0.0.1:1/ || true",
    "wget -c --tries=3 --timeo=1 http://127.0.0.1:1/f || true",
    "wget --header=\"Authorization: Bearer $TOKEN\" -q -O - http://127.0.0.1:1/ || true",
};

// Everyday lines of the clients a CI machine may lack.
const ProgramLines kEveryday = {
    {"gpg", "gpg --verify x.sig a.txt || true"},
    {"gpg", "gpg --batch --yes -d x.gpg > x || true"},
    {"gpg", "gpg -k --with-col --keyid-format=long"},
    {"socat", "socat - TCP:127.0.0.1:1 < /dev/null || true"},
    {"nc", "nc -zv 127.0.0.1 1 || true"},
    {"ncat", "ncat -zw1 127.0.0.1 1 || true"},
    {"aria2c", "aria2c -q --dry-run=true --max-tri=1 -d dl http://127.0.0.1:1/f || true"},
    {"lftp", "lftp -c 'open -p 1 127.0.0.1; bye'"},
};

class NetworkClients : public ToolMethods {};
class ZshNetworkClients : public ZshToolMethods {};

void prepare(const std::filesystem::path& workspace) {
  std::filesystem::create_directories(workspace / "src");
  vorandel_platform::testing::write_bytes(workspace / "a.txt", "a\n");
  vorandel_platform::testing::write_bytes(workspace / "src" / "b.txt", "b\n");
  vorandel_platform::testing::write_bytes(workspace / "f", "keep");
}

TEST_F(NetworkClients, ACommandTheyRunIsAskedAsThatCommand) {
  prepare(workspace_);
  std::vector<std::string> run = kRun;
  for (std::string& line : lines_of_installed(kEveryday)) run.push_back(std::move(line));
  expect_judged(kAsked, run);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshNetworkClients, ACommandTheyRunIsAskedAsThatCommand) {
  prepare(workspace_);
  std::vector<std::string> run = kRun;
  for (std::string& line : lines_of_installed(kEveryday)) run.push_back(std::move(line));
  expect_judged(kAsked, run);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::network_e2e
