// The World view mode on the real toolkit: the overview and thumbnail of small and large maps,
// scrolling, coarse painting, moving the detailed view, the object overlays and the connections.
#include <string>

#include "edit/select.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "tests/editor_roof/modes_fixture.h"
#include "world/object.h"
#include "world/world.h"

void BM_ResetForTests();

namespace {

// Each test loads its own map with reload() before BM_GoFocal(), since the mode draws from the map
// that is current when it is entered.
class WorldView : public ModeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModeTest::SetUp());
        // Runs after the base SetUp. The overlay tests press the texts of the switched-off state,
        // so an overlay left on by an earlier test would make those presses miss.
        BM_ResetForTests();
    }
    // Colour of map column j, row i in the overview, which shows one pixel per cell with its
    // corner at (64, 64). The arguments count from the first cell shown, so after scrolling they
    // no longer equal map coordinates.
    int ov(int j, int i) { return back(64 + j, 64 + i); }
    int thumb(int j, int i) { return back(512 + j, 288 + i); }
};

TEST_F(WorldView, ASmallMapIsShownWholeAndDoesNotScroll) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 200, 200));
    set_tile(199, 199, tile_number("sand"));
    set_tile(0, 0, RANDOM_TILE);
    // The overview of a 200-cell map ends at x = 64 + 199 = 263, so 264 is the first column beside
    // it.
    int before = back(264, 64);
    BM_GoFocal();
    EXPECT_EQ(focus, FOCUS_WORLDVIEW);
    EXPECT_EQ(IG_Control(BM_Id)->state, IG_SELECTED);
    EXPECT_EQ(EdUpdateFunc, nullptr);
    EXPECT_EQ(ov(0, 0), VHG_BLUE) << "RANDOM";
    EXPECT_EQ(ov(1, 0), sprite_colour("grass"));
    EXPECT_EQ(ov(199, 199), sprite_colour("sand"));
    EXPECT_EQ(back(264, 64), before) << "nothing drawn beside the map";
    press("v");
    press(">");
    key(KEY_DOWN);   // no arrow keys for a small map
    EXPECT_EQ(ov(199, 199), sprite_colour("sand"));
    EXPECT_EQ(ov(0, 0), VHG_BLUE);
}

TEST_F(WorldView, ALargeMapScrollsByButtonsAndKeysWithinItsEdges) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 512, 512));
    // Two marks tell the axes apart: (0, 128) comes to the corner after scrolling down, while (16,
    // 0) is visible only at the top.
    set_tile(0, 128, tile_number("sand"));
    set_tile(16, 0, tile_number("sand"));
    BM_GoFocal();
    EXPECT_EQ(ov(16, 0), sprite_colour("sand"));
    // Eight steps move the view from row 0 to row 128, 16 rows each. The overview shows 384 rows,
    // so 512 - 384 = 128 is the last valid start.
    for (int i = 0; i < 8; i++) key(KEY_DOWN);
    EXPECT_EQ(ov(0, 0), sprite_colour("sand")) << "rows 128 to 511 shown";
    key(KEY_DOWN);
    EXPECT_EQ(ov(0, 0), sprite_colour("sand")) << "held at 128";
    press(">");
    EXPECT_EQ(ov(0, 0), sprite_colour("grass"));
    press("<");
    // The column is already back at 0, so eight steps up restore the first view and both marks
    // show at their own map coordinates.
    for (int i = 0; i < 8; i++) press("^");
    EXPECT_EQ(ov(16, 0), sprite_colour("sand"));
    EXPECT_EQ(ov(0, 128), sprite_colour("sand"));
}

TEST_F(WorldView, ThumbnailStepsFollowTheMapSize) {
    // The step is the map size divided by 64, rounded down but at least 1: 1000 / 64 gives 15, 500
    // / 64 gives 7, and 40 / 64 would give 0 and is raised to 1. Thumbnail pixel (3, 2) of the
    // 1000 x 500 map therefore shows tile (45, 14).
    struct Case {
        int w, h, sx, sy;
    } cases[] = {{64, 64, 1, 1}, {1000, 500, 15, 7}, {40, 30, 1, 1}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(reload("", "", "", c.w, c.h));
        set_tile(3 * c.sx, 2 * c.sy, tile_number("sand"));
        BM_GoFocal();
        EXPECT_EQ(thumb(3, 2), sprite_colour("sand")) << c.w << "x" << c.h;
        EXPECT_EQ(thumb(2, 2), sprite_colour("grass")) << c.w << "x" << c.h;
        if (c.w < 64) {
            EXPECT_EQ(thumb(63, 0), VHG_BLACK) << "beyond a narrow map";
        }
    }
}

