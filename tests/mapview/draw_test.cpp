// The map view: tiles and markers at their cells, the canvas cut at 256 pixels and at the map's
// edge, tile animation driven by the clock, the object layer (chain order, large objects reaching
// into the view, the name filter, marks, blenders, overlays), roofs and light images.
#include "tests/mapview/fixture.h"

#include "editor/editor.h"
#include "editor/mapview.h"
#include "media/media.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "world/object.h"
#include "world/world.h"

#include <algorithm>

namespace {

// Whether every component of colour m lies between those of a and b (16 bits: 5-6-5).
bool between16(int m, int a, int b) {
    for (auto f : {getr16, getg16, getb16}) {
        int lo = std::min(f(a), f(b)), hi = std::max(f(a), f(b));
        if (f(m) < lo || f(m) > hi) return false;
    }
    return true;
}

}  // namespace

TEST_F(MapViewTest, TilesAndMarkersAtTheirCellsThenOnTheBackBuffer) {
    set_tile(3, 12, tile_number("sand"));
    set_tile(4, 12, NO_TILE);
    set_tile(5, 12, TItot);          // first number without a tile type
    set_tile(6, 12, TItot + 100);
    set_tile(3, 13, tile_number("water"));
    DrawMap(3, 12, 0, 0, 0);

    EXPECT_EQ(cell(0, 0), sprite_colour("sand"));
    EXPECT_EQ(cell(1, 0), eyesore_colour);
    EXPECT_EQ(cell(2, 0), warning_colour);
    EXPECT_EQ(cell(3, 0), warning_colour);
    EXPECT_EQ(cell(4, 0), sprite_colour("grass"));
    EXPECT_EQ(cell(0, 1), sprite_colour("water1"));
    EXPECT_EQ(cell(7, 7), sprite_colour("grass"));
    // Cell corners: a tile fills exactly its 32 x 32 square.
    EXPECT_EQ(at(31, 31), sprite_colour("sand"));
    EXPECT_EQ(at(32, 31), eyesore_colour);
    EXPECT_EQ(at(31, 32), sprite_colour("water1"));

    // The canvas lands on the back buffer at (32, 72); the panel around it is untouched.
    EXPECT_EQ(getpixel(swapscreen, 32 + 40, 72 + 8), eyesore_colour);
    EXPECT_EQ(getpixel(swapscreen, 32, 72), sprite_colour("sand"));
    EXPECT_EQ(getpixel(swapscreen, 31, 72), panel_colour);
    EXPECT_EQ(getpixel(swapscreen, 32 + 256, 72 + 255), panel_colour);
    EXPECT_EQ(getpixel(swapscreen, 32 + 255, 72 + 256), panel_colour);

    EXPECT_STREQ(mapxstr, "X:     3");
    EXPECT_STREQ(mapystr, "Y:    12");
}

TEST_F(MapViewTest, ViewIsCutAtTheCanvasAndAtTheMapEdge) {
    // A 9 x 9 view: the ninth column and row fall outside the 256-pixel canvas.
    VSW = VSH = 9;
    set_tile(8, 0, tile_number("sand"));
    set_tile(7, 0, tile_number("water"));
    DrawMap(0, 0, 1, 1, 1);
    EXPECT_EQ(cell(7, 0), sprite_colour("water1"));
    EXPECT_EQ(getpixel(swapscreen, 32 + 256 + 16, 72 + 16), panel_colour);
    EXPECT_EQ(getpixel(swapscreen, 32 + 16, 72 + 256 + 16), panel_colour);

    // Near the map's far corner the squares beyond the edge are black and nothing is read there:
    // the object, roof and light of the last square stay in their own cell.
    VSW = VSH = 8;
    load_at(16, 12, 10);
    set_tile(11, 9, tile_number("sand"));
    put("box", 11, 9);
    curmap->roof[11 + ytab[9]] = 1;
    DrawMap(8, 6, 1, 0, 0);
    EXPECT_EQ(cell(3, 3), sprite_colour("box"));
    EXPECT_EQ(cell(4, 3), makecol(0, 0, 0));
    EXPECT_EQ(cell(3, 4), makecol(0, 0, 0));
    EXPECT_EQ(cell(7, 7), makecol(0, 0, 0));
    EXPECT_EQ(cell(2, 3), sprite_colour("grass"));
    DrawMap(8, 6, 0, 1, 0);
    EXPECT_EQ(cell(3, 3), roof_colour());
    EXPECT_EQ(cell(4, 3), makecol(0, 0, 0));
}

