// The operations on the grids (edit/ops.h): fills, the RANDOM marker and the randomisers,
// prefabs, the world view's brush, the neighbour links, and the roof and light layers.
#include "edit/ops.h"

#include <algorithm>
#include <cstdlib>

#include "edit/edit.h"
#include "edit/undo.h"
#include "resources/resources.h"
#include "world/world.h"

namespace {

// With no map open both sizes are 0, so loops over the map run zero times and each_square calls
// nothing; LY_Fill has no test of its own and relies on this.
int map_w() { return curmap ? curmap->width : 0; }
int map_h() { return curmap ? curmap->height : 0; }

// Calls f(x, y) for every square of the rectangle that lies on the map, rows outer.
template <class F> void each_square(int x, int y, int w, int h, F f) {
    // Both ends are clipped from the unclipped x and y, so a rectangle hanging over the left edge
    // loses its outside part: x = -2, w = 5 visits columns 0 to 2. A zero or negative size visits
    // nothing.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, map_w()), y1 = std::min(y + h, map_h());
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++) f(xx, yy);
}

// A random tile of the range for square (cx, cy), changed to the left tile where it would repeat
// a neighbour (away from the map's edges).
int random_tile(int left, int cx, int cy, int t) {
    // The upper bounds keep the reads at cx + 1 and cy + 1 on the map. The callers go by rows from
    // the top, so the squares to the right and below may still hold RANDOM_TILE here.
    if (cx > 1 && cy > 1 && cx < map_w() - 1 && cy < map_h() - 1) {
        if (t == ReadMap(cx, cy - 1)) t = left;
        if (t == ReadMap(cx - 1, cy)) t = left;
        if (t == ReadMap(cx + 1, cy)) t = left;
        if (t == ReadMap(cx, cy + 1)) t = left;
    }
    return t;
}

// Every layer number other than LAYER_ROOF is written as light.
void write_layer(int layer, int x, int y, int v) {
    if (layer == LAYER_ROOF)
        WriteRoof(x, y, v);
    else
        WriteLight(x, y, v);
}

}  // namespace

// ---------------------------------------------------------------- tiles

void BG_Fill(int x, int y, int w, int h, int tile) {
    if (!curmap || !curmap->tiles) return;
    each_square(x, y, w, h, [tile](int xx, int yy) { WriteMap(xx, yy, tile); });
    DOC_Notify();
}

// Both ends of the range count, so 3 and 5 turn tiles 3, 4 and 5 into the marker. Returns the
// number of squares turned.
long BG_MakeRandom(int left, int right) {
    long count = 0;
    if (!curmap || !curmap->tiles) return 0;
    for (int yy = 0; yy < map_h(); yy++)
        for (int xx = 0; xx < map_w(); xx++) {
            int t = ReadMap(xx, yy);
            if (t >= left && t <= right) {
                WriteMap(xx, yy, RANDOM_TILE);
                count++;
            }
        }
    DOC_Notify();
    return count;
}

void BG_Randomise(int left, int right) {
    if (!curmap || !curmap->tiles) return;
    // The range includes right: 10 to 13 gives a span of 4, and left + 0..3 reaches 13. It must
    // hold at least one tile, as span is the divisor.
    int span = right - left + 1;
    for (int yy = 0; yy < map_h(); yy++)
        for (int xx = 0; xx < map_w(); xx++)
            if (ReadMap(xx, yy) == RANDOM_TILE) WriteMap(xx, yy, random_tile(left, xx, yy, left + rand() % span));
    DOC_Notify();
}

void BG_Randomise2(int left, int right, int density) {
    if (!curmap || !curmap->tiles) return;
    int span = right - left + 1;
    for (int yy = 0; yy < map_h(); yy++)
        for (int xx = 0; xx < map_w(); xx++)
            if (ReadMap(xx, yy) == RANDOM_TILE) {
                int t = left + rand() % span;
                // The roll is 0 to 99, so density 30 gives the left tile for 31 to 99 (69 rolls in
                // 100) and a random tile for the other 31. The tile is drawn before the roll, so a
                // marker uses two random numbers whatever the outcome.
                if (rand() % 100 > density)
                    WriteMap(xx, yy, left);
                else
                    WriteMap(xx, yy, random_tile(left, xx, yy, t));
            }
    DOC_Notify();
}

