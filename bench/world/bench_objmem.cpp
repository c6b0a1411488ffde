// Memory of loaded objects: an object file of 100,000 objects (a tenth inside containers, some
// nested two deep, people with references and schedules among them), written by the editor and
// read into an empty 512 x 512 map. The figure is the process's peak resident size after the load
// minus the peak before it, per object. Target: at most 2.5 KB (2,560 bytes) per object.
//
// Usage: bench_objmem [objects]   (default 100000)
#include "bench/common/bench.h"
#include "mapfiles/mapfiles.h"

namespace {

const int kMap = 512;

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 100000;
    bench::start_allegro();
    std::string dir = "/tmp/bench_objmem_" + std::to_string(getpid());
    bench::setup_mixed_project(dir);

    bench::in_child([n] {
        bench::make_map(kMap, kMap);
        bench::Random rng;
        bench::populate_mixed(rng, n, kMap);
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
        int loaded = bench::count_objects();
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
