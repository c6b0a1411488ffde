#!/bin/bash
# Mutation testing: each mutation of tests/mutations.txt (one line of the product's code replaced by
# a small fault) is applied in a scratch copy of the repository, built, run against the tests that
# could catch it and reverted; a mutation no test notices "survives". The report gives per folder
# (layer) the mutants killed and the survivors, with the reason each mutation was written for.
#
# Usage: sh scripts/mutate.sh [-j WORKERS] [-t TESTJOBS] [-k] [-o DIR] [PATTERN]
#   -j N   scratch copies working at once (default 2), each with its own build
#   -t N   parallel build and test jobs of one copy (default 2)
#   -k     keep the scratch copies (and their builds) for the next run: only what changed since is
#          copied and rebuilt
#   -o DIR where the scratch copies, the logs and the report go (default /tmp/ed-mutate)
#   PATTERN  run only the mutations whose file or reason contains it (grep -F)
#
# For each mutant: the mutated file is written (only it is recompiled; the libraries and programs
# that use it are linked again), then the tests that need no X display and can reach the code run:
# those of the test programs that link the mutated file's library, and those that run the real
# `ed` (it links every library); the first failure ends the run (killed). When none fails and the
# mutation names GUI tests (a CTest regular expression), those run next. A test that runs past its
# time limit counts as a failure too (a mutant that hangs is caught).
#
# A mutation whose line is no longer in its file (the code changed under it) is reported as stale,
# as is one whose line occurs less often than its "@N" says; stale mutations are never skipped
# silently and make the exit status 1. Exit status 0: no stale mutation and at least 90% of the
# mutants killed in every layer (mutants judged equivalent apart); 1 otherwise; 2 when the
# unmutated build fails or its tests do not pass.
set -u

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
LIST="$ROOT/tests/mutations.txt"
WORKERS=2
TJOBS=2
KEEP=0
OUT=/tmp/ed-mutate
PATTERN=""
TARGET=90

while [ $# -gt 0 ]; do
    case "$1" in
        -j) WORKERS="$2"; shift 2 ;;
        -t) TJOBS="$2"; shift 2 ;;
        -k) KEEP=1; shift ;;
        -o) OUT="$2"; shift 2 ;;
        -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
        -*) echo "mutate.sh: unknown option $1" >&2; exit 2 ;;
        *) PATTERN="$1"; shift ;;
    esac
done
case "$WORKERS$TJOBS" in *[!0-9]*) echo "mutate.sh: -j and -t take numbers" >&2; exit 2 ;; esac
[ "$WORKERS" -ge 1 ] && [ "$TJOBS" -ge 1 ] || { echo "mutate.sh: -j and -t take numbers of 1 or more" >&2; exit 2; }

START=$(date +%s)
mkdir -p "$OUT"
RESULTS="$OUT/results"
rm -rf "$RESULTS"
mkdir -p "$RESULTS"

# ---------------------------------------------------------------- the list
# A line: FILE[@N] <tab> LINE <tab> REPLACEMENT <tab> GUI-TESTS <tab> REASON. LINE is the line's
# text without its indentation (the first line of the file holding it, or the Nth with @N);
# REPLACEMENT takes its place with the same indentation (empty: the line removed); GUI-TESTS is a
# CTest regular expression of the GUI tests to run when the others miss it, or "-". A REASON that
# starts with "equivalent:" marks a mutant judged to change no behaviour. "#" starts a comment line.
ENTRIES="$OUT/entries"
grep -v '^[[:space:]]*#' "$LIST" | grep -v '^[[:space:]]*$' > "$ENTRIES.all"
if [ -n "$PATTERN" ]; then
    awk -F'\t' -v p="$PATTERN" 'index($1, p) || index($5, p)' "$ENTRIES.all" > "$ENTRIES"
else
    cp "$ENTRIES.all" "$ENTRIES"
fi
TOTAL=$(wc -l < "$ENTRIES")
if [ "$TOTAL" -eq 0 ]; then echo "mutate.sh: no mutations to run" >&2; exit 2; fi
bad=$(awk -F'\t' 'NF != 5 { print NR": "$0 }' "$ENTRIES")
if [ -n "$bad" ]; then echo "mutate.sh: lines of $LIST without five fields:" >&2; echo "$bad" >&2; exit 2; fi

# The line number of mutation entry $1 in source tree $2 ("" when stale), via awk on the stripped
# text; "@N" picks the Nth occurrence.
locate() {
    local target file nth text
    target=$(sed -n "${1}p" "$ENTRIES" | cut -f1)
    text=$(sed -n "${1}p" "$ENTRIES" | cut -f2)
    file=${target%@*}
    nth=1
    [ "$file" != "$target" ] && nth=${target##*@}
    [ -f "$2/$file" ] || return 0
    T="$text" awk -v nth="$nth" '
        { s = $0; sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s)
          if (s == ENVIRON["T"] && ++seen == nth) { print NR; exit } }' "$2/$file"
}

