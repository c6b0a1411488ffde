// Terrain from the tile links (edit/terrain.h): the rules as bitsets, one constraint solver for the
// brush's repairs and for generating, and the check.
#include "edit/terrain.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <set>

#include "edit/edit.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

const int TR_DX[8] = {0, 0, 1, -1, 1, -1, 1, -1};
const int TR_DY[8] = {-1, 1, 0, 0, -1, -1, 1, 1};

const char* TR_DirName(int dir) {
    static const char* const names[8] = {"north",      "south",      "east",       "west",
                                         "north-east", "north-west", "south-east", "south-west"};
    return dir >= 0 && dir < 8 ? names[dir] : "?";
}

namespace {

// ---------------------------------------------------------------- the rules

// The tiles that have links, numbered 0 .. count - 1 in tile order; for each direction d and such
// tile i, allow[d][i] is the set of tiles j that may stand in direction d of i, and back[d][j] the
// set of tiles i that j may stand in direction d of. Sets are `words` 64-bit words.
struct Rules {
    int tiles_seen = -1, links_seen = -1;   // the table sizes the rules were made from
    std::vector<int> tile_of;               // linked index -> tile number
    std::vector<int> index_of;              // tile number -> linked index, or -1
    int count = 0;
    int words = 1;
    std::vector<uint64_t> allow[8], back[8];

    const uint64_t* allowed(int d, int i) const { return &allow[d][(size_t)i * words]; }
    const uint64_t* backed(int d, int j) const { return &back[d][(size_t)j * words]; }
};
Rules rules;

void set_bit(uint64_t* s, int i) { s[i >> 6] |= 1ull << (i & 63); }
bool has_bit(const uint64_t* s, int i) { return (s[i >> 6] >> (i & 63)) & 1; }

const Rules& the_rules() {
    if (rules.tiles_seen == TItot && rules.links_seen == TLtot) return rules;
    Rules r;
    r.tiles_seen = TItot;
    r.links_seen = TLtot;
    r.index_of.assign(TItot > 0 ? TItot : 0, -1);
    for (int l = 1; l < TLtot && TLlist; l++) {
        int t = TLlist[l].tile;
        if (t >= 0 && t < TItot && r.index_of[t] < 0) r.index_of[t] = 1;
    }
    for (int t = 0; t < TItot; t++)
        if (r.index_of[t] > 0) {
            r.index_of[t] = (int)r.tile_of.size();
            r.tile_of.push_back(t);
        }
    r.count = (int)r.tile_of.size();
    r.words = std::max(1, (r.count + 63) / 64);
    for (int d = 0; d < 8; d++) {
        r.allow[d].assign((size_t)std::max(r.count, 1) * r.words, 0);
        r.back[d].assign((size_t)std::max(r.count, 1) * r.words, 0);
    }
    for (int l = 1; l < TLtot && TLlist; l++) {
        int ta = TLlist[l].tile;
        if (ta < 0 || ta >= TItot) continue;
        int i = r.index_of[ta];
        for (int d = 0; d < 8; d++)
            for (int k = 0; k < TLlist[l].links[d]; k++) {
                int b = TLlist[l].link[d][k];
                if (b <= 0 || b >= TLtot) continue;
                int tb = TLlist[b].tile;
                if (tb < 0 || tb >= TItot) continue;
                int j = r.index_of[tb];
                set_bit(&r.allow[d][(size_t)i * r.words], j);
                set_bit(&r.back[d][(size_t)j * r.words], i);
            }
    }
    rules = std::move(r);
    return rules;
}

int linked(int tile) {
    const Rules& r = the_rules();
    return tile >= 0 && tile < (int)r.index_of.size() ? r.index_of[tile] : -1;
}

int map_w() { return curmap ? curmap->width : 0; }
int map_h() { return curmap ? curmap->height : 0; }

// ---------------------------------------------------------------- the solver

// A variable is a square to choose a tile for; its neighbours are other variables, squares whose
// tile is fixed (a linked index) or nothing to satisfy.
struct Solver {
    const Rules& r;
    int words;
    std::vector<int> square;          // var -> x + y * width
    std::vector<int> current;         // var -> its tile's linked index now (-1: unlinked tile)
    std::vector<int> nb;              // var * 8 + d -> var >= 0, or -2 - fixed index, or -1 none
    std::vector<int> soft;            // var * 8 + d -> the soft neighbour's fixed index, or -1
    std::vector<uint64_t> dom;        // var * words
    struct Saved {
        int var;
        int word;
        uint64_t bits;
    };
    std::vector<Saved> trail;
    std::vector<int> emptied;         // the variables whose domain ran empty last
    long nodes = 0;

