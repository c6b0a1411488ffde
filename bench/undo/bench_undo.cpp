// Cost of undoing and of the recovery journal on a 2,048 x 2,048 map: Make Random over the whole
// map (every tile of the range turned into the RANDOM marker, about half the map), then its undo
// and its redo, each with the journal writing; and painting (a tile written and the view redrawn
// per dispatch step, as the Background mode's stroke does) with the journal and without it.
// Targets: undo and redo each under 100 ms; painting with the journal at least 90% as fast as
// without. Exits 1 when a target is missed.
#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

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
        un_feed = UN_Feed{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        without = std::min(without, paint(cells));
        un_feed = feed;
        with = std::min(with, paint(cells));
    }
    double ratio = without / with;
    printf("Painting %d cells: %.0f cells/s without the journal, %.0f cells/s with it: %.0f%% (target at least 90%%)\n",
           cells, cells / without * 1000, cells / with * 1000, ratio * 100);
    if (ratio < 0.9) ok = false;
    JN_End();
    UN_Stop();
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return ok ? 0 : 1;
}
