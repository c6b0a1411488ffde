#!/usr/bin/env python3
"""The demo's terrain of grass, sand and water: its transition tiles and their tile links.

Every transition tile has its four corners (north-west, north-east, south-west, south-east) in one
of two neighbouring terrains, grass and sand or sand and water, and is named by them: "ggss" is
grass in the north and sand in the south. The two tiles whose corners alternate diagonally are
left out. A tile may stand next to another in a direction when the corners they share are the
same terrain; each tile has one tile link that lists exactly those tiles for each of the eight
directions, so the lists hold both ways and the resource reader repairs nothing.

    tools/terrain/terrain_links.py images   # the lines of demo/images.txt for the tiles
    tools/terrain/terrain_links.py sprites  # the sprites section's lines
    tools/terrain/terrain_links.py sequences
    tools/terrain/terrain_links.py tiles
    tools/terrain/terrain_links.py links    # the whole tilelink section's entries
"""
import sys

COLOURS = {"g": ("#2f8f2f", "#4aa84a"), "s": ("#e0c880", "#c8b070"), "w": ("#1030a0", "#3c78e8")}
PURE = {"g": "grass", "s": "sand", "w": "water"}


def tiles():
    out = [(PURE[t], t * 4) for t in "gsw"]
    for a, b in (("g", "s"), ("s", "w")):
        for m in range(1, 15):
            if m in (6, 9):
                continue
            code = "".join(b if m >> i & 1 else a for i in range(4))
            out.append((code, code))
    return out


def meets(a, d, b):
    nw, ne, sw, se = a
    bnw, bne, bsw, bse = b
    return {
        "n": bsw == nw and bse == ne, "s": bnw == sw and bne == se,
        "e": bnw == ne and bsw == se, "w": bne == nw and bse == sw,
        "ne": bsw == ne, "nw": bse == nw, "se": bnw == se, "sw": bne == sw,
    }[d]


def main(what):
    ts = tiles()
    transitions = [t for t in ts if t[0] not in PURE.values()]
    if what == "images":
        for seed, (name, code) in enumerate(transitions, 1):
            cols = " ".join(" ".join(COLOURS[c]) for c in code)
            print(f"tiles/{name}.cel{' ' * (12 - len(name))}cel    32 32  corners {cols} {seed}")
    elif what == "sprites":
        for name, _ in transitions:
            print(f"{name:<15} tiles/{name}.cel")
    elif what == "sequences":
        for name, _ in transitions:
            print(f"quickname {name} {name}")
    elif what == "tiles":
        for name, _ in transitions:
            print(f"name {name}\n    sequence {name}\n    description \"Where terrains meet\"\n")
    elif what == "links":
        for name, code in ts:
            print(f"name {name}\n    tile {name}")
            for d in ("n", "s", "e", "w", "ne", "nw", "se", "sw"):
                for other, ocode in ts:
                    if meets(code, d, ocode):
                        print(f"    {d} {other}")
            print()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "")
