#!/bin/sh
# Installs what is missing, builds the editor and opens it on the demo project of the repository.
# Extra arguments go to the editor (e.g. -map 2).
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
sh "$ROOT/scripts/setup.sh"
sh "$ROOT/scripts/build.sh"
# The demo directory holds editor.ini ("-project demo"); files are looked for under "demo/" first
# and then relative to the current directory, so running from inside demo/ finds them all.
cd "$ROOT/demo"
exec "$BUILD_DIR/ed" "$@"
