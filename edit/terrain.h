// Terrain from the project's tile links: a brush that paints a tile and repairs the squares around
// it so that every neighbouring pair is allowed, the generation of a whole rectangle by a
// constraint solver, and the check of a rectangle against the links.
//
// A square's tile "has" every tile link whose tile is that tile type (none, one or several). Two
// neighbouring squares are allowed in direction d (TL_N ... TL_SW of resources/resources.h) when
// some link of the first lists some link of the second in its list for d; the resource reader
// makes every relation hold both ways. A square whose tile has no link constrains nothing and is
// never changed here. Every change goes through the core's writers (one undo step per action, as
// the caller's step) and each action ends with the notice.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The square offset of each direction: north is up (y - 1), east is right (x + 1).
extern const int TR_DX[8], TR_DY[8];
// The direction's name as the check reports it ("north", "north-east" ...).
const char* TR_DirName(int dir);

// The rules are gathered from the tile and tile-link tables when first needed and again whenever
// the tables change size; TR_Forget drops them (after the resources were read again).
void TR_Forget();
// 1 when the tile has a tile link.
int TR_HasLinks(int tile);
// 1 when tile b may stand in direction dir of tile a (also when either has no link).
int TR_Allowed(int a, int dir, int b);
// The tile links in their order (numbers 1 .. TLtot - 1): their names, for the brush's list.
std::vector<std::string> TR_LinkNames();

// ---------------------------------------------------------------- the brush

// One stroke of the brush: the squares it painted (kept as they are by the repairs that follow)
// and the squares of the stroke and its reach whose links are broken after it (to be outlined
// until the next stroke), both as x + y * width.
struct TerrainStroke {
    std::set<int> painted;
    std::set<int> broken;
    int repairs = 0;      // squares changed around the painted ones
    int unrepaired = 0;   // painted squares around which no allowed arrangement existed
};

// How far from the stroke the repair may change squares.
constexpr int TR_REACH = 3;

// Paints square (x, y) with `tile` and, when the tile has a link, changes squares around it that
// are not squares of the stroke, never farther than TR_REACH, so that every pair of neighbouring
// squares inside the stroke and that reach is allowed: as near as possible (the ring at distance
// 1 first, then 2, then 3, each fitting the squares beyond it) and as few as possible (the fewest
// squares changed, then the nearest). When no ring fits the squares beyond it (they break the
// links themselves, say), the arrangement within the reach that breaks the fewest links with the
// squares beyond (but the stroke's) is taken. Squares whose tiles have no link are never changed
// and constrain nothing. The same map and stroke give the same squares. Returns 1 when repaired;
// 0 when no allowed arrangement exists within the reach: then only the square is painted. Either
// way stroke->broken is brought up to date and each outcome that leaves links broken has a line in
// the boot log. Off the map: nothing, 1.
int TR_Paint(TerrainStroke* stroke, int x, int y, int tile);

// ---------------------------------------------------------------- generating

// A hash of 32 bits that spreads every input bit over the whole value: the seeds' mixer.
uint32_t TR_Mix(uint32_t h);

// Fills the rectangle (cut to the map) with tiles that have links so that every pair of
// neighbouring squares inside it, and between it and the squares around it, is allowed: a
// constraint solver (the square with the fewest possible tiles first, ties and tiles chosen by
// the seed, propagation to the neighbours, backtracking, restarts with the seed's next values).
// Squares whose tiles have no link are left as they are. Returns 1 when done; 0 when no
// arrangement exists (the map is left unchanged and *unsatisfied lists the squares, x + y * width,
// that could not be satisfied).
int TR_Generate(int x, int y, int w, int h, uint32_t seed, std::vector<int>* unsatisfied);

// ---------------------------------------------------------------- checking

struct TerrainFault {
    int x, y;          // the square
    int dir;           // the neighbour's direction
    int tile, other;   // the two tiles
};
// Every square of the rectangle (cut to the map) whose tile is not allowed with one of its
// neighbours (a pair that breaks the links makes both its squares faults), once, with the first
// such neighbour in the order east, south, west, north, south-east, south-west, north-east,
// north-west; in rows from the top, each from the left.
void TR_Check(int x, int y, int w, int h, std::vector<TerrainFault>* faults);

// The warnings of the project check for the open map (curmap): one a square that TR_Check finds
// on the whole map, "tile links: square X,Y (tile 'grass') and its east neighbour (tile 'water')
// have no allowed link", the first `limit` of them, then, when there are more, one line "tile
// links: N more squares have no allowed link with a neighbour". Empty when every link is kept.
std::vector<std::string> TR_CheckLines(int limit = 100);
