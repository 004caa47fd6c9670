#!/usr/bin/env bash
# Fails when a file includes one from a higher floor. Floors, from the ground up:
#   core, dsp, modulation, effects, graph, processor, ui
# An effect family may include the effects folder's own files but never another family.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root/src"

floor_of() {
    case "$1" in
        core) echo 1 ;; dsp) echo 2 ;; modulation) echo 3 ;; effects) echo 4 ;;
        graph) echo 5 ;; processor) echo 6 ;; ui) echo 7 ;; *) echo 0 ;;
    esac
}

status=0
while IFS=: read -r file _ line; do
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    from=${file%%/*}
    to=${target%%/*}
    f=$(floor_of "$from"); t=$(floor_of "$to")
    if [ "$t" -eq 0 ]; then
        continue
    fi
    if [ "$t" -gt "$f" ]; then
        echo "upward include: src/$file -> $target"
        status=1
    fi
    if [ "$from" = effects ] && [ "$to" = effects ]; then
        ffam=$(cut -d/ -f2 <<<"$file"); tfam=$(cut -d/ -f2 <<<"$target")
        if [[ "$file" == */*/* && "$target" == */*/* && "$ffam" != "$tfam" ]]; then
            echo "cross-family include: src/$file -> $target"
            status=1
        fi
    fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' .  | sed 's#^\./##')

# No editor source reaches a kernel: nothing src/ui includes from the audio floors, directly or through the headers
# those include, holds lane vectors or the kernel layer. Editors get what they need through model headers.
declare -A seen=()
queue=($(grep -rhoE --include='*.h' --include='*.cpp' '^#include "(core|dsp|modulation|effects)/[^"]+"' ui \
         | sed -E 's/.*"([^"]+)"/\1/' | sort -u))
while [ "${#queue[@]}" -gt 0 ]; do
    header=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${seen[$header]:-}" ] || [ ! -f "$header" ] && continue
    seen[$header]=1
    if grep -qE 'vector_size|#include "dsp/(Kernels|Lanes)\.h"' "$header"; then
        echo "editor reaches a kernel through: src/$header"
        status=1
    fi
    queue+=($(grep -oE '^#include "(core|dsp|modulation|effects)/[^"]+"' "$header" | sed -E 's/.*"([^"]+)"/\1/' || true))
done

[ "$status" -eq 0 ] && echo "floors hold"
exit "$status"
