// The map files: the first byte of the input chooses which of the four files of map 1 the rest
// replaces (0 map, 1 objects, 2 roof layer, 3 light layer) and which key answers the loaders'
// questions; the other three are those of a small map of the demo's templates (8 x 8 squares,
// objects in containers, a reference, a schedule, roofs and lights: fuzz/common/smallmap/).
// The whole map is loaded, then freed.
#include <cstring>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "mapfiles/mapfiles.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "editor/editor.h"
#include "world/object.h"
#include "world/world.h"

namespace {

const char* kNames[4] = {"demo0001.map", "demo0001.mz1", "demo0001.mz2", "demo0001.mz3"};
std::string originals[4];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static char prefix[] = "demo/";
    if (!started) {
        edfuzz::start("map", true);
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
        for (int i = 0; i < 4; i++) originals[i] = edfuzz::source_file((std::string("fuzz/common/smallmap/") + kNames[i]).c_str());
        started = true;
    }
    if (size < 1) return 0;
    int which = data[0] & 3;
    static const int keys[4] = {'y', '1', '2', 'n'};
    edfuzz::answer_keys(keys[(data[0] >> 2) & 3]);
    // The input's file, and the small map's own again where the last input put its file.
    static int last = -1;
    for (int i = 0; i < 4; i++) {
        std::string path = std::string("demo/") + kNames[i];
        if (i == which)
            edfuzz::put_file(path.c_str(), data + 1, size - 1);
        else if (i == last || last < 0)
            edfuzz::put_file(path.c_str(), (const uint8_t*)originals[i].data(), originals[i].size());
    }
    last = which;
    ifile_prefix = prefix;
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    // A map made anew (the map file missing or refused) is as small as the others.
    map_W = map_H = 8;
    try {
        LoadMap(1);
    } catch (const edtest::Stop& s) {
        edfuzz::caught(s);
    }
    world_reset_for_tests();
    return 0;
}
