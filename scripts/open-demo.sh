#!/bin/sh
# Installs what is missing, builds the editor and opens it on the demo project of the repository.
# Extra arguments go to the editor (e.g. -map 2 -vx); without any, the editor opens in a window at
# the desktop's colour depth (-vx), as large as the desktop allows (-screen auto), instead of asking
# for a video mode.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
sh "$ROOT/scripts/setup.sh"
sh "$ROOT/scripts/build.sh"
# The demo directory holds editor.ini ("-project demo"); files are looked for under "demo/" first
# and then relative to the current directory, so running from inside demo/ finds them all.
cd "$ROOT/demo"
if [ "$#" -eq 0 ]; then set -- -vx -screen auto; fi
exec "$BUILD_DIR/ed" "$@"
