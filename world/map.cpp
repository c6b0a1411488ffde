// The current map, square addressing, tile queries and the window grids around the view.
#include "world/world.h"
#include "world/internal.h"
#include "resources/resources.h"
#include "support/options.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

WORLD worldcache;
WORLD* curmap = &worldcache;
int ytab[YTAB_ROWS];
int mapx = 0, mapy = 0;

WindowGrid::WindowGrid() { resize(WINDOW_SIZE, WINDOW_SIZE); }

void WindowGrid::resize(int cols, int rows) {
    if (cols != cols_ || rows != rows_) {
        cols_ = cols;
        rows_ = rows;
        cells_.assign((size_t)cols * rows, nullptr);
    } else {
        clear();
    }
}

// (A plain memset: the grids are cleared at every rebuild of the window.)
void WindowGrid::clear() {
    if (!cells_.empty()) memset((void*)cells_.data(), 0, cells_.size() * sizeof(OBJECT*));
}

WindowGrid solidmap, largemap, decorxmap, decorymap;

// Rebuild number of the window grids; objects written into them remember it (window_gen).
static uint32_t window_generation = 1;
// While held, rebuilds are put off until the hold ends (a batch of drops rebuilds once).
static int window_hold = 0;
static bool window_stale = false;

uint32_t world_changes = 1;
uint32_t world_edits = 1;

// The journal of changed squares: (edit count after the change, square), oldest first. Changes
// from journal_floor on are all in it; a full journal, or a change without a square, starts it
// again from the current count.
namespace {
struct Changed {
    uint32_t edit;
    int32_t square;
};
std::vector<Changed> journal;
uint32_t journal_floor = 1;
constexpr size_t kJournalMax = 1 << 16;

void note_square(long square) {
    world_edits++;
    if (journal.size() >= kJournalMax) {
        journal.clear();
        journal_floor = world_edits;
        return;
    }
    journal.push_back({world_edits, (int32_t)square});
}
}  // namespace

void World_Changed() {
    world_changes++;
    world_edits++;
    journal.clear();
    journal_floor = world_edits;
}

bool World_ChangedSquares(uint32_t since, std::vector<int>* squares) {
    if (since < journal_floor) return false;
    squares->clear();
    auto it = std::upper_bound(journal.begin(), journal.end(), since,
                               [](uint32_t e, const Changed& c) { return e < c.edit; });
    for (; it != journal.end(); ++it) squares->push_back(it->square);
    return true;
}

