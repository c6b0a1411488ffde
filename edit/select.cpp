// The selection and the operations on a rectangle of the layers (edit/select.h).
#include "edit/select.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "edit/edit.h"
#include "world/world.h"

namespace {

bool active = false;
int sx = 0, sy = 0, sw = 0, sh = 0;
std::vector<OBJECT*> objects;          // the set, in the order it was made
std::unordered_set<const OBJECT*> in_set;
unsigned long changes = 0;

int map_w() { return curmap ? curmap->width : 0; }
int map_h() { return curmap ? std::min<int>(curmap->height, YTAB_ROWS) : 0; }

bool stands_on_map(const OBJECT* o) {
    return o && (o->flags & IS_ON) && !o->parent && DOC_OnMap(o->x, o->y);
}

void forget(const OBJECT* o) {
    if (!in_set.erase(o)) return;
    objects.erase(std::remove(objects.begin(), objects.end(), o), objects.end());
    changes++;
}

// An object of the set that died leaves it at once (before the history may free it).
void on_change(const MapChange& c) {
    if (in_set.empty()) return;
    for (OBJECT* o : c.objects)
        if (in_set.count(o) && !(o->flags & IS_ON)) forget(o);
}

void listen() { DOC_Listen(on_change); }

void add(OBJECT* o) {
    if (in_set.insert(o).second) objects.push_back(o);
}

// The rectangle grown to hold square (x, y).
void grow_to(int x, int y) {
    int x0 = std::min(sx, x), y0 = std::min(sy, y);
    int x1 = std::max(sx + sw - 1, x), y1 = std::max(sy + sh - 1, y);
    sx = x0;
    sy = y0;
    sw = x1 - x0 + 1;
    sh = y1 - y0 + 1;
}

int grid_value(unsigned layer, int x, int y) {
    switch (layer) {
    case MC_TILES: return ReadMap(x, y);
    case MC_ROOF: return ReadRoof(x, y);
    default: return ReadLight(x, y);
    }
}
void grid_write(unsigned layer, int x, int y, int v) {
    switch (layer) {
    case MC_TILES: WriteMap(x, y, v); break;
    case MC_ROOF: WriteRoof(x, y, v); break;
    default: WriteLight(x, y, v); break;
    }
}
bool has_grid(unsigned layer) {
    if (!curmap) return false;
    switch (layer) {
    case MC_TILES: return curmap->tiles != nullptr;
    case MC_ROOF: return curmap->roof != nullptr;
    case MC_LIGHTS: return curmap->light != nullptr;
    default: return false;
    }
}

// The rectangle clipped to the map; false when nothing of it is on the map.
bool clip(int* x, int* y, int* w, int* h) {
    int x0 = std::max(*x, 0), y0 = std::max(*y, 0);
    int x1 = std::min(*x + *w, map_w()), y1 = std::min(*y + *h, map_h());
    if (x1 <= x0 || y1 <= y0) return false;
    *x = x0;
    *y = y0;
    *w = x1 - x0;
    *h = y1 - y0;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the selection

int SEL_Active() { return active ? 1 : 0; }

void SEL_Rect(int* x, int* y, int* w, int* h) {
    *x = active ? sx : 0;
    *y = active ? sy : 0;
    *w = active ? sw : 0;
    *h = active ? sh : 0;
}

void SEL_Set(int x0, int y0, int x1, int y1) {
    listen();
    int x = std::min(x0, x1), y = std::min(y0, y1);
    int w = std::abs(x1 - x0) + 1, h = std::abs(y1 - y0) + 1;
    objects.clear();
    in_set.clear();
    changes++;
    active = clip(&x, &y, &w, &h);
    if (!active) return;
    sx = x;
    sy = y;
    sw = w;
    sh = h;
    if (!curmap->objects) return;
    for (int yy = y; yy < y + h; yy++)
        for (int xx = x; xx < x + w; xx++)
            for (OBJECT* o = curmap->objects[xx + ytab[yy]]; o; o = o->next)
                if ((o->flags & IS_ON) && !(o->flags & IS_DECOR)) add(o);
}

void SEL_All() { SEL_Set(0, 0, map_w() - 1, map_h() - 1); }

void SEL_None() {
    if (!active && objects.empty()) return;
    active = false;
    sx = sy = sw = sh = 0;
    objects.clear();
    in_set.clear();
    changes++;
}

int SEL_Contains(int x, int y) { return active && x >= sx && y >= sy && x < sx + sw && y < sy + sh; }

void SEL_Toggle(OBJECT* obj) {
    if (!stands_on_map(obj) || (obj->flags & IS_DECOR)) return;
    listen();
    changes++;
    if (in_set.count(obj)) {
        forget(obj);
        return;
    }
    if (!active) {
        active = true;
        sx = obj->x;
        sy = obj->y;
        sw = sh = 1;
    } else {
        grow_to(obj->x, obj->y);
    }
    add(obj);
}

int SEL_Has(const OBJECT* obj) { return in_set.count(obj) ? 1 : 0; }

std::vector<OBJECT*> SEL_Objects() {
    std::vector<OBJECT*> out;
    for (OBJECT* o : objects)
        if (stands_on_map(o)) out.push_back(o);
    // Map order: rows, columns, then the square's chain.
    auto rank = [](OBJECT* o) {
        int n = 0;
        for (OBJECT* c = curmap->objects[o->x + ytab[o->y]]; c && c != o; c = c->next) n++;
        return n;
    };
    std::vector<std::pair<std::pair<long, int>, OBJECT*>> keyed;
    for (OBJECT* o : out) keyed.push_back({{(long)o->y * map_w() + o->x, rank(o)}, o});
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); i++) out[i] = keyed[i].second;
    return out;
}