    explicit Solver(const Rules& rules) : r(rules), words(rules.words) {}

    uint64_t* d(int v) { return &dom[(size_t)v * words]; }
    int size(int v) {
        int n = 0;
        for (int w = 0; w < words; w++) n += __builtin_popcountll(d(v)[w]);
        return n;
    }
    void save(int v) {
        for (int w = 0; w < words; w++) trail.push_back(Saved{v, w, d(v)[w]});
    }
    void undo_to(size_t pos) {
        while (trail.size() > pos) {
            const Saved& s = trail.back();
            d(s.var)[s.word] = s.bits;
            trail.pop_back();
        }
    }
    // Keeps in v only the tiles of `mask`; false when none is left.
    bool restrict_to(int v, const uint64_t* mask, std::vector<int>* changed) {
        bool differs = false;
        for (int w = 0; w < words; w++)
            if ((d(v)[w] & mask[w]) != d(v)[w]) differs = true;
        if (!differs) return true;
        save(v);
        bool any = false;
        for (int w = 0; w < words; w++) {
            d(v)[w] &= mask[w];
            any |= d(v)[w] != 0;
        }
        if (changed) changed->push_back(v);
        if (!any) {
            emptied.assign(1, v);
            return false;
        }
        return true;
    }
    // The tiles that may stand in direction dir of any tile of u's domain.
    void support(int u, int dir, uint64_t* out) {
        std::fill(out, out + words, 0);
        for (int w = 0; w < words; w++)
            for (uint64_t bits = d(u)[w]; bits; bits &= bits - 1) {
                int i = w * 64 + __builtin_ctzll(bits);
                const uint64_t* a = r.allowed(dir, i);
                for (int k = 0; k < words; k++) out[k] |= a[k];
            }
    }
    // Propagates from the variables queued; false at a contradiction.
    bool propagate(std::vector<int> queue) {
        std::vector<uint64_t> mask(words);
        size_t head = 0;
        while (head < queue.size()) {
            int u = queue[head++];
            for (int dir = 0; dir < 8; dir++) {
                int v = nb[(size_t)u * 8 + dir];
                if (v < 0) continue;
                support(u, dir, mask.data());
                if (!restrict_to(v, mask.data(), &queue)) return false;
            }
            if (queue.size() > 4096 && head > 2048) {
                queue.erase(queue.begin(), queue.begin() + (long)head);
                head = 0;
            }
        }
        return true;
    }
    // Every variable narrowed by its fixed neighbours, then everything propagated. At a
    // contradiction `emptied` holds every variable that no tile fits beside its fixed neighbours
    // alone, or, when each has some, the one the propagation emptied.
    bool start() {
        std::vector<int> all, empty;
        for (int v = 0; v < (int)square.size(); v++) {
            bool ok = true;
            for (int dir = 0; dir < 8 && ok; dir++) {
                int n = nb[(size_t)v * 8 + dir];
                if (n > -2) continue;
                // The fixed tile f stands in direction dir of v: v's tile must allow it there.
                int f = -2 - n;
                ok = restrict_to(v, r.backed(dir, f), nullptr);
            }
            if (!ok) empty.push_back(v);
            all.push_back(v);
        }
        if (!empty.empty()) {
            emptied = empty;
            return false;
        }
        return propagate(all);
    }
};

// How a square next to a variable, but not one itself, binds it: not at all, as a fixed tile
// that must be allowed (hard), or as a fixed tile whose breaks are counted and kept as few as
// possible (soft, the brush's last resort).
enum Bind { FREE, HARD, SOFT };

// Builds the variables of the squares `vars` (each with a linked tile; the unlinked ones are left
// out, never to be changed) and binds each to its neighbours: other variables, and the other
// squares with linked tiles as `bind(square)` says.
template <class BindFn> void build(Solver& s, const std::vector<int>& vars, BindFn bind) {
    int w = map_w();
    // A map-sized index would cost too much for small regions: a sorted lookup instead.
    std::vector<std::pair<int, int>> sorted;
    for (int sq : vars) {
        int t = linked(curmap->tiles[sq]);
        if (t < 0) continue;
        sorted.push_back({sq, (int)s.square.size()});
        s.square.push_back(sq);
        s.current.push_back(t);
    }
    std::sort(sorted.begin(), sorted.end());
    auto find_var = [&](int sq) {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(sq, -1));
        return it != sorted.end() && it->first == sq ? it->second : -1;
    };
    int n = (int)s.square.size();
    s.nb.assign((size_t)n * 8, -1);
    s.soft.assign((size_t)n * 8, -1);
    s.dom.assign((size_t)n * s.words, 0);
    for (int v = 0; v < n; v++) {
        for (int i = 0; i < s.r.count; i++) set_bit(s.d(v), i);
        int x = s.square[v] % w, y = s.square[v] / w;
        for (int dir = 0; dir < 8; dir++) {
            int nx = x + TR_DX[dir], ny = y + TR_DY[dir];
            if (!DOC_OnMap(nx, ny)) continue;
            int nsq = nx + ny * w;
            int other = find_var(nsq);
            if (other >= 0) {
                s.nb[(size_t)v * 8 + dir] = other;
                continue;
            }
            int t = linked(curmap->tiles[nsq]);
            if (t < 0) continue;
            Bind b = bind(nsq);
            if (b == HARD) s.nb[(size_t)v * 8 + dir] = -2 - t;
            if (b == SOFT) s.soft[(size_t)v * 8 + dir] = t;
        }
    }
}

