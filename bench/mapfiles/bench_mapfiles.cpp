// Cost of the object file and of a mass deletion: a 2,048 x 2,048 map with 25,000 to 200,000
// objects (a tenth of them inside containers, some nested two deep, some with schedules and
// references). For each size: save_z1, load_z1 into an empty map, and the destruction of every
// object through DeletePendingProgress, each as processor time per object, timed from caches
// emptied of what came before (bench::cold_caches).
//
// Usage: bench_mapfiles [sizes...]   (default 25000 50000 100000 200000)
#include <vector>

#include "bench/common/bench.h"
#include "mapfiles/mapfiles.h"

namespace {

void no_progress(int, int) {}

// The Objects mode's mass deletion: every object standing on a square dies, the reference check
// drops its contents, then every dead object is destroyed.
double mass_delete(int size) {
    bench::cold_caches();
    bench::Timer t;
    for (long i = 0; i < (long)size * size; i++)
        for (OBJECT* o = curmap->objects[i]; o; o = o->next) o->flags &= ~IS_ON;
    MassCheckDepend();
    NoDeps = 1;
    pending_delete = 1;
    DeletePendingProgress(no_progress);
    NoDeps = 0;
    return t.seconds();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {25000, 50000, 100000, 200000};

    bench::start_allegro();
    bench::cold_caches();
    std::string dir = "/tmp/bench_mapfiles_" + std::to_string(getpid());
    bench::setup_mixed_project(dir);
    const int kSize = 2048;
    bench::make_map(kSize, kSize);
    bench::Random rng;

    printf("%9s %14s %14s %14s   (microseconds per object)\n", "objects", "save_z1", "load_z1", "delete");
    double base[3] = {0, 0, 0};
    int worst = 0;
    for (int n : sizes) {
        bench::populate_mixed(rng, n, kSize);
        bench::cold_caches();
        bench::Timer t;
        if (!save_z1("bench0001.mz1")) {
            fprintf(stderr, "save_z1 failed\n");
            return 1;
        }
        double save = t.seconds();
        mass_delete(kSize);
        if (MasterList) {
            fprintf(stderr, "objects left after the deletion\n");
            return 1;
        }

        bench::cold_caches();
        bench::Timer l;
        load_z1("bench0001.mz1");
        double load = l.seconds();
        int loaded = bench::count_objects();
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
    bench::remove_project(dir);
    printf(worst ? "SLOWER: time per object grew beyond 1.5 times\n" : "OK: within 1.5 times\n");
    return worst;
}
