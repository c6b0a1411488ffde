#!/bin/sh
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# into build-fuzz/ (or $FUZZ_BUILD_DIR) and runs each, one after the other on one core, for the
# given number of seconds (default 60) from its kept corpus fuzz/<name>/corpus/ with its
# dictionary. What a run adds goes to a work corpus in $FUZZ_WORK (default a new directory below
# /tmp); the kept corpora are only read, unless --keep is given: then the inputs of the run that
# reach code the kept corpus does not are merged into it (minimised: an input is kept only when it
# reaches an edge of the code that the inputs kept before it do not). Prints each target's executions and executions per second. Exits non-zero when a
# target finds anything (a crash, a leak, undefined behaviour, a time-out, too much memory): the
# input that did it is kept in the work directory, named in the output.
#
# Usage: sh scripts/fuzz.sh [--keep] [seconds] [target...]
#   targets: compiler images ini mapfiles mapround resources stamp (default all)
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
KEEP=0
if [ "${1:-}" = "--keep" ]; then KEEP=1; shift; fi
SECONDS_EACH="${1:-60}"
[ "$#" -gt 0 ] && shift
TARGETS="${*:-compiler images ini mapfiles mapround resources stamp}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ "$JOBS" -gt 8 ]; then JOBS=8; fi

# What building needs, and clang with its runtime libraries (libFuzzer, the sanitizers).
sh "$ROOT/scripts/setup.sh"
missing=""
for p in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DED_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=""
for t in $TARGETS; do names="$names fuzz_$t"; done
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$JOBS" --target $names >/dev/null

WORK="${FUZZ_WORK:-$(mktemp -d /tmp/ed_fuzz.XXXXXX)}"
mkdir -p "$WORK"
# Undefined behaviour is a finding like a crash; leaks are looked for after every input whose
# allocations outnumber its frees.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
failed=""
printf '%-18s %12s %10s %8s\n' target executions "exec/s" added
for t in $TARGETS; do
    bin="$BUILD/fuzz/$t/fuzz_$t"
    kept="$ROOT/fuzz/$t/corpus"
    corpus="$WORK/$t"
    mkdir -p "$corpus" "$kept"
    log="$WORK/$t.log"
    status=0
    "$bin" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -dict="$ROOT/fuzz/$t/$t.dict" -artifact_prefix="$WORK/$t-" "$corpus" "$kept" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
    printf '%-18s %12s %10s %8s\n' "fuzz_$t" "${runs:-?}" "${rate:-?}" "${added:-?}"
    if [ "$status" -ne 0 ]; then
        failed="$failed $t"
        echo "fuzz_$t found something (status $status): see $log and $WORK/$t-*"
        grep -E "^(==[0-9]+==ERROR|SUMMARY|.*runtime error)" "$log" | head -5 || true
        continue
    fi
    if [ "$KEEP" -eq 1 ]; then
        "$bin" -merge=1 -use_counters=0 -rss_limit_mb=2048 -timeout=10 "$kept" "$corpus" >"$WORK/$t.merge.log" 2>&1
    fi
done
if [ -n "$failed" ]; then
    echo "Findings in:$failed (work directory $WORK)"
    exit 1
fi
echo "No findings (work directory $WORK)"
