// The World view's overlays: a 256 x 256 map with 200,000 objects (a third solid rocks, one in
// twenty a 2 x 2 solid statue, one in fifty an egg, the rest coins), placed one by one in random
// order as a designer places them, and the same map read back from its object file. For each, the
// overview is drawn with no overlay, with the solid objects and with both overlays: the first
// drawing after entering the mode, the fastest of ten more, and one after twenty objects were
// moved and turned (processor time).
// Target: every drawing with an overlay under 5 ms.
//
// Usage: bench_overlay [objects]   (default 200000)
#include "bench/common/bench.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"

namespace {

const int kMap = 256;

void setup(const std::string& dir) {
    static const bench::Picture pictures[] = {{"small.cel", 32, 32}, {"large.cel", 64, 64}};
    std::string script =
        "SECTION: sprites\nsmall small.cel\nlarge large.cel\n"
        "SECTION: sequences\nquickname small_s small\nquickname large_s large\n"
        "SECTION: tiles\nname grass\nsequence small_s\n"
        "SECTION: characters\n";
    script += bench::templ("coin", "small_s", "") + bench::templ("rock", "small_s", "solid\n") +
              bench::templ("statue", "large_s", "solid\n") + bench::templ("egg_trap", "small_s", "");
    bench::setup_project(dir, pictures, 2, script);
    swapscreen = create_bitmap(640, 480);
    IG_Init(256);
}

void populate(int n) {
    bench::Random rng;
    for (int i = 0; i < n; i++) {
        const char* type = i % 20 == 0 ? "statue" : i % 50 == 1 ? "egg_trap" : i % 3 == 0 ? "rock" : "coin";
        OBJECT* o = OB_Alloc();
        OB_Init(o, type);
        MoveToMap(rng.below(kMap), rng.below(kMap), o);
    }
}

// The six figures of one map, in seconds: the first drawing with no overlay, with the solid
// objects and with both overlays, then the fastest of ten more of each.
std::vector<double> figures(int n, bool loaded) {
    bench::make_map(kMap, kMap);
    populate(n);
    if (loaded) {
        if (!save_z1("bench0001.mz1")) _exit(4);
        world_reset_for_tests();
        LLcache_register(&MasterList);
        LLcache_register(&ActiveList);
        bench::make_map(kMap, kMap);
        load_z1("bench0001.mz1");
    }
    focus = FOCUS_NONE;
    BM_GoFocal();
    const int modes[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    std::vector<double> f(9);
    for (int m = 0; m < 3; m++) {
        bench::Timer t;
        BM_SetOverlays(modes[m][0], modes[m][1]);
        f[m] = t.seconds();
        f[3 + m] = 1e30;
        for (int i = 0; i < 10; i++) {
            bench::Timer r;
            BM_SetOverlays(modes[m][0], modes[m][1]);
            f[3 + m] = std::min(f[3 + m], r.seconds());
        }
    }
    // Edits since the last drawing: objects moved to other squares and turned.
    bench::Random rng;
    std::vector<OBJECT*> some;
    for (OBJLIST* node = MasterList; node && some.size() < 20; node = node->next)
        if (!node->ptr->parent) some.push_back(node->ptr);
    for (int m = 0; m < 3; m++) {
        for (OBJECT* o : some) {
            TransferObject(o, rng.below(kMap), rng.below(kMap));
            OB_SetDir(o, rng.below(4), 1);
        }
        bench::Timer t;
        BM_SetOverlays(modes[m][0], modes[m][1]);
        f[6 + m] = t.seconds();
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 200000;
    bench::start_allegro();
    std::string dir = "/tmp/bench_overlay_" + std::to_string(getpid());
    setup(dir);

    int failed = 0;
    printf("%d objects on %d x %d: milliseconds a drawing of the overview\n", n, kMap, kMap);
    printf("%-22s %12s %12s %12s\n", "", "no overlay", "solid", "solid+eggs");
    for (int loaded = 0; loaded < 2; loaded++) {
        std::vector<double> best(9, 1e30);
        for (int run = 0; run < 2; run++) {  // the better of two runs
            std::vector<double> f = bench::in_child_figures([=] { return figures(n, loaded); });
            for (int k = 0; k < 9; k++) best[k] = std::min(best[k], f[k] * 1e3);
        }
        static const char* const rows[3] = {"first", "again", "after edits"};
        for (int again = 0; again < 3; again++) {
            const double* ms = &best[3 * again];
            char label[64];
            snprintf(label, sizeof label, "%s, %s", loaded ? "loaded" : "placed", rows[again]);
            printf("%-22s %12.2f %12.2f %12.2f\n", label, ms[0], ms[1], ms[2]);
            if (ms[1] >= 5 || ms[2] >= 5) failed = 1;
        }
    }
    bench::remove_project(dir);
    printf(failed ? "FAIL: a drawing with an overlay took 5 ms or more\n" : "OK: every overlay under 5 ms\n");
    return failed;
}
