#pragma once

// A stand-in for uv that tests write, so that no test needs the real one:
//
//   write_fake_uv(dir);   // dir/uv, executable
//
// "uv lock" writes a uv.lock, "uv venv" makes the environment with
// "python -m venv", "uv pip install --python <venv> <names>" puts a module
// "<name>.py" holding "VALUE = 42" into its site-packages, "uv --version"
// answers. Every call is logged to uv.log beside the script (and the index of
// each pip call to uv-index.log). Files beside it steer it: "fail" makes every
// call fail with its content, "hold" makes calls wait until "release" appears,
// "unreachable" names an index that fails like a DNS error, "unsolvable" makes
// every install fail like a resolver conflict.

#include <filesystem>

namespace vorandel_platform::testing {

inline constexpr const char* kFakeUvScript = R"sh(#!/bin/sh
here="$(dirname "$0")"
printf '%s\n' "$*" >> "$here/uv.log"
printf '%s\n' "${UV_CACHE_DIR:-}" >> "$here/uv-cache.log"
if [ -f "$here/hold" ]; then
  n=0  # never for ever, even when a failed test forgets the release
  while [ ! -f "$here/release" ] && [ $n -lt 3000 ]; do sleep 0.02; n=$((n + 1)); done
fi
if [ -f "$here/fail" ]; then cat "$here/fail" >&2; exit 1; fi
case "$1" in
  --version) echo "uv 0.0.0 (stand-in)" ;;
  lock) printf '# lock of the fake uv\n' > "$3/uv.lock" ;;
  venv) "$4" -m venv --without-pip "$2" || exit 1 ;;
  pip)
    printf '%s\n' "${UV_DEFAULT_INDEX:-}" >> "$here/uv-index.log"
    if [ -f "$here/unreachable" ] && [ "$(cat "$here/unreachable")" = "${UV_DEFAULT_INDEX:-}" ]; then
      echo "error: dns error: failed to lookup address information" >&2; exit 2
    fi
    if [ -f "$here/unsolvable" ]; then
      echo "No solution found when resolving dependencies" >&2; exit 1
    fi
    shift 2
    venv=""; packages=""
    while [ $# -gt 0 ]; do
      case "$1" in
        --python) venv="$2"; shift 2 ;;
        *) packages="$packages $1"; shift ;;
      esac
    done
    for site in "$venv"/lib/python3*/site-packages; do
      for package in $packages; do printf 'VALUE = 42\n' > "$site/$package.py"; done
    done
    echo "Installed$packages" ;;
  *) echo "fake uv: unexpected $*" >&2; exit 2 ;;
esac
)sh";

// Writes the script as `dir`/uv; returns its path.
std::filesystem::path write_fake_uv(const std::filesystem::path& dir);

}  // namespace vorandel_platform::testing
