// Crowded squares: loading and the Objects mode's bulk operations, as processor time per object.
//
// Loading: a 512 x 512 map whose N objects (coins, solid rocks, 2 x 2 solid statues, chests with
// a coin inside) are piled on the 12 x 12 squares at the top left, which the window grids around
// the start-up view cover, against the same pile at (120, 120), far from the view. The object file
// is written by the editor, then read into an empty map (load_z1). Target: for every N the packed
// pile costs at most 1.5 times the distant one per object.
//
// Bulk operations at 5,000 and at 50,000 objects, done as the world layer does them (see
// editor_ops), each with the objects piled on 4 squares and spread out, and N more objects spread
// over the rest of the map: Clear of the view, Uproot, Random
// fill (N free random tiles, N objects piled or spread beside them), Delete of a container holding
// N objects, the map check, Cut and Paste of the view, Copy and Paste of the view. The scenes'
// objects keep their records as the objects of a loaded map do (OB_ShareRecords); those the
// operations make keep their own. Target: the time per object at 50,000 at most 1.3 times that at
// 5,000.
//
// Each figure is the smallest of several runs, each in a fresh process, timed from caches emptied
// of the scene's set-up (bench::cold_caches). The two sizes are run in turns until their smallest
// figures have settled (bench::settle: at least 8 rounds, then until neither came down by more
// than 1% in 5 rounds): other programs on the machine only ever slow a run down, so the smallest
// figures approach what the operation itself costs.
//
// Usage: bench_crowded [load sizes...]   (default 5000 10000 20000 40000)
//        BENCH_ONLY="Cut and paste" bench_crowded   (that bulk operation only, no loading)
//        BENCH_EDITOR=1 bench_crowded   (the editor's operations, see editor_ops)
#include <vector>

#include "bench/common/bench.h"
#include "editor/mapview.h"
#include "editor/objects.h"
#include "mapfiles/mapfiles.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"

namespace {

const int kMap = 512;
const int kPile = 12;

void setup(const std::string& dir) {
    static const bench::Picture pictures[] = {{"small.cel", 32, 32}, {"large.cel", 64, 64}};
    std::string script =
        "SECTION: sprites\nsmall small.cel\nlarge large.cel\n"
        "SECTION: sequences\nquickname small_s small\nquickname large_s large\n"
        "SECTION: tiles\nname grass\nsequence small_s\n"
        "SECTION: characters\n";
    script += bench::templ("coin", "small_s", "quantity 5\n") + bench::templ("rock", "small_s", "solid\n") +
              bench::templ("statue", "large_s", "solid\n") + bench::templ("chest", "small_s", "container\n");
    bench::setup_project(dir, pictures, 2, script);
}

// The editor's screen as memory bitmaps, the view (8 x 8 squares) at the top left.
void editor_screen() {
    gamewin = create_bitmap(256, 256);
    lightsmap = create_bitmap(256, 256);
    darkmap = create_bitmap_ex(8, 256, 256);
    swapscreen = create_bitmap(640, 480);
    eyesore = create_bitmap(32, 32);
    warning = create_bitmap(32, 32);
    darken_init(16);
    IG_Init(256);
    memset(&limbo, 0, sizeof limbo);
    limbo.flags = IS_ON;
    cutbag = &limbo;
    mapx = mapy = 0;
}

// A new object of a template, holding its records as the objects of a loaded map hold them.
OBJECT* make(const char* type) {
    OBJECT* o = bench::make(type);
    OB_ShareRecords(o);
    return o;
}

// n objects on random squares of the w x h block at (x0, y0): every tenth a chest followed by a
// coin inside it, every twentieth a statue, a fifth rocks, the rest coins. They are put on their
// squares last made first, so that each square's chain runs against the order of MasterList (as
// after a paste, or in a file written by another program), which walks from a chain's head meet
// at their worst.
void pile(bench::Random& rng, int n, int x0, int y0, int w, int h) {
    window_hold_begin();  // setting the scene: the grids are built once, at the end
    OBJECT* chest = nullptr;
    std::vector<OBJECT*> made;
    for (int i = 0; i < n; i++) {
        int k = i % 20;
        if ((k == 1 || k == 11) && chest) {
            MoveToPocket(make("coin"), chest);
            continue;
        }
        const char* type = k == 0 || k == 10 ? "chest" : k == 5 ? "statue" : k % 5 == 2 ? "rock" : "coin";
        OBJECT* o = make(type);
        made.push_back(o);
        if (!strcmp(type, "chest")) chest = o;
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) MoveToMap(x0 + rng.below(w), y0 + rng.below(h), *it);
    window_hold_end();
}

// n objects spread over the map outside the window grids of the start-up view.
void elsewhere(bench::Random& rng, int n) { pile(rng, n, 32, 32, kMap - 32, kMap - 32); }

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "wrong result: %s\n", what);
        _exit(4);
    }
}