# Writes the mutant of entry $1 into source tree $2 (line $3).
apply() {
    local target file repl
    target=$(sed -n "${1}p" "$ENTRIES" | cut -f1)
    repl=$(sed -n "${1}p" "$ENTRIES" | cut -f3)
    file=${target%@*}
    R="$repl" awk -v at="$3" '
        NR == at { match($0, /^[ \t]*/); print substr($0, 1, RLENGTH) ENVIRON["R"]; next } { print }' \
        "$2/$file" > "$2/$file.mutant" && cat "$2/$file.mutant" > "$2/$file" && rm -f "$2/$file.mutant"
}

# Every mutation checked against the repository first: stale ones are reported, not run.
: > "$OUT/stale"
for i in $(seq 1 "$TOTAL"); do
    if [ -z "$(locate "$i" "$ROOT")" ]; then
        echo "$i" >> "$OUT/stale"
    fi
done

# ---------------------------------------------------------------- the scratch copies
# A copy of every file git knows of (committed or not, untracked files that are not ignored too).
copy_tree() {
    local dst="$1"
    mkdir -p "$dst"
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard) |
        (cd "$ROOT" && xargs -0 cp -p --parents -t "$dst" 2>/dev/null)
    # Files that git knows but that are gone from the work tree are simply absent.
    return 0
}

# Brings copy $1 up to date with the repository: files that differ are copied again.
refresh_tree() {
    local dst="$1" f
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard) | while IFS= read -r -d '' f; do
        [ -f "$ROOT/$f" ] || continue
        if ! cmp -s "$ROOT/$f" "$dst/$f"; then mkdir -p "$(dirname "$dst/$f")"; cp -p "$ROOT/$f" "$dst/$f"; fi
    done
}

setup_worker() {
    local w="$OUT/w$1"
    if [ "$KEEP" -eq 1 ] && [ -d "$w/src" ]; then
        refresh_tree "$w/src"
    else
        rm -rf "$w"
        copy_tree "$w/src"
    fi
    cmake -S "$w/src" -B "$w/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$w/configure.log" 2>&1 &&
        cmake --build "$w/build" -j "$TJOBS" > "$w/build.log" 2>&1
}

# The tests of a build by number, with the program each runs: "NUMBER PROGRAM NAME LABELS".
test_table() {
    local build="$1"
    (cd "$build" && ctest -N -V 2>/dev/null) | awk '
        /^[0-9]+: Test command: / { n = $1; sub(":", "", n); prog[n] = $4; next }
        /^  Test +#[0-9]+: / { n = $2; sub("#", "", n); sub(":", "", n); name = $3; print n, prog[n], name }' \
        > "$build/../tests.table"
    (cd "$build" && ctest -N -L gui 2>/dev/null) | awk '/^  Test +#[0-9]+: / { n = $2; sub("#", "", n); sub(":", "", n); print n }' \
        > "$build/../gui.table"
}

# The numbers of the non-GUI tests that can reach library $2 in worker $1: those of the programs
# linking it and of the programs that run the real editor.
tests_for() {
    local w="$OUT/w$1" lib="libed_$2.a" progs prog
    progs=$(cd "$w/build" && grep -l "$lib" $(find . -name link.txt -path '*CMakeFiles*') 2>/dev/null |
            sed 's|/CMakeFiles/\([^/]*\)\.dir/link.txt$|/\1|')
    : > "$w/wanted"
    for prog in $progs; do echo "$w/build/${prog#./}" >> "$w/wanted"; done
    # The programs that start the real editor without a display.
    for prog in tests/startup/startup_tests tests/check/check_tests tests/render/render_tests; do echo "$w/build/$prog" >> "$w/wanted"; done
    awk 'NR == FNR { gui[$1] = 1; next } FILENAME == ARGV[2] { want[$1] = 1; next }
         !($1 in gui) && ($2 in want) { printf "%s,", $1 }' "$w/gui.table" "$w/wanted" "$w/tests.table" | sed 's/,$//'
}

# The first test that failed in a log, by name.
first_failure() {
    grep -E '\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|\*\*\*Not Run|Failed  ' "$1" | grep -v '(Disabled)' | head -1 |
        sed -e 's/^ *[0-9]*\/[0-9]* *//' -e 's/ \.\.*/ /' -e 's/  */ /g' | cut -c1-150
}

