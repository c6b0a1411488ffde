#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ (or
# $SANITIZE_BUILD_DIR) and runs every test that needs no X display (ctest label "gui" excluded)
# with leak checking on; then the session of the sanitized editor in Xvfb through every mode
# (label "sanitized-gui"), which fails on any report the editor's sanitizers write. Any memory
# error, leak or undefined behaviour fails its test. Exits non-zero on any failure.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ "$JOBS" -gt 8 ]; then JOBS=8; fi
sh "$ROOT/scripts/setup.sh"
# -O1 keeps the instrumented build quick to run; the debug information names every frame.
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DED_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g"
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS UBSAN_OPTIONS
ctest --output-on-failure -j "$JOBS" --timeout 600 -LE gui
# (The editor of the session writes its reports to files of its own, which the test reads.)
ctest --output-on-failure --timeout 900 -L sanitized-gui
