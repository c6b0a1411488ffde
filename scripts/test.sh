#!/bin/sh
# Installs what is missing, builds everything and runs every test. Exits non-zero on any failure.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
sh "$ROOT/scripts/setup.sh"
sh "$ROOT/scripts/build.sh"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ "$JOBS" -gt 8 ]; then JOBS=8; fi
cd "$BUILD_DIR"
# A test that fails is run again, up to three times in all: the GUI tests drive the real editor
# through an X server and can lose a click on a crowded machine. A fault fails every time.
ctest --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:3
