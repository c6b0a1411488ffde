// Time of the project check (the real `ed -check`, as a game's CI runs it) on the demo project and on
// a generated project of 20 maps of 256 x 256 squares with 20,000 objects each (the demo's
// resources and scripts; every square a tile, drawn at random but keeping the tile links, roofs and
// lights here and there, a tenth of the objects inside containers, decorations, the maps linked to
// their neighbours). The project is generated into a fresh directory under /tmp and removed
// afterwards. Both checks must find no fault; each is run three times and the best time counts.
//
//   bench_check [maps objects]      (default 20 20000)
//
// Prints the times; exits with status 1 when a check finds faults, when the demo takes more than
// 1 second, or when the generated project of 20 maps takes more than 1.5 times the 0.92 seconds
// the check took on it before it reported every fault with its code and severity (measured on the
// machine of the project's benchmarks; other sizes: 0.5 seconds per map).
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

#include "edit/terrain.h"
#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/world.h"

namespace {

constexpr int kSize = 256;
constexpr double kDemoLimit = 1.0;    // seconds for the demo's check
constexpr double kMapLimit = 0.5;     // seconds per map of the generated project
constexpr double kBefore = 0.92;      // seconds for the 20 maps of 20,000 objects, before
constexpr double kGrowth = 1.5;       // at most this many times as long now

void quiet(const char*, ...) {}

uint32_t rng = 12345;
uint32_t next_random() {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
}

bool run(const std::string& cmd) { return system(cmd.c_str()) == 0; }

// The templates objects are made of: ordinary ones, containers, decorations.
struct Kinds {
    std::vector<const char*> plain, containers, decorations;
};

Kinds kinds() {
    Kinds k;
    for (int i = 0; i < CHtot; i++) {
        OBJECT* t = &CHlist[i];
        if (t->flags & (IS_DECOR | IS_SYSTEM | IS_LARGE)) continue;
        if (t->user && t->user->decor_state == 1)
            k.decorations.push_back(t->name);
        else if (t->flags & IS_CONTAINER)
            k.containers.push_back(t->name);
        else
            k.plain.push_back(t->name);
    }
    return k;
}

void new_map() {
    world_reset_for_tests();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    long squares = (long)kSize * kSize;
    curmap->width = kSize;
    curmap->height = kSize;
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
}

OBJECT* make(const char* type) {
    OBJECT* o = OB_Alloc();
    OB_Init(o, type);
    return o;
}

// Every object dies and is destroyed, so that the next map starts empty.
void clear_objects() {
    for (long i = 0; i < (long)kSize * kSize; i++)
        for (OBJECT* o = curmap->objects[i]; o; o = o->next) o->flags &= ~IS_ON;
    MassCheckDepend();
    NoDeps = 1;
    pending_delete = 1;
    DeletePendingProgress(nullptr);
    NoDeps = 0;
}

// A tile drawn at random for square i of the map being made, in rows from the top, each from the
// left: a tile with links only when it is allowed with the squares already made around it (west,
// north-west, north, north-east; the links hold both ways, so the squares made later check
// against it), else, after a few draws, one of the tiles without links.
uint16_t random_tile(long i, const std::vector<int>& unlinked) {
    int x = (int)(i % kSize), y = (int)(i / kSize);
    for (int draw = 0; draw < 4; draw++) {
        int t = (int)(next_random() % TItot);
        bool kept = true;
        for (int d = 0; d < 8 && kept && TR_HasLinks(t); d++) {
            int nx = x + TR_DX[d], ny = y + TR_DY[d];
            if (TR_DY[d] > 0 || (TR_DY[d] == 0 && TR_DX[d] > 0) || nx < 0 || ny < 0 || nx >= kSize) continue;
            kept = TR_Allowed(t, d, curmap->tiles[nx + ny * kSize]);
        }
        if (kept) return (uint16_t)t;
    }
    return (uint16_t)unlinked[next_random() % unlinked.size()];
}

// Map `number` of a grid `across` maps wide, linked to the maps beside it.
void generate_map(int number, int maps, int across, int objects, const Kinds& k, const std::vector<int>& unlinked) {
    new_map();
    int col = (number - 1) % across, row = (number - 1) / across;
    curmap->north = row > 0 ? number - across : 0;
    curmap->south = number + across <= maps ? number + across : 0;
    curmap->west = col > 0 ? number - 1 : 0;
    curmap->east = col + 1 < across && number < maps ? number + 1 : 0;
    for (long i = 0; i < (long)kSize * kSize; i++) {
        curmap->tiles[i] = random_tile(i, unlinked);
        if (RTtot > 1 && next_random() % 16 == 0) curmap->roof[i] = (unsigned char)(1 + next_random() % (RTtot - 1));
        if (LTtot > 1 && next_random() % 64 == 0) curmap->light[i] = (unsigned char)(1 + next_random() % (LTtot - 1));
    }
    std::vector<OBJECT*> containers, placed;
    int inside = objects / 10, decorations = objects / 20;
    for (int i = 0; i < objects - inside - decorations; i++) {
        bool container = i % 10 == 0 && !k.containers.empty();
        const char* type = container ? k.containers[next_random() % k.containers.size()]
                                     : k.plain[next_random() % k.plain.size()];
        OBJECT* o = make(type);
        MoveToMap((int)(next_random() % kSize), (int)(next_random() % kSize), o);
        if (container) containers.push_back(o);
        placed.push_back(o);
    }
    for (int i = 0; i < inside; i++) {
        OBJECT* o = make(k.plain[next_random() % k.plain.size()]);
        if (containers.empty())
            MoveToMap((int)(next_random() % kSize), (int)(next_random() % kSize), o);
        else
            MoveToPocket(o, containers[next_random() % containers.size()]);
    }
    for (int i = 0; i < decorations && !k.decorations.empty(); i++) {
        OBJECT* o = make(k.decorations[next_random() % k.decorations.size()]);
        MoveToMap((int)(next_random() % kSize), (int)(next_random() % kSize), o);
        ShrinkDecor(o);
    }
    for (size_t i = 0; i < placed.size(); i += 7) placed[i]->target = placed[next_random() % placed.size()];
    if (!SaveMapFiles(number)) {
        fprintf(stderr, "bench_check: cannot write map %d\n", number);
        exit(1);
    }
    clear_objects();
}

void generate(const std::string& dir, int maps, int objects) {
    if (!run("mkdir -p '" + dir + "' && cp -r " ED_SOURCE_DIR "/demo '" + dir + "/' && rm -f '" + dir +
             "'/demo/demo[0-9]*.*"))
        exit(1);
    if (chdir(dir.c_str()) != 0) exit(1);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);
    strcpy(projectname, "demo");
    static char prefix[] = "demo/";
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    ilog_printf = quiet;
    in_editor = 1;
    LoadResources("resource.txt");
    Init_Funcs();
    Kinds k = kinds();
    if (k.plain.empty()) {
        fprintf(stderr, "bench_check: the demo has no templates to place\n");
        exit(1);
    }
    std::vector<int> unlinked;
    for (int t = 0; t < TItot; t++)
        if (!TR_HasLinks(t)) unlinked.push_back(t);
    if (unlinked.empty()) {
        fprintf(stderr, "bench_check: every tile of the demo has tile links\n");
        exit(1);
    }
    int across = 5;
    for (int n = 1; n <= maps; n++) generate_map(n, maps, across, objects, k, unlinked);
}