// ---------------------------------------------------------------- the brush's search

// What an arrangement of the repair costs, lowest best: each soft neighbour whose link it breaks
// outweighs every change, each square changed outweighs how far the changes are, and a change
// costs its distance from the painted square besides, so that the repair is as near as it can be.
constexpr long kBreakCost = 1L << 20, kChangeCost = 1L << 8;
// The nodes a repair may search before it takes the best arrangement found so far.
constexpr long kRepairNodes = 2000;

// Branch and bound over the variables in `order` (the farthest from the painted square first),
// each trying its tiles cheapest first (its own first); keeps in `best` the cheapest complete
// arrangement found within the nodes allowed.
struct Repair {
    Solver& s;
    const std::vector<int>& order;
    std::vector<long> cost;        // var * count + tile
    long best = -1;
    std::vector<int> best_tiles;   // var -> tile of the best arrangement

    Repair(Solver& solver, const std::vector<int>& vars_order, const std::vector<int>& dist)
        : s(solver), order(vars_order) {
        const int n = (int)s.square.size(), count = s.r.count;
        cost.assign((size_t)n * count, 0);
        for (int v = 0; v < n; v++)
            for (int t = 0; t < count; t++) {
                long c = t == s.current[v] ? 0 : kChangeCost + dist[v];
                for (int dir = 0; dir < 8; dir++) {
                    int f = s.soft[(size_t)v * 8 + dir];
                    if (f >= 0 && !has_bit(s.r.allowed(dir, t), f)) c += kBreakCost;
                }
                cost[(size_t)v * count + t] = c;
            }
    }
    long of(int v, int t) const { return cost[(size_t)v * s.r.count + t]; }
    // The cheapest any arrangement below this node can cost: each variable at its cheapest tile
    // left.
    long bound() {
        long total = 0;
        for (int v = 0; v < (int)s.square.size(); v++) {
            long low = -1;
            for (int w = 0; w < s.words; w++)
                for (uint64_t bits = s.d(v)[w]; bits; bits &= bits - 1) {
                    long c = of(v, w * 64 + __builtin_ctzll(bits));
                    if (low < 0 || c < low) low = c;
                }
            total += low < 0 ? 0 : low;
        }
        return total;
    }
    void search(size_t at) {
        if (s.nodes >= kRepairNodes) return;
        s.nodes++;
        long low = bound();
        if (best >= 0 && low >= best) return;
        while (at < order.size() && s.size(order[at]) == 1) at++;
        if (at == order.size()) {
            best = low;
            best_tiles.assign(s.square.size(), -1);
            for (int v = 0; v < (int)s.square.size(); v++) best_tiles[(size_t)v] = first_tile(v);
            return;
        }
        int v = order[at];
        std::vector<int> values;
        for (int t = 0; t < s.r.count; t++)
            if (has_bit(s.d(v), t)) values.push_back(t);
        std::stable_sort(values.begin(), values.end(), [&](int a, int b) { return of(v, a) < of(v, b); });
        for (int value : values) {
            size_t mark = s.trail.size();
            std::vector<uint64_t> one(s.words, 0);
            set_bit(one.data(), value);
            std::vector<int> changed;
            if (s.restrict_to(v, one.data(), &changed) && s.propagate(changed)) search(at + 1);
            s.undo_to(mark);
            if (s.nodes >= kRepairNodes) return;
        }
    }
    int first_tile(int v) {
        for (int t = 0; t < s.r.count; t++)
            if (has_bit(s.d(v), t)) return t;
        return -1;
    }
};

