#!/usr/bin/env bash
# Builds and runs the benchmarks; extra arguments go to the benchmark binary (e.g. --benchmark_filter=Chain).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUMVARA_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
LUMVARA_BUILD_DIR="$build" bash "$root/scripts/build.sh" --target lumvara_bench
exec "$build/bench/lumvara_bench" "$@"