// Seconds to load a pile of n objects at (x0, y0).
double load_pile(int n, int x0, int y0) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    pile(rng, n, x0, y0, kPile, kPile);
    check(save_z1("pile0001.mz1"), "saving");
    world_reset_for_tests();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    bench::make_map(kMap, kMap);
    bench::cold_caches();
    bench::Timer t;
    load_z1("pile0001.mz1");
    double s = t.seconds();
    check(bench::count_objects() == n, "objects loaded");
    return s;
}

// The scene of a bulk operation: n objects in the view, piled on its 4 squares at (3, 3) or spread
// over all its squares, n more spread over the rest of the map.
void view_scene(bench::Random& rng, int n, bool piled) {
    bench::make_map(kMap, kMap);
    editor_screen();
    elsewhere(rng, n);
    if (piled)
        pile(rng, n, 3, 3, 2, 2);
    else
        pile(rng, n, 0, 0, VSW, VSH);
}

int objects_in_view() {
    int n = 0;
    for (int y = 0; y < VSH; y++)
        for (int x = 0; x < VSW; x++)
            for (OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next) n++;
    return n;
}

// The Objects mode's operations as the world layer does them: what the editor's operation calls,
// in its order, with the record-only notice (OB_ChangingRecord) where only an object's place or
// flags are written. BENCH_EDITOR=1 times the editor's own operations instead (OB_ClearView ...),
// with their progress meter, redraws and notices.
bool editor_ops = false;

// Every object of the view's squares, square by square (rows outer), first object first; a shared
// decoration (the last object of its square) stays.
void clear_view_world() {
    std::vector<OBJECT*> doomed;
    for (int r = 0; r < VSH; r++)
        for (int c = 0; c < VSW; c++)
            for (OBJECT* o = curmap->objects[mapx + c + ytab[mapy + r]]; o && !(o->flags & IS_DECOR); o = o->next)
                doomed.push_back(o);
    DestroyObjects(doomed.data(), (int)doomed.size(), nullptr);
}

// Every object above a random tile dies, the reference check drops its contents, then every dead
// object is destroyed.
void uproot_world() {
    for (int sy = 0; sy < curmap->height; sy++)
        for (int sx = 0; sx < curmap->width; sx++)
            if (curmap->tiles[sx + ytab[sy]] == NO_TILE)
                for (OBJECT* o = curmap->objects[sx + ytab[sy]]; o; o = o->next) {
                    OB_ChangingRecord(o);
                    o->flags &= ~IS_ON;
                }
    World_Changed();
    MassCheckDepend();
    NoDeps = 1;
    pending_delete = 1;
    DeletePendingProgress(nullptr);
    NoDeps = 0;
}

// A new coin on every free random tile, which becomes the first tile.
void random_fill_world() {
    for (int sy = 0; sy < curmap->height; sy++)
        for (int sx = 0; sx < curmap->width; sx++) {
            if (curmap->tiles[sx + ytab[sy]] != NO_TILE || isSolid(sx, sy)) continue;
            OBJECT* o = OB_Alloc();
            MoveToMap(sx, sy, o);
            OB_Init(o, "coin");
            ShrinkDecor(o);
            curmap->tiles[sx + ytab[sy]] = 0;
        }
}

// The view's objects into the cut-and-paste buffer, each keeping its square in the view.
void cut_view_world() {
    while (OBJECT* o = cutbag->pocket) {
        LL_Remove(&cutbag->pocket, o);
        if (o->pocket) FreePockets(o);
        LL_Kill(o);
    }
    OB_ChangingRecord(cutbag);
    cutbag->tag = 0;
    for (int r = 0; r < VSH; r++)
        for (int c = 0; c < VSW; c++) {
            OBJECT** head = &curmap->objects[mapx + c + ytab[mapy + r]];
            OBJECT* o;
            while ((o = *head) && !(o->flags & IS_DECOR)) {
                TransferToPocket(o, cutbag);
                if (*head == o) break;
                OB_ChangingRecord(o);
                o->x = c;
                o->y = r;
            }
        }
}

