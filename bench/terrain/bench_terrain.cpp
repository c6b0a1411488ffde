// Terrain from tile links: generating 256 x 256 squares with a set of 12 tile links (grass and
// sand, their edges and corners) and with the 27 of grass, sand and water; repairing around one
// painted square (the brush's step) on a map of grass, on generated terrain and on squares of the
// three terrains at random. Targets: generating under 1 s, a repair under 5 ms (the slowest of the painted squares). Exits 1 when a target is missed.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench.h"
#include "edit/terrain.h"
#include "tests/edit/terrain_set.h"

namespace {

std::string script(const std::vector<terrain_set::Tile>& set) {
    std::string t = "SECTION: sprites\nplain plain.cel\nSECTION: sequences\nquickname plain_s plain\n"
                    "SECTION: tiles\n";
    for (const auto& s : set) t += "name " + s.name + "\nsequence plain_s\n";
    t += "SECTION: tilelink\n" + terrain_set::links(set);
    t += "SECTION: characters\n" + bench::templ("box", "plain_s");
    return t;
}

// The generation of the whole map, fastest of three seeds; 0 when it failed.
double generate(int* failures) {
    double best = 1e9;
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (long i = 0; i < (long)curmap->width * curmap->height; i++) curmap->tiles[i] = 0;
        std::vector<int> unsatisfied;
        bench::Timer t;
        if (!TR_Generate(0, 0, curmap->width, curmap->height, seed, &unsatisfied)) (*failures)++;
        best = std::min(best, t.seconds());
        // What was made keeps every link.
        std::vector<TerrainFault> faults;
        TR_Check(0, 0, curmap->width, curmap->height, &faults);
        if (!faults.empty()) (*failures)++;
    }
    return best;
}

}  // namespace

int main() {
    bench::start_allegro();
    static const bench::Picture pictures[] = {{"plain.cel", 32, 32}};
    std::vector<terrain_set::Tile> gs = terrain_set::tiles(false);
    // Twelve links: grass, sand, the four edges and the eight corners but two.
    gs.erase(gs.begin() + 12, gs.end());
    const std::string dir = "/tmp/ed_bench_terrain_" + std::to_string(getpid());
    bench::setup_project(dir, pictures, 1, script(gs));
    bench::make_map(256, 256);
    int failures = 0;
    double twelve = generate(&failures);
    printf("generating 256 x 256 squares, %d tile links: %.3f s\n", TLtot - 1, twelve);

    bench::remove_project(dir);
    TR_Forget();
    std::vector<terrain_set::Tile> full = terrain_set::tiles(true);
    bench::setup_project(dir, pictures, 1, script(full));
    double all = generate(&failures);
    printf("generating 256 x 256 squares, %d tile links: %.3f s\n", TLtot - 1, all);

    // The brush: water painted on squares far apart, one stroke each, on a map of grass; on a map
    // the generator made (sand and grass with their edges: the repairs have more to keep); and on
    // a map of grass, sand and water squares at random, where every link is broken already (the
    // repair's last resort, the fewest broken links, searches the most).
    int water = getnum4tile("water");
    const int pure[3] = {getnum4tile("grass"), getnum4tile("sand"), water};
    double worst = 0, total = 0;
    int strokes = 0, unrepaired = 0;
    for (int kind = 0; kind < 3; kind++) {
        if (kind == 1) TR_Generate(0, 0, 256, 256, 7, nullptr);
        uint32_t rng = 12345;
        for (long i = 0; i < 256L * 256; i++) {
            rng = rng * 1664525u + 1013904223u;
            if (kind == 0) curmap->tiles[i] = (uint16_t)pure[0];
            if (kind == 2) curmap->tiles[i] = (uint16_t)pure[(rng >> 16) % 3];
        }
        double kind_worst = 0, kind_total = 0;
        int kind_strokes = 0;
        for (int y = 8; y < 256; y += 24)
            for (int x = 8; x < 256; x += 24) {
                TerrainStroke s;
                bench::Timer t;
                if (!TR_Paint(&s, x, y, water) && kind != 2) unrepaired++;
                double ms = t.seconds() * 1000;
                kind_worst = std::max(kind_worst, ms);
                kind_total += ms;
                kind_strokes++;
            }
        static const char* const maps[3] = {"grass", "generated terrain", "squares at random"};
        printf("repairing around one painted square, on %s: %.3f ms at most, %.3f ms on average (%d squares)\n",
               maps[kind], kind_worst, kind_total / kind_strokes, kind_strokes);
        worst = std::max(worst, kind_worst);
        total += kind_total;
        strokes += kind_strokes;
    }
    printf("repairing around one painted square: %.3f ms at most, %.3f ms on average (%d squares, %d unrepaired "
           "on grass or generated terrain)\n",
           worst, total / strokes, strokes, unrepaired);
    bench::remove_project(dir);

    bool ok = failures == 0 && unrepaired == 0 && twelve < 1.0 && all < 1.0 && worst < 5.0;
    if (failures) printf("FAILED: %d generations found no arrangement or broke a link\n", failures);
    printf("%s: generating under 1 s, a repair under 5 ms\n", ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