# The layer (library) of a source file: its top folder.
layer_of() { echo "${1%%/*}"; }

run_one() {
    local wid="$1" i="$2" w="$OUT/w$1" target file line gui reason layer t0 status detail nums log
    target=$(sed -n "${i}p" "$ENTRIES" | cut -f1)
    gui=$(sed -n "${i}p" "$ENTRIES" | cut -f4)
    file=${target%@*}
    layer=$(layer_of "$file")
    t0=$(date +%s)
    log="$RESULTS/$i.log"
    line=$(locate "$i" "$w/src")
    if [ -z "$line" ]; then
        echo "$i stale 0 $layer" > "$RESULTS/$i"
        return
    fi
    apply "$i" "$w/src" "$line"
    status=""
    if ! cmake --build "$w/build" -j "$TJOBS" > "$log" 2>&1; then
        status=nobuild; detail="the mutant does not compile: fix the mutation"
    else
        nums=$(tests_for "$wid" "$layer")
        if [ -n "$nums" ] && ! (cd "$w/build" && ctest -I "0,0,0,$nums" -j "$TJOBS" --timeout 60 --stop-on-failure \
                --output-on-failure >> "$log" 2>&1); then
            status=killed; detail=$(first_failure "$log")
        elif [ "$gui" != "-" ]; then
            if ! (cd "$w/build" && ctest -R "$gui" -L gui -j "$TJOBS" --timeout 300 --stop-on-failure \
                    --output-on-failure > "$log.gui" 2>&1); then
                status=killed; detail="GUI: $(first_failure "$log.gui")"
            elif grep -q "No tests were found" "$log.gui"; then
                status=nobuild; detail="no GUI test matches $gui: fix the mutation"
            fi
            cat "$log.gui" >> "$log"
            rm -f "$log.gui"
        fi
    fi
    [ -z "$status" ] && status=survived && detail=""
    # Reverted: the file as the repository has it (recompiled by the next build).
    cp -p "$ROOT/$file" "$w/src/$file"
    touch "$w/src/$file"
    echo "$i $status $(( $(date +%s) - t0 )) $layer $detail" > "$RESULTS/$i"
}

worker() {
    local wid="$1" i
    for i in $(seq 1 "$TOTAL"); do
        [ $(( (i - 1) % WORKERS + 1 )) -eq "$wid" ] || continue
        grep -qx "$i" "$OUT/stale" && { echo "$i stale 0 $(layer_of "$(sed -n "${i}p" "$ENTRIES" | cut -f1 | sed 's/@.*//')")" > "$RESULTS/$i"; continue; }
        run_one "$wid" "$i"
        printf '.' >&2
    done
}

echo "mutate.sh: $TOTAL mutations, $(wc -l < "$OUT/stale") stale; $WORKERS scratch copies in $OUT" >&2
pids=""
for wid in $(seq 1 "$WORKERS"); do
    setup_worker "$wid" &
    pids="$pids $!"
done
ok=1
for p in $pids; do wait "$p" || ok=0; done
if [ "$ok" -ne 1 ]; then
    echo "mutate.sh: the unmutated copy does not build (see $OUT/w*/build.log)" >&2
    exit 2
fi
for wid in $(seq 1 "$WORKERS"); do test_table "$OUT/w$wid/build"; done

# The unmutated tests must pass, or every mutant would count as killed: the non-GUI tests and
# every GUI test the list names.
echo "mutate.sh: the unmutated tests" >&2
if ! (cd "$OUT/w1/build" && ctest -LE gui -j "$TJOBS" --timeout 120 > "$OUT/baseline.log" 2>&1); then
    echo "mutate.sh: the tests fail without any mutation (see $OUT/baseline.log)" >&2
    exit 2
fi
guis=$(cut -f4 "$ENTRIES" | grep -v '^-$' | sort -u | paste -sd'|')
for g in $(cut -f4 "$ENTRIES" | grep -v '^-$' | sort -u); do
    if [ "$(cd "$OUT/w1/build" && ctest -N -L gui -R "$g" | awk '/^Total Tests:/ { print $3 }')" = "0" ]; then
        echo "mutate.sh: no GUI test matches \"$g\" (tests/mutations.txt)" >&2
        exit 2
    fi
done
if [ -n "$guis" ] && ! (cd "$OUT/w1/build" && ctest -R "$guis" -L gui -j "$TJOBS" --timeout 300 >> "$OUT/baseline.log" 2>&1); then
    echo "mutate.sh: the GUI tests the list names fail without any mutation (see $OUT/baseline.log)" >&2
    exit 2
fi
BASE_T=$(( $(date +%s) - START ))