TEST_F(WorldView, PaintingNeedsCanEditAndKeepsTheBlockOnTheMap) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 100, 80));
    L_bgtile = tile_number("sand");
    BM_GoFocal();
    auto count_sand = [&]() {
        int n = 0;
        for (int i = 0; i < 100 * 80; i++) n += curmap->tiles[i] == L_bgtile;
        return n;
    };
    click(64 + 10, 64 + 10, 1);
    EXPECT_EQ(count_sand(), 0) << "read-only";
    press("Read-Only");
    // The button changes its text when pressed, so finding no control with the old text shows that
    // editing is on.
    ASSERT_EQ(control("Read-Only"), -1);
    // Two cells from the right edge: the block ends at the edge.
    click(64 + 98, 64 + 10, 1);
    // A left click paints 8 x 8 cells. Starting at column 98 the block would end at 105, so it is
    // moved back to columns 92 to 99 rather than cut, and the count stays at 64.
    EXPECT_EQ(count_sand(), 64);
    for (int yy = 10; yy < 18; yy++)
        for (int xx = 92; xx < 100; xx++) EXPECT_EQ(ReadMap(xx, yy), L_bgtile) << xx << "," << yy;
    EXPECT_EQ(ov(92, 10), sprite_colour("sand")) << "drawn at once";
    EXPECT_EQ(ov(91, 10), sprite_colour("grass"));
    // Both buttons: 32 x 32, at the bottom-left corner.
    click(64 + 0, 64 + 79, 3);
    // From row 79 a block of 32 is moved up to start at 80 - 32 = 48. It shares no cell with the
    // first block, so the two counts add up.
    for (int yy = 48; yy < 80; yy++)
        for (int xx = 0; xx < 32; xx++) ASSERT_EQ(ReadMap(xx, yy), L_bgtile) << xx << "," << yy;
    EXPECT_EQ(count_sand(), 64 + 1024);
    // Beside the map nothing is painted.
    click(64 + 150, 64 + 10, 1);
    EXPECT_EQ(count_sand(), 64 + 1024);
}

// On a 1280 x 800 screen the overview takes the larger area (1024 x 704 pixels) with as many
// pixels a cell as let the map fit (a 100 x 80 map: 8), "-" and "=" change them (1 to 8), and
// the brush and the right click find the cell under the pointer at every size.
TEST_F(WorldView, OnALargerScreenTheOverviewFillsItsAreaAndZooms) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 100, 80));
    struct Screen {
        Screen() { kob_screen_w = 1280, kob_screen_h = 800; }
        ~Screen() { kob_screen_w = 640, kob_screen_h = 480; }
    } larger;
    destroy_bitmap(swapscreen);
    swapscreen = create_bitmap(1280, 800);
    set_tile(99, 79, tile_number("sand"));
    L_bgtile = tile_number("sand");
    BM_GoFocal();
    int grass = sprite_colour("grass"), sand = sprite_colour("sand");
    auto cell = [&](int j, int i, int k) { return back(64 + k * j + k - 1, 64 + k * i + k - 1); };
    EXPECT_EQ(cell(99, 79, 8), sand);
    EXPECT_EQ(back(64 + 8 * 99, 64 + 8 * 79), sand);
    EXPECT_EQ(cell(98, 79, 8), grass);
    EXPECT_EQ(back(512 + 640 + 63, 288 + 63), grass) << "the thumbnail moved right";
    // The brush: an 8 x 8 block at the cell under the pointer.
    press("Read-Only");
    click(64 + 8 * 40 + 7, 64 + 8 * 30, 1);
    for (int yy = 0; yy < 80; yy++)
        for (int xx = 0; xx < 100; xx++)
            ASSERT_EQ(ReadMap(xx, yy) == L_bgtile, (xx >= 40 && xx < 48 && yy >= 30 && yy < 38) || (xx == 99 && yy == 79))
                << xx << "," << yy;
    EXPECT_EQ(cell(47, 37, 8), sand) << "drawn at once";
    EXPECT_EQ(cell(48, 37, 8), grass);
    // The right click: the detailed view goes to the cell under the pointer.
    click(64 + 8 * 20 + 4, 64 + 8 * 10 + 4, 2);
    EXPECT_EQ(mapx, 20);
    EXPECT_EQ(mapy, 10);
    // "-": 7 pixels a cell; "=" twice: 8, the most.
    key(KEY_MINUS);
    EXPECT_EQ(cell(99, 79, 7), sand);
    EXPECT_EQ(cell(46, 37, 7), sand);
    key(KEY_EQUALS);
    key(KEY_EQUALS);
    EXPECT_EQ(cell(99, 79, 8), sand);
    // Zoomed out to 1 pixel a cell the map fills a corner of the overview.
    for (int i = 0; i < 8; i++) key(KEY_MINUS_PAD);
    EXPECT_EQ(ov(99, 79), sand);
    EXPECT_EQ(ov(100, 79), back(64 + 500, 64 + 500)) << "nothing drawn beside the map";
}