int first_tile(Solver& s, int v) {
    for (int i = 0; i < s.r.count; i++)
        if (has_bit(s.d(v), i)) return i;
    return -1;
}

int chebyshev(int a, int b) {
    int w = map_w();
    return std::max(std::abs(a % w - b % w), std::abs(a / w - b / w));
}

// Squares within `reach` (Chebyshev) of (x, y), on the map.
std::vector<int> ring(int x, int y, int reach) {
    std::vector<int> out;
    for (int yy = y - reach; yy <= y + reach; yy++)
        for (int xx = x - reach; xx <= x + reach; xx++)
            if (DOC_OnMap(xx, yy)) out.push_back(xx + yy * map_w());
    return out;
}

// Whether the square's tile is not allowed with one of its neighbours.
bool breaks(int sq) {
    int w = map_w(), sx = sq % w, sy = sq / w;
    int a = curmap->tiles[sq];
    if (!TR_HasLinks(a)) return false;
    for (int dir = 0; dir < 8; dir++) {
        int nx = sx + TR_DX[dir], ny = sy + TR_DY[dir];
        if (DOC_OnMap(nx, ny) && !TR_Allowed(a, dir, curmap->tiles[nx + ny * w])) return true;
    }
    return false;
}

// The repair around the square (x, y) just painted, so that every pair of neighbouring squares
// within TR_REACH of it is allowed: the ring at distance 1, 2 and 3 in turn, fitting the squares
// beyond it (a nearer ring only when the squares between it and the reach keep their links
// already); then the ring at 3 fitting only the squares beyond that keep their own links with
// each other (one that already breaks a link out there is fitted as well as it can be); at the
// last resort fitting every square beyond (but the stroke's) only as well as it can be. Returns
// -1 when no arrangement exists, else the links to the squares beyond the reach that the
// arrangement breaks.
int repair(TerrainStroke* stroke, int x, int y) {
    const Rules& r = the_rules();
    const int w = map_w(), p = x + y * w;
    auto painted = [&](int sq) { return stroke->painted.count(sq) != 0; };
    enum Mode { FIT, FIT_SOUND, AS_WELL_AS_CAN_BE };
    struct Attempt {
        int reach;
        Mode beyond;
    };
    const Attempt attempts[] = {{1, FIT}, {2, FIT}, {TR_REACH, FIT}, {TR_REACH, FIT_SOUND}, {TR_REACH, AS_WELL_AS_CAN_BE}};
    auto in_reach = [&](int sq, int reach) { return chebyshev(sq, p) <= reach; };
    for (const Attempt& a : attempts) {
        // A square beyond the reach is sound when its links with the other squares beyond hold.
        auto sound = [&](int sq) {
            int sx = sq % w, sy = sq / w, tile = curmap->tiles[sq];
            for (int dir = 0; dir < 8; dir++) {
                int nx = sx + TR_DX[dir], ny = sy + TR_DY[dir];
                if (!DOC_OnMap(nx, ny) || std::max(std::abs(nx - x), std::abs(ny - y)) <= a.reach) continue;
                if (!TR_Allowed(tile, dir, curmap->tiles[nx + ny * w])) return false;
            }
            return true;
        };
        auto bind = [&](int sq) {
            // The stroke's own squares are always kept as they are and fitted.
            if (painted(sq) || a.beyond == FIT) return HARD;
            if (a.beyond == FIT_SOUND && sound(sq)) return HARD;
            return SOFT;
        };
        std::vector<int> vars;
        for (int sq : ring(x, y, a.reach))
            if (!painted(sq)) vars.push_back(sq);
        // The squares within the reach that this ring leaves as they are (the stroke's, those
        // beyond the ring) must keep their links with each other already.
        bool kept = true;
        for (int sq : ring(x, y, TR_REACH)) {
            if (!painted(sq) && in_reach(sq, a.reach)) continue;
            int sx = sq % w, sy = sq / w;
            for (int dir = 0; dir < 8 && kept; dir++) {
                int nx = sx + TR_DX[dir], ny = sy + TR_DY[dir], nsq = nx + ny * w;
                if (!DOC_OnMap(nx, ny) || !in_reach(nsq, TR_REACH) || (!painted(nsq) && in_reach(nsq, a.reach))) continue;
                kept = TR_Allowed(curmap->tiles[sq], dir, curmap->tiles[nsq]) != 0;
            }
        }
        if (!kept) {
            if (a.reach == TR_REACH) return -1;   // squares of the stroke break with each other
            continue;
        }
        Solver s(r);
        build(s, vars, bind);
        if (!s.start()) continue;
        std::vector<int> order(s.square.size()), dist(s.square.size());
        for (size_t i = 0; i < order.size(); i++) {
            order[i] = (int)i;
            dist[i] = chebyshev(s.square[i], p);
        }
        // The far squares first, so that the near ones take the change.
        std::stable_sort(order.begin(), order.end(), [&](int a1, int b1) { return dist[(size_t)a1] > dist[(size_t)b1]; });
        Repair search(s, order, dist);
        search.search(0);
        if (search.best < 0) continue;
        for (size_t v = 0; v < s.square.size(); v++) {
            int t = search.best_tiles[v];
            if (t >= 0 && t != s.current[v]) {
                WriteMap(s.square[v] % w, s.square[v] / w, r.tile_of[(size_t)t]);
                stroke->repairs++;
            }
        }
        return (int)(search.best / kBreakCost);
    }
    return -1;
}

