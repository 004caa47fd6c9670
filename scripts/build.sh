#!/usr/bin/env bash
# Configures and builds into ${LUMVARA_BUILD_DIR:-build}; extra arguments go to the build step (e.g. --target X).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUMVARA_BUILD_DIR:-$root/build}"
# Relative paths in the compiler cache let every clone and build folder share it.
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LUMVARA_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j"${LUMVARA_JOBS:-$(nproc)}" "$@"