TEST_F(MapViewTest, TileAnimationStepsWithTheClock) {
    int water = tile_number("water");
    set_tile(0, 0, water);
    const char* frames[] = {"water1", "water2", "water3"};
    // Speed 2: every second clock tick shows the next frame, after the last one the first.
    const int expected[] = {0, 0, 1, 1, 2, 2, 0, 0, 1};
    for (int tick = 0; tick < 9; tick++) {
        if (tick) kob_animflag = 1;
        DrawMap(0, 0, 0, 0, 0);
        EXPECT_EQ(cell(0, 0), sprite_colour(frames[expected[tick]])) << "tick " << tick;
        EXPECT_EQ(editor_tip[water], expected[tick]) << "tick " << tick;
        // Drawing again without a tick changes nothing.
        DrawMap(0, 0, 0, 0, 0);
        EXPECT_EQ(editor_tip[water], expected[tick]) << "tick " << tick;
    }
    EXPECT_EQ(editor_tip[tile_number("grass")], 0);

    // Speed 0 (a sequence without a speed line): a step on every tick.
    TIlist[water].form->speed = 0;
    for (int tick = 1; tick <= 4; tick++) {
        kob_animflag = 1;
        DrawMap(0, 0, 0, 0, 0);
        EXPECT_EQ(editor_tip[water], (expected[8] + tick) % 3) << "speed 0, tick " << tick;
    }
}

TEST_F(MapViewTest, ObjectsInChainOrderAndLargeOnesReachingIntoTheView) {
    put("box", 12, 12);
    put("crate", 12, 12);   // later in the chain: on top
    put("box", 13, 12);
    DrawMap(10, 10, 1, 0, 0);
    EXPECT_EQ(cell(2, 2), sprite_colour("crate"));
    EXPECT_EQ(cell(3, 2), sprite_colour("box"));
    DrawMap(10, 10, 0, 0, 0);
    EXPECT_EQ(cell(2, 2), sprite_colour("grass"));

    // big (70 x 40) anchored two squares left of the view: its right end covers pixels 0..5 of the
    // view's first column; long (360 x 32) anchored 10 squares left reaches 40 pixels in, but one
    // anchored 11 squares left is not searched.
    load_at(16, 40, 40);
    put("big", 18, 20);
    put("long", 10, 22);
    put("long", 9, 24);
    DrawMap(20, 20, 1, 0, 0);
    EXPECT_EQ(at(5, 10), sprite_colour("big"));
    EXPECT_EQ(at(6, 10), sprite_colour("grass"));
    EXPECT_EQ(at(5, 39), sprite_colour("big"));
    EXPECT_EQ(at(5, 40), sprite_colour("grass"));
    EXPECT_EQ(at(39, 32 * 2 + 5), sprite_colour("long"));
    EXPECT_EQ(at(40, 32 * 2 + 5), sprite_colour("grass"));
    EXPECT_EQ(at(2, 32 * 4 + 5), sprite_colour("grass"));
}

TEST_F(MapViewTest, NameFilterAndMarks) {
    OBJECT* a = put("box", 1, 1);
    OBJECT* b = put("crate", 3, 1);
    OBJECT* c = put("box", 5, 1);
    sx_proj = 0;
    DrawMap(0, 0, 1, 0, 0);   // no selection: nothing at all
    EXPECT_EQ(cell(1, 1), sprite_colour("grass"));
    EXPECT_EQ(cell(3, 1), sprite_colour("grass"));

    // Only objects named like the selection; the selection white, its owner red, the schedule
    // target blue, each an outline of the picture's size.
    objsel = a;
    a->stats->owner = b;
    schsel = c;
    sx_proj = 1;
    DrawMap(0, 0, 1, 0, 0);
    const int white = makecol(255, 255, 255), red = makecol(255, 0, 0), blue = makecol(0, 0, 255);
    EXPECT_EQ(at(32, 32), white);
    EXPECT_EQ(at(63, 63), white);
    EXPECT_EQ(at(63, 40), white);
    EXPECT_EQ(at(40, 40), sprite_colour("box"));
    EXPECT_EQ(at(64, 32), sprite_colour("grass"));
    EXPECT_EQ(at(96, 32), red);
    EXPECT_EQ(at(127, 63), red);
    EXPECT_EQ(at(160, 32), blue);
    EXPECT_EQ(at(191, 63), blue);

    sx_proj = 0;
    DrawMap(0, 0, 1, 0, 0);
    EXPECT_EQ(cell(1, 1), sprite_colour("box"));
    EXPECT_EQ(cell(3, 1), sprite_colour("grass"));
    EXPECT_EQ(cell(5, 1), sprite_colour("box"));

    // A selected object reaching in from the left of the view: its outline is closed at the
    // view's first column.
    load_at(16, 40, 40);
    objsel = put("big", 18, 20);   // 70 x 40, pixels -64 .. 5 of the view
    DrawMap(20, 20, 1, 0, 0);
    EXPECT_EQ(at(0, 20), white);
    EXPECT_EQ(at(5, 20), white);
    EXPECT_EQ(at(3, 20), sprite_colour("big"));
    EXPECT_EQ(at(3, 0), white);
    EXPECT_EQ(at(3, 39), white);
}

