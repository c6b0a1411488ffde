// The window grids around the view (solidmap, largemap ...) and how they are kept current.
//
// A rebuild writes every scanned square in turn, rows first, and within a square its chain in
// order: a live large object writes its solid rectangle (solid ones) into solidmap and largemap,
// clears its own cell of largemap and writes its active rectangle into largemap; a live solid
// object that is not large marks its own cell of solidmap. What a square leaves is kept as its
// summary: its live large objects and last live solid small object in chain order, and the net
// writes they make (the last write into each cell). A rebuild writes the summaries of the scanned
// squares, and the chain functions keep the summaries current as objects come and go: appending
// adds an object's writes, taking away one whose writes were all overwritten changes nothing, and
// anything else has the net writes worked out again from the summary at the next rebuild, or the
// whole summary from the chain when it could no longer be told. So neither a rebuild nor a change
// costs time for the objects of a crowded square that the grids never show.
#include "world/world.h"
#include "world/internal.h"
#include "support/options.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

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

void WindowGrid::clear() { std::fill(cells_.begin(), cells_.end(), nullptr); }

WindowGrid solidmap, largemap, decorxmap, decorymap;

namespace {

// Rebuild number of the window grids; objects written into them remember it (window_gen).
uint32_t window_generation = 1;
// While held, rebuilds are put off until the hold ends (a batch of drops rebuilds once).
int window_hold = 0;
bool window_stale = false;

// What the window grids were last built from: the view and the map. They are rebuilt when the
// view or the map changed, or when `stale` says something they are made of changed.
struct WindowBuilt {
    bool valid;
    int mapx, mapy, vsw, vsh, width, height;
    OBJECT** objects;
};
WindowBuilt built;
bool stale = true;

// The grids' size (every grid has the size of solidmap): a window cell is column * rows() + row.
int grid_rows() { return solidmap.rows(); }
int grid_cells() { return solidmap.cols() * solidmap.rows(); }

// A cell's final value after a square's writes: grid 0 solidmap, 1 largemap.
struct Write {
    uint32_t cell;   // column * rows + row
    uint8_t grid;
    OBJECT* obj;
};

struct Summary {
    long square = -1;             // the square described (x + ytab[y]), -1 for none
    OBJECT* solid = nullptr;      // the last live solid object that is not large
    size_t solid_at = 0;          // the entries of `larges` before it
    std::vector<OBJECT*> larges;  // the live large objects in chain order (null: taken out)
    size_t first = 0;             // larges before it are all null
    size_t holes = 0;             // null entries of larges
    std::vector<Write> net;       // the writes the square leaves
    bool net_stale = false;       // net is to be worked out again
    std::vector<OBJECT*> sized;   // large objects whose size the next rebuild sets
};
// By window cell (column * rows + row of the window of the view of the last rebuild), as many
// as the grids have cells.
std::vector<Summary> summaries;
// Every large object put into a summary's list notes the current round (window_listed); an
// object that does not is in none, which spares the look through a crowded square's list.
uint32_t listing_round = 1;

void list_large(Summary* s, OBJECT* o, size_t at) {
    s->larges.insert(s->larges.begin() + (long)at, o);
    o->window_listed = listing_round;
}

bool is_large(const OBJECT* o) { return (o->flags & IS_ON) && (o->flags & IS_LARGE); }
bool is_solid_small(const OBJECT* o) {
    return (o->flags & IS_ON) && !(o->flags & IS_LARGE) && (o->flags & IS_SOLID);
}
bool counts(const OBJECT* o) { return is_large(o) || is_solid_small(o); }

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
    return built.valid && !stale && built.mapx == mapx && built.mapy == mapy && built.vsw == VSW &&
           built.vsh == VSH && curmap && built.objects == curmap->objects && built.width == curmap->width &&
           built.height == curmap->height;
}

// The square of a chain head in the map's grid, or -1.
long square_of(OBJECT** head) {
    if (!curmap || !curmap->objects || curmap->width <= 0 || head < curmap->objects ||
        head >= curmap->objects + (size_t)curmap->width * curmap->height)
        return -1;
    return head - curmap->objects;
}

void forget(Summary* s) {
    s->square = -1;
    s->larges.clear();
    s->net.clear();
    s->sized.clear();
}

void forget_all() {
    for (Summary& s : summaries) s.square = -1;
    if (++listing_round == 0) listing_round = 1;
    stale = true;
}

// The summaries match the grids' size (grids of another size: all forgotten).
void size_summaries() {
    if ((long)summaries.size() == grid_cells()) return;
    summaries.assign((size_t)grid_cells(), Summary{});
    forget_all();
}

