// A terrain set for the terrain tests and benchmark: grass, sand and water, and for grass-sand and
// sand-water every tile with its four corners of the two terrains (but the two diagonal ones),
// each with one tile link that lists, for each of the eight directions, the tiles whose corners
// meet its own. The corners are the rule the links encode, so a test can check an arrangement by
// the corners alone, without the links.
#pragma once

#include <string>
#include <vector>

namespace terrain_set {

enum { G = 0, S = 1, W = 2 };

struct Tile {
    std::string name;
    int nw, ne, sw, se;  // the terrain of each corner
};

// The tiles: grass, sand, water, then the transitions.
inline std::vector<Tile> tiles(bool with_water = true) {
    std::vector<Tile> out = {{"grass", G, G, G, G}, {"sand", S, S, S, S}};
    if (with_water) out.push_back({"water", W, W, W, W});
    const char* letter = "gsw";
    int pairs[2][2] = {{G, S}, {S, W}};
    for (int p = 0; p < (with_water ? 2 : 1); p++) {
        int a = pairs[p][0], b = pairs[p][1];
        for (int m = 1; m < 15; m++) {
            if (m == 6 || m == 9) continue;  // the two diagonal ones
            Tile t;
            t.nw = m & 1 ? b : a;
            t.ne = m & 2 ? b : a;
            t.sw = m & 4 ? b : a;
            t.se = m & 8 ? b : a;
            t.name = std::string(1, letter[a]) + letter[b] + "_" + std::to_string(m);
            out.push_back(t);
        }
    }
    return out;
}

// Whether b may stand in direction d (north, south, east, west, north-east, north-west,
// south-east, south-west) of a: the corners they share meet.
inline bool meets(const Tile& a, int d, const Tile& b) {
    switch (d) {
        case 0: return b.sw == a.nw && b.se == a.ne;
        case 1: return b.nw == a.sw && b.ne == a.se;
        case 2: return b.nw == a.ne && b.sw == a.se;
        case 3: return b.ne == a.nw && b.se == a.sw;
        case 4: return b.sw == a.ne;
        case 5: return b.se == a.nw;
        case 6: return b.nw == a.se;
        default: return b.ne == a.sw;
    }
}

// The "tilelink" section's lines for the set (one link a tile, named as the tile).
inline std::string links(const std::vector<Tile>& set) {
    static const char* const keys[8] = {"n", "s", "e", "w", "ne", "nw", "se", "sw"};
    std::string out;
    for (const Tile& a : set) {
        out += "name " + a.name + "\n    tile " + a.name + "\n";
        for (int d = 0; d < 8; d++)
            for (const Tile& b : set)
                if (meets(a, d, b)) out += std::string("    ") + keys[d] + " " + b.name + "\n";
    }
    return out;
}

}  // namespace terrain_set
