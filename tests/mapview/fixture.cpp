/*
 * Builds a small project on disk, loads it through the real resource loader and gives the tests
 * helpers that place things and read pixels back. SetUp writes the script and pictures, then calls
 * load_at, which rebuilds the world, resources, canvases and map from those files, so a test can
 * call it again for another map size or depth. The expected colours are read from the loaded
 * pictures at the current depth, not written down as numbers. Much of the state is global, so
 * TearDown puts it back for the next test.
 */
#include "tests/mapview/fixture.h"

#include <cstring>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/capture.h"
#include "tests/common/editor_project.h"
#include "tests/common/resources.h"
#include "world/object.h"
#include "world/world.h"

namespace {

// A template drawn by one sequence in every direction.
std::string tmpl(const char* name, const char* seq) {
    std::string s = seq;
    return std::string("name ") + name + "\ndown " + s + "\nup " + s + "\nleft " + s + "\nright " + s + "\n";
}

// Each section uses only names defined in earlier ones: sequences name sprites, and tiles and
// templates name sequences.
std::string resources_text() {
    std::string t =
        "SECTION: sprites\n"
        "grass grass.cel\n"
        "sand sand.cel\n"
        "water1 water1.cel\n"
        "water2 water2.cel\n"
        "water3 water3.cel\n"
        "box box.cel\n"
        "crate crate.cel\n"
        "big big.cel\n"
        "long long.cel\n"
        "dot dot.cel\n"
        "SECTION: sequences\n"
        "quickname grass_s grass\n"
        "quickname sand_s sand\n"
        "name water_s\n"
        "speed 2\n"
        "framelist:\n"
        "water1\n"
        "water2\n"
        "water3\n"
        "end\n"
        "quickname box_s box\n"
        "quickname crate_s crate\n"
        "quickname big_s big\n"
        "quickname long_s long\n"
        "name lamp_s\n"
        "overlay dot\n"
        "translucency 128\n"
        "framelist:\n"
        "box\n"
        "end\n"
        "name post_s\n"
        "overlay dot\n"
        "post_overlay\n"
        "framelist:\n"
        "box\n"
        "end\n"
        "SECTION: tiles\n"
        "name grass\n"
        "sequence grass_s\n"
        "name sand\n"
        "sequence sand_s\n"
        "name water\n"
        "sequence water_s\n"
        "SECTION: rooftiles\n"
        "roof.cel\n"
        "SECTION: lightmaps\n"
        "light1.cel\n"
        "light2.cel\n"
        "SECTION: characters\n";
    // These land in the characters section because its header is the last line of the text so far.
    t += tmpl("box", "box_s") + tmpl("crate", "crate_s") + tmpl("big", "big_s") + tmpl("long", "long_s") +
         tmpl("lamp", "lamp_s") + tmpl("post", "post_s");
    return t;
}

using edtest::cel_colour;

// Kept at file scope because the global rgb_map is left pointing at the table after load_at
// returns.
PALETTE palette332;
RGB_MAP rgb332;

}  // namespace

const char* kViewResources = nullptr;

void MapViewTest::SetUp() {
    ASSERT_TRUE(edtest::allegro_start());
    ASSERT_TRUE(edtest::enter_project(scratch, "ed_mapview", "tst"));

    // Static, so the pointer in kViewResources stays valid after SetUp returns.
    static const std::string text = resources_text();
    kViewResources = text.c_str();
    edtest::write_file("tst/resource.txt", text);
    // Width and height come first, then red, green and blue on the palette scale of 0 to 63.
    edtest::write_file("tst/grass.cel", cel_colour(32, 32, 0, 40, 0));
    edtest::write_file("tst/sand.cel", cel_colour(32, 32, 63, 63, 0));
    edtest::write_file("tst/water1.cel", cel_colour(32, 32, 0, 0, 63));
    edtest::write_file("tst/water2.cel", cel_colour(32, 32, 0, 63, 63));
    edtest::write_file("tst/water3.cel", cel_colour(32, 32, 63, 63, 63));
    edtest::write_file("tst/box.cel", cel_colour(32, 32, 63, 0, 0));
    edtest::write_file("tst/crate.cel", cel_colour(32, 32, 40, 0, 63));
    edtest::write_file("tst/big.cel", cel_colour(70, 40, 63, 32, 0));
    edtest::write_file("tst/long.cel", cel_colour(360, 32, 32, 32, 63));
    edtest::write_file("tst/dot.cel", cel_colour(8, 8, 63, 63, 32));
    edtest::write_file("tst/roof.cel", cel_colour(32, 32, 32, 0, 32));
    edtest::write_file("tst/light1.cel", edtest::cel_picture(32, 32, 100));
    edtest::write_file("tst/light2.cel", edtest::cel_picture(16, 16, 30));

    generate_332_palette(palette332);
    // Allegro's 3-3-2 palette has mask pink at entry 0. It becomes black before the table is
    // computed, so that table and palette agree.
    palette332[0].r = palette332[0].g = palette332[0].b = 0;
    create_rgb_table(&rgb332, palette332, nullptr);
    // Set for each test because some change it; 8 cells of 32 pixels fill the 256-pixel canvas.
    VSW = VSH = 8;
    // A fatal failure inside load_at only returns from load_at; this wrapper ends SetUp too.
    ASSERT_NO_FATAL_FAILURE(load_at(16));
}

