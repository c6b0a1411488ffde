#!/bin/sh
# Checks that the subsystem folders stay in their layers: no file of a folder includes a header of
# a folder above it, and no folder's library uses a symbol that only a library above it defines.
#
#     check_layers.sh SOURCE_DIR LAYER:LIBRARY ...    (the layers lowest first)
#
# Prints every breach and exits 1 when there is one; exits 2 when it cannot check.
set -u
if [ $# -lt 2 ]; then
    echo "usage: check_layers.sh SOURCE_DIR LAYER:LIBRARY ..." >&2
    exit 2
fi
root=$1
shift
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

# The layers with their rank (0 lowest), one "name rank library" a line.
count=0
for arg in "$@"; do
    name=${arg%%:*}
    lib=${arg#*:}
    if [ ! -d "$root/$name" ] || [ ! -f "$lib" ]; then
        echo "check_layers: no folder $root/$name or no library $lib" >&2
        exit 2
    fi
    echo "$name $count $lib" >>"$tmp/layers"
    count=$((count + 1))
done

# Include lines: "rank file:line folder/header" for every quoted include.
while read -r name rank lib; do
    find "$root/$name" \( -name '*.h' -o -name '*.cpp' \) | sort | while read -r file; do
        grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
            sed "s|^\([0-9]*\):[^\"]*\"\([^\"]*\)\".*|$rank ${file#"$root"/}:\1 \2|"
    done
done <"$tmp/layers" >"$tmp/includes"
awk 'NR == FNR { rank[$1] = $2; next }
     { split($3, part, "/"); up = part[1]; split($2, own, "/") }
     (up in rank) && rank[up] > $1 { print $2 ": includes " $3 ", a header of " up "/, which is above " own[1] "/" }' \
    "$tmp/layers" "$tmp/includes" >"$tmp/breaches"

# Symbols: the strong global definitions of each library, then each library's undefined symbols.
while read -r name rank lib; do
    nm -g --defined-only "$lib" >"$tmp/defined" && nm -A -g --undefined-only "$lib" >"$tmp/undefined" || exit 2
    awk -v r="$rank" -v n="$name" 'NF == 3 && $2 ~ /^[TDBRGS]$/ { print "D", r, n, $3 }' "$tmp/defined"
    awk -v r="$rank" -v n="$name" '{ obj = $1; sub(/:$/, "", obj); sub(/.*:/, "", obj); print "U", r, n, $NF, obj }' "$tmp/undefined"
done <"$tmp/layers" >"$tmp/symbols" || exit 2
# Two passes over the list: the definitions first, then the uses.
awk 'NR == FNR { if ($1 == "D" && !($4 in owner)) { owner[$4] = $3; orank[$4] = $2 } next }
     $1 == "U" && ($4 in owner) && orank[$4] > $2 { print $3 "/" $5 ": uses " $4 " from " owner[$4] "/, which is above " $3 "/" }' \
    "$tmp/symbols" "$tmp/symbols" | sort -u | c++filt >>"$tmp/breaches"

if [ -s "$tmp/breaches" ]; then
    cat "$tmp/breaches"
    echo "check_layers: $(wc -l <"$tmp/breaches") breach(es) of the layer order (README, layout of the source)"
    exit 1
fi
echo "check_layers: $(wc -l <"$tmp/includes") include lines and the libraries of $count layers keep the layer order"
