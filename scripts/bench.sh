#!/usr/bin/env bash
# Builds and runs the benchmarks; extra arguments go to the benchmark binary (e.g. --benchmark_filter=Chain).
# With --peers first, it runs instead the side-by-side benchmark: our VST3 bundle against peer plug-ins from
# Debian's packages (installed here when missing), in turn on one core (LUMVARA_BENCH_CORE, the last by default),
# each through a lean block loop of the tool's own; the remaining arguments go to lumvara_peerbench (e.g. --only
# plate --blocks 64, --fixed-cost, --juce-hosts to run both through JUCE's hosting instead, or a second bundle to
# compare with, such as an older build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUMVARA_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"

if [ "${1:-}" = "--peers" ]; then
    shift
    peers=(mda-lv2 calf-plugins x42-plugins dragonfly-reverb-lv2 zam-plugins lsp-plugins-lv2 ardour-lv2-plugins
           util-linux)
    missing=()
    for p in "${peers[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        SUDO=""
        if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get update
        $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
    fi
    # Build output to stderr, so standard output is the table alone.
    LUMVARA_BUILD_DIR="$build" bash "$root/scripts/build.sh" --target lumvara_peerbench >&2
    bundle="$build/wrappers/Lumvara_artefacts/Release/VST3/Lumvara.vst3"
    core="${LUMVARA_BENCH_CORE:-$(( $(nproc) - 1 ))}"
    # The peer plug-ins' own settings files stay out of the user's home.
    export HOME="$build/peerbench_home"
    mkdir -p "$HOME"
    exec taskset -c "$core" "$build/tools/lumvara_peerbench" "$bundle" "$@"
fi

LUMVARA_BUILD_DIR="$build" bash "$root/scripts/build.sh" --target lumvara_bench
exec "$build/bench/lumvara_bench" "$@"