TEST_F(MapViewTest, TranslucentShadowAndOwnerHighlight) {
    int grass = sprite_colour("grass"), box = sprite_colour("box");
    OBJECT* t = put("box", 0, 0);
    t->flags |= IS_TRANSLUCENT;
    OBJECT* s = put("box", 1, 0);
    s->flags |= IS_SHADOW;
    OBJECT* h = put("box", 2, 0);
    h->flags |= IS_SHADOW | IS_INVISIBLE;   // hidden: drawn plainly
    OBJECT* o = put("box", 3, 0);
    o->stats->owner = h;
    DrawMap(0, 0, 1, 0, 0);
    int half = cell(0, 0);
    EXPECT_NE(half, grass);
    EXPECT_NE(half, box);
    EXPECT_TRUE(between16(half, grass, box));
    EXPECT_NE(cell(1, 0), box);
    EXPECT_EQ(cell(2, 0), box);
    EXPECT_EQ(cell(3, 0), box);

    // Translucency follows the sequence's setting.
    t->form->translucency = 255;
    ow_proj = 1;
    DrawMap(0, 0, 1, 0, 0);
    EXPECT_EQ(cell(0, 0), box);
    EXPECT_NE(cell(3, 0), box);   // owned: highlighted
    EXPECT_EQ(cell(2, 0), box);
}

TEST_F(MapViewTest, PostOverlaysAreDrawnAfterEveryObject) {
    int dot = sprite_colour("dot"), crate = sprite_colour("crate");
    put("lamp", 1, 1);
    put("crate", 1, 1);
    put("post", 3, 1);
    put("crate", 3, 1);
    DrawMap(0, 0, 1, 0, 0);
    EXPECT_EQ(at(32 + 2, 32 + 2), crate);    // the lamp's overlay went under the crate
    EXPECT_EQ(at(96 + 2, 32 + 2), dot);      // the post's came last, at the post's place
    EXPECT_EQ(at(96 + 7, 32 + 7), dot);
    EXPECT_EQ(at(96 + 8, 32 + 8), crate);

    put("lamp", 5, 1);
    DrawMap(0, 0, 1, 0, 0);
    EXPECT_EQ(at(160 + 2, 32 + 2), dot);
    EXPECT_EQ(at(160 + 12, 32 + 12), sprite_colour("box"));
}

TEST_F(MapViewTest, RoofsAndLightImagesAsSwitched) {
    int grass = sprite_colour("grass"), roof = roof_colour();
    curmap->roof[1] = 1;
    curmap->roof[2] = (unsigned char)RTtot;   // no such roof tile
    curmap->light[1] = 1;
    curmap->light[3] = 1;
    curmap->light[4] = (unsigned char)LTtot;  // no such light map
    put("box", 1, 0);

    DrawMap(0, 0, 1, 0, 0);
    EXPECT_EQ(cell(1, 0), sprite_colour("box"));
    EXPECT_EQ(cell(3, 0), grass);

    // Roofs over objects; a number without a roof tile draws nothing.
    DrawMap(0, 0, 1, 1, 0);
    EXPECT_EQ(cell(1, 0), roof);
    EXPECT_EQ(cell(2, 0), grass);

    // Light images at full strength replace the scene's colour, at strength 0 leave it; roofs are
    // laid over the lights.
    lightdepth = 255;
    DrawMap(0, 0, 1, 1, 1);
    EXPECT_EQ(cell(1, 0), roof);
    int lit = cell(3, 0);
    EXPECT_NE(lit, grass);
    EXPECT_EQ(cell(4, 0), grass);
    lightdepth = 128;
    DrawMap(0, 0, 1, 0, 1);
    int halfway = cell(3, 0);
    EXPECT_NE(halfway, lit);
    EXPECT_NE(halfway, grass);
    EXPECT_TRUE(between16(halfway, grass, lit));
    lightdepth = 0;
    DrawMap(0, 0, 1, 0, 1);
    EXPECT_EQ(cell(3, 0), grass);
    EXPECT_EQ(cell(5, 0), grass);
}
