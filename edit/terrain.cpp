// Terrain from the tile links (edit/terrain.h): the rules as bitsets, one constraint solver for the
// brush's repairs and for generating, and the check.
#include "edit/terrain.h"

#include <algorithm>
#include <cstring>
#include <queue>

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
    // Every variable narrowed by its fixed neighbours, then everything propagated.
    bool start() {
        std::vector<int> all;
        for (int v = 0; v < (int)square.size(); v++) {
            for (int dir = 0; dir < 8; dir++) {
                int n = nb[(size_t)v * 8 + dir];
                if (n > -2) continue;
                // The fixed tile f stands in direction dir of v: v's tile must allow it there.
                int f = -2 - n;
                if (!restrict_to(v, r.backed(dir, f), nullptr)) return false;
            }
            all.push_back(v);
        }
        return propagate(all);
    }
};

// Builds the variables of the squares `vars` (each with a linked tile, or -1 for the unlinked
// ones, which are left out), with every other square of the map as fixed when `bounded`
// (squares in `ignored` excepted) and as nothing otherwise.
void build(Solver& s, const std::vector<int>& vars, bool bounded, const std::vector<char>* free_mask) {
    int w = map_w();
    std::vector<int> var_of;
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
            if (free_mask && (*free_mask)[(size_t)nsq]) continue;
            int t = linked(curmap->tiles[nsq]);
            if (t >= 0 && bounded) s.nb[(size_t)v * 8 + dir] = -2 - t;
        }
    }
}

uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352d;
    h ^= h >> 15;
    h *= 0x846ca68b;
    h ^= h >> 16;
    return h;
}

// ---------------------------------------------------------------- the brush's search

// Depth first over the variables in `order`, each trying its current tile first and then the
// others in tile order; true with every variable down to one tile.
bool search_in_order(Solver& s, const std::vector<int>& order, size_t at, long limit) {
    while (at < order.size() && s.size(order[at]) == 1) at++;
    if (at == order.size()) return true;
    if (++s.nodes > limit) return false;
    int v = order[at];
    std::vector<int> values;
    if (s.current[v] >= 0 && has_bit(s.d(v), s.current[v])) values.push_back(s.current[v]);
    for (int i = 0; i < s.r.count; i++)
        if (i != s.current[v] && has_bit(s.d(v), i)) values.push_back(i);
    for (int value : values) {
        size_t mark = s.trail.size();
        std::vector<uint64_t> one(s.words, 0);
        set_bit(one.data(), value);
        std::vector<int> changed;
        if (s.restrict_to(v, one.data(), &changed) && s.propagate(changed) &&
            search_in_order(s, order, at + 1, limit))
            return true;
        s.undo_to(mark);
        if (s.nodes > limit) return false;
    }
    return false;
}

int first_tile(Solver& s, int v) {
    for (int i = 0; i < s.r.count; i++)
        if (has_bit(s.d(v), i)) return i;
    return -1;
}

// Squares within `reach` (Chebyshev) of (x, y), on the map.
std::vector<int> ring(int x, int y, int reach) {
    std::vector<int> out;
    for (int yy = y - reach; yy <= y + reach; yy++)
        for (int xx = x - reach; xx <= x + reach; xx++)
            if (DOC_OnMap(xx, yy)) out.push_back(xx + yy * map_w());
    return out;
}

// The squares around (x, y) (and x, y) that are not allowed with a neighbour.
void broken_around(int x, int y, std::vector<int>* out) {
    int w = map_w();
    auto bad = [&](int sx, int sy) {
        int a = curmap->tiles[sx + sy * w];
        for (int dir = 0; dir < 8; dir++) {
            int nx = sx + TR_DX[dir], ny = sy + TR_DY[dir];
            if (DOC_OnMap(nx, ny) && !TR_Allowed(a, dir, curmap->tiles[nx + ny * w])) return true;
        }
        return false;
    };
    for (int sq : ring(x, y, 1))
        if (bad(sq % w, sq / w) && std::find(out->begin(), out->end(), sq) == out->end()) out->push_back(sq);
}

