// The package managers: their install, upgrade and remove commands take
// package names, and run unasked; a setting that makes them run a command
// of the line's choosing (an option, a variable, a settings file the line
// writes) is read as that command, or makes the line unreadable.

#include "policy/programs/judged_lines.h"

namespace vorandel_tools::policy::program_lines {
namespace {

// Pins down how shell lines that call package managers are split into commands and what verdict
// they get. The first test gives each line with the list of commands expected from it, so it shows
// where a command hidden in an option or variable surfaces. The second goes on to verdicts,
// pairing lines with kDestructive or kUnreadable and then listing everyday lines that carry no
// verdict. A few lines appear in both tests, which ties a verdict to the reading behind it.
// Neither test keeps state of its own, so they can run in either order.
class PackageManagers : public JudgedLines {};

// The expected texts are the commands after the shell has taken its share: quotes are gone, and an
// assignment in front of a command is not part of its text. The package manager's own command
// comes first, and the one its setting names follows as a separate entry. RUSTC_WRAPPER=rm cargo
// build therefore gives "cargo build" and then "rm". In the apt-get row the option's value stays
// inside the first text, now unquoted, and "rm -f v" is listed again by itself, since apt would
// run it.
TEST_F(PackageManagers, ReadTheCommandsTheirSettingsRun) {
  // The last two rows guard against reading too much. git and bash_kernel are package names here,
  // although one is also a program and the other starts with a shell's name, so each line must
  // yield a single command, itself. A reader that took operands for commands would add a second
  // entry and break these rows. The npm row is the only one with a trailing true, and also the
  // only one whose setting names a shell, sh, with no script beside it.
  expect_read({
      {"apt-get -o APT::Update::Pre-Invoke::='rm -f v' update",
       {"apt-get -o APT::Update::Pre-Invoke::=rm -f v update", "rm -f v"}},
      {"RUSTC_WRAPPER=rm cargo build", {"cargo build", "rm"}},
      {"npm_config_script_shell=sh npm install", {"npm install", "sh"}, true},
      {"brew install git", {"brew install git"}},
      {"pip3 install --user -r requirements.txt bash_kernel",
       {"pip3 install --user -r requirements.txt bash_kernel"}},
  });
}

// Which verdict a row expects depends on where the chosen command can be seen. If its text stands
// in the line, it is judged as that command: --script-shell=rm is kDestructive because rm is. If
// the setting comes from a file the line writes, the row is kUnreadable whatever was written;
// "echo x > ~/.gemrc" sets nothing harmful, yet still counts. The same holds for a program the
// line only points to, as in Dir::Bin::dpkg=./d, for settings stored by "npm config set", and for
// an unfamiliar name such as HOMEBREW_SOMETHING_NEW.
TEST_F(PackageManagers, AskWhereTheyRunWhatTheLineChooses) {
  // Many rows repeat one setting in another spelling, because each tool accepts several: shortened
  // (--script-sh, --pyth), bundled (-yqo), in mixed case (Npm_Config_Script_Shell), exported
  // earlier, or placed after the package name. Dropping a spelling would leave that form untested.
  // The second list holds close neighbours of the first, so that a rule cannot simply match on the
  // setting's name: DEBIAN_FRONTEND=noninteractive against editor, RUSTC_WRAPPER=sccache against
  // rm, "npm config get" against "set", build.jobs=4 against alias.b. A change to how a setting is
  // read needs a row on both sides.
  expect_judged(
      {
          // apt's commands around dpkg and after an update, its files of
          // settings, dpkg's own options.
          {"apt-get -o APT::Update::Pre-Invoke::='rm -f v' update", kDestructive},
          {"apt-get -o DPkg::Pre-Invoke::='rm -f v' install -y x", kDestructive},
          {"apt-get install -y x -o dpkg::post-invoke::=rm", kDestructive},
          {"apt-get --option=DPkg::Pre-Install-Pkgs::='rm -f v' install x", kDestructive},
          {"apt-get -yqo Binary::apt-get::DPkg::Pre-Invoke::=rm install x", kDestructive},
          {"apt-get -o DPkg::Options::=--pre-invoke=rm install x", kDestructive},
          {"apt-get -o Dir::Bin::dpkg=./d install x", kUnreadable},
          {"apt -o Acquire::http::Proxy-Auto-Detect=./p update", kUnreadable},
          {"echo 'DPkg::Pre-Invoke {\"rm -f v\";};' > a.conf; APT_CONFIG=a.conf apt-get update",
           kUnreadable},
          {"echo x > a.conf; apt-get -c a.conf update", kUnreadable},
          {"DEBIAN_FRONTEND=editor apt-get install x", kUnreadable},
          {"sudo apt-get -o DPkg::Pre-Invoke::='rm -f v' install -y x", kDestructive},
          {"dnf --setopt=pluginpath=./p install x", kUnreadable},
          {"echo x > d.conf; dnf -c d.conf install x", kUnreadable},
          {"echo x > r/etc/apk/commit_hooks.d/h; apk --root r add x", kUnreadable},
          // Homebrew's compiler and the variables that name its programs.
          {"brew install --cc=rm x", kDestructive},
          {"HOMEBREW_EDITOR='rm -f v' brew install x", kDestructive},
          {"HOMEBREW_GIT_PATH=/bin/rm brew update", kDestructive},
          {"HOMEBREW_SOMETHING_NEW=x brew install x", kUnreadable},
          {"echo x > ~/.homebrew/brew.env; brew install x", kUnreadable},
          // npm's shell, git, editor and files of settings, in every form
          // npm takes them.
          {"npm install --script-shell=rm", kDestructive},
          {"npm install --script-sh='rm -f v'", kDestructive},
          {"npm ci --script-shell rm", kDestructive},
          {"npm_config_script_shell=rm npm install", kDestructive},
          {"NPM_CONFIG_SCRIPT_SHELL=rm npm ci", kDestructive},
          {"Npm_Config_Script_Shell=rm npm ci", kDestructive},
          {"env npm_config_git=rm npm install x", kDestructive},
          {"export npm_config_script_shell=rm; npm install", kDestructive},
          {"npm install --git=/bin/rm github:a/b", kDestructive},
          {"npm exec -c 'rm -f v'", kDestructive},
          {"echo 'script-shell=/tmp/x' > .npmrc; npm install", kUnreadable},
          {"echo 'script-shell=/tmp/x' >> ~/.npmrc; npm ci", kUnreadable},
          {"printf 'git=x' > u.rc; npm --userconfig=u.rc install", kUnreadable},
          {"npm config set script-shell /tmp/x", kUnreadable},
          {"npm set script-shell=/tmp/x", kUnreadable},
          {"pnpm --config.script-shell=rm install", kDestructive},
          {"pnpm_config_script_shell=rm pnpm install", kDestructive},
          {"echo x > pnpm-workspace.yaml; pnpm install", kUnreadable},
          {"yarn install --script-shell=rm", kDestructive},
          {"echo 'yarn-path x.js' > .yarnrc; yarn install", kUnreadable},
          {"YARN_YARN_PATH=x.js yarn install", kUnreadable},
          {"GIT_SSH_COMMAND='rm -f v' npm install git+ssh://h/x", kDestructive},
          // pip's Python, its variables and files of settings.
          {"pip install --python=rm x", kDestructive},
          {"pip --pyth=rm install x", kDestructive},
          {"pip --python /bin/rm list", kDestructive},
          {"PIP_PYTHON=rm pip install x", kDestructive},
          {"echo '[global]' > ~/.config/pip/pip.conf; pip install x", kUnreadable},
          {"echo '[global]' > p.conf; PIP_CONFIG_FILE=p.conf pip3 install x", kUnreadable},
          {"pip config set global.python /bin/rm", kUnreadable},
          // gem's files of settings.
          {"echo x > ~/.gemrc; gem install rails", kUnreadable},
          {"echo x > g.rc; gem install --config-file g.rc rails", kUnreadable},
          // cargo's wrappers, runner, linker and flags, in every form.
          {"RUSTC_WRAPPER=rm cargo build", kDestructive},
          {"RUSTC=rm cargo check", kDestructive},
          {"RUSTFLAGS='-C linker=rm' cargo build", kDestructive},
          {"cargo build --config 'target.x86_64-unknown-linux-gnu.runner=\"rm -f v\"'",
           kDestructive},
          {"cargo --config 'build.rustc-wrapper=\"rm\"' build", kDestructive},
          {"cargo build --config=target.x86_64-unknown-linux-gnu.linker='\"rm\"'", kDestructive},
          {"cargo build --config 'alias.b=\"run\"'", kUnreadable},
          {"CARGO_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER='rm -f v' cargo run", kDestructive},
          {"CARGO_BUILD_RUSTC_WRAPPER=rm cargo build", kDestructive},
          {"CARGO_HOST_LINKER=rm cargo build", kDestructive},
          {"CARGO_ALIAS_B=run cargo b", kUnreadable},
          {"mkdir -p .cargo && echo '[build]' > .cargo/config.toml && cargo build", kUnreadable},
          {"echo x > ~/.cargo/config.toml; cargo test", kUnreadable},
          {"echo '[toolchain]' > rust-toolchain.toml; cargo build", kUnreadable},
          {"cargo rustc -- -C linker=rm", kDestructive},
          {"cargo clippy -- -Clinker=rm", kDestructive},
      },
      {
          "brew install git",
          "brew upgrade git zsh",
          "brew list --versions | grep -E 'node|python'",
          "HOMEBREW_NO_AUTO_UPDATE=1 brew install jq",
          "brew --prefix openssl",
          "apt-get install -y git nginx openssh-server",
          "apt-get install zsh -y",
          "apt-get update && apt-get install -y curl",
          "DEBIAN_FRONTEND=noninteractive apt-get install -y tzdata",
          "apt-get -o Dpkg::Options::=--force-confdef -o Acquire::Retries=3 install -y x",
          "apt-get -o APT::Get::Assume-Yes=true install x",
          "apt-cache policy libssl-dev",
          "apt-mark hold linux-image-amd64",
          "dnf install -y zsh && yum remove tcsh",
          "dnf --setopt=install_weak_deps=False install -y x",
          "zypper -n in fish; apk add --no-cache bash; port install rsync",
          "npm install",
          "npm ci",
          "npm install --save-dev @types/node",
          "npm install zod@^3.22",
          "npm ls react",
          "npm outdated",
          "npm --prefix frontend install",
          "npm_config_loglevel=error npm ci",
          "NODE_OPTIONS=--max-old-space-size=4096 npm run build",
          "export NODE_ENV=production; npm run build",
          "npm config get registry",
          "pnpm install --frozen-lockfile",
          "pnpm add -D vitest",
          "pnpm -r build",
          "yarn",
          "yarn add react",
          "yarn install --frozen-lockfile",
          "pip install -r requirements.txt",
          "pip3 install --user -r requirements.txt bash_kernel",
          ".venv/bin/pip install -e \".[dev]\"",
          ".venv/bin/pip list --format=freeze | grep -i requests",
          "pip install --upgrade pip setuptools wheel",
          "PIP_INDEX_URL=https://example.invalid/simple pip install x",
          "gem install --no-document bundler rake",
          "cargo build",
          "cargo build --release",
          "cargo check --all-targets",
          "cargo clippy --all-targets -- -D warnings",
          "cargo test --lib parser::tests -- --nocapture",
          "RUST_BACKTRACE=1 cargo test failing_case",
          "cargo add serde --features derive",
          "cargo install --locked fd-find",
          "RUSTC_WRAPPER=sccache cargo build",
          "RUSTFLAGS='-D warnings' cargo build",
          "CARGO_TARGET_DIR=target/ci cargo test",
          "cargo build --config 'build.jobs=4'",
      });
}

}  // namespace
}  // namespace vorandel_tools::policy::program_lines
