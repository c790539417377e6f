# Shared by the build scripts: where the source is, ccache settings, parallelism, and on
# macOS where Homebrew's keg-only libraries are. (macOS runs these scripts with bash 3.2.)
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The cores this process may run on (nproc honours taskset), else those online.
jobs="$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || sysctl -n hw.ncpu)"
# Paths relative to the checkout, so that fresh clones share cache entries.
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vorandel-ccache}"
if [[ "$(uname -s)" == Darwin ]] && command -v brew >/dev/null; then
  # Homebrew links ICU and OpenSSL into no shared prefix, so that they cannot shadow the
  # system's: CMake is told where they are.
  brew_prefixes="$(brew --prefix)"
  for formula in icu4c openssl@3; do
    brew_prefixes="$(brew --prefix "$formula"):$brew_prefixes"
  done
  export CMAKE_PREFIX_PATH="$brew_prefixes${CMAKE_PREFIX_PATH:+:$CMAKE_PREFIX_PATH}"
fi
