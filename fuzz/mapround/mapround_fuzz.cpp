// Saving is stable: an object file (the input) of a small map of the demo's templates
// (fuzz/common/smallmap/: 8 x 8 squares) that loads is written as map 2's object file, map 2's
// loaded and written as map 3's, map 3's as map 4's; the object files of maps 3 and 4 must be the
// same byte for byte. (The first round may still settle what the input left open: an "activity"
// naming no function is none, so map 2 has no such line and map 3 takes the template's.) When map
// 3's file is already map 2's byte for byte, that round has shown the same and the fourth is left
// out. Each round loads the map file and the object file (the layers take no part in the objects) and
// writes the object file as the editor's save does.
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "fuzz/common/fuzz_common.h"
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

namespace {

std::string slurp(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

void fresh_world() {
    world_reset_for_tests();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    map_W = map_H = 8;
    mf_map_base = -1;
}

std::string objects_of(int map) { return "demo/demo000" + std::to_string(map) + ".mz1"; }

// Map `map`: its map file and its object file, as the editor loads them.
void load(int map) {
    fresh_world();
    load_map(map);
    load_z1(("demo000" + std::to_string(map) + ".mz1").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static char prefix[] = "demo/";
    if (!started) {
        edfuzz::start("round", true);
        strcpy(projectname, "demo");
        ifile_prefix = prefix;
        try {
            edfuzz::clear_resources();
            LoadResources("resource.txt");
            Init_Funcs();
        } catch (const edtest::Stop& s) {
            fprintf(stderr, "demo resources: %s %s\n", s.message.c_str(), s.detail.c_str());
            abort();
        }
        // Maps 1 to 4 share the small map's file.
        std::string map = edfuzz::source_file("fuzz/common/smallmap/demo0001.map");
        for (int m = 1; m <= 4; m++)
            edfuzz::put_file(("demo/demo000" + std::to_string(m) + ".map").c_str(), (const uint8_t*)map.data(), map.size());
        started = true;
    }
    edfuzz::put_file(objects_of(1).c_str(), data, size);
    for (int m = 2; m <= 4; m++) remove(objects_of(m).c_str());
    ifile_prefix = prefix;
    edfuzz::answer_keys('1');
    try {
        load(1);
    } catch (const edtest::Stop& s) {
        edfuzz::caught(s);
        fresh_world();
        return 0;
    }
    // Round m loads map m - 1 and writes map m's object file. Saving is stable once a round gives
    // back the bytes it loaded: when map 3's file is map 2's byte for byte that is shown (the
    // bytes of map 2, loaded, were written again unchanged) and a fourth round would only repeat
    // the third on the same bytes.
    std::string saved[5];
    int last = 4;
    for (int m = 2; m <= 4; m++) {
        if (m > 2) {
            try {
                load(m - 1);
            } catch (const edtest::Stop& s) {
                fprintf(stderr, "map %d does not load: %s / %s\n", m - 1, s.message.c_str(), s.detail.c_str());
                abort();
            }
        }
        if (!save_z1(("demo000" + std::to_string(m) + ".mz1").c_str())) abort();
        saved[m] = slurp(objects_of(m));
        if (m == 3 && saved[3] == saved[2]) {
            last = 3;
            break;
        }
    }
    if (last == 4 && saved[3] != saved[4]) {
        fprintf(stderr, "the object files of maps 3 and 4 differ\n--- 3:\n%s\n--- 4:\n%s\n", saved[3].c_str(),
                saved[4].c_str());
        abort();
    }
    fresh_world();
    return 0;
}
