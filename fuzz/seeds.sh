#!/bin/sh
# Makes the seed corpora of the fuzz targets in $1/<target>/ (default /dev/shm/ed_fuzz_seeds): the
# demo project's resource script, scripts, map files, pictures and INI file, and the small
# hand-written inputs kept beside each target.
set -e
here=$(cd "$(dirname "$0")" && pwd)
demo="$here/../demo"
out=${1:-/dev/shm/ed_fuzz_seeds}
mkdir -p "$out/fuzz_resources" "$out/fuzz_compiler" "$out/fuzz_mapfiles" "$out/fuzz_images" "$out/fuzz_ini" \
    "$out/fuzz_mapround"

cp "$demo/resource.txt" "$here/resources/seeds/"* "$out/fuzz_resources/"

cp "$demo"/scripts/*.pe "$here/compiler/seeds/"* "$out/fuzz_compiler/"
{ cat "$demo/scripts/system.pe"; printf '\n%%%%file\n'; cat "$demo/scripts/items.pe";
  printf '\n%%%%file\n'; cat "$demo/scripts/people.pe"; } > "$out/fuzz_compiler/all.pe"

# First byte: which file of map 1 (0 map, 1 objects, 2 roof, 3 light): the small map the map
# targets use, and the demo's object files.
n=0
for f in demo0001.map demo0001.mz1 demo0001.mz2 demo0001.mz3; do
  { printf "\\00$n"; cat "$here/common/smallmap/$f"; } > "$out/fuzz_mapfiles/$f"
  n=$((n + 1))
done
for f in "$demo"/*.mz1; do
  { printf "\\001"; cat "$f"; } > "$out/fuzz_mapfiles/demo.$(basename "$f")"
done
cp "$here/common/smallmap/demo0001.mz1" "$out/fuzz_mapround/small.mz1"
for f in "$demo"/*.mz1; do cp "$f" "$out/fuzz_mapround/demo.$(basename "$f")"; done

# First byte: reader in bits 0-2 (0 CEL, 1 PCX, 2 JPEG, 4 light map, 5 cached CEL), depth in bits
# 3-5 (0 8, 1 15, 2 16, 3 24, 4 32 bits).
for f in "$demo"/sprites/* "$demo"/tiles/* "$demo"/roofs/* "$demo"/lights/*; do
  base=$(basename "$f")
  case "$f" in
    *.cel) kinds="0 5";;
    *.pcx) kinds="1";;
    *.jpg) kinds="2";;
  esac
  case "$f" in */lights/*) kinds="4";; esac
  for k in $kinds; do
    for d in 0 2 4; do
      byte=$((d * 8 + k))
      { printf "\\$(printf %03o $byte)"; cat "$f"; } > "$out/fuzz_images/$k.$d.$base"
    done
  done
done

cp "$demo/editor.ini" "$here/ini/seeds/"* "$out/fuzz_ini/"

mkdir -p "$out/fuzz_stamp"
cp "$here/stamp/seeds/"* "$out/fuzz_stamp/"
