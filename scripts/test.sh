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
# Every test runs once: a GUI test waits for what each of its steps shows (a screen change, a
# boot-log line, a file), so a loaded machine makes it slower, not failing.
ctest --output-on-failure -j "$JOBS" --timeout 300