pids=""
for wid in $(seq 1 "$WORKERS"); do
    worker "$wid" &
    pids="$pids $!"
done
for p in $pids; do wait "$p"; done
echo >&2

# ---------------------------------------------------------------- the report
REPORT="$OUT/report.txt"
{
    echo "Mutation testing of $(cd "$ROOT" && git rev-parse --short HEAD 2>/dev/null || echo '?'): $TOTAL mutations"
    printf '%-10s %7s %7s %9s %10s %6s %7s\n' layer mutants killed survived equivalent stale killed%
    for i in $(seq 1 "$TOTAL"); do
        r=$(cat "$RESULTS/$i" 2>/dev/null || echo "$i missing 0 ?")
        reason=$(sed -n "${i}p" "$ENTRIES" | cut -f5)
        case "$reason" in equivalent:*) eq=1 ;; *) eq=0 ;; esac
        echo "$r" | awk -v eq="$eq" '{ print $4, $2, eq }'
    done | awk -v target="$TARGET" '
        { layer[$1] = 1; n[$1]++; if ($2 == "stale") st[$1]++; else if ($3 == 1) eqv[$1]++;
          else if ($2 == "killed") k[$1]++; else if ($2 == "survived") s[$1]++; else miss[$1]++ }
        # (miss: a mutant that did not compile, or has no result: the list needs fixing)
        END {
          bad = 0
          for (l in layer) {
            counted = k[l] + s[l]
            pct = counted ? 100 * k[l] / counted : 100
            printf "%-10s %7d %7d %9d %10d %6d %6.1f%%%s\n", l, n[l], k[l], s[l], eqv[l], st[l], pct,
                   pct < target ? "   below the target" : ""
            tk += k[l]; ts += s[l]; te += eqv[l]; tst += st[l]; tn += n[l]
            if (pct < target || st[l] > 0 || miss[l] > 0) bad = 1
          }
          printf "%-10s %7d %7d %9d %10d %6d %6.1f%%\n", "all", tn, tk, ts, te, tst, (tk + ts) ? 100 * tk / (tk + ts) : 100
          exit bad }' > "$OUT/summary"
    echo $? > "$OUT/summary.status"
    sort "$OUT/summary" | grep -v '^all ' ; grep '^all ' "$OUT/summary"
    echo
    echo "Survivors (no test failed):"
    for i in $(seq 1 "$TOTAL"); do
        set -- $(cat "$RESULTS/$i" 2>/dev/null)
        [ "${2:-}" = survived ] || continue
        e=$(sed -n "${i}p" "$ENTRIES")
        printf '  #%s %s: "%s" -> "%s"\n      %s\n' "$i" "$(echo "$e" | cut -f1)" "$(echo "$e" | cut -f2)" \
            "$(echo "$e" | cut -f3)" "$(echo "$e" | cut -f5)"
    done
    echo
    echo "Not run (the mutant does not compile, or its GUI tests match no test: fix the mutation):"
    for i in $(seq 1 "$TOTAL"); do
        set -- $(cat "$RESULTS/$i" 2>/dev/null || echo "$i missing")
        case "${2:-}" in nobuild|missing) ;; *) continue ;; esac
        shift 4 2>/dev/null
        e=$(sed -n "${i}p" "$ENTRIES")
        printf '  #%s %s: "%s" -> "%s" (%s)\n' "$i" "$(echo "$e" | cut -f1)" "$(echo "$e" | cut -f2)" "$(echo "$e" | cut -f3)" "$*"
    done
    echo
    echo "Stale (the line is no longer in its file: fix the mutation):"
    for i in $(cat "$OUT/stale"); do
        e=$(sed -n "${i}p" "$ENTRIES")
        printf '  #%s %s: "%s"\n' "$i" "$(echo "$e" | cut -f1)" "$(echo "$e" | cut -f2)"
    done
    echo
    echo "Killed by:"
    for i in $(seq 1 "$TOTAL"); do
        set -- $(cat "$RESULTS/$i" 2>/dev/null)
        [ "${2:-}" = killed ] || continue
        shift 4
        printf '  #%s %s: %s\n' "$i" "$(sed -n "${i}p" "$ENTRIES" | cut -f1)" "$*"
    done
    echo
    echo "Time: $(( $(date +%s) - START )) s in all ($BASE_T s for the copies, their builds and the unmutated tests), $WORKERS scratch copies of $TJOBS jobs"
} > "$REPORT"
cat "$REPORT"
status=$(cat "$OUT/summary.status")
[ "$KEEP" -eq 1 ] || rm -rf "$OUT"/w*
[ -s "$OUT/stale" ] && exit 1
exit "$status"
