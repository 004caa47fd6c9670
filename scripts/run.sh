#!/usr/bin/env bash
# Installs what is missing, builds, installs the plug-in into ~/.vst3 and starts the standalone program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUMVARA_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
LUMVARA_BUILD_DIR="$build" bash "$root/scripts/build.sh" --target Lumvara_VST3 Lumvara_Standalone

artefacts="$build/wrappers/Lumvara_artefacts/${LUMVARA_BUILD_TYPE:-Release}"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Lumvara.vst3"
cp -r "$artefacts/VST3/Lumvara.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Lumvara.vst3"
exec "$artefacts/Standalone/Lumvara"
