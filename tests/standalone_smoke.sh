#!/usr/bin/env bash
# Starts the standalone program on a display, checks its window title and keeps a screenshot.
set -u
app="$1"
artifacts="$2"
mkdir -p "$artifacts"

own_display=""
if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=":$((90 + RANDOM % 100))"
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    own_display=$!
    sleep 1
fi

home=$(mktemp -d)
HOME="$home" "$app" >"$artifacts/standalone.log" 2>&1 &
pid=$!

found=""
for _ in $(seq 1 60); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Lumvara"'; then found=yes; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.5
done
[ -n "$found" ] && sleep 1 && import -window root "$artifacts/standalone.png" 2>/dev/null

kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
[ -n "$own_display" ] && kill "$own_display" 2>/dev/null
rm -rf "$home"

if [ -z "$found" ]; then
    echo "no window titled Lumvara appeared"; cat "$artifacts/standalone.log"; exit 1
fi
echo "standalone window titled Lumvara shown; screenshot in $artifacts/standalone.png"