void SEL_Shift(int dx, int dy) {
    if (!active) return;
    sx += dx;
    sy += dy;
    changes++;
}

unsigned long SEL_Changes() { return changes; }

void sel_reset() {
    SEL_None();
    listen();
}

// ---------------------------------------------------------------- clearing and moving

void SL_Clear(unsigned layer, int x, int y, int w, int h, const std::vector<OBJECT*>& objs) {
    if (!curmap) return;
    if (layer == MC_OBJECTS) {
        std::vector<OBJECT*> doomed;
        for (OBJECT* o : objs)
            if (stands_on_map(o) && !(o->flags & IS_DECOR)) doomed.push_back(o);
        if (!doomed.empty()) DestroyObjects(doomed.data(), (int)doomed.size(), nullptr);
        DOC_Notify();
        return;
    }
    if (!has_grid(layer) || !clip(&x, &y, &w, &h)) return;
    for (int yy = y; yy < y + h; yy++)
        for (int xx = x; xx < x + w; xx++) grid_write(layer, xx, yy, 0);
    DOC_Notify();
}

int SL_Move(unsigned layer, int x, int y, int w, int h, const std::vector<OBJECT*>& objs, int dx, int dy) {
    if (!curmap || dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return 0;
    if (layer == MC_OBJECTS) {
        std::vector<OBJECT*> moving;
        for (OBJECT* o : objs)
            if (stands_on_map(o) && !(o->flags & IS_DECOR)) moving.push_back(o);
        for (OBJECT* o : moving)
            if (!DOC_OnMap(o->x + dx, o->y + dy)) return 0;
        if (moving.empty()) return 0;
        // In map order: the objects of one square keep their order on the next.
        for (OBJECT* o : moving) TransferObject(o, o->x + dx, o->y + dy);
        DOC_Notify();
        return 1;
    }
    if (!has_grid(layer) || w <= 0 || h <= 0) return 0;
    if (x < 0 || y < 0 || x + w > map_w() || y + h > map_h()) return 0;
    if (x + dx < 0 || y + dy < 0 || x + dx + w > map_w() || y + dy + h > map_h()) return 0;
    std::vector<int> vals((size_t)w * h);
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) vals[(size_t)r * w + c] = grid_value(layer, x + c, y + r);
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            // A square the moved rectangle no longer covers is left empty.
            int mc = c - dx, mr = r - dy;
            if (mc < 0 || mr < 0 || mc >= w || mr >= h) grid_write(layer, x + c, y + r, 0);
        }
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) grid_write(layer, x + c + dx, y + r + dy, vals[(size_t)r * w + c]);
    DOC_Notify();
    return 1;
}

// ---------------------------------------------------------------- the flood fill

long FL_Flood(unsigned layer, int x, int y, int value, int bx, int by, int bw, int bh) {
    if (!has_grid(layer) || !clip(&bx, &by, &bw, &bh)) return 0;
    if (x < bx || y < by || x >= bx + bw || y >= by + bh) return 0;
    // Read straight from the grid (the fill reads every square several times); written through
    // the grid writers, which record the undo and the notice.
    const long width = curmap->width;
    auto value_at = [layer, width](int xx, int yy) -> int {
        long i = xx + (long)yy * width;
        return layer == MC_TILES ? curmap->tiles[i] : layer == MC_ROOF ? curmap->roof[i] : curmap->light[i];
    };
    const int old = value_at(x, y);
    // The value as the grid stores it: a roof or light byte, a 16-bit tile.
    int stored = layer == MC_TILES ? (uint16_t)value : (unsigned char)value;
    if (stored == old) return 0;
    const int x1 = bx + bw - 1, y1 = by + bh - 1;
    // Seeds of spans still to fill; a square once filled no longer holds the old value, so it is
    // never taken twice.
    struct Seed {
        int x, y;
    };
    std::vector<Seed> queue;
    queue.push_back({x, y});
    long filled = 0;
    for (size_t next = 0; next < queue.size(); next++) {
        Seed s = queue[next];
        if (value_at(s.x, s.y) != old) continue;
        int l = s.x, r = s.x;
        while (l > bx && value_at(l - 1, s.y) == old) l--;
        while (r < x1 && value_at(r + 1, s.y) == old) r++;
        for (int xx = l; xx <= r; xx++) grid_write(layer, xx, s.y, stored);
        filled += r - l + 1;
        // One seed for every run of old squares above and below the span.
        for (int ny : {s.y - 1, s.y + 1}) {
            if (ny < by || ny > y1) continue;
            bool in_run = false;
            for (int xx = l; xx <= r; xx++) {
                bool same = value_at(xx, ny) == old;
                if (same && !in_run) queue.push_back({xx, ny});
                in_run = same;
            }
        }
        // The queue's taken part is dropped now and then, so it holds only what waits.
        if (next > 4096 && next * 2 > queue.size()) {
            queue.erase(queue.begin(), queue.begin() + (long)next + 1);
            next = (size_t)-1;
        }
    }
    DOC_Notify();
    return filled;
}
