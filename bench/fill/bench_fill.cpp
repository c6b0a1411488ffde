// The flood fill on a 2,048 x 2,048 map, as the editor runs it: the history recording every
// square and the recovery journal writing the step. The fill of a map of one tile (every square
// filled), of a maze whose one passage winds through the whole map (a row span at a time is all
// the queue can take), and the undo of the whole-map fill. Target: the whole map filled in under
// 100 ms. Prints the figures (the best of five runs each) and exits 1 when the target is missed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit/edit.h"
#include "edit/journal.h"
#include "edit/select.h"
#include "edit/undo.h"
#include "support/options.h"
#include "support/support.h"
#include "world/world.h"

namespace {

void quiet(const char*, ...) {}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

const int kSide = 2048;

void make_map() {
    curmap->width = kSide;
    curmap->height = kSide;
    long n = (long)kSide * kSide;
    curmap->tiles = (uint16_t*)M_get(n, 2);
    curmap->objects = (OBJECT**)M_get(n, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get(n, 1);
    curmap->light = (unsigned char*)M_get(n, 1);
    curmap->lightst = (unsigned char*)M_get(n, 1);
    curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    for (int y = 0; y < kSide; y++) ytab[y] = y * kSide;
}

// Walls of tile 1 on every other column, open at the bottom and the top in turn: the passage of
// tile 0 runs down one column and up the next across the whole map.
void maze() {
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            int t = 0;
            if (x % 2 == 1) t = (x / 2) % 2 ? (y == 0 ? 0 : 1) : (y == kSide - 1 ? 0 : 1);
            curmap->tiles[x + ytab[y]] = (uint16_t)t;
        }
}

struct Timing {
    double fill = 0, settle = 0;
    long squares = 0;
};

// One fill from (0, 0) with tile 2 over a fresh history, then the settle that commits the step
// and writes the journal.
Timing fill_once() {
    UN_Stop();
    UN_Start();
    Timing t;
    double t0 = now_ms();
    t.squares = FL_Flood(MC_TILES, 0, 0, 2, 0, 0, kSide, kSide);
    double t1 = now_ms();
    DOC_Step();
    t.fill = t1 - t0;
    t.settle = now_ms() - t1;
    return t;
}

}  // namespace

int main() {
    char dir[] = "/tmp/bench_fill_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    setenv("HOME", dir, 1);
    mkdir("bench", 0700);
    strcpy(projectname, "bench");
    static char prefix[] = "bench/";
    ifile_prefix = prefix;
    ilog_printf = quiet;
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    make_map();
    undo_budget_mb = 64;
    JN_Start(1);

    bool ok = true;
    Timing whole{1e18, 1e18, 0}, winding{1e18, 1e18, 0};
    double undo = 1e18;
    for (int round = 0; round < 5; round++) {
        memset(curmap->tiles, 0, (size_t)kSide * kSide * 2);
        Timing t = fill_once();
        whole.fill = std::min(whole.fill, t.fill);
        whole.settle = std::min(whole.settle, t.settle);
        whole.squares = t.squares;
        double t0 = now_ms();
        UN_Undo();
        DOC_Step();
        undo = std::min(undo, now_ms() - t0);
        if (curmap->tiles[kSide * kSide - 1] != 0) {
            printf("the undo did not give the map back\n");
            ok = false;
        }
        maze();
        t = fill_once();
        winding.fill = std::min(winding.fill, t.fill);
        winding.settle = std::min(winding.settle, t.settle);
        winding.squares = t.squares;
    }
    if (whole.squares != (long)kSide * kSide) ok = false;
    printf("Flood fill of a whole %d x %d map: %ld squares in %.1f ms (target under 100 ms), the step settled and "
           "journalled in %.1f ms more; its undo %.1f ms\n",
           kSide, kSide, whole.squares, whole.fill, whole.settle, undo);
    printf("Flood fill of a maze winding through the map: %ld squares in %.1f ms, settled in %.1f ms more\n",
           winding.squares, winding.fill, winding.settle);
    if (whole.fill >= 100) ok = false;
    JN_End();
    UN_Stop();
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return ok ? 0 : 1;
}
