// The package managers over `vorandel stdio`, read closed: an option or a
// subcommand their tables do not list is asked about, a command or a shell
// line one of their options or subcommands runs is asked about as that
// command is, in bash and in zsh; their everyday lines, in the spellings
// their parsers take (letters grouped, values glued, "--name=value", a
// unique prefix), run unasked. The package managers are stand-ins that do
// nothing, so that nothing is installed or fetched. (The terminal mode
// refuses pip, which runs Python, whatever the policy says: pip's lines are
// the policy's unit tests'.)

#include <string>
#include <utility>
#include <vector>

#include "tool/tool_methods.h"

// A namespace of its own: the families' tests are built as one unit.
namespace vorandel_cli_core::testing::package_programs {
namespace {

const std::string kDestructive = "Block destructive file and process commands";
const std::string kUnreadable = "Command line cannot be fully checked — confirm before running";

const std::vector<std::pair<std::string, std::string>> kAsked = {
    {"npm exec --call='rm -f f'", kDestructive},
    {"npm exec --call 'rm -f f'", kDestructive},
    {"npm exec --cal='rm -f f'", kDestructive},
    {"npm exec -c 'rm -f f'", kDestructive},
    {"npm x --call 'rm -f f'", kDestructive},
    {"npm exec -- rm -f f", kDestructive},
    {"npx -c 'rm -f f'", kDestructive},
    {"npx rm -f f", kDestructive},
    {"npx --shell=rm tsc", kDestructive},
    {"npx --frobnicate tsc", kUnreadable},
    {"npm explore lodash -- rm -f f", kDestructive},
    {"npm --script-shell=rm run build", kDestructive},
    {"npm install --frobnicate", kUnreadable},
    {"npm frobnicate", kUnreadable},
    {"pnpm exec rm -f f", kDestructive},
    {"pnpm dlx -c 'rm -f f'", kDestructive},
    {"pnpm add --frobnicate x", kUnreadable},
    {"pnpm --frobnicate install", kUnreadable},
    {"yarn exec rm -f f", kDestructive},
    {"yarn add --frobnicate x", kUnreadable},
    {"cargo build --frobnicate", kUnreadable},
    {"cargo frobnicate", kUnreadable},
    {"gem install --frobnicate x", kUnreadable},
    {"gem frobnicate", kUnreadable},
    {"apt-get install --frobnicate x", kUnreadable},
    {"apt-get update --purge", kUnreadable},
    {"apt install --frobnicate x", kUnreadable},
    {"apt-cache search --frobnicate x", kUnreadable},
    {"brew install --frobnicate x", kUnreadable},
    {"brew install -i x", kUnreadable},
    {"brew frobnicate", kUnreadable},
    {"brew bundle exec rm -f f", kDestructive},
    {"dnf install --frobnicate x", kUnreadable},
    {"dnf frobnicate", kUnreadable},
    {"zypper in --frobnicate x", kUnreadable},
    {"apk add --frobnicate x", kUnreadable},
    {"port install --frobnicate x", kUnreadable},
};

const std::vector<std::string> kRun = {
    "npm install",
    "npm ci",
    "npm i -D typescript",
    "npm i -DE typescript",
    "npm install --save-dev --legacy-peer-deps x",
    "npm install --save-prefix=~ x",
    "npm install --save-d x",
    "npm run build",
    "npm test -- --watch=false",
    "npm ci --omit=dev",
    "npm run build --if-present",
    "npx tsc --noEmit",
    "npx --yes prettier --check .",
    "pnpm add -D x",
    "pnpm -r build",
    "pnpm -w add -D x",
    "pnpm --filter=web build",
    "pnpm --filter web run build",
    "pnpm install --frozen-lockfile",
    "yarn add -D x",
    "yarn add --dev x",
    "yarn test --runInBand",
    "yarn --cwd web build",
    "cargo build --release",
    "cargo build -rq",
    "cargo run --bin=x",
    "cargo test --all-features -- --nocapture",
    "cargo test -pcore",
    "cargo fmt --check",
    "cargo clippy -- -D warnings",
    "gem install bundler -v 2.4",
    "gem install bundler -v2.4 --no-doc",
    "gem list --loc",
    "brew install --cask x",
    "brew --prefix",
    "brew --prefix openssl",
    "brew info --json=v2 x",
    "apt-get install -y --no-install-recommends x",
    "apt-get -yq install x",
    "apt-get install --target-release=bookworm-backports x",
    "apt update",
    "apt install -y x",
    "apt-cache -n search x",
    "apt-cache search --names-only x",
    "dnf -y install x",
    "dnf --assumeyes install --nogpgcheck x",
    "zypper -n in -y x",
    "zypper --non-interactive install --no-recommends x",
    "apk add --no-cache x",
    "apk add -U --virtual .build-deps gcc",
    "port -N install x",
};

// The programs of the everyday lines: stand-ins that do nothing, first
// along PATH.
template <typename Base>
class WithStandIns : public Base {
 protected:
  void SetUp() override {
    const std::filesystem::path folder = this->dir() / "package-managers";
    std::filesystem::create_directories(folder);
    for (const char* name : {"npm", "npx", "pnpm", "yarn", "cargo", "gem", "apt", "apt-cache",
                             "dnf", "zypper", "apk", "port"}) {
      vorandel_platform::testing::write_bytes(folder / name, "#!/bin/sh\nexit 0\n");
      std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }
    Base::SetUp();
    vorandel_platform::testing::write_bytes(this->workspace_ / "f", "keep");
  }
};

class PackageManagers : public WithStandIns<ToolMethods> {};
class ZshPackageManagers : public WithStandIns<ZshToolMethods> {};

TEST_F(PackageManagers, WhatTheirTablesDoNotListIsAskedAndEverydayLinesRun) {
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

TEST_F(ZshPackageManagers, WhatTheirTablesDoNotListIsAskedAndEverydayLinesRun) {
  expect_judged(kAsked, kRun);
  EXPECT_EQ(vorandel_platform::testing::read_bytes(workspace_ / "f"), "keep");
}

}  // namespace
}  // namespace vorandel_cli_core::testing::package_programs