// The summaries describe squares by their cell in the view of the last rebuild: once the view or
// the map is another, they are all forgotten.
void sync_view() {
    if (built.valid && (built.mapx != mapx || built.mapy != mapy || built.vsw != VSW || built.vsh != VSH ||
                        built.objects != curmap->objects || built.width != curmap->width ||
                        built.height != curmap->height)) {
        forget_all();
        built.valid = false;
    }
}

// The summary kept for square i when it lies in the scan of the current view (whether or not it
// describes the square yet), else null. *cell is its window cell.
Summary* slot_of(long i, int* cell = nullptr) {
    sync_view();
    size_summaries();
    int x = (int)(i % curmap->width), y = (int)(i / curmap->width);
    if (!in_scan(x, y)) return nullptr;
    int c = x - (mapx - WINDOW_BORDER), r = y - (mapy - WINDOW_BORDER);
    int k = c * grid_rows() + r;
    if (cell) *cell = k;
    return &summaries[(size_t)k];
}

// ---------------------------------------------------------------- a square's writes

// The cells of rectangle a of an object on window cell (c, r), cut at the window's edge.
struct Rect {
    int c0, r0, w, h;
};
Rect cut(int c, int r, const OBJAREA& a) {
    Rect t{c + a.x, r + a.y, a.w, a.h};
    if (t.c0 + t.w > solidmap.cols()) t.w = solidmap.cols() - t.c0;
    if (t.r0 + t.h > solidmap.rows()) t.h = solidmap.rows() - t.r0;
    if (t.w < 0) t.w = 0;
    if (t.h < 0) t.h = 0;
    return t;
}

// Calls put(grid, cell, obj) for every write of large object o on window cell (c, r), in order.
template <class Put>
void large_writes(OBJECT* o, int c, int r, Put put) {
    bool h = o->curdir > 1;
    const int rows = grid_rows();
    auto rect = [&](int grid, const Rect& t) {
        for (int i = 0; i < t.w; i++)
            for (int j = 0; j < t.h; j++) put(grid, (t.c0 + i) * rows + t.r0 + j, o);
    };
    if (o->flags & IS_SOLID) {
        Rect s = cut(c, r, h ? o->solid_h : o->solid_v);
        rect(0, s);
        rect(1, s);
    }
    put(1, c * rows + r, nullptr);
    rect(1, cut(c, r, h ? o->active_h : o->active_v));
}

// Puts a write into the net writes, over the cell's earlier one.
void net_put(std::vector<Write>& net, int grid, int cell, OBJECT* obj) {
    for (Write& w : net)
        if (w.cell == (uint32_t)cell && w.grid == grid) {
            w.obj = obj;
            return;
        }
    net.push_back(Write{(uint32_t)cell, (uint8_t)grid, obj});
}

// The net writes of s, worked out from its objects in order.
void work_out(Summary* s, int cell) {
    // (Kept between calls: every entry written is unmarked again before it returns.)
    static std::vector<OBJECT*> value;
    static std::vector<char> written;
    const int cells = grid_cells();
    if ((long)written.size() != 2L * cells) {
        value.assign(2 * (size_t)cells, nullptr);
        written.assign(2 * (size_t)cells, 0);
    }
    std::vector<int> touched;
    auto put = [&](int grid, int k, OBJECT* obj) {
        size_t at = (size_t)grid * cells + k;
        if (!written[at]) {
            written[at] = 1;
            touched.push_back((int)at);
        }
        value[at] = obj;
    };
    int c = cell / grid_rows(), r = cell % grid_rows();
    for (size_t k = 0; k <= s->larges.size(); k++) {
        if (k == s->solid_at && s->solid) put(0, cell, s->solid);
        if (k < s->larges.size() && s->larges[k]) large_writes(s->larges[k], c, r, put);
    }
    s->net.clear();
    for (int t : touched) {
        int grid = t / cells, k = t % cells;
        s->net.push_back(Write{(uint32_t)k, (uint8_t)grid, value[(size_t)t]});
        written[(size_t)t] = 0;
    }
    s->net_stale = false;
}

// The summary of square i on window cell `cell`, walked afresh from its chain.
void summarise(Summary* s, long i, int cell) {
    forget(s);
    s->square = i;
    s->solid = nullptr;
    s->solid_at = 0;
    s->first = 0;
    s->holes = 0;
    for (OBJECT* o = curmap->objects[i]; o; o = o->next) {
        if (is_large(o)) {
            list_large(s, o, s->larges.size());
            s->sized.push_back(o);
        } else if (is_solid_small(o)) {
            s->solid = o;
            s->solid_at = s->larges.size();
        }
    }
    work_out(s, cell);
}

bool in_net(const Summary* s, const OBJECT* obj) {
    for (const Write& w : s->net)
        if (w.obj == obj) return true;
    return false;
}

