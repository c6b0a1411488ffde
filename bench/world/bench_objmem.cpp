// Memory of loaded objects: an object file of 100,000 objects (a tenth inside containers, some
// nested two deep, people with references and schedules among them), written by the editor and
// read into an empty 512 x 512 map. The figure is the process's peak resident size after the load
// minus the peak before it, per object. Target: at most 2.5 KB (2,560 bytes) per object.
//
// Usage: bench_objmem [objects]   (default 100000)
#include <vector>

#include "bench/common/bench.h"
#include "mapfiles/mapfiles.h"

namespace {

const int kMap = 512;

void setup(const std::string& dir) {
    static const bench::Picture pictures[] = {{"hero.cel", 32, 32}};
    static const char* const functions[] = {"wander", "sleep"};
    bench::setup_project(dir, pictures, 1,
                         "SECTION: sprites\nhero hero.cel\n"
                         "SECTION: sequences\nquickname hero_s hero\n"
                         "SECTION: tiles\nname grass\nsequence hero_s\n"
                         "SECTION: characters\n"
                         "name chest\ncontainer\nname bag\ncontainer\nname coin\nhp 3\nquantity 5\n"
                         "name guard\nhp 10\nspeed 4\nperson\nsolid\n",
                         functions, 2);
}

OBJECT* make(const char* type) {
    OBJECT* o = OB_Alloc();
    OB_Init(o, type);
    return o;
}

// n objects: 90% on squares (guards, chests, coins), 10% inside chests (bags and coins; every
// fourth one a coin inside a bag); every seventh placed object has a target and an owner, every
// 21st a schedule of two entries and a behaviour.
void populate(int n) {
    bench::Random rng;
    int inside = n / 10, outside = n - inside;
    std::vector<OBJECT*> chests, bags, placed;
    for (int i = 0; i < outside; i++) {
        const char* type = i % 10 == 0 ? "chest" : i % 3 == 0 ? "guard" : "coin";
        OBJECT* o = make(type);
        MoveToMap(rng.below(kMap), rng.below(kMap), o);
        if (i % 10 == 0) chests.push_back(o);
        placed.push_back(o);
    }
    for (int i = 0; i < inside; i++) {
        if (i % 4 == 3 && !bags.empty()) {
            MoveToPocket(make("coin"), bags[rng.below((int)bags.size())]);
        } else {
            OBJECT* o = make(i % 4 == 0 ? "bag" : "coin");
            MoveToPocket(o, chests[rng.below((int)chests.size())]);
            if (i % 4 == 0) bags.push_back(o);
        }
    }
    for (size_t i = 0; i < placed.size(); i += 7) {
        OBJECT* o = placed[i];
        o->target = placed[rng.below((int)placed.size())];
        o->stats->owner = placed[rng.below((int)placed.size())];
        if (i % 21 == 0) {
            SCHEDULE* s = OB_ScheduleToWrite(o);
            s[0] = SCHEDULE{0, 8, 0, "wander", 0, placed[rng.below((int)placed.size())]};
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

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 100000;
    bench::start_allegro();
    std::string dir = "/tmp/bench_objmem_" + std::to_string(getpid());
    setup(dir);

    bench::in_child([n] {
        bench::make_map(kMap, kMap);
        populate(n);
        if (!save_z1("bench0001.mz1")) _exit(4);
        return 0.0;
    });

    double per = bench::in_child([n] {
        bench::make_map(kMap, kMap);
        // The map's grids are resident before the baseline is taken.
        memset(curmap->objects, 0, sizeof(OBJECT*) * kMap * kMap);
        memset(curmap->tiles, 0, 2 * kMap * kMap);
        long before = bench::peak_bytes();
        load_z1("bench0001.mz1");
        long after = bench::peak_bytes();
        int loaded = count_objects();
        if (loaded != n) {
            fprintf(stderr, "loaded %d objects of %d\n", loaded, n);
            _exit(4);
        }
        return (double)(after - before) / loaded;
    });

    bench::remove_project(dir);
    printf("%d objects: %.0f bytes per object (peak resident size with the objects minus without)\n", n, per);
    if (per > 2560) {
        printf("FAIL: more than 2.5 KB (2,560 bytes) per object\n");
        return 1;
    }
    printf("OK: at most 2.5 KB per object\n");
    return 0;
}
