#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Vorandel
# needs. Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # libraries (RE2, ICU, libcrypto and zstd are linked from their static archives, which these
  # -dev packages ship; libcurl's header is used at build time and libcurl.so.4, which
  # libcurl4-openssl-dev brings, is loaded at run time)
  nlohmann-json3-dev libtomlplusplus-dev libre2-dev libicu-dev
  libhowardhinnant-date-dev libssl-dev libspdlog-dev libfmt-dev libcli11-dev
  libgumbo-dev libzstd-dev libcurl4-openssl-dev uuid-dev
  # build time: the word segmenter's dictionary (compressed into the program; the tests
  # also check the segmenter against this package's own)
  python3-jieba
  # tests and benchmarks (node checks the URL parser against its URL class; the
  # web fetch tests put their sites in a network namespace of their own; the shell-line
  # reader's differential check runs lines in zsh as well as in bash)
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev nodejs iproute2 zsh
  # the fuzz targets under fuzz/ (clang with libFuzzer and its sanitizer runtimes; zstd
  # unpacks and packs their corpora)
  clang-14 libclang-rt-14-dev zstd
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

sudo=()
if ((EUID != 0)); then
  sudo=(sudo)
fi
echo "installing: ${missing[*]}" >&2
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