// Runs the check in `dir` three times; the best time, or -1 when the output is not the expected
// summary.
double time_check(const std::string& dir, const std::string& home, const std::string& expect) {
    double best = -1;
    for (int i = 0; i < 3; i++) {
        std::string out = home + "/out";
        std::string cmd = "cd '" + dir + "' && env -u DISPLAY HOME='" + home + "' " ED_BINARY_DIR
                          "/ed -check </dev/null >'" + out + "' 2>&1";
        auto t = std::chrono::steady_clock::now();
        int status = system(cmd.c_str());
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        // The summary is the report's last line; every line before it a warning.
        std::string text, last;
        bool only_warnings = true;
        if (FILE* f = fopen(out.c_str(), "r")) {
            char line[4096];
            while (fgets(line, sizeof line, f)) {
                if (!last.empty() && last.find(": warning: ") == std::string::npos) only_warnings = false;
                last = line;
                if (text.size() < 4096) text += line;
            }
            fclose(f);
        }
        if (status != 0 || expect != last || !only_warnings) {
            fprintf(stderr, "bench_check: the check in %s said (status %d):\n%s", dir.c_str(), status, text.c_str());
            return -1;
        }
        if (best < 0 || s < best) best = s;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int maps = argc > 2 ? atoi(argv[1]) : 20;
    int objects = argc > 2 ? atoi(argv[2]) : 20000;
    std::string dir = "/tmp/bench_check_" + std::to_string(getpid());
    std::string home = dir + "/home";
    if (!run("mkdir -p '" + home + "' && cp -r " ED_SOURCE_DIR "/demo '" + dir + "/'")) return 1;

    double demo = time_check(dir + "/demo", home, "checked 3 maps: 0 errors, 0 warnings\n");
    printf("demo project (3 maps of 64 x 64):            %8.3f s\n", demo);
    fflush(stdout);

    auto t = std::chrono::steady_clock::now();
    generate(dir + "/gen", maps, objects);
    double made = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    printf("generated %d maps of %d x %d, %d objects each: %.1f s to write\n", maps, kSize, kSize, objects, made);
    fflush(stdout);
    std::string expect = "checked " + std::to_string(maps) + " maps: 0 errors, 0 warnings\n";
    double big = time_check(dir + "/gen/demo", home, expect);
    printf("generated project:                           %8.3f s  (%.3f s a map)\n", big, big / maps);
    bool standard = maps == 20 && objects == 20000;
    if (standard) printf("before: %.3f s; now %.2f times that (at most %.1f)\n", kBefore, big / kBefore, kGrowth);

    if (chdir("/") == 0) run("rm -rf '" + dir + "'");
    int fail = 0;
    if (demo < 0 || big < 0) {
        printf("FAILED: a check did not end with its summary and no fault\n");
        fail = 1;
    }
    if (demo > kDemoLimit) {
        printf("SLOW: the demo's check took more than %.1f s\n", kDemoLimit);
        fail = 1;
    }
    if (big > kMapLimit * maps) {
        printf("SLOW: the generated project's check took more than %.1f s a map\n", kMapLimit);
        fail = 1;
    }
    if (standard && big > kGrowth * kBefore) {
        printf("SLOW: the generated project's check took more than %.1f times the %.2f s it took before\n", kGrowth,
               kBefore);
        fail = 1;
    }
    if (!fail) printf("OK: the demo within %.1f s, the generated project within %.1f s a map\n", kDemoLimit, kMapLimit);
    return fail;
}
