// Cost of undoing and of the recovery journal on a 2,048 x 2,048 map: Make Random over the whole
// map (every tile of the range turned into the RANDOM marker, about half the map), then its undo
// and its redo, each with the journal writing; and painting (a tile written and the view redrawn
// per dispatch step, as the Background mode's stroke does) with the journal and without it.
// Then Make Random on maps of 1,024 x 1,024, 2,048 x 2,048 and 4,096 x 4,096 squares, undone and
// redone (the history alone), timed per tile changed.
// Targets: undo and redo each under 100 ms; painting with the journal at least 90% as fast as
// without; undo and redo of Make Random linear in the map's size (per tile at 2,048 and 4,096
// within 1.5 times the figure at 1,024). Exits 1 when a target is missed.
#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "edit/journal.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "edit/undo.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

namespace {

void quiet(const char*, ...) {}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void make_map(int w, int h) {
    curmap->width = w;
    curmap->height = h;
    curmap->tiles = (uint16_t*)M_get((long)w * h, 2);
    curmap->objects = (OBJECT**)M_get((long)w * h, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get((long)w * h, 1);
    curmap->light = (unsigned char*)M_get((long)w * h, 1);
    curmap->lightst = (unsigned char*)M_get((long)w * h, 1);
    curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    for (int y = 0; y < h; y++) ytab[y] = y * w;
    uint32_t r = 7;
    for (long i = 0; i < (long)w * h; i++) {
        r = r * 1103515245u + 12345u;
        curmap->tiles[i] = (uint16_t)((r >> 16) % 8);
    }
}

// Eight tile types, each one frame of a plain colour.
void make_tiles() {
    TItot = 8;
    TIlist = (TILE*)M_get(TItot, sizeof(TILE));
    for (int t = 0; t < TItot; t++) {
        BITMAP* b = create_bitmap(32, 32);
        clear_to_color(b, makecol(30 * t, 255 - 30 * t, 100));
        SPRITE* sp = (SPRITE*)M_get(1, sizeof(SPRITE));
        sp->image = get_rle_sprite(b);
        sp->w = sp->h = 32;
        SEQUENCE* sq = (SEQUENCE*)M_get(1, sizeof(SEQUENCE));
        sq->frame = (SPRITE**)M_get(2, sizeof(SPRITE*));
        sq->frame[0] = sp;
        sq->frames = 1;
        TIlist[t].form = sq;
        destroy_bitmap(b);
    }
}

// What "Make Random" does with tiles 0 to 3 on the buttons.
long make_random(int left, int right) {
    long count = 0;
    for (int y = 0; y < curmap->height; y++)
        for (int x = 0; x < curmap->width; x++) {
            int t = ReadMap(x, y);
            if (t >= left && t <= right) {
                WriteMap(x, y, RANDOM_TILE);
                count++;
            }
        }
    return count;
}

double cpu_s() {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void free_map() {
    for (void* grid : {(void*)curmap->tiles, (void*)curmap->objects, (void*)curmap->roof, (void*)curmap->light,
                       (void*)curmap->lightst, (void*)curmap->anchor})
        if (grid) M_free(grid);
    curmap->tiles = nullptr;
    curmap->objects = nullptr;
    curmap->roof = curmap->light = curmap->lightst = nullptr;
    curmap->anchor = nullptr;
}

// Make Random on a new n x n map, then undone and redone (the smallest processor time of 7 rounds
// each): nanoseconds per tile changed.
// With `journal`, the recovery journal writes each (its figures are printed, the target is the
// history's).
struct Scaled {
    long tiles;
    double undo_ns, redo_ns;
};
Scaled undo_scaled(int n, bool journal) {
    UN_Stop();
    free_map();
    make_map(n, n);
    if (journal) JN_Start(1);
    UN_Start();
    long changed = make_random(0, 3);
    UN_Settle();
    double undo = 1e18, redo = 1e18;
    for (int round = 0; round < 7; round++) {
        double t0 = cpu_s();
        UN_Undo();
        UN_Settle();
        undo = std::min(undo, cpu_s() - t0);
        t0 = cpu_s();
        UN_Redo();
        UN_Settle();
        redo = std::min(redo, cpu_s() - t0);
    }
    if (journal) JN_End();
    return Scaled{changed, undo * 1e9 / changed, redo * 1e9 / changed};
}

// Painting: `cells` dispatch steps of one stroke, each writing a tile and redrawing the view.
double paint(int cells) {
    double t0 = now_ms();
    mouse_b = 1;
    for (int i = 0; i < cells; i++) {
        UN_Stroke(1);
        WriteMap(i % 2048, (i / 2048) % 2048, (i / 7) % 8);
        DrawMap(mapx, mapy, 0, 0, 0);
        UN_Settle();
    }
    mouse_b = 0;
    UN_Settle();
    return now_ms() - t0;
}

}  // namespace

int main() {
    char dir[] = "/tmp/bench_undo_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    setenv("HOME", dir, 1);
    mkdir("bench", 0700);
    strcpy(projectname, "bench");
    static char prefix[] = "bench/";
    ifile_prefix = prefix;
    ilog_printf = quiet;
    in_editor = 1;
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    gamewin = create_bitmap(256, 256);
    swapscreen = create_bitmap(640, 480);
    warning = create_bitmap(32, 32);
    eyesore = create_bitmap(32, 32);
    clear_to_color(warning, makecol(200, 0, 0));
    clear_to_color(eyesore, makecol(0, 0, 200));
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    make_tiles();
    make_map(2048, 2048);
    undo_budget_mb = 64;

    bool ok = true;
    // Make Random, its undo and its redo, the journal writing each (a whole grid: 8 MB).
    JN_Start(1);
    UN_Start();
    double t0 = now_ms();
    long changed = make_random(0, 3);
    UN_Settle();
    double made = now_ms() - t0;
    t0 = now_ms();
    UN_Undo();
    UN_Settle();
    double undo = now_ms() - t0;
    t0 = now_ms();
    UN_Redo();
    UN_Settle();
    double redo = now_ms() - t0;
    printf("Make Random on 2048 x 2048: %ld tiles, %.1f ms; undo %.1f ms, redo %.1f ms (target under 100 ms); "
           "history %.1f MB\n",
           changed, made, undo, redo, UN_Bytes() / 1048576.0);
    if (undo >= 100 || redo >= 100) ok = false;

    // Painting: the same strokes without the journal and with it (best of three each).
    const int cells = 20000;
    double without = 1e18, with = 1e18;
    for (int round = 0; round < 3; round++) {
        UN_Feed feed = un_feed;
        un_feed = UN_Feed{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        without = std::min(without, paint(cells));
        un_feed = feed;
        with = std::min(with, paint(cells));
    }
    double ratio = without / with;
    printf("Painting %d cells: %.0f cells/s without the journal, %.0f cells/s with it: %.0f%% (target at least 90%%)\n",
           cells, cells / without * 1000, cells / with * 1000, ratio * 100);
    if (ratio < 0.9) ok = false;
    JN_End();

    // Undo and redo of Make Random as the map grows.
    const int sizes[] = {1024, 2048, 4096};
    Scaled at[3];
    for (int i = 0; i < 3; i++) {
        Scaled j = undo_scaled(sizes[i], true);
        at[i] = undo_scaled(sizes[i], false);
        printf("Make Random on %d x %d: %ld tiles; undo %.2f ns a tile (%.1f ms), redo %.2f ns a tile (%.1f ms); "
               "history %.1f MB; with the journal writing: undo %.2f ns, redo %.2f ns a tile\n",
               sizes[i], sizes[i], at[i].tiles, at[i].undo_ns, at[i].undo_ns * at[i].tiles / 1e6, at[i].redo_ns,
               at[i].redo_ns * at[i].tiles / 1e6, UN_Bytes() / 1048576.0, j.undo_ns, j.redo_ns);
    }
    for (int i = 1; i < 3; i++) {
        double u = at[i].undo_ns / at[0].undo_ns, r = at[i].redo_ns / at[0].redo_ns;
        printf("Per tile at %d against 1024: undo %.2f, redo %.2f (target at most 1.5)\n", sizes[i], u, r);
        if (u > 1.5 || r > 1.5) ok = false;
    }
    UN_Stop();
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return ok ? 0 : 1;
}