void copy_view_world() {
    OB_ChangingRecord(cutbag);
    cutbag->tag = 1;
    for (int r = 0; r < VSH; r++)
        for (int c = 0; c < VSW; c++)
            for (OBJECT* o = curmap->objects[mapx + c + ytab[mapy + r]]; o; o = o->next) {
                if (!(o->flags & IS_ON)) continue;
                OBJECT* copy = OB_Copy(o);
                if (!copy || (copy->flags & IS_DECOR)) continue;
                TransferToPocket(copy, cutbag);
                OB_ChangingRecord(copy);
                copy->x = c;
                copy->y = r;
            }
}

// The bag's objects onto the view, last one first (each went in first), so that every square
// gets them back in their order.
void paste_view_world() {
    std::vector<OBJECT*> bag;
    for (OBJECT* o = cutbag->pocket; o; o = o->next) bag.push_back(o);
    for (auto it = bag.rbegin(); it != bag.rend(); ++it) {
        OBJECT* o = *it;
        int sx = mapx + o->x, sy = mapy + o->y;
        if (cutbag->tag == 0) {
            if (ForceFromPocket(o, cutbag, sx, sy) && o->pocket) UpdatePocketCoords(o, sx, sy);
        } else {
            OBJECT* copy = OB_Copy(o);
            if (copy && !(copy->flags & IS_DECOR)) MoveToMap(sx, sy, copy);
        }
    }
}

int check_map_world(int* objects) {
    int ok = 1, n = 0;
    for (int sy = 0; sy < curmap->height; sy++)
        for (int sx = 0; sx < curmap->width; sx++)
            for (OBJECT* o = curmap->objects[sx + ytab[sy]]; o; o = o->next) {
                n++;
                if (o->x != sx || o->y != sy) ok = 0;
            }
    *objects = n;
    return ok;
}

double clear_view(int n, bool piled) {
    bench::Random rng;
    view_scene(rng, n, piled);
    bench::cold_caches();
    bench::Timer t;
    if (editor_ops)
        OB_ClearView();
    else
        clear_view_world();
    double s = t.seconds();
    check(objects_in_view() == 0 && bench::count_objects() == n, "clear");
    return s;
}

// The random tiles that Uproot clears: the 4 squares of the pile, or a 128 x 128 block over which
// the n objects are spread.
double uproot(int n, bool piled) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    editor_screen();
    elsewhere(rng, n);
    int x0 = piled ? 3 : 64, y0 = piled ? 3 : 64, side = piled ? 2 : 128;
    pile(rng, n, x0, y0, side, side);
    for (int y = y0; y < y0 + side; y++)
        for (int x = x0; x < x0 + side; x++) curmap->tiles[x + ytab[y]] = NO_TILE;
    // (the block spread over holds objects of the rest of the map too: they go with it)
    int stay = 0;
    for (OBJLIST* node = MasterList; node; node = node->next) {
        OBJECT* top = node->ptr;
        while (top->parent) top = top->parent;
        if (!(top->x >= x0 && top->x < x0 + side && top->y >= y0 && top->y < y0 + side)) stay++;
    }
    bench::cold_caches();
    bench::Timer t;
    if (editor_ops)
        OB_UprootMap();
    else
        uproot_world();
    double s = t.seconds();
    check(bench::count_objects() == stay, "uproot");
    return s;
}

double random_fill(int n, bool piled) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    editor_screen();
    if (piled)
        pile(rng, n, 3, 3, 2, 2);
    else
        elsewhere(rng, n);
    int marked = 0;
    while (marked < n) {
        int x = 32 + rng.below(kMap - 32), y = 32 + rng.below(kMap - 32);
        uint16_t& tile = curmap->tiles[x + ytab[y]];
        if (tile == NO_TILE || curmap->objects[x + ytab[y]]) continue;
        tile = NO_TILE;
        marked++;
    }
    strcpy(ob_curtype, "coin");
    objsel = nullptr;
    bench::cold_caches();
    bench::Timer t;
    if (editor_ops)
        OB_RandomFillMap(100);
    else
        random_fill_world();
    double s = t.seconds();
    check(bench::count_objects() == 2 * n, "random fill");
    return s;
}

