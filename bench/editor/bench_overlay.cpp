// The World view's overlays: 200,000 objects (a third solid rocks, one in twenty a 2 x 2 solid
// statue, one in fifty an egg, the rest coins) on a 256 x 256 map, read from its object file as
// the editor loads a map; the same objects placed one by one in random order (so scattered in
// memory, as after a long editing session); and as many spread over a 1024 x 1024 map, whose
// overview scrolls. For each, the load (or the placing) and the gathering of the overlays that
// follows it are timed apart, then every kind of drawing of the overview with no overlay, with the
// solid objects and with both overlays: the first after the load, the fastest of ten more, the
// slowest of a scroll across the map (large map only), and one after twenty objects were moved
// and turned (processor time).
// Target: every drawing with an overlay under 5 ms.
//
// Usage: bench_overlay [objects]   (default 200000)
#include "bench/common/bench.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"

#include <cstring>

namespace {

struct Variant {
    const char* name;
    int size;     // the map is size x size
    bool loaded;  // read from its object file (else placed one by one)
};
const Variant kVariants[] = {{"256 x 256, loaded", 256, true},
                             {"256 x 256, placed", 256, false},
                             {"1024 x 1024, loaded", 1024, true}};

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

void populate(int n, int size) {
    bench::Random rng;
    for (int i = 0; i < n; i++) {
        const char* type = i % 20 == 0 ? "statue" : i % 50 == 1 ? "egg_trap" : i % 3 == 0 ? "rock" : "coin";
        OBJECT* o = OB_Alloc();
        OB_Init(o, type);
        MoveToMap(rng.below(size), rng.below(size), o);
    }
}

// The callback of the panel's button with this label (the world view's scroll arrows).
IG_Callback button(const char* label) {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (b && b->kind == IG_TEXT && !strcmp(b->label, label)) return b->left;
    }
    return nullptr;
}

// The figures of one variant, in seconds: the load (or placing), the gathering after it, then for
// each of the three overlay settings the first drawing, the fastest of ten more, the slowest
// scrolling step (0 when the map does not scroll) and the drawing after edits.
enum { F_LOAD, F_GATHER, F_DRAW };
enum { D_FIRST, D_AGAIN, D_SCROLL, D_EDITS, D_KINDS };
std::vector<double> figures(int n, const Variant& v) {
    std::vector<double> f(F_DRAW + 3 * D_KINDS, 0);
    auto at = [&](int mode, int kind) -> double& { return f[F_DRAW + kind * 3 + mode]; };
    bench::make_map(v.size, v.size);
    if (v.loaded) {
        populate(n, v.size);
        if (!save_z1("bench0001.mz1")) _exit(4);
        world_reset_for_tests();
        LLcache_register(&MasterList);
        LLcache_register(&ActiveList);
        bench::make_map(v.size, v.size);
        bench::Timer t;
        load_z1("bench0001.mz1");
        f[F_LOAD] = t.seconds();
    } else {
        bench::Timer t;
        populate(n, v.size);
        f[F_LOAD] = t.seconds();
    }
    {  // as the editor's start-up does once the map is loaded
        bench::Timer t;
        BM_GatherOverlays();
        f[F_GATHER] = t.seconds();
    }
    focus = FOCUS_NONE;
    BM_GoFocal();
    IG_Callback right = button(">"), down = button("v"), left = button("<"), up = button("^");
    if (!right || !down || !left || !up) _exit(5);
    const int modes[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    for (int m = 0; m < 3; m++) {
        bench::Timer t;
        BM_SetOverlays(modes[m][0], modes[m][1]);
        at(m, D_FIRST) = t.seconds();
        at(m, D_AGAIN) = 1e30;
        for (int i = 0; i < 10; i++) {
            bench::Timer r;
            BM_SetOverlays(modes[m][0], modes[m][1]);
            at(m, D_AGAIN) = std::min(at(m, D_AGAIN), r.seconds());
        }
    }
    // Scrolling: right across the map and down, then back (each step one drawing); only a map
    // larger than the overview scrolls.
    if (v.size > 384) {
        const int steps = (v.size - 384) / 16;
        for (int m = 0; m < 3; m++) {
            BM_SetOverlays(modes[m][0], modes[m][1]);
            for (IG_Callback step : {right, down, left, up})
                for (int i = 0; i < steps; i++) {
                    bench::Timer t;
                    step();
                    at(m, D_SCROLL) = std::max(at(m, D_SCROLL), t.seconds());
                }
        }
    }
    // Edits since the last drawing: objects moved to other squares and turned.
    bench::Random rng;
    std::vector<OBJECT*> some;
    for (OBJLIST* node = MasterList; node && some.size() < 20; node = node->next)
        if (!node->ptr->parent) some.push_back(node->ptr);
    for (int m = 0; m < 3; m++) {
        for (OBJECT* o : some) {
            TransferObject(o, rng.below(v.size), rng.below(v.size));
            OB_SetDir(o, rng.below(4), 1);
        }
        bench::Timer t;
        BM_SetOverlays(modes[m][0], modes[m][1]);
        at(m, D_EDITS) = t.seconds();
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
    printf("%d objects: milliseconds of processor time\n", n);
    for (const Variant& v : kVariants) {
        std::vector<double> best(F_DRAW + 3 * D_KINDS, 1e30);
        for (int run = 0; run < 2; run++) {  // the better of two runs
            std::vector<double> f = bench::in_child_figures([=] { return figures(n, v); });
            for (size_t k = 0; k < f.size(); k++) best[k] = std::min(best[k], f[k] * 1e3);
        }
        printf("\n%s: %s %.1f, then gathering the overlays %.2f (%.1f%% of it)\n", v.name,
               v.loaded ? "load" : "placing", best[F_LOAD], best[F_GATHER], 100 * best[F_GATHER] / best[F_LOAD]);
        printf("  %-26s %12s %12s %12s\n", "drawing", "no overlay", "solid", "solid+eggs");
        const char* const rows[D_KINDS] = {v.loaded ? "first after the load" : "first after placing",
                                           "again (fastest of 10)", "scrolling (slowest step)", "after edits"};
        for (int kind = 0; kind < D_KINDS; kind++) {
            if (kind == D_SCROLL && v.size <= 384) continue;  // the whole map is on the overview
            const double* ms = &best[F_DRAW + 3 * kind];
            printf("  %-26s %12.2f %12.2f %12.2f\n", rows[kind], ms[0], ms[1], ms[2]);
            if (ms[1] >= 5 || ms[2] >= 5) failed = 1;
        }
    }
    bench::remove_project(dir);
    printf(failed ? "\nFAIL: a drawing with an overlay took 5 ms or more\n" : "\nOK: every overlay drawing under 5 ms\n");
    return failed;
}