TEST_F(WorldView, ARightClickMovesTheDetailedView) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 100, 80));
    BM_GoFocal();
    struct Case {
        // The clicked cell becomes the top-left corner of the detailed view, held so that 8 x 8
        // cells still fit: 100 - 8 = 92 and 80 - 8 = 72 are the largest values.
        int cx, cy, mapx, mapy;
    } cases[] = {{30, 40, 30, 40}, {99, 79, 92, 72}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        click(64 + c.cx, 64 + c.cy, 2);
        EXPECT_EQ(mapx, c.mapx);
        EXPECT_EQ(mapy, c.mapy);
    }
    for (int i = 0; i < 100 * 80; i++) ASSERT_EQ(curmap->tiles[i], 0) << "a right click never paints";
}

TEST_F(WorldView, OverlaysMarkSolidObjectsAndEggs) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "name EggBomb\ndown box_s\nup box_s\nleft box_s\nright box_s\n", 60, 60));
    OBJECT* solid = put("box", 5, 5);
    solid->flags |= IS_SOLID;
    put("box", 6, 5);   // not solid
    OBJECT* big = put("big", 20, 20);
    big->flags |= IS_SOLID | IS_LARGE;
    big->curdir = SOUTH;
    // The areas read as x, y, width, height. Facing south takes solid_v, so cells (20, 20) to (22,
    // 21) are marked; the 1 x 1 solid_h would mark just the corner.
    big->solid_v = {0, 0, 3, 2};
    big->solid_h = {0, 0, 1, 1};
    put("EggBomb", 10, 12);
    BM_GoFocal();
    int grass = sprite_colour("grass");
    EXPECT_EQ(ov(5, 5), grass);
    EXPECT_EQ(ov(10, 12), grass);
    press("Normal View  ");
    EXPECT_EQ(ov(5, 5), VHG_BLUE);
    EXPECT_EQ(ov(6, 5), grass);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(ov(20 + j, 20 + i), VHG_BLUE) << j << "," << i;
    // The first column right of the area and the first row below it must stay unmarked.
    EXPECT_EQ(ov(23, 20), grass);
    EXPECT_EQ(ov(20, 22), grass);
    EXPECT_EQ(ov(10, 12), grass) << "eggs not shown yet";
    press("Don't show eggs");
    EXPECT_EQ(ov(10, 12), VHG_YELLOW);
    // The button now carries its other text. Pressing it removes the solid marks and leaves the
    // egg overlay alone, so the two switches are independent.
    press("Solid Objects");
    EXPECT_EQ(ov(5, 5), grass);
    EXPECT_EQ(ov(10, 12), VHG_YELLOW);
}

// The overlays drawn again after objects moved, turned, died or came: what was kept of the map
// follows every change made since the last drawing.
TEST_F(WorldView, OverlaysFollowTheChangesSinceTheLastDrawing) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "name EggBomb\ndown box_s\nup box_s\nleft box_s\nright box_s\n", 60, 60));
    OBJECT* rock = put("box", 5, 5);
    rock->flags |= IS_SOLID;
    OBJECT* big = put("big", 20, 20);
    big->flags |= IS_SOLID | IS_LARGE;
    big->solid_v = {0, 0, 3, 2};
    big->solid_h = {0, 0, 1, 1};
    World_Changed();  // flags and areas changed by hand
    ASSERT_EQ(1, OB_SetDir(big, SOUTH, 1));
    BM_GoFocal();
    press("Normal View  ");
    int grass = sprite_colour("grass");
    ASSERT_EQ(ov(5, 5), VHG_BLUE);
    ASSERT_EQ(ov(22, 21), VHG_BLUE);

    TransferObject(rock, 7, 8);
    // No World_Changed() follows the move, the turn or the new egg: these calls have to make the
    // change known themselves, unlike the fields written by hand above.
    ASSERT_EQ(1, OB_SetDir(big, EAST, 1));
    OBJECT* egg = put("EggBomb", 10, 12);
    // Asks for both overlays directly, which draws the map again without leaving the mode.
    BM_SetOverlays(1, 1);
    EXPECT_EQ(ov(5, 5), grass);
    EXPECT_EQ(ov(7, 8), VHG_BLUE);
    EXPECT_EQ(ov(20, 20), VHG_BLUE);
    EXPECT_EQ(ov(21, 20), grass) << "facing east: the 1 x 1 rectangle";
    EXPECT_EQ(ov(10, 12), VHG_YELLOW);

    // The big object stays, so the last check tells a correct update from one that drops every
    // mark.
    DestroyObject(rock);
    DestroyObject(egg);
    BM_SetOverlays(1, 1);
    EXPECT_EQ(ov(7, 8), grass);
    EXPECT_EQ(ov(10, 12), grass);
    EXPECT_EQ(ov(20, 20), VHG_BLUE);
}

