// An editor project in a scratch directory for the in-process tests: the boot log, fatal stops and
// progress capture started; the resource lists and the world forgotten between tests; the view
// canvases and a blank map made; objects placed from templates.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/capture.h"
#include "tests/common/files.h"
#include "tests/common/resources.h"
#include "tests/common/stops.h"
#include "world/object.h"
#include "world/world.h"

namespace edtest {

// Enters a fresh scratch directory (see ScratchDir) holding the folder `project`, which becomes
// the project: its name, the file layer's prefix "<project>/", no image cache. Fatal stops throw
// (with "(null)" for a missing detail), the boot log is started in the scratch directory and the
// progress output captured. False when the directory cannot be made.
inline bool enter_project(ScratchDir& scratch, const std::string& scratch_prefix, const char* project) {
    static char prefix[sizeof projectname + 1];
    if (!scratch.enter(scratch_prefix, project)) return false;
    snprintf(projectname, sizeof projectname, "%s", project);
    snprintf(prefix, sizeof prefix, "%s/", project);
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    throw_stops("(null)");
    ilog_start("bootlog.txt", "bootlog.prv");
    start_capture();
    return true;
}

// Frees the world and the resource tables of a test (its objects, map and tables).
inline void free_editor_world() {
    world_reset_for_tests();
    forget_resources();
}

// Frees the world and every resource table of the previous load, and registers the object lists
// again, as in the editor.
inline void reset_editor_world() {
    free_editor_world();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    in_editor = 1;
}

// The view canvases and the back buffer as memory bitmaps at the current depth, contents unset:
// gamewin and lightsmap 256 x 256, darkmap 256 x 256 of 8 bits, swapscreen 640 x 480, eyesore
// and warning 32 x 32.
inline void make_view_bitmaps() {
    gamewin = create_bitmap(256, 256);
    lightsmap = create_bitmap(256, 256);
    darkmap = create_bitmap_ex(8, 256, 256);
    swapscreen = create_bitmap(640, 480);
    eyesore = create_bitmap(32, 32);
    warning = create_bitmap(32, 32);
}
inline void free_view_bitmaps() {
    for (BITMAP** b : {&gamewin, &lightsmap, &darkmap, &swapscreen, &eyesore, &warning}) {
        if (*b) destroy_bitmap(*b);
        *b = nullptr;
    }
}

// A w x h current map: tile 0, no objects, roofs or lights everywhere, and ytab for its width.
// The grids of a map made before are freed (its objects stay listed, on no square).
inline void make_map(int w, int h) {
    for (void* grid : {(void*)curmap->tiles, (void*)curmap->objects, (void*)curmap->roof,
                       (void*)curmap->light, (void*)curmap->lightst})
        if (grid) M_free(grid);
    curmap->width = w;
    curmap->height = h;
    curmap->tiles = (uint16_t*)M_get((long)w * h, 2);
    curmap->objects = (OBJECT**)M_get((long)w * h, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get((long)w * h, 1);
    curmap->light = (unsigned char*)M_get((long)w * h, 1);
    curmap->lightst = (unsigned char*)M_get((long)w * h, 1);
    if (!curmap->anchor) curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    for (int yy = 0; yy < h; yy++) ytab[yy] = yy * w;
}

// An object of a template placed at the end of square (x, y)'s chain.
inline OBJECT* put(const char* type, int x, int y) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(OB_Init(o, type), 1) << type;
    EXPECT_EQ(MoveToMap(x, y, o), 1);
    return o;
}
// An object of a template put into a container's pocket.
inline OBJECT* put_in(const char* type, OBJECT* container) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(OB_Init(o, type), 1) << type;
    MoveToPocket(o, container);
    return o;
}

}  // namespace edtest