void BG_GetPrefab(int x, int y, int cols, int rows, uint16_t prefab[64]) {
    cols = std::min(cols, 8);
    rows = std::min(rows, 8);
    // Cells are stored column by column, always 8 apart: column 2, row 3 is cell 19. Squares off
    // the map give 0, and cells outside cols and rows keep what they held.
    for (int c = 0; c < cols; c++)
        for (int r = 0; r < rows; r++)
            prefab[r + 8 * c] = DOC_OnMap(x + c, y + r) ? (uint16_t)ReadMap(x + c, y + r) : 0;
}

void BG_PutPrefab(int x, int y, int cols, int rows, const uint16_t prefab[64]) {
    if (!curmap || !curmap->tiles) return;
    cols = std::min(cols, 8);
    rows = std::min(rows, 8);
    for (int c = 0; c < cols; c++)
        for (int r = 0; r < rows; r++) {
            // A 0 is no gap: it is put down like any other tile number.
            int t = prefab[r + 8 * c];
            // A prefab written with another project's tile table may name tiles this one lacks.
            if (DOC_OnMap(x + c, y + r) && (t < TItot || t == RANDOM_TILE)) WriteMap(x + c, y + r, t);
        }
    DOC_Notify();
}

void BM_PaintBlock(int x, int y, int size, int tile, int* cx, int* cy) {
    // At the right and bottom edges the block is moved back, not cut: size 10 at x = 95 on a map
    // 100 wide starts at 90. A map smaller than the block shrinks it.
    int bw = std::min<int>(size, map_w()), bh = std::min<int>(size, map_h());
    x = std::min(x, map_w() - bw);
    y = std::min(y, map_h() - bh);
    // The corner is handed back before the test for tiles, so the caller gets it even when nothing
    // is painted.
    if (cx) *cx = x;
    if (cy) *cy = y;
    if (!curmap || !curmap->tiles) return;
    for (int i = 0; i < bh; i++)
        for (int j = 0; j < bw; j++) WriteMap(x + j, y + i, tile);
    DOC_Notify();
}

void BM_SetNeighbour(int side, int number) {
    if (!curmap) return;
    // The order is the side number: 0 north, 1 south, 2 east, 3 west. UN_SetNeighbour tells the
    // side by comparing addresses, so it must get the map's own field, not a copy.
    int32_t* slots[4] = {&curmap->north, &curmap->south, &curmap->east, &curmap->west};
    if (side < 0 || side > 3 || *slots[side] == number) return;
    UN_SetNeighbour(slots[side], number);
    DOC_ChangedAll(MC_LINKS);
    DOC_Notify();
}

// ---------------------------------------------------------------- roof and light layers

int LY_Read(int layer, int x, int y) { return layer == LAYER_ROOF ? ReadRoof(x, y) : ReadLight(x, y); }

void LY_Paint(int layer, int x, int y, int value) {
    if (!DOC_OnMap(x, y)) return;
    write_layer(layer, x, y, value);
    DOC_Notify();
}

void LY_Fill(int layer, int x, int y, int w, int h, int value) {
    each_square(x, y, w, h, [layer, value](int xx, int yy) { write_layer(layer, xx, yy, value); });
    DOC_Notify();
}

// Column-wise like the prefabs, but with the caller's stride and no limit of 8. The stride must be
// at least rows, or columns overwrite each other.
void LY_Copy(int layer, int x, int y, int cols, int rows, uint16_t* clip, int stride) {
    for (int c = 0; c < cols; c++)
        for (int r = 0; r < rows; r++)
            clip[r + stride * c] = DOC_OnMap(x + c, y + r) ? (uint16_t)LY_Read(layer, x + c, y + r) : 0;
}

// Needs the stride used by LY_Copy. Cells falling off the map are skipped, while a copied 0 is
// written as 0.
void LY_Paste(int layer, int x, int y, int cols, int rows, const uint16_t* clip, int stride) {
    for (int c = 0; c < cols; c++)
        for (int r = 0; r < rows; r++)
            if (DOC_OnMap(x + c, y + r)) write_layer(layer, x + c, y + r, clip[r + stride * c]);
    DOC_Notify();
}