void MapViewTest::load_at(int bpp, int w, int h) {
    // Must come first: makecol and new bitmaps follow the current depth.
    edtest::use_depth(bpp);
    if (bpp == 8) {
        select_palette(palette332);
        rgb_map = &rgb332;
    } else {
        unselect_palette();
        rgb_map = nullptr;
    }
    kob_black = bpp == 8 ? makecol8(0, 0, 0) : makecol(0, 0, 0);
    color_map = nullptr;

    edtest::reset_editor_world();
    mapx = mapy = 0;
    mapview_reset_for_tests();
    ASSERT_NO_FATAL_FAILURE(edtest::load_resources("resource.txt"));

    edtest::free_view_bitmaps();
    edtest::make_view_bitmaps();
    panel_colour = makecol(160, 160, 160);
    clear_to_color(swapscreen, panel_colour);
    eyesore_colour = makecol(255, 255, 0);
    warning_colour = makecol(255, 128, 0);
    clear_to_color(eyesore, eyesore_colour);
    clear_to_color(warning, warning_colour);
    darken_init(bpp);

    edtest::make_map(w, h);
    // With no tick pending, the first DrawMap shows frame 0 of an animated tile.
    kob_animflag = 0;
    // Drops the output of loading, so out() starts empty.
    edtest::clear_captured();
}

// Googletest runs this even when SetUp failed halfway.
void MapViewTest::TearDown() {
    edtest::free_view_bitmaps();
    edtest::free_editor_world();
    color_map = nullptr;
    rgb_map = nullptr;
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    scratch.leave();
}

OBJECT* MapViewTest::put(const char* type, int x, int y) { return edtest::put(type, x, y); }

int MapViewTest::sprite_colour(const char* sprite) const {
    SPRITE* s = find_spr(sprite);
    if (!s || !s->image) {
        ADD_FAILURE() << "no picture for " << sprite;
        return -1;
    }
    // An RLE sprite can't be read by pixel, so it is drawn on a scratch bitmap of the current
    // depth, whose value compares directly with a canvas pixel.
    BITMAP* b = create_bitmap(s->w, s->h);
    clear_to_color(b, kob_transparent);
    draw_rle_sprite(b, s->image, 0, 0);
    int c = getpixel(b, 0, 0);
    destroy_bitmap(b);
    return c;
}

int MapViewTest::roof_colour() const {
    // Index 1 needs at least two entries, so the count is tested before the list is read.
    if (RTtot < 2 || !RTlist[1].image) {
        ADD_FAILURE() << "no roof tile 1";
        return -1;
    }
    BITMAP* b = create_bitmap(32, 32);
    clear_to_color(b, kob_transparent);
    draw_rle_sprite(b, RTlist[1].image, 0, 0);
    int c = getpixel(b, 0, 0);
    destroy_bitmap(b);
    return c;
}

// Allegro's getpixel gives -1 outside the bitmap.
int MapViewTest::at(int px, int py) const { return getpixel(gamewin, px, py); }

int MapViewTest::tile_number(const char* name) const { return getnum4tile(name); }

// The square must lie on the map; the tile number may be one without a type, but is cut to 16
// bits.
void MapViewTest::set_tile(int x, int y, int tile) { curmap->tiles[x + ytab[y]] = (uint16_t)tile; }

std::string MapViewTest::out() const { return edtest::captured(); }