// Index of obj in s->larges, or -1.
long large_index(const Summary* s, const OBJECT* obj) {
    if (obj->window_listed != listing_round) return -1;
    // From both ends: objects mostly come and go at the ends of a chain.
    long lo = (long)s->first, hi = (long)s->larges.size() - 1;
    while (lo <= hi) {
        if (s->larges[hi] == obj) return hi;
        if (s->larges[lo] == obj) return lo;
        lo++;
        hi--;
    }
    return -1;
}

void drop_sized(Summary* s, const OBJECT* obj) {
    for (size_t k = 0; k < s->sized.size(); k++)
        if (s->sized[k] == obj) {
            s->sized[k] = s->sized.back();
            s->sized.pop_back();
            return;
        }
}

// Takes entry k out of s->larges: the ends shrink, a hole stays elsewhere until the holes are
// many, when they are closed.
void take_large(Summary* s, size_t k) {
    std::vector<OBJECT*>& v = s->larges;
    v[k] = nullptr;
    s->holes++;
    while (!v.empty() && !v.back()) {
        if (s->solid_at == v.size()) s->solid_at--;
        v.pop_back();
        s->holes--;
    }
    while (s->first < v.size() && !v[s->first]) s->first++;
    if (s->first >= v.size()) s->first = v.size();
    if (s->holes <= 16 || s->holes * 2 < v.size()) return;
    size_t to = 0, solid_at = 0;
    for (size_t j = 0; j < v.size(); j++) {
        if (j == s->solid_at) solid_at = to;
        if (v[j]) v[to++] = v[j];
    }
    if (s->solid_at >= v.size()) solid_at = to;
    v.resize(to);
    s->solid_at = solid_at;
    s->first = 0;
    s->holes = 0;
}

// Adds obj, now the last object of its chain, to the summary on window cell `cell`.
void summary_append(Summary* s, OBJECT* obj, int cell) {
    int c = cell / grid_rows(), r = cell % grid_rows();
    if (is_large(obj)) {
        list_large(s, obj, s->larges.size());
        s->sized.push_back(obj);
        if (!s->net_stale) large_writes(obj, c, r, [&](int grid, int k, OBJECT* o) { net_put(s->net, grid, k, o); });
    } else if (is_solid_small(obj)) {
        s->solid = obj;
        s->solid_at = s->larges.size();
        if (!s->net_stale) net_put(s->net, 0, cell, obj);
    }
}

// Takes obj out of the summary when it is in it; prev was the object before it in the chain at
// head. The solid mark goes back to the solid object before it, found walking back along the
// chain. False when the summary could no longer be told and was forgotten.
bool summary_drop(Summary* s, OBJECT** head, OBJECT* obj, OBJECT* prev) {
    long k = large_index(s, obj);
    if (k >= 0) {
        take_large(s, (size_t)k);
        drop_sized(s, obj);
        if (in_net(s, obj)) s->net_stale = true;
    }
    if (obj != s->solid) return true;
    // The large objects walked past come before the old mark and after the new one.
    s->solid = nullptr;
    s->net_stale = true;
    size_t at = s->solid_at;
    for (OBJECT* o = prev; o; o = o->chainprev) {
        if (!chain_hint_holds(head, o)) {
            forget(s);
            return false;
        }
        if (is_solid_small(o)) {
            s->solid = o;
            break;
        }
        if (is_large(o)) {
            while (at > 0 && !s->larges[at - 1]) at--;
            if (at == 0) {
                forget(s);
                return false;
            }
            at--;
        }
    }
    s->solid_at = s->solid ? at : 0;
    return true;
}

bool in_summary(const Summary* s, const OBJECT* obj) {
    return obj == s->solid || large_index(s, obj) >= 0;
}