// A chest holding n - 1 objects, on a square of the pile or on a square of its own.
double delete_container(int n, bool piled) {
    bench::Random rng;
    view_scene(rng, n, piled);
    OBJECT* chest = make("chest");
    MoveToMap(piled ? 3 : 7, piled ? 3 : 7, chest);
    for (int i = 1; i < n; i++) MoveToPocket(make(i % 3 ? "coin" : "rock"), chest);
    objsel = chest;
    bench::cold_caches();
    bench::Timer t;
    if (editor_ops)
        OB_Delete();
    else
        DestroyObject(chest);
    double s = t.seconds();
    check(bench::count_objects() == 2 * n, "delete");
    return s;
}

double map_check(int n, bool piled) {
    bench::Random rng;
    view_scene(rng, n, piled);
    int objects = 0, large = 0;
    bench::cold_caches();
    bench::Timer t;
    int ok = editor_ops ? OB_CheckMap(&objects, &large) : check_map_world(&objects);
    double s = t.seconds();
    check(ok && objects > n, "map check");
    return s;
}

// The view's objects into the cut-and-paste buffer and back onto the view.
double cut_paste(int n, bool piled) {
    bench::Random rng;
    view_scene(rng, n, piled);
    int before = objects_in_view();
    bench::cold_caches();
    bench::Timer t;
    if (editor_ops) {
        OB_CutView();
        OB_PasteView();
    } else {
        cut_view_world();
        paste_view_world();
    }
    double s = t.seconds();
    check(objects_in_view() == before && bench::count_objects() == 2 * n, "cut and paste");
    return s;
}

double copy_paste(int n, bool piled) {
    bench::Random rng;
    view_scene(rng, n, piled);
    int before = objects_in_view();
    bench::cold_caches();
    bench::Timer t;
    if (editor_ops) {
        OB_CopyView();
        OB_PasteView();
    } else {
        copy_view_world();
        paste_view_world();
    }
    double s = t.seconds();
    check(objects_in_view() == 2 * before, "copy and paste");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {5000, 10000, 20000, 40000};
    const int small = 5000, large = 50000;
    editor_ops = getenv("BENCH_EDITOR") != nullptr;

    bench::start_allegro();
    bench::cold_caches();
    std::string dir = "/tmp/bench_crowded_" + std::to_string(getpid());
    setup(dir);
    int failed = 0;

    printf("Loading (microseconds per object)\n%9s %12s %12s %8s %7s\n", "objects", "packed", "elsewhere",
           "ratio", "rounds");
    for (int n : getenv("BENCH_ONLY") ? std::vector<int>{} : sizes) {
        bench::Settled r = bench::settle([n] { return load_pile(n, 0, 0) * 1e6 / n; },
                                         [n] { return load_pile(n, 120, 120) * 1e6 / n; });
        printf("%9d %12.2f %12.2f %8.2f %7d\n", n, r.a, r.b, r.ratio, r.rounds);
        fflush(stdout);
        if (r.ratio > 1.5) failed = 1;
    }

    struct Op {
        const char* name;
        double (*run)(int, bool);
    };
    const Op ops[] = {{"Clear", clear_view},       {"Uproot", uproot},       {"Random fill", random_fill},
                      {"Delete container", delete_container}, {"Map check", map_check},
                      {"Cut and paste", cut_paste}, {"Copy and paste", copy_paste}};
    printf("\nBulk operations%s (microseconds per object)\n%-18s %-7s %10d %10d %8s %7s\n",
           editor_ops ? ", the editor's" : "", "", "", small, large, "ratio", "rounds");
    const char* only = getenv("BENCH_ONLY");
    for (const Op& op : ops) {
        if (only && strcmp(only, op.name)) continue;
        for (bool piled : {true, false}) {
            bench::Settled r = bench::settle([&op, piled] { return op.run(large, piled) * 1e6 / large; },
                                             [&op, piled] { return op.run(small, piled) * 1e6 / small; });
            printf("%-18s %-7s %10.3f %10.3f %8.2f %7d\n", op.name, piled ? "piled" : "spread", r.b, r.a,
                   r.ratio, r.rounds);
            fflush(stdout);
            if (r.ratio > 1.3) failed = 1;
        }
    }

    bench::remove_project(dir);
    printf(failed ? "FAIL: time per object grew beyond the target\n" : "OK: within the targets\n");
    return failed;
}
