// Saving is linear in how deeply containers nest: the whole save of a map (SaveMapFiles, all four
// files) holding n chests spread over the map, against the same n chests nested in one chain n
// deep (each inside the one before). The deep map must save within 2 times the spread one's time
// (processor time, the best of three saves each).
//
// Usage: bench_deepsave [n]   (default 200000)
#include <vector>

#include "bench/common/bench.h"
#include "mapfiles/mapfiles.h"

namespace {

const int kSize = 256;

// The best of three whole saves of the map in memory as map `number`, in seconds.
double best_save(int number) {
    double best = 0;
    for (int i = 0; i < 3; i++) {
        bench::Timer t;
        if (!SaveMapFiles(number)) {
            fprintf(stderr, "the save failed: %s\n", MapSaveError());
            exit(2);
        }
        double s = t.seconds();
        if (i == 0 || s < best) best = s;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 200000;
    if (n < 2) n = 2;
    bench::start_allegro();
    std::string dir = "/tmp/bench_deepsave_" + std::to_string(getpid());
    bench::setup_mixed_project(dir);
    bench::make_map(kSize, kSize);
    bench::Random rng;

    // Spread: every chest on a square of its own choosing.
    double spread = bench::in_child([&] {
        for (int i = 0; i < n; i++) MoveToMap(rng.below(kSize), rng.below(kSize), bench::make("chest"));
        return best_save(1);
    });
    // Deep: one chest on the map, every further one inside the one before.
    double deep = bench::in_child([&] {
        OBJECT* outer = bench::make("chest");
        MoveToMap(kSize / 2, kSize / 2, outer);
        for (int i = 1; i < n; i++) {
            OBJECT* inner = bench::make("chest");
            MoveToPocket(inner, outer);
            outer = inner;
        }
        return best_save(2);
    });
    bench::remove_project(dir);
    double ratio = deep / spread;
    printf("%d chests, whole save of the map (best of 3, processor time):\n", n);
    printf("  spread over the map   %8.3f s\n", spread);
    printf("  nested %d deep   %8.3f s   (%.2f times the spread map)\n", n, deep, ratio);
    if (ratio > 2) {
        printf("SLOWER: the deep map takes more than 2 times as long\n");
        return 1;
    }
    printf("OK: within 2 times\n");
    return 0;
}