// The squares within the reach of the stroke whose status may have changed with the square
// (x, y) painted (those within the reach and one of it), listed in stroke->broken when they
// break the links now and taken out when they no longer do.
void note_broken(TerrainStroke* stroke, int x, int y) {
    const int w = map_w();
    auto near_stroke = [&](int sq) {
        int sx = sq % w, sy = sq / w;
        for (int yy = sy - TR_REACH; yy <= sy + TR_REACH; yy++)
            for (int xx = sx - TR_REACH; xx <= sx + TR_REACH; xx++)
                if (DOC_OnMap(xx, yy) && stroke->painted.count(xx + yy * w)) return true;
        return false;
    };
    for (int sq : ring(x, y, TR_REACH + 1)) {
        bool inside = chebyshev(sq, x + y * w) <= TR_REACH || near_stroke(sq);
        if (inside && breaks(sq))
            stroke->broken.insert(sq);
        else
            stroke->broken.erase(sq);
    }
}

}  // namespace

// ---------------------------------------------------------------- the rules

uint32_t TR_Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352d;
    h ^= h >> 15;
    h *= 0x846ca68b;
    h ^= h >> 16;
    return h;
}

void TR_Forget() { rules = Rules(); }

int TR_HasLinks(int tile) { return linked(tile) >= 0; }

