#!/usr/bin/env bash
# Sets up what is missing, builds the game and what `cmake --install` puts
# beside it (the catalogues, the icons, the manual page), and starts the game in the folder
# this script was started from, so that the printout (LPT1.TXT) lands there.
#
#   bash tools/play.sh            from any folder
#   bash tools/play.sh --build    builds only
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
source=$PWD
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vornadeli install-files
[[ ${1:-} == --build ]] && exit 0
cd "$caller"
exec "$source/build/vornadeli"
