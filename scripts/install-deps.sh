#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Vorandel needs, or
# on macOS every Homebrew formula of the Brewfile. Safe to run again: it only calls
# apt-get or brew when something is missing.
set -euo pipefail

if [[ "$(uname -s)" == Darwin ]]; then
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if ! xcode-select -p >/dev/null 2>&1; then
    echo "install-deps: Apple's compiler is missing; install it with: xcode-select --install" >&2
    exit 1
  fi
  if ! command -v brew >/dev/null; then
    echo "install-deps: Homebrew is needed to install the libraries (see the README)" >&2
    exit 1
  fi
  if ! brew bundle check --file="$root/Brewfile" >/dev/null 2>&1; then
    brew bundle install --no-upgrade --file="$root/Brewfile"
  fi
  exit 0
fi

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # libraries (RE2, ICU, libcrypto and zstd are linked from their static archives, which these
  # -dev packages ship; libcurl's header is used at build time and libcurl.so.4, which
  # libcurl4-openssl-dev brings, is loaded at run time)
  nlohmann-json3-dev libtomlplusplus-dev libre2-dev libicu-dev
  libhowardhinnant-date-dev libssl-dev libspdlog-dev libfmt-dev libcli11-dev
  libzstd-dev libcurl4-openssl-dev
  # tests: the word segmenter is checked against this package's own (its dictionary is the
  # one the repository carries)
  python3-jieba
  # tests and benchmarks (node checks the URL parser against its URL class; the
  # web fetch tests put their sites in a network namespace of their own; the shell-line
  # reader's differential check runs lines in zsh as well as in bash)
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nodejs iproute2 zsh
  # the differential check runs each line under every awk and sed a user may have: mawk
  # and GNU sed (Debian's own), gawk, the one true awk and busybox's awk and sed. Tools of
  # that Linux-only check, they need no Homebrew formula. (gawk becomes Debian's `awk`:
  # the tests name each awk by its path.)
  mawk sed gawk original-awk busybox
  # it also runs the programs whose options, environment and config may make them start a
  # command (tar, ssh, scp and sftp, git, rsync, zip and unzip, sort and split), and makes
  # locales of character sets that may hide a backslash (localedef, from libc-bin, with the
  # charmaps and sources of locales); Linux-only as well, so no Homebrew formula either
  tar openssh-client rsync zip unzip coreutils locales
  # the fuzz targets under fuzz/ (clang with libFuzzer and its sanitizer runtimes, linked by
  # LLVM's linker; zstd unpacks and packs their corpora)
  clang-14 libclang-rt-14-dev lld-14 zstd
  # the network clients' end-to-end rows run their everyday lines (ssh to a closed port, a
  # local rsync, curl and wget)
  openssh-client rsync curl wget
  # the check of the macOS build (scripts/check-portable): clang 19 and libc++ 19, the
  # library Apple's toolchain is built from
  clang-19 libc++-19-dev libc++abi-19-dev
  # run time: the HTTP library, time zones, the grep tool's search program, a shell and Python
  libcurl4 tzdata ripgrep grep python3 ca-certificates
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=
if ((EUID != 0)); then
  sudo=sudo
fi
echo "installing: ${missing[*]}" >&2
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
