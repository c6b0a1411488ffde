// The reader of pieces of map (the clipboard's file and the stamps): the input is such a file. An
// accepted piece must come back the same from its own written bytes, and is pasted with every
// layer onto the demo's map 1 twice, across the map's edge and at its corner (references inside
// and outside the piece resolved against the map).
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit/clip.h"
#include "edit/edit.h"
#include "editor/editor.h"
#include "fuzz/common/fuzz_common.h"
#include "mapfiles/mapfiles.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static char prefix[] = "demo/";
    if (!started) {
        edfuzz::start("stamp", true);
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
        started = true;
    }
    Clip clip;
    std::string why;
    if (!CL_Read(std::string((const char*)data, size), &clip, &why)) return 0;
    Clip again;
    if (!CL_Read(CL_Write(clip), &again, &why) || !(again == clip)) {
        fprintf(stderr, "a piece read back differently from its own bytes: %s\n", why.c_str());
        abort();
    }
    ifile_prefix = prefix;
    world_reset_for_tests();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    map_W = map_H = 512;
    edfuzz::answer_keys('1');
    try {
        LoadMap(1);
        DOC_Prepare();
        mapnumber = clip.map;  // the same map, so that references outside the piece are looked up
        CL_Paste(clip, 60, 61, MC_TILES | MC_ROOF | MC_LIGHTS | MC_OBJECTS);
        CL_Paste(clip, 0, 0, MC_TILES | MC_ROOF | MC_LIGHTS | MC_OBJECTS);
    } catch (const edtest::Stop& s) {
        edfuzz::caught(s);
    }
    return 0;
}