int TR_Allowed(int a, int dir, int b) {
    int i = linked(a), j = linked(b);
    if (i < 0 || j < 0 || dir < 0 || dir > 7) return 1;
    return has_bit(the_rules().allowed(dir, i), j) ? 1 : 0;
}

std::vector<std::string> TR_LinkNames() {
    std::vector<std::string> names;
    for (int l = 1; l < TLtot && TLlist; l++) names.push_back(TLlist[l].name ? TLlist[l].name : "");
    return names;
}

// ---------------------------------------------------------------- the brush

int TR_Paint(TerrainStroke* stroke, int x, int y, int tile) {
    if (!curmap || !curmap->tiles || !DOC_OnMap(x, y)) return 1;
    WriteMap(x, y, tile);
    stroke->painted.insert(x + y * map_w());
    int result = 1;
    if (linked(tile) >= 0) {
        int left = repair(stroke, x, y);
        if (left < 0) {
            ilog_quiet("Terrain: no allowed arrangement within %d squares of %d,%d: only the square was painted\n",
                       TR_REACH, x, y);
            stroke->unrepaired++;
            result = 0;
        } else if (left > 0) {
            ilog_quiet("Terrain: the squares within %d of %d,%d cannot all fit the squares beyond them: %d link%s left "
                       "broken\n",
                       TR_REACH, x, y, left, left == 1 ? "" : "s");
        }
    }
    note_broken(stroke, x, y);
    DOC_Notify();
    return result;
}

// ---------------------------------------------------------------- generating