constexpr long kRepairNodes = 20000;

}  // namespace

// ---------------------------------------------------------------- the rules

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
    int w = map_w();
    int p = x + y * w;
    WriteMap(x, y, tile);
    if (std::find(stroke->painted.begin(), stroke->painted.end(), p) == stroke->painted.end())
        stroke->painted.push_back(p);
    const Rules& r = the_rules();
    if (linked(tile) < 0 || r.count == 0) {
        DOC_Notify();
        return 1;
    }
    std::vector<char> in_stroke;   // painted squares are never changed: they are fixed
    auto is_painted = [&](int sq) {
        return std::find(stroke->painted.begin(), stroke->painted.end(), sq) != stroke->painted.end();
    };
    // The ring at distance 1, 2 and 3 in turn, fitting the squares beyond it; at the last, only
    // the squares inside the stroke and its ring must fit.
    struct Attempt {
        int reach;
        bool bounded;
    };
    const Attempt attempts[] = {{1, true}, {2, true}, {3, true}, {TR_REACH, false}};
    for (const Attempt& a : attempts) {
        std::vector<int> vars;
        for (int sq : ring(x, y, a.reach))
            if (!is_painted(sq)) vars.push_back(sq);
        Solver s(r);
        build(s, vars, a.bounded, nullptr);
        // The stroke's squares inside the reach are fixed neighbours even when the rest is not.
        if (!a.bounded)
            for (int v = 0; v < (int)s.square.size(); v++) {
                int vx = s.square[v] % w, vy = s.square[v] / w;
                for (int dir = 0; dir < 8; dir++) {
                    int nx = vx + TR_DX[dir], ny = vy + TR_DY[dir];
                    if (!DOC_OnMap(nx, ny) || std::max(std::abs(nx - x), std::abs(ny - y)) > a.reach) continue;
                    int nsq = nx + ny * w;
                    int t = linked(curmap->tiles[nsq]);
                    if (s.nb[(size_t)v * 8 + dir] == -1 && t >= 0 && is_painted(nsq)) s.nb[(size_t)v * 8 + dir] = -2 - t;
                }
            }
        if (!s.start()) continue;
        // The far squares first, so that the near ones take the change.
        std::vector<int> order(s.square.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = (int)i;
        std::stable_sort(order.begin(), order.end(), [&](int a1, int b1) {
            int da = std::max(std::abs(s.square[a1] % w - x), std::abs(s.square[a1] / w - y));
            int db = std::max(std::abs(s.square[b1] % w - x), std::abs(s.square[b1] / w - y));
            return da > db;
        });
        if (!search_in_order(s, order, 0, kRepairNodes)) continue;
        for (size_t v = 0; v < s.square.size(); v++) {
            int t = first_tile(s, (int)v);
            if (t >= 0 && t != s.current[v]) {
                WriteMap(s.square[v] % w, s.square[v] / w, r.tile_of[(size_t)t]);
                stroke->repairs++;
            }
        }
        DOC_Notify();
        return 1;
    }
    broken_around(x, y, &stroke->broken);
    ilog_quiet("Terrain: no allowed arrangement within %d squares of %d,%d: only the square was painted\n",
               TR_REACH, x, y);
    DOC_Notify();
    return 0;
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
        uint32_t s_seed = mix(seed + 0x9e3779b9u * (uint32_t)attempt);
        Solver s(r);
        build(s, vars, true, nullptr);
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
            if (k > 1) heap.push({{k, mix(s_seed ^ (uint32_t)v)}, v});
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
    static const int forward[4] = {TL_E, TL_S, TL_SE, TL_SW};
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++) {
            int a = curmap->tiles[xx + yy * map_w()];
            if (!TR_HasLinks(a)) continue;
            for (int dir : forward) {
                int nx = xx + TR_DX[dir], ny = yy + TR_DY[dir];
                if (!DOC_OnMap(nx, ny)) continue;
                int b = curmap->tiles[nx + ny * map_w()];
                if (TR_Allowed(a, dir, b)) continue;
                faults->push_back(TerrainFault{xx, yy, dir, a, b});
                break;
            }
        }
}
