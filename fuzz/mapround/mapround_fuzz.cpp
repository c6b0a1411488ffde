// Saving is stable: an object file (the input) of a small map of the demo's templates
// (fuzz/common/smallmap/: 8 x 8 squares with roofs and lights) that loads is saved as map 2,
// map 2 loaded and saved as map 3, map 3 as map 4; maps 3 and 4 must be the same four files byte
// for byte. (The first rounds may still settle what the input left open: an "activity" naming no
// function is none, so map 2 has no such line and map 3 takes the template's.)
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static char prefix[] = "demo/";
    static const char* exts[] = {".map", ".mz1", ".mz2", ".mz3"};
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
        for (const char* e : exts) {
            std::string name = std::string("demo0001") + e, bytes = edfuzz::source_file(("fuzz/common/smallmap/" + name).c_str());
            edfuzz::put_file(("demo/" + name).c_str(), (const uint8_t*)bytes.data(), bytes.size());
        }
        started = true;
    }
    edfuzz::put_file("demo/demo0001.mz1", data, size);
    for (int m = 2; m <= 4; m++)
        for (const char* e : exts) remove(("demo/demo000" + std::to_string(m) + e).c_str());
    ifile_prefix = prefix;
    edfuzz::answer_keys('1');
    fresh_world();
    try {
        LoadMap(1);
    } catch (const edtest::Stop& s) {
        edfuzz::caught(s);
        fresh_world();
        edfuzz::end_input();
        return 0;
    }
    for (int m = 2; m <= 4; m++) {
        if (m > 2) {
            fresh_world();
            try {
                LoadMap(m - 1);
            } catch (const edtest::Stop& s) {
                fprintf(stderr, "map %d does not load: %s / %s\n", m - 1, s.message.c_str(), s.detail.c_str());
                abort();
            }
        }
        if (!SaveMapFiles(m)) abort();
    }
    for (const char* e : exts) {
        std::string a = slurp(std::string("demo/demo0003") + e), b = slurp(std::string("demo/demo0004") + e);
        if (a != b) {
            fprintf(stderr, "map 3 and map 4 differ in %s\n--- 3:\n%s\n--- 4:\n%s\n", e, a.c_str(), b.c_str());
            abort();
        }
    }
    fresh_world();
    edfuzz::end_input();
    return 0;
}
