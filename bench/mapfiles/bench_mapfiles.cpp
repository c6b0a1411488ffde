// Cost of the object file and of a mass deletion: a 2,048 x 2,048 map with 25,000 to 200,000
// objects (a tenth of them inside containers, some nested two deep, some with schedules and
// references). For each size: save_z1, load_z1 into an empty map, and the destruction of every
// object through DeletePendingProgress, each as time per object.
//
// Usage: bench_mapfiles [sizes...]   (default 25000 50000 100000 200000)
#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

namespace {

void quiet(const char*, ...) {}

void write_file(const std::string& name, const std::string& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) {
        perror(name.c_str());
        exit(1);
    }
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string cel(int w, int h) {
    std::string d(800 + w * h, '\0');
    d[0] = 0x19;
    d[1] = (char)0x91;
    d[2] = (char)w;
    d[4] = (char)h;
    for (int i = 0; i < w * h; i++) d[800 + i] = 1;
    return d;
}

void setup_project(const std::string& dir) {
    mkdir(dir.c_str(), 0700);
    if (chdir(dir.c_str()) != 0) exit(1);
    mkdir("bench", 0700);
    write_file("bench/hero.cel", cel(32, 32));
    write_file("bench/resource.txt",
               "SECTION: sprites\nhero hero.cel\n"
               "SECTION: sequences\nquickname hero_s hero\n"
               "SECTION: tiles\nname grass\nsequence hero_s\n"
               "SECTION: characters\n"
               "name chest\ncontainer\nname bag\ncontainer\nname coin\nhp 3\n"
               "name guard\nhp 10\nspeed 4\nperson\nname bush\ndecorative\n");
    strcpy(projectname, "bench");
    static char prefix[] = "bench/";
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    ilog_printf = quiet;
    LoadResources("resource.txt");
    static const char* names[] = {"wander", "sleep"};
    PEtot = 2;
    PElist = (PEFUNC*)M_get(PEtot, sizeof(PEFUNC));
    for (int i = 0; i < PEtot; i++) {
        PElist[i].name = (char*)names[i];
        PElist[i].file = (char*)"BENCH.PE";
    }
    Init_Lookups();
    in_editor = 1;
    // As start-up does: the tail cache of both global lists.
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
}

void make_map(int w, int h) {
    curmap->width = w;
    curmap->height = h;
    curmap->version = MAP_VERSION;
    curmap->tiles = (uint16_t*)M_get((long)w * h, 2);
    curmap->objects = (OBJECT**)M_get((long)w * h, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get((long)w * h, 1);
    curmap->light = (unsigned char*)M_get((long)w * h, 1);
    curmap->lightst = (unsigned char*)M_get((long)w * h, 1);
    curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    curmap->anchor->name = (char*)ANCHOR_NAME;
    curmap->anchor->flags = IS_ON;
    for (int y = 0; y < h; y++) ytab[y] = y * w;
}

uint32_t rng = 12345;
uint32_t next_random() {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
}

OBJECT* make(const char* type) {
    OBJECT* o = OB_Alloc();
    OB_Init(o, type);
    return o;
}

// n objects: 90% on squares (guards, chests, coins), 10% inside chests (bags and coins; every
// fourth one a coin inside a bag).
void populate(int n, int size) {
    int inside = n / 10;
    int outside = n - inside;
    std::vector<OBJECT*> chests, bags, placed;
    for (int i = 0; i < outside; i++) {
        const char* type = i % 10 == 0 ? "chest" : i % 3 == 0 ? "guard" : "coin";
        OBJECT* o = make(type);
        MoveToMap((int)(next_random() % size), (int)(next_random() % size), o);
        if (i % 10 == 0) chests.push_back(o);
        placed.push_back(o);
    }
    for (int i = 0; i < inside; i++) {
        OBJECT* o;
        if (i % 4 == 3 && !bags.empty()) {
            o = make("coin");
            MoveToPocket(o, bags[next_random() % bags.size()]);
        } else {
            o = make(i % 4 == 0 ? "bag" : "coin");
            MoveToPocket(o, chests[next_random() % chests.size()]);
            if (i % 4 == 0) bags.push_back(o);
        }
    }
    // References and schedules.
    for (size_t i = 0; i < placed.size(); i += 7) {
        OBJECT* o = placed[i];
        o->target = placed[next_random() % placed.size()];
        if (o->stats) o->stats->owner = placed[next_random() % placed.size()];
        if (i % 21 == 0 && o->schedule) {
            SCHEDULE* s = OB_ScheduleToWrite(o);
            s[0] = SCHEDULE{0, 8, 0, "wander", 0, placed[next_random() % placed.size()]};
            s[1] = SCHEDULE{0, 22, 30, "sleep", 1, nullptr};
            o->activity = 1;
        }
    }
}

int count_objects() {
    int n = 0;
    for (OBJLIST* node = MasterList; node; node = node->next) n++;
    return n;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void no_progress(int, int) {}

// The Objects mode's mass deletion: every object standing on a square dies, the reference check
// drops its contents, then every dead object is destroyed.
double mass_delete(int size) {
    auto t = std::chrono::steady_clock::now();
    for (long i = 0; i < (long)size * size; i++)
        for (OBJECT* o = curmap->objects[i]; o; o = o->next) o->flags &= ~IS_ON;
    MassCheckDepend();
    NoDeps = 1;
    pending_delete = 1;
    DeletePendingProgress(no_progress);
    NoDeps = 0;
    return seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {25000, 50000, 100000, 200000};

    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);
    std::string dir = "/tmp/bench_mapfiles_" + std::to_string(getpid());
    setup_project(dir);
    const int kSize = 2048;
    make_map(kSize, kSize);

    printf("%9s %14s %14s %14s   (microseconds per object)\n", "objects", "save_z1", "load_z1", "delete");
    double base[3] = {0, 0, 0};
    int worst = 0;
    for (int n : sizes) {
        populate(n, kSize);
        auto t = std::chrono::steady_clock::now();
        if (!save_z1("bench0001.mz1")) {
            fprintf(stderr, "save_z1 failed\n");
            return 1;
        }
        double save = seconds_since(t);
        mass_delete(kSize);
        if (MasterList) {
            fprintf(stderr, "objects left after the deletion\n");
            return 1;
        }

        t = std::chrono::steady_clock::now();
        load_z1("bench0001.mz1");
        double load = seconds_since(t);
        int loaded = count_objects();
        double del = mass_delete(kSize);
        if (loaded != n || MasterList) {
            fprintf(stderr, "loaded %d objects of %d\n", loaded, n);
            return 1;
        }
        double per[3] = {save * 1e6 / n, load * 1e6 / n, del * 1e6 / n};
        if (base[0] == 0)
            for (int k = 0; k < 3; k++) base[k] = per[k];
        printf("%9d %14.3f %14.3f %14.3f   (ratio to first: %.2f %.2f %.2f)\n", n, per[0], per[1],
               per[2], per[0] / base[0], per[1] / base[1], per[2] / base[2]);
        for (int k = 0; k < 3; k++)
            if (per[k] > 1.5 * base[k]) worst = 1;
        fflush(stdout);
    }
    if (chdir("/") == 0) system(("rm -rf " + dir).c_str());
    printf(worst ? "SLOWER: time per object grew beyond 1.5 times\n" : "OK: within 1.5 times\n");
    return worst;
}
