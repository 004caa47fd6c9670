#!/usr/bin/env bash
# Hosts the built VST3 bundle in Ardour (headless, dummy audio backend): scan, session with a track
# holding Lumvara, audio through it, parameters set by name, save, then reload in a fresh process and
# read them back. Exits 77 (skipped) only when Ardour itself is missing or cannot run here.
set -u
bundle="${1:?usage: ardour_host_test.sh <Lumvara.vst3> [log dir]}"
logs="${2:-}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script="$here/ardour_host_test.lua"
libdir="${ARDOUR_LIB_DIR:-/usr/lib/ardour7}"
scanner="$libdir/ardour-vst3-scanner"
skip=77

started=$SECONDS
step_started=$SECONDS
step () { echo "== $1"; step_started=$SECONDS; }
took () { echo "   ($(( SECONDS - step_started )) s)"; }

if ! command -v ardour7-lua >/dev/null 2>&1 || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour 7 is not installed (ardour7-lua, $scanner); scripts/install-deps.sh installs it"
    exit $skip
fi
if [ ! -f "$bundle/Contents/x86_64-linux/Lumvara.so" ]; then
    echo "FAIL: no built VST3 bundle at $bundle"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private home: Ardour's config, plug-in cache and scan log live there, and nothing of the user's leaks in.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
unset VST3_PATH JACK_DEFAULT_SERVER
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$HOME/.vst3"

# Release builds of Ardour leave the dummy backend out of the backend list unless told otherwise.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF

# Every ardour7-lua run is logged whole; only our own lines and Ardour's errors are shown.
noise='Ignored automation data for non-automatable parameter|call-slot|call slot'
run_lua () {
    local name="$1"; shift
    local log="$work/$name.log" rc ignored
    timeout 120 ardour7-lua "$script" "$@" >"$log" 2>&1
    rc=$?
    [ -n "$logs" ] && mkdir -p "$logs" && cp "$log" "$logs/ardour_host_$name.log"
    grep -E '^ardour_host: |\[ERROR\]|\[FATAL\]' "$log" | sed 's/^/   /'
    ignored=$(grep -c 'Ignored automation data for non-automatable parameter' "$log")
    # Ardour makes a plug-in's parameters past its limit-n-automatables (512 by default) non-automatable,
    # yet saves automation lists for them, and says so on every reload.
    [ "$ignored" -gt 0 ] && echo "   (Ardour: $ignored \"Ignored automation data for non-automatable parameter\": those past its limit-n-automatables)"
    if [ $rc -eq 0 ] && grep -q "^ardour_host: $name ok" "$log"; then
        return 0
    fi
    echo "   last lines of ardour7-lua $name (exit $rc$([ $rc -eq 124 ] && echo ", timed out after 120 s")):"
    grep -Ev "$noise|^ardour_host: " "$log" | tail -n 15 | sed 's/^/   | /'
    reason=$(grep -m 1 '^ardour_host: FAIL: ' "$log" | sed 's/^ardour_host: FAIL: //')
    [ -z "$reason" ] && reason=$(grep -m 1 '^Error: ' "$log" | sed 's/^Error: //')
    [ -z "$reason" ] && reason="ardour7-lua exited with $rc before finishing"
    return 1
}

step "probe: ardour7-lua runs ($(ardour7-lua --version 2>/dev/null | head -n 1))"
if ! run_lua probe probe; then
    echo "SKIPPED: ardour7-lua cannot run on this machine: $reason"
    exit $skip
fi
took

step "scan: copy the bundle into the private ~/.vst3 and index it with ardour-vst3-scanner"
copy="$HOME/.vst3/Lumvara.vst3"
cp -a "$bundle" "$copy"
# Ardour trusts a cached scan only when the cache file is strictly newer than the plug-in, in whole
# seconds; a bundle written in the same second as its scan would stay invisible.
find "$copy" -exec touch -d '-1 minute' {} +
# The cache is keyed by the bundle's path, which must be the absolute one Ardour finds on its search path.
LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" -f "$copy" >"$work/scan.log" 2>&1
scan_rc=$?
[ -n "$logs" ] && mkdir -p "$logs" && cp "$work/scan.log" "$logs/ardour_host_scan.log"
grep -E 'Found Plugin|ERROR|rror' "$work/scan.log" | sed 's/^/   /'
cache=$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | head -n 1)
if [ $scan_rc -ne 0 ] || [ -z "$cache" ] || ! grep -q 'name="Lumvara"' "$cache"; then
    echo "FAIL: ardour-vst3-scanner did not index Lumvara (exit $scan_rc)"; cat "$work/scan.log"
    exit 1
fi
echo "   cache: ${cache#"$HOME"/}"
took

session="$work/session"
step "create: session, track, Lumvara, roll with the dummy backend's sine, set parameters, save"
run_lua create create "$session" lumvara_host || { echo "FAIL: create: $reason"; exit 1; }
took

if ! grep -q 'name="Lumvara"' "$session/lumvara_host.ardour"; then
    echo "FAIL: the saved session does not mention Lumvara"; exit 1
fi
echo "   saved session: $(du -h "$session/lumvara_host.ardour" | cut -f1) lumvara_host.ardour"

step "verify: reload the session in a fresh ardour7-lua and read the values back"
run_lua verify verify "$session" lumvara_host || { echo "FAIL: verify: $reason"; exit 1; }
took

echo "PASS: Ardour scanned, hosted, saved and restored Lumvara ($(( SECONDS - started )) s)"