// Writes the summaries of the scanned squares into the grids; each summary made afresh from its
// chain when `walk`.
void rebuild(bool walk) {
    if (window_hold > 0) {
        window_stale = true;
        return;
    }
    window_stale = false;
    // The grids cover the view with its borders, and are never smaller than 32 x 32.
    int cols = std::max(WINDOW_SIZE, VSW + WINDOW_BORDER + WINDOW_AFTER);
    int rows = std::max(WINDOW_SIZE, VSH + WINDOW_BORDER + WINDOW_AFTER);
    for (WindowGrid* g : {&largemap, &solidmap, &decorxmap, &decorymap}) g->resize(cols, rows);
    size_summaries();
    if (++window_generation == 0) window_generation = 1;
    if (!curmap || !curmap->objects) {
        built.valid = false;
        return;
    }
    sync_view();
    built = WindowBuilt{true, mapx, mapy, VSW, VSH, curmap->width, curmap->height, curmap->objects};
    stale = false;

    int colstart = mapx - WINDOW_BORDER, rowstart = mapy - WINDOW_BORDER;
    int x0, y0, x1, y1;
    scan_range(&x0, &y0, &x1, &y1);
    OBJECT** grids[2] = {&solidmap[0][0], &largemap[0][0]};
    for (int y = y0; y < y1; y++) {
        int r = y - rowstart;
        for (int x = x0; x < x1; x++) {
            int c = x - colstart;
            int cell = c * rows + r;
            Summary& s = summaries[(size_t)cell];
            long i = x + (long)ytab[y];
            if (walk || s.square != i)
                summarise(&s, i, cell);
            else if (s.net_stale)
                work_out(&s, cell);
            for (const Write& w : s.net) {
                grids[w.grid][w.cell] = w.obj;
                if (w.obj) w.obj->window_gen = window_generation;
            }
            // A solid large object takes the size of its solid rectangle within the window.
            for (OBJECT* o : s.sized) {
                if (!(o->flags & IS_SOLID)) continue;
                Rect t = cut(c, r, o->curdir > 1 ? o->solid_h : o->solid_v);
                o->w = t.w * 32;
                o->h = t.h * 32;
            }
            s.sized.clear();
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- what changes the grids

void window_chain_changed(OBJECT** head) {
    long i = square_of(head);
    if (i >= 0) world_note_square(i);
}

void window_linked(OBJECT** head, OBJECT* obj) {
    long i = square_of(head);
    if (i < 0) return;
    int cell;
    Summary* s = slot_of(i, &cell);
    if (!s) return;
    world_changes++;
    if (s->square != i) {
        stale = true;   // summarised when the grids are rebuilt
        return;
    }
    if (!counts(obj)) return;   // nothing the grids show
    stale = true;
    OBJECT* next = obj->next;
    if (!next) {
        summary_append(s, obj, cell);
    } else if (!next->next) {
        // In front of the last object (a shared decoration that ends the square).
        long last = large_index(s, next);
        if (is_large(obj)) {
            if (last >= 0) {
                list_large(s, obj, (size_t)last);
                if (s->solid_at > (size_t)last) s->solid_at++;
            } else {
                list_large(s, obj, s->larges.size());
                if (s->solid == next) s->solid_at = s->larges.size();
            }
            s->sized.push_back(obj);
        } else if (s->solid != next) {
            s->solid = obj;
            s->solid_at = last >= 0 ? (size_t)last : s->larges.size();
        }
        s->net_stale = true;
    } else {
        forget(s);
    }
}

void window_unlinked(OBJECT** head, OBJECT* obj, OBJECT* prev) {
    long i = square_of(head);
    if (i < 0) return;
    Summary* s = slot_of(i);
    if (!s) return;
    world_changes++;
    if (s->square != i) {
        stale = true;
        return;
    }
    if (!in_summary(s, obj)) return;
    stale = true;
    summary_drop(s, head, obj, prev);
}

void window_square_changed(int x, int y) {
    if (!curmap || !curmap->objects || x < 0 || y < 0 || x >= curmap->width || y >= curmap->height) {
        World_Changed();
        return;
    }
    long i = x + (long)ytab[y];
    world_note_square(i);
    if (Summary* s = slot_of(i)) {
        world_changes++;
        forget(s);
        stale = true;
    }
}

void window_object_changed(const OBJECT* obj) {
    // Contents and loose objects are never on the map; an object that only seems to stand on a
    // square (one on the anchor chain keeps its last position) costs a second look, nothing more.
    if (!obj || obj->parent || !curmap || !curmap->objects || obj->x < 0 || obj->y < 0 ||
        obj->x >= curmap->width || obj->y >= curmap->height) {
        world_edits++;
        return;
    }
    long i = obj->x + (long)ytab[obj->y];
    world_note_square(i);
    int cell;
    Summary* s = slot_of(i, &cell);
    if (!s) return;
    world_changes++;
    if (s->square != i) {
        stale = true;
        return;
    }
    OBJECT** head = &curmap->objects[i];
    OBJECT* o = const_cast<OBJECT*>(obj);
    bool here = chain_hint_holds(head, o);
    // Known to be in another chain: nothing of this square changed.
    if (!here && o->chainhead && o->chainhead != head && chain_hint_holds(o->chainhead, o)) return;
    bool member = in_summary(s, o);
    if (!member && !counts(o)) return;
    stale = true;
    if (here && !o->next) {
        // The last object of the square (as an object just put there): in again as it is now.
        if (member && !summary_drop(s, head, o, o->chainprev)) return;
        s->net_stale = true;
        summary_append(s, o, cell);
    } else {
        forget(s);
    }
}

void window_forget_summaries() { forget_all(); }

void window_update() {
    if (window_hold > 0) {
        window_stale = true;
        return;
    }
    if (!window_current()) rebuild(false);
}

void window_hold_begin() { window_hold++; }

void window_hold_end() {
    if (--window_hold == 0 && window_stale) rebuild(false);
}

void gen_largemap() { rebuild(true); }

void World_WindowCurrent() { window_update(); }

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
    World_Changed();   // (forgets every summary: the map they described may be gone)
}
