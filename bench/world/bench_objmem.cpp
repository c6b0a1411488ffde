// Memory of loaded objects: object files of 100,000 and 200,000 objects (a tenth inside
// containers, some nested two deep, people with references and schedules among them), written by
// the editor and read into an empty 2,048 x 2,048 map. The figure is the process's resident size
// once the map is loaded minus the resident size of the same steps with an object file that holds
// no objects, per object; the largest resident size during the load is shown beside it. Target:
// at most 1.0 KB (1,024 bytes) per object at every size.
//
// Usage: bench_objmem [objects...]   (default 100000 200000)
#include <vector>

#include "bench/common/bench.h"
#include "mapfiles/mapfiles.h"

namespace {

const int kMap = 2048;

struct Figures {
    double resident, peak;
};

// Resident and peak size (bytes) after loading `file` into an empty map, in a fresh process.
Figures load_in_child(const char* file, int expected) {
    std::vector<double> v = bench::in_child_figures([file, expected] {
        bench::make_map(kMap, kMap);
        // The map's grids are resident before anything is measured.
        memset(curmap->objects, 0, sizeof(OBJECT*) * kMap * kMap);
        memset(curmap->tiles, 0, 2 * kMap * kMap);
        load_z1(file);
        int loaded = bench::count_objects();
        if (loaded != expected) {
            fprintf(stderr, "%s: loaded %d objects of %d\n", file, loaded, expected);
            _exit(4);
        }
        return std::vector<double>{(double)bench::resident_bytes(), (double)bench::peak_bytes()};
    });
    return Figures{v[0], v[1]};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {100000, 200000};
    bench::start_allegro();
    std::string dir = "/tmp/bench_objmem_" + std::to_string(getpid());
    bench::setup_mixed_project(dir);
    bench::write_file("bench/empty0001.mz1", MZ1_COOKIE "\n\n");

    int failed = 0;
    printf("%9s %18s %18s\n", "objects", "bytes per object", "peak per object");
    for (int n : sizes) {
        bench::in_child([n] {
            bench::make_map(kMap, kMap);
            bench::Random rng;
            bench::populate_mixed(rng, n, kMap);
            if (!save_z1("bench0001.mz1")) _exit(4);
            return 0.0;
        });
        Figures none = load_in_child("empty0001.mz1", 0);
        Figures full = load_in_child("bench0001.mz1", n);
        double per = (full.resident - none.resident) / n;
        double peak = (full.peak - none.peak) / n;
        printf("%9d %18.0f %18.0f\n", n, per, peak);
        fflush(stdout);
        if (per > 1024) failed = 1;
    }
    bench::remove_project(dir);
    printf(failed ? "FAIL: more than 1.0 KB (1,024 bytes) per object\n" : "OK: at most 1.0 KB per object\n");
    return failed;
}
