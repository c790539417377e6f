# Shared by the build scripts: where the source is, ccache settings, parallelism.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
# Paths relative to the checkout, so that fresh clones share cache entries.
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vorandel-ccache}"