int TR_Generate(int x, int y, int w, int h, uint32_t seed, std::vector<int>* unsatisfied) {
    if (unsatisfied) unsatisfied->clear();
    if (!curmap || !curmap->tiles) return 0;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, map_w()), y1 = std::min(y + h, map_h());
    const Rules& r = the_rules();
    if (x0 >= x1 || y0 >= y1 || r.count == 0) return 1;
    std::vector<int> vars;
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++) vars.push_back(xx + yy * map_w());

    const int kRestarts = 8;
    for (int attempt = 0; attempt < kRestarts; attempt++) {
        uint32_t s_seed = TR_Mix(seed + 0x9e3779b9u * (uint32_t)attempt);
        Solver s(r);
        build(s, vars, [](int) { return HARD; });
        if (!s.start()) {
            // Not even the squares around allow it: no seed can help.
            if (unsatisfied)
                for (int v : s.emptied) unsatisfied->push_back(s.square[(size_t)v]);
            return 0;
        }
        int n = (int)s.square.size();
        // The square with the fewest tiles left first; ties by the seed.
        typedef std::pair<std::pair<int, uint32_t>, int> Entry;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
        auto push = [&](int v) {
            int k = s.size(v);
            if (k > 1) heap.push({{k, TR_Mix(s_seed ^ (uint32_t)v)}, v});
        };
        for (int v = 0; v < n; v++) push(v);
        struct Choice {
            int var;
            std::vector<uint64_t> left;   // the tiles not yet tried
            size_t mark;
        };
        std::vector<Choice> stack;
        long budget = 20L * n + 1000;
        uint32_t rng = s_seed;
        auto next_random = [&rng]() {
            rng = rng * 1664525u + 1013904223u;
            return rng >> 8;
        };
        // Tries the tiles left of the top choice until one propagates; false when none does.
        auto try_top = [&]() {
            Choice& c = stack.back();
            for (;;) {
                int k = 0;
                for (uint64_t bits : c.left) k += __builtin_popcountll(bits);
                if (k == 0) return false;
                int pick = (int)(next_random() % (uint32_t)k), value = -1;
                for (int i = 0; i < r.count && value < 0; i++)
                    if (has_bit(c.left.data(), i) && pick-- == 0) value = i;
                c.left[(size_t)(value >> 6)] &= ~(1ull << (value & 63));
                s.undo_to(c.mark);
                std::vector<uint64_t> one(s.words, 0);
                set_bit(one.data(), value);
                std::vector<int> changed;
                if (s.restrict_to(c.var, one.data(), &changed) && s.propagate(changed)) {
                    for (int v : changed) push(v);
                    return true;
                }
                if (--budget < 0) return false;
            }
        };
        // The next square to decide: stale entries (whose domain changed since) go back in with
        // their size; squares that an undo gave back more tiles are found by a scan once the heap
        // runs dry.
        auto next_var = [&]() {
            for (int pass = 0; pass < 2; pass++) {
                while (!heap.empty()) {
                    Entry e = heap.top();
                    heap.pop();
                    int k = s.size(e.second);
                    if (k == e.first.first) return e.second;
                    if (k > 1) push(e.second);
                }
                if (pass == 0)
                    for (int u = 0; u < n; u++) push(u);
            }
            return -1;
        };
        bool failed = false;
        for (;;) {
            int v = next_var();
            if (v < 0) break;   // every square has one tile
            Choice c{v, std::vector<uint64_t>(s.d(v), s.d(v) + s.words), s.trail.size()};
            stack.push_back(std::move(c));
            while (!try_top()) {
                // Back to the choice before, which tries its next tile.
                s.undo_to(stack.back().mark);
                stack.pop_back();
                if (stack.empty() || budget < 0) {
                    failed = true;
                    break;
                }
            }
            if (failed) break;
        }
        if (failed) {
            if (unsatisfied) {
                unsatisfied->clear();
                for (int e : s.emptied) unsatisfied->push_back(s.square[(size_t)e]);
            }
            if (budget >= 0) return 0;   // searched through: no arrangement exists
            continue;                     // out of patience: the seed's next values
        }
        for (int v = 0; v < n; v++) {
            int t = first_tile(s, v);
            if (t >= 0) WriteMap(s.square[(size_t)v] % map_w(), s.square[(size_t)v] / map_w(), r.tile_of[(size_t)t]);
        }
        if (unsatisfied) unsatisfied->clear();
        DOC_Notify();
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- checking

void TR_Check(int x, int y, int w, int h, std::vector<TerrainFault>* faults) {
    if (!curmap || !curmap->tiles) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, map_w()), y1 = std::min(y + h, map_h());
    static const int order[8] = {TL_E, TL_S, TL_W, TL_N, TL_SE, TL_SW, TL_NE, TL_NW};
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++) {
            int a = curmap->tiles[xx + yy * map_w()];
            if (!TR_HasLinks(a)) continue;
            for (int dir : order) {
                int nx = xx + TR_DX[dir], ny = yy + TR_DY[dir];
                if (!DOC_OnMap(nx, ny)) continue;
                int b = curmap->tiles[nx + ny * map_w()];
                if (TR_Allowed(a, dir, b)) continue;
                faults->push_back(TerrainFault{xx, yy, dir, a, b});
                break;
            }
        }
}

std::vector<std::string> TR_CheckLines(int limit) {
    std::vector<std::string> lines;
    if (!curmap) return lines;
    std::vector<TerrainFault> faults;
    TR_Check(0, 0, map_w(), map_h(), &faults);
    auto name = [](int tile) { return std::string(tile >= 0 && tile < TItot && TIlist[tile].name ? TIlist[tile].name : "?"); };
    for (const TerrainFault& f : faults) {
        if ((int)lines.size() == limit) break;
        lines.push_back("tile links: square " + std::to_string(f.x) + "," + std::to_string(f.y) + " (tile '" +
                        name(f.tile) + "') and its " + TR_DirName(f.dir) + " neighbour (tile '" + name(f.other) +
                        "') have no allowed link");
    }
    if ((int)faults.size() > limit && limit >= 0) {
        size_t more = faults.size() - (size_t)limit;
        lines.push_back("tile links: " + std::to_string(more) + (more == 1 ? " more square has" : " more squares have") +
                        " no allowed link with a neighbour");
    }
    return lines;
}
