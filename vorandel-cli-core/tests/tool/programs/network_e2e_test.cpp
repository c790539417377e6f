// Network clients over `vorandel stdio`: a command that ssh, scp, sftp,
// rsync, socat, netcat, wget, aria2c, lftp, mosh, sshpass or gpg runs on
// this machine from an option, an ssh_config key, an address or a variable
// is asked about as that command is, in bash and in zsh; their everyday
// lines run unasked. Only lines that need no network really run: ssh's are
// refused at once by a closed port on 127.0.0.1, or print what they would do.

#include <string>
#include <utility>
#include <vector>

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
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshNetworkClients, ACommandTheyRunIsAskedAsThatCommand) {
  prepare(workspace_);
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::network_e2e