// What the window grids were last built from: the change count and the view.
namespace {
struct WindowBuilt {
    bool valid;
    uint32_t changes;
    int mapx, mapy, vsw, vsh, width, height;
    OBJECT** objects;
};
WindowBuilt built;

// The squares that a rebuild scans for the current view: columns [*x0, *x1), rows [*y0, *y1).
void scan_range(int* x0, int* y0, int* x1, int* y1) {
    int colstart = mapx - WINDOW_BORDER, rowstart = mapy - WINDOW_BORDER;
    *x0 = colstart < 0 ? 0 : colstart;
    *y0 = rowstart < 0 ? 0 : rowstart;
    *x1 = mapx + VSW + 4;
    *y1 = mapy + VSH + 4;
    if (*x1 > curmap->width) *x1 = curmap->width;
    if (*y1 > curmap->height) *y1 = curmap->height;
    // The scan never leaves the grids (they are sized for the view when they are built).
    if (*x1 > colstart + solidmap.cols()) *x1 = colstart + solidmap.cols();
    if (*y1 > rowstart + solidmap.rows()) *y1 = rowstart + solidmap.rows();
}

bool in_scan(int x, int y) {
    int x0, y0, x1, y1;
    scan_range(&x0, &y0, &x1, &y1);
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

bool window_current() {
    return built.valid && built.changes == world_changes && built.mapx == mapx && built.mapy == mapy &&
           built.vsw == VSW && built.vsh == VSH && curmap && built.objects == curmap->objects &&
           built.width == curmap->width && built.height == curmap->height;
}
}  // namespace

void window_chain_changed(OBJECT** head) {
    if (!curmap || !curmap->objects || curmap->width <= 0 || head < curmap->objects ||
        head >= curmap->objects + (size_t)curmap->width * curmap->height)
        return;
    long i = head - curmap->objects;
    note_square(i);
    if (in_scan((int)(i % curmap->width), (int)(i / curmap->width))) world_changes++;
}

void window_square_changed(int x, int y) {
    if (!curmap || !curmap->objects || x < 0 || y < 0 || x >= curmap->width || y >= curmap->height) {
        World_Changed();
        return;
    }
    note_square(x + (long)ytab[y]);
    if (in_scan(x, y)) world_changes++;
}

void window_object_changed(const OBJECT* obj) {
    // Contents and loose objects are never on the map; an object that only seems to stand on a
    // square (one on the anchor chain keeps its last position) costs a second look, nothing more.
    if (!obj || obj->parent || !curmap || !curmap->objects || obj->x < 0 || obj->y < 0 ||
        obj->x >= curmap->width || obj->y >= curmap->height) {
        world_edits++;
        return;
    }
    note_square(obj->x + (long)ytab[obj->y]);
    if (in_scan(obj->x, obj->y)) world_changes++;
}

void window_update() {
    if (window_hold > 0) {
        window_stale = true;
        return;
    }
    if (!window_current()) gen_largemap();
}

void World_WindowCurrent() { window_update(); }

void window_hold_begin() { window_hold++; }

void window_hold_end() {
    if (--window_hold == 0 && window_stale) gen_largemap();
}

TILE* GetTile(int x, int y) {
    unsigned t = curmap->tiles[x + ytab[y]];
    // A square without a tile, or with a number the tile table does not have, reads as the first tile.
    if (t == NO_TILE || (int)t >= TItot) return &TIlist[0];
    return &TIlist[t];
}

static bool on_map(int x, int y) {
    return curmap && curmap->objects && x >= 0 && y >= 0 && x < curmap->width && y < curmap->height;
}

int isSolid(int x, int y) {
    // (Off the map there is no tile to read: only the window or the chain can answer.)
    bool inside = curmap && x >= 0 && y >= 0 && x < curmap->width && y < curmap->height;
    if (inside && TIlist && TItot > 0 && curmap->tiles && (GetTile(x, y)->flags & IS_SOLID)) return 1;
    int wc = x - mapx + WINDOW_BORDER, wr = y - mapy + WINDOW_BORDER;
    if (x >= mapx && x < mapx + VSW && y >= mapy && y < mapy + VSH && wc < solidmap.cols() &&
        wr < solidmap.rows())
        return solidmap[wc][wr] != nullptr;
    if (!on_map(x, y)) return 0;
    for (OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next)
        if ((o->flags & IS_SOLID) && (o->flags & IS_ON)) return 1;
    return 0;
}

int isDecor(int x, int y) {
    if (!on_map(x, y)) return 0;
    OBJECT* o = curmap->objects[x + ytab[y]];
    if (!o) return 0;
    while (o->next) o = o->next;
    return (o->flags & IS_DECOR) ? 1 : 0;
}

// Writes obj into grid over the rectangle starting at window square (c, r), cut at the window's
// edge. Returns the cut width and height through cw, ch.
static void fill(WindowGrid& grid, OBJECT* obj, int c, int r, const OBJAREA& a, int* cw, int* ch) {
    int c0 = c + a.x, r0 = r + a.y;
    int w = a.w, h = a.h;
    if (c0 + w > grid.cols()) w = grid.cols() - c0;
    if (r0 + h > grid.rows()) h = grid.rows() - r0;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    for (int i = 0; i < w; i++)
        for (int j = 0; j < h; j++) grid[c0 + i][r0 + j] = obj;
    if (w && h) obj->window_gen = window_generation;
    if (cw) *cw = w;
    if (ch) *ch = h;
}

void gen_largemap() {
    if (window_hold > 0) {
        window_stale = true;
        return;
    }
    window_stale = false;
    // The grids cover the view with its borders, and are never smaller than 32 x 32.
    int cols = std::max(WINDOW_SIZE, VSW + WINDOW_BORDER + WINDOW_AFTER);
    int rows = std::max(WINDOW_SIZE, VSH + WINDOW_BORDER + WINDOW_AFTER);
    for (WindowGrid* g : {&largemap, &solidmap, &decorxmap, &decorymap}) g->resize(cols, rows);
    if (++window_generation == 0) window_generation = 1;
    built.valid = false;
    if (!curmap || !curmap->objects) return;
    built = WindowBuilt{true, world_changes, mapx, mapy, VSW, VSH, curmap->width, curmap->height, curmap->objects};

    int colstart = mapx - WINDOW_BORDER, rowstart = mapy - WINDOW_BORDER;
    int x0, y0, x1, y1;
    scan_range(&x0, &y0, &x1, &y1);

    for (int y = y0; y < y1; y++) {
        int r = y - rowstart;
        for (int x = x0; x < x1; x++) {
            int c = x - colstart;
            for (OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next) {
                if (!(o->flags & IS_ON)) continue;
                if (o->flags & IS_LARGE) {
                    bool h = o->curdir > 1;
                    if (o->flags & IS_SOLID) {
                        const OBJAREA& s = h ? o->solid_h : o->solid_v;
                        int cw, ch;
                        fill(solidmap, o, c, r, s, &cw, &ch);
                        fill(largemap, o, c, r, s, nullptr, nullptr);
                        o->w = cw * 32;
                        o->h = ch * 32;
                    }
                    largemap[c][r] = nullptr;
                    fill(largemap, o, c, r, h ? o->active_h : o->active_v, nullptr, nullptr);
                } else if (o->flags & IS_SOLID) {
                    solidmap[c][r] = o;
                    o->window_gen = window_generation;
                }
            }
        }
    }
}

void window_forget(OBJECT* obj) {
    if (obj->window_gen != window_generation) return;
    for (WindowGrid* g : {&solidmap, &largemap, &decorxmap, &decorymap}) {
        OBJECT** cells = &(*g)[0][0];
        for (long i = 0, n = (long)g->cols() * g->rows(); i < n; i++)
            if (cells[i] == obj) cells[i] = nullptr;
    }
}

void window_reset_for_tests() {
    window_hold = 0;
    window_stale = false;
    built.valid = false;
    World_Changed();
}
