#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (headless, on its own virtual display).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUMVARA_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
LUMVARA_BUILD_DIR="$build" bash "$root/scripts/build.sh"

if [ -z "${DISPLAY:-}" ]; then
    display=":$((100 + RANDOM % 400))"
    Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi

# The suite Concurrency again, under ThreadSanitizer: the audio thread against rebuilds, retirements and hand-overs.
tsan="${build}-tsan"
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMVARA_SANITIZE=thread \
      -DLUMVARA_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target lumvara_tests
# Without address-space randomisation ThreadSanitizer starts on every kernel.
norandom=""
command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null && norandom="setarch $(uname -m) -R"
bash "$root/scripts/check-concurrency-suite.sh" $norandom "$tsan/tests/lumvara_tests"
TSAN_OPTIONS="halt_on_error=1" \
    $norandom "$tsan/tests/lumvara_tests" --gtest_filter='Concurrency.*'
# The state and preset suites again, under AddressSanitizer: hostile host states, preset files and the state fuzz.
asan="${build}-asan"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMVARA_SANITIZE=address \
      -DLUMVARA_BUILD_BENCH=OFF >/dev/null
cmake --build "$asan" -j"$(nproc)" --target lumvara_tests
state_suites='XmlReader.*:StateText.*:HostState*.*:HostileStates.*:StateFuzz.*:StateFixture*.*:Snapshots*.*'
state_suites+=':PresetSafety.*:PresetScan.*:PresetLibrary*.*:PresetLoading*.*:ModulationStateText.*'
ASAN_OPTIONS="halt_on_error=1:detect_leaks=0" "$asan/tests/lumvara_tests" --gtest_filter="$state_suites"
echo "Screenshots and logs are kept in $build/artifacts"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
