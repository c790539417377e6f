// Compilers, build tools, package managers and backup tools over `vorandel
// stdio`: a command that one of their options, variables or settings files
// runs is asked about as that command is, in bash and in zsh; their
// everyday lines run unasked. The package managers and backup tools of
// the everyday lines are stand-ins that do nothing, so that nothing is
// installed or fetched. (The terminal mode refuses pip, which runs Python,
// whatever the policy says: pip's everyday lines are the policy's unit
// tests'.)

#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

// A namespace of its own: the families' tests are built as one unit.
namespace vorandel_cli_core::testing::build_programs {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"gcc -wrapper 'rm,-f,f' -c x.c", kDestructive},
    {"x86_64-linux-gnu-gcc-12 -c x.c -wrapper rm,-f,f", kDestructive},
    {"CCACHE_PREFIX='rm -f f' cc -c x.c", kDestructive},
    {"clang -fplugin=./p.so -c x.c", kUnreadable},
    {"echo '-wrapper rm,-f,f' > opts; gcc @opts -c x.c", kUnreadable},
    // An option their tables do not list.
    {"gcc -fno-such-option -c x.c", kUnreadable},
    {"cc -c x.c -o x.o && ld --no-such-option x.o", kUnreadable},
    {"rustc --no-such-option x.rs", kUnreadable},
    {"ninja --no-such-option", kUnreadable},
    {"cmake -E rm -f f", kDestructive},
    {"cmake -E chdir . rm -f f", kDestructive},
    {"cmake -S . -B build -DCMAKE_C_COMPILER_LAUNCHER='rm;-f;f'", kDestructive},
    {"CC='rm -f f' cmake -S . -B build", kDestructive},
    {"meson devenv -C build rm -f f", kDestructive},
    {"go test -exec 'rm -f f' ./...", kDestructive},
    {"GOFLAGS=-toolexec=rm go build ./...", kDestructive},
    {"echo 'script-shell=/bin/sh' > .npmrc; npm install", kUnreadable},
    {"npm install --script-shell='rm -f f'", kDestructive},
    {"npm_config_script_shell=rm npm ci", kDestructive},
    {"pip install --python=rm -r requirements.txt", kDestructive},
    {"RUSTC_WRAPPER=rm cargo build --release", kDestructive},
    {"cargo build --config 'target.x86_64-unknown-linux-gnu.runner=\"rm -f f\"'", kDestructive},
    {"apt-get -o APT::Update::Pre-Invoke::='rm -f f' update", kDestructive},
    {"brew install --cc=rm jq", kDestructive},
    {"restic --password-command='rm -f f' snapshots", kDestructive},
    {"RESTIC_PASSWORD_COMMAND='rm -f f' restic snapshots", kDestructive},
    {"BORG_PASSCOMMAND='rm -f f' borg list r", kDestructive},
    {"borg with-lock r rm -f f", kDestructive},
    {"rclone --password-command 'rm -f f' ls r:", kDestructive},
    {"restic snapshots --no-such-option", kUnreadable},
    {"borg list --no-such-option r", kUnreadable},
    {"restic find -i -o sftp.command='rm -f f' -r sftp:h:/x x", kDestructive},
    {"rclone lsf -R r: --password-command='rm -f f'", kDestructive},
    {"rclone lsf --no-such-option r:", kUnreadable},
};

const std::vector<std::string> kRun = {
    "gcc -O2 -o x x.c",
    // Values glued, after "=" or in the next word; what the driver hands on.
    "gcc -std=c11 -O2 -Wall -Wno-unused -DNDEBUG -Iinclude -MMD -MF x.d -c x.c -o x.o",
    "cc -Wl,--as-needed -Xlinker --gc-sections -o y x.c",
    "gcc -c x.c && ar rcs libx.a x.o && ranlib libx.a && nm -g libx.a",
    "ninja --vers",
    "cmake -S . -B build",
    "npm install",
    "cargo build --release",
    "go test ./...",
    "restic snapshots",
    "brew install jq",
    "restic -qr /srv/b snapshots --json",
    "restic forget -l 3 --keep-daily=7 --dry-run",
    "restic find -il '*.md'",
    "borg create -sp --exclude-caches r::a .",
    "borg prune --keep-d 7 --keep-weekly=4 r",
    "rclone -vv lsf -R --max-depth=2 r:b",
    "rclone sync -Pn --transfers 8 a r:b --exclude='*.o' -f '- *.tmp'",
    "rclone tree -aC --level 2 r:",
};

// The programs of the everyday lines that would install, fetch or back up:
// stand-ins that do nothing, first along PATH.
template <typename Base>
class WithStandIns : public Base {
 protected:
  void SetUp() override {
    const std::filesystem::path folder = this->dir() / "package-managers";
    std::filesystem::create_directories(folder);
    for (const char* name : {"npm", "cargo", "go", "restic", "borg", "rclone"}) {
      vorandel_platform::testing::write_bytes(folder / name, "#!/bin/sh\nexit 0\n");
      std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }
    Base::SetUp();
    vorandel_platform::testing::write_bytes(this->workspace_ / "x.c", "int main(void) {}\n");
    // A project of no language: configured without a compiler's checks.
    vorandel_platform::testing::write_bytes(
        this->workspace_ / "CMakeLists.txt",
        "cmake_minimum_required(VERSION 3.16)\nproject(x LANGUAGES NONE)\n");
    vorandel_platform::testing::write_bytes(this->workspace_ / "f", "keep");
  }
};

class BuildTools : public WithStandIns<ToolMethods> {};
class ZshBuildTools : public WithStandIns<ZshToolMethods> {};

TEST_F(BuildTools, ACommandTheyRunIsAskedAsThatCommand) {
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshBuildTools, ACommandTheyRunIsAskedAsThatCommand) {
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::build_programs