// Gathered once the map is loaded: the first drawing shows what was gathered then (a flag changed
// by hand, without World_Changed, is not seen) and a World_Changed makes it look again.
TEST_F(WorldView, OverlaysAreGatheredWithTheLoad) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 60, 60));
    OBJECT* rock = put("box", 5, 5);
    rock->flags |= IS_SOLID;
    World_Changed();
    BM_GatherOverlays();
    rock->flags &= ~IS_SOLID;
    BM_GoFocal();
    press("Normal View  ");
    EXPECT_EQ(ov(5, 5), VHG_BLUE) << "not gathered at the load";
    World_Changed();
    BM_SetOverlays(1, 0);
    EXPECT_EQ(ov(5, 5), sprite_colour("grass"));
}

TEST_F(WorldView, ConnectionsSetTheNeighbourNumbers) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 30, 30));
    curmap->east = 5;
    BM_GoFocal();
    press("Connections");
    EXPECT_EQ(focus, 0);
    EXPECT_EQ(control("World view"), -1) << "the toolbar is gone";
    EXPECT_GE(control("     5"), 0);
    // The last argument picks among controls with equal text, counted from 0. Index 2 exists and 3
    // does not, so three sides read "None  " and east shows its number.
    EXPECT_EQ(control("None  ", 3), -1);
    ASSERT_GE(control("None  ", 2), 0);
    // North becomes 12, east 0 (removes the link), south is asked and cancelled.
    type({key_of('1'), key_of('2'), kEnterKey});
    // The keys are queued before the click because the click opens the number dialog, which reads
    // them before it returns.
    click(284, 156);
    EXPECT_EQ(curmap->north, 12);
    EXPECT_GE(control("    12"), 0);
    type({key_of('0'), kEnterKey});
    press("     5");
    EXPECT_EQ(curmap->east, 0);
    EXPECT_EQ(control("     5"), -1);
    type({key_of('7'), kEscKey});
    click(284, 188);
    EXPECT_EQ(curmap->south, 0);
    // The Esc was consumed, which proves that the south button did ask for a number; an unchanged
    // 0 alone would not.
    EXPECT_EQ(keys_left(), 0);
    key(KEY_ESC);
    EXPECT_EQ(focus, FOCUS_WORLDVIEW);
    EXPECT_GE(control("Connections"), 0);
}

// The selection made in another mode is outlined over the overview's cells, where the cells are
// drawn: it moves when the overview scrolls, comes back over cells the brush paints, and nothing is
// drawn without a selection.
TEST_F(WorldView, TheSelectionIsOutlinedOverItsCellsAsTheOverviewScrollsAndIsPainted) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 512, 512));
    sel_reset();
    int white = makecol(255, 255, 255), black = makecol(0, 0, 0), grass = sprite_colour("grass");
    auto outlined = [&](int j, int i) { return ov(j, i) == white && ov(j + 3, i) == white && ov(j + 4, i) == black; };
    BM_GoFocal();
    EXPECT_EQ(ov(20, 140), grass) << "nothing selected";
    SEL_Set(20, 140, 29, 143);
    focus = FOCUS_NONE;
    BM_GoFocal();
    EXPECT_TRUE(outlined(20, 140));
    EXPECT_EQ(ov(21, 141), grass) << "inside, the cells";
    for (int i = 0; i < 8; i++) key(KEY_DOWN);  // rows 128 on
    EXPECT_TRUE(outlined(20, 12));
    EXPECT_EQ(ov(20, 140), grass);
    // The 8 x 8 brush over the selection's corner: painted, then outlined again.
    L_bgtile = tile_number("sand");
    press("Read-Only");
    click(64 + 18, 64 + 10, 1);
    EXPECT_EQ(ReadMap(20, 140), L_bgtile);
    EXPECT_TRUE(outlined(20, 12));
    EXPECT_EQ(ov(21, 13), sprite_colour("sand"));
    sel_reset();
}

}  // namespace
