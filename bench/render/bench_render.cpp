// Time of the picture of a map (the real `ed -render`): a map of 1,024 x 1,024 squares of the
// demo's tiles with 50,000 of its objects (a tenth of them in containers, roofs and lights here and
// there) drawn whole at zoom 1/4 (8,192 x 8,192 pixels). The project is generated into a fresh
// directory under /tmp and removed afterwards; the picture is made three times and the best time
// counts. Target: under 2 seconds. Exits 1 when it is missed or the picture is not made.
#include <allegro.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/world.h"

namespace {

// Squares along each side of the map. At zoom 1/4 a square is counted as 8 pixels, so the picture
// is 1,024 * 8 = 8,192 pixels a side.
constexpr int kSize = 1024;
constexpr int kObjects = 50000;
constexpr double kLimit = 2.0;

void quiet(const char*, ...) {}

// The fixed seed gives the same sequence of draws on every run, so timings can be compared; adding
// or reordering a draw changes the whole map after it.
uint32_t rng = 4321;
// A linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat after
// short periods, which leaves values from 0 to 16,777,215.
uint32_t next_random() {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
}

OBJECT* make(const char* type) {
    OBJECT* o = OB_Alloc();
    OB_Init(o, type);
    return o;
}

// Leaves the process inside `dir`, which the relative "demo/" prefix depends on. The demo's own
// numbered maps are deleted from the copy before map 1 is saved there.
void generate(const std::string& dir) {
    if (system(("mkdir -p '" + dir + "' && cp -r " ED_SOURCE_DIR "/demo '" + dir + "/' && rm -f '" + dir +
                "'/demo/demo[0-9]*.*")
                   .c_str()) != 0 ||
        chdir(dir.c_str()) != 0)
        exit(1);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    // Must come before makecol, which packs a colour for the current depth.
    set_color_depth(16);
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);
    strcpy(projectname, "demo");
    // Static because ifile_prefix still points here after the function returns.
    static char prefix[] = "demo/";
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    ilog_printf = quiet;
    in_editor = 1;
    LoadResources("resource.txt");
    Init_Funcs();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    std::vector<const char*> plain, containers;
    // Sorts the usable templates into two lists. `plain` must not end up empty, since its size is
    // a divisor below; `containers` may, and then no boxes are made.
    for (int i = 0; i < CHtot; i++) {
        OBJECT* t = &CHlist[i];
        if (t->flags & (IS_DECOR | IS_SYSTEM | IS_LARGE)) continue;
        if (t->user && t->user->decor_state == 1) continue;
        (t->flags & IS_CONTAINER ? containers : plain).push_back(t->name);
    }
    long squares = (long)kSize * kSize;
    curmap->width = curmap->height = kSize;
    curmap->version = MAP_VERSION;
    curmap->tiles = (uint16_t*)M_get(squares, 2);
    curmap->objects = (OBJECT**)M_get(squares, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get(squares, 1);
    curmap->light = (unsigned char*)M_get(squares, 1);
    curmap->lightst = (unsigned char*)M_get(squares, 1);
    curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    curmap->anchor->name = (char*)ANCHOR_NAME;
    curmap->anchor->flags = IS_ON;
    for (int y = 0; y < kSize; y++) ytab[y] = y * kSize;
    for (long i = 0; i < squares; i++) {
        curmap->tiles[i] = (uint16_t)(next_random() % TItot);
        // Entry 0 is never drawn: with 5 roofs the result is 1 to 4. The count is tested first
        // because a table of one entry would make the divisor zero. About 65,536 squares get a
        // roof.
        if (RTtot > 1 && next_random() % 16 == 0) curmap->roof[i] = (unsigned char)(1 + next_random() % (RTtot - 1));
        if (LTtot > 1 && next_random() % 64 == 0) curmap->light[i] = (unsigned char)(1 + next_random() % (LTtot - 1));
    }
    std::vector<OBJECT*> boxes;
    for (int i = 0; i < kObjects; i++) {
        // Object 0 is a box, so object 9 already has one to go into; object 19 chooses between
        // boxes 0 and 10. Boxes themselves always stand on the map, so nesting is one deep.
        bool inside = i % 10 == 9 && !boxes.empty();
        bool box = i % 10 == 0 && !containers.empty();
        OBJECT* o = make(box ? containers[next_random() % containers.size()] : plain[next_random() % plain.size()]);
        if (inside)
            MoveToPocket(o, boxes[next_random() % boxes.size()]);
        else
            MoveToMap((int)(next_random() % kSize), (int)(next_random() % kSize), o);
        if (box) boxes.push_back(o);
    }
    if (!SaveMapFiles(1)) {
        fprintf(stderr, "bench_render: cannot write the map\n");
        exit(1);
    }
}

}  // namespace

int main() {
    std::string dir = "/tmp/ed_bench_render_" + std::to_string(getpid());
    generate(dir);
    std::string home = dir + "/home";
    // Must exist before the first run, as the shell opens its output file there.
    mkdir(home.c_str(), 0700);
    double best = -1;
    for (int i = 0; i < 3; i++) {
        std::string cmd = "cd '" + dir + "/demo' && env -u DISPLAY HOME='" + home + "' " ED_BINARY_DIR
                          "/ed -render 1 '" + dir + "/map.png' -zoom 1/4 </dev/null >'" + home + "/out' 2>&1";
        // Wall-clock time of the whole command, including starting the shell and the editor.
        auto t = std::chrono::steady_clock::now();
        int status = system(cmd.c_str());
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        struct stat st;
        if (status != 0 || stat((dir + "/map.png").c_str(), &st) != 0) {
            fprintf(stderr, "bench_render: the picture was not made (status %d)\n", status);
            (void)!system(("cat '" + home + "/out' >&2").c_str());
            // Discards the times of earlier rounds too, so one failed run fails the benchmark.
            best = -1;
            break;
        }
        if (best < 0 || s < best) best = s;
    }

    // Steps out of the directory before deleting it; a failure here is reported but leaves the
    // exit status alone.
    if (chdir("/") != 0 || system(("rm -rf '" + dir + "'").c_str()) != 0) perror("rm");
    if (best < 0) return 1;
    bool ok = best < kLimit;
    printf("picture of a %d x %d map with %d objects at zoom 1/4 (%d x %d pixels): %.2f s (target under %.1f s) %s\n",
           kSize, kSize, kObjects, kSize * 8, kSize * 8, best, kLimit, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
