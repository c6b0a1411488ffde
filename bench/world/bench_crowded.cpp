// Crowded squares: loading and the Objects mode's bulk operations, as processor time per object
// (the best of five runs for loading, of three for the bulk operations, each in a fresh process).
//
// Loading: a 256 x 256 map whose N objects (coins, solid rocks, 2 x 2 solid statues, chests with
// a coin inside) are piled on the 12 x 12 squares at the top left, which the window grids around
// the start-up view cover, against the same pile at (120, 120), far from the view. The object file
// is written by the editor, then read into an empty map (load_z1). Target: for every N the packed
// pile costs at most 1.5 times the distant one per object.
//
// Bulk operations, each at N objects in the view and N more spread over the rest of the map:
// Clear (all N on one square), Uproot (N objects above the random tiles of the window's squares),
// Random fill (N free random tiles far from the view, with N objects piled in the window), Delete
// of a container holding N objects, and the map check. Target: time per object at the largest N
// at most 1.5 times that at the smallest.
//
// Usage: bench_crowded [load sizes...]   (default 5000 10000 20000 40000; bulk sizes 5000 20000)
#include <vector>

#include "bench/common/bench.h"
#include "editor/mapview.h"
#include "editor/objects.h"
#include "mapfiles/mapfiles.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"

namespace {

const int kMap = 256;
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

// The editor's screen as memory bitmaps, the view at the top left.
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

// n objects on random squares of the w x h block at (x0, y0): every tenth a chest followed by a
// coin inside it, every twentieth a statue, a fifth rocks, the rest coins.
void pile(bench::Random& rng, int n, int x0, int y0, int w, int h) {
    window_hold_begin();  // setting the scene: the grids are built once, at the end
    OBJECT* chest = nullptr;
    for (int i = 0; i < n; i++) {
        int k = i % 20;
        if ((k == 1 || k == 11) && chest) {
            MoveToPocket(bench::make("coin"), chest);
            continue;
        }
        const char* type = k == 0 || k == 10 ? "chest" : k == 5 ? "statue" : k % 5 == 2 ? "rock" : "coin";
        OBJECT* o = bench::make(type);
        MoveToMap(x0 + rng.below(w), y0 + rng.below(h), o);
        if (!strcmp(type, "chest")) chest = o;
    }
    window_hold_end();
}

// n objects spread over the map outside the window grids of the start-up view.
void spread(bench::Random& rng, int n) { pile(rng, n, 32, 32, kMap - 32, kMap - 32); }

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
    bench::Timer t;
    load_z1("pile0001.mz1");
    double s = t.seconds();
    check(bench::count_objects() == n, "objects loaded");
    return s;
}

double clear_view(int n) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    editor_screen();
    spread(rng, n);
    pile(rng, n, 3, 3, 1, 1);
    bench::Timer t;
    OB_ClearView();
    double s = t.seconds();
    check(!curmap->objects[3 + ytab[3]] && bench::count_objects() == n, "clear");
    return s;
}

double uproot(int n) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    editor_screen();
    spread(rng, n);
    pile(rng, n, 0, 0, kPile, kPile);
    for (int y = 0; y < kPile; y++)
        for (int x = 0; x < kPile; x++) curmap->tiles[x + ytab[y]] = NO_TILE;
    bench::Timer t;
    OB_UprootMap();
    double s = t.seconds();
    check(bench::count_objects() == n, "uproot");
    return s;
}

double random_fill(int n) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    editor_screen();
    pile(rng, n, 0, 0, kPile, kPile);
    int marked = 0;
    for (int i = 0; marked < n; i++) {
        int x = 32 + rng.below(kMap - 32), y = 32 + rng.below(kMap - 32);
        uint16_t& tile = curmap->tiles[x + ytab[y]];
        if (tile == NO_TILE) continue;
        tile = NO_TILE;
        marked++;
    }
    strcpy(ob_curtype, "coin");
    objsel = nullptr;
    bench::Timer t;
    OB_RandomFillMap(100);
    double s = t.seconds();
    check(bench::count_objects() == 2 * n, "random fill");
    return s;
}

double delete_container(int n) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    editor_screen();
    spread(rng, n);
    OBJECT* chest = bench::make("chest");
    MoveToMap(3, 3, chest);
    for (int i = 1; i < n; i++) MoveToPocket(bench::make(i % 3 ? "coin" : "rock"), chest);
    objsel = chest;
    bench::Timer t;
    OB_Delete();
    double s = t.seconds();
    check(bench::count_objects() == n, "delete");
    return s;
}

double map_check(int n) {
    bench::Random rng;
    bench::make_map(kMap, kMap);
    editor_screen();
    spread(rng, n);
    pile(rng, n, 3, 3, 1, 1);
    int objects = 0, large = 0;
    bench::Timer t;
    int ok = OB_CheckMap(&objects, &large);
    double s = t.seconds();
    check(ok && objects > n, "map check");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {5000, 10000, 20000, 40000};
    const std::vector<int> bulk = {5000, 20000};

    bench::start_allegro();
    std::string dir = "/tmp/bench_crowded_" + std::to_string(getpid());
    setup(dir);
    int failed = 0;

    printf("Loading (microseconds per object)\n%9s %12s %12s %8s\n", "objects", "packed", "elsewhere", "ratio");
    for (int n : sizes) {
        double packed = bench::best_of(5, [n] { return load_pile(n, 0, 0); }) * 1e6 / n;
        double apart = bench::best_of(5, [n] { return load_pile(n, 120, 120); }) * 1e6 / n;
        double ratio = packed / apart;
        printf("%9d %12.2f %12.2f %8.2f\n", n, packed, apart, ratio);
        if (ratio > 1.5) failed = 1;
    }

    struct Op {
        const char* name;
        double (*run)(int);
    };
    const Op ops[] = {{"Clear", clear_view},         {"Uproot", uproot},      {"Random fill", random_fill},
                      {"Delete container", delete_container}, {"Map check", map_check}};
    printf("\nBulk operations (microseconds per object)\n%-18s", "");
    for (int n : bulk) printf(" %10d", n);
    printf(" %8s\n", "ratio");
    for (const Op& op : ops) {
        std::vector<double> per;
        for (int n : bulk) per.push_back(bench::best_of(3, [&op, n] { return op.run(n); }) * 1e6 / n);
        printf("%-18s", op.name);
        for (double p : per) printf(" %10.2f", p);
        double ratio = per.back() / per.front();
        printf(" %8.2f\n", ratio);
        if (ratio > 1.5) failed = 1;
    }

    bench::remove_project(dir);
    printf(failed ? "FAIL: time per object grew beyond 1.5 times\n" : "OK: within 1.5 times\n");
    return failed;
}
