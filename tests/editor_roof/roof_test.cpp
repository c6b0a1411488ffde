// The Roof mode on the real toolkit and map view: choosing roof tiles from the strip, painting,
// erasing, filling, the clipboard, scrolling and the strip's pages.
#include <string>

#include "edit/select.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/sections.h"
#include "tests/common/files.h"
#include "tests/editor_roof/modes_fixture.h"
#include "world/world.h"

namespace {

// Dispatch point of strip entry i (start + i).
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int kStripY = 410;

class Roof : public ModeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModeTest::SetUp());
        mapx = mapy = 0;
        s_proj = 1;
        TL_GoFocal();
        // Known buttons: roof tile 1 on the left, no roof on the right.
        click(strip_x(1), kStripY, 1);
        click(strip_x(0), kStripY, 2);
    }
    int roof(int mx, int my) { return ReadRoof(mx, my); }
};

TEST_F(Roof, OpensWithRoofsDrawnOverTheViewAndNoUpdate) {
    EXPECT_EQ(focus, FOCUS_ROOF);
    EXPECT_EQ(IG_Control(TL_Id)->state, IG_SELECTED);
    EXPECT_EQ(EdUpdateFunc, nullptr);
    WriteRoof(1, 1, 1);
    put("box", 1, 1);
    key(KEY_RIGHT);   // any redraw
    key(KEY_LEFT);
    EXPECT_EQ(cell(1, 1), roof_colour()) << "the roof lies over the object";
    EXPECT_EQ(cell(0, 0), sprite_colour("grass"));
    EXPECT_EQ(back(32 + 48, 72 + 48), roof_colour()) << "the view is on the back buffer";
}

TEST_F(Roof, StripChoosesThePaintAndTileZeroErases) {
    // The wells: the left shows the roof tile, the right (no roof) is black.
    EXPECT_EQ(back(416, 208), roof_colour());
    EXPECT_EQ(back(464, 208), 0);
    click(cell_x(2), cell_y(3), 1);
    EXPECT_EQ(roof(2, 3), 1);
    EXPECT_EQ(cell(2, 3), roof_colour());
    click(cell_x(2), cell_y(3), 2);
    EXPECT_EQ(roof(2, 3), 0);
    EXPECT_EQ(cell(2, 3), sprite_colour("grass"));
    // Dragging paints cell after cell (the view repeats); off the cells nothing is painted.
    for (int c = 0; c < 8; c++) click(cell_x(c), cell_y(5), 1);
    for (int c = 0; c < 8; c++) EXPECT_EQ(roof(c, 5), 1) << c;
    click(cell_x(0) - 9, cell_y(6), 1);   // the pixel column left of the first cell
    EXPECT_EQ(roof(0, 6), 0);
    // Beside the strip's entries (between two pictures) nothing is chosen.
    click(strip_x(0) + 17, kStripY, 2);
    click(cell_x(0), cell_y(5), 2);
    EXPECT_EQ(roof(0, 5), 0) << "the right button still erases";
}

TEST_F(Roof, FillCutAndPasteWorkOnTheView) {
    mapx = 4, mapy = 2;
    press("Fill L tile");
    for (int r = 0; r < 20; r++)
        for (int c = 0; c < 20; c++)
            EXPECT_EQ(roof(c, r), c >= 4 && c < 12 && r >= 2 && r < 10 ? 1 : 0) << c << "," << r;
    WriteRoof(4, 2, 0);
    key(KEY_C);   // cut: copies, changes nothing
    EXPECT_EQ(roof(4, 2), 0);
    EXPECT_EQ(roof(5, 2), 1);
    press("Fill R tile");
    EXPECT_EQ(roof(5, 2), 0);
    for (int i = 0; i < 10; i++) key(KEY_DOWN);   // held at height - VSH
    EXPECT_EQ(mapy, 12);
    key(KEY_V);
    for (int r = 12; r < 20; r++)
        for (int c = 4; c < 12; c++) EXPECT_EQ(roof(c, r), c == 4 && r == 12 ? 0 : 1) << c << "," << r;
    EXPECT_EQ(cell(1, 0), roof_colour()) << "the paste redraws";
}

TEST_F(Roof, ScrollingHoldsTheViewOnTheMap) {
    struct Step {
        const char* label;
        int n;
        int times, mapx, mapy;
    } steps[] = {
        {"^", 0, 3, 0, 0}, {"<", 1, 3, 0, 0}, {">", 1, 20, 12, 0}, {"v", 0, 20, 12, 12}, {"<", 1, 1, 11, 12},
    };
    for (const Step& s : steps) {
        for (int i = 0; i < s.times; i++) press(s.label, 1, s.n);
        EXPECT_EQ(mapx, s.mapx) << s.label;
        EXPECT_EQ(mapy, s.mapy) << s.label;
    }
    EXPECT_STREQ(mapxstr, "X:    11");
    EXPECT_STREQ(IG_Control(MapYpos_Id)->label, "Y:    12");
}

TEST_F(Roof, TheSpritesToggleHidesObjects) {
    put("box", 0, 0);
    WriteRoof(1, 0, 1);
    key(KEY_UP);
    EXPECT_EQ(cell(0, 0), sprite_colour("box"));
    press("Sprites ON ");
    EXPECT_EQ(s_proj, 0);
    EXPECT_EQ(cell(0, 0), sprite_colour("grass"));
    EXPECT_EQ(cell(1, 0), roof_colour()) << "tiles and roofs only";
}

TEST_F(Roof, ASmallMapIsPaintedOnlyWhereItHasCells) {
    ASSERT_NO_FATAL_FAILURE(reload("", "", "", 5, 4));
    TL_GoFocal();
    click(strip_x(1), kStripY, 1);
    press("Fill L tile");
    int ones = 0;
    for (int i = 0; i < 5 * 4; i++) ones += curmap->roof[i] == 1;
    EXPECT_EQ(ones, 20);
    EXPECT_EQ(curmap->roof[20], 0) << "nothing past the map's grid";
    click(cell_x(6), cell_y(1), 2);   // beyond the map's right edge
    EXPECT_EQ(curmap->roof[20], 0);
    key(KEY_RIGHT);
    EXPECT_EQ(mapx, 0);
}

// A project with 25 roof tiles, each its own colour: the strip pages through them.
TEST_F(Roof, TheStripPagesThroughManyRoofTiles) {
    std::string lines;
    for (int i = 2; i <= 25; i++) {
        std::string name = "roof" + std::to_string(i) + ".cel";
        std::string pic = edtest::cel_picture(32, 32, 7);
        pic[32 + 21] = (char)(i * 2), pic[33 + 21] = 0, pic[34 + 21] = 63;
        edtest::write_file("tst/" + name, pic);
        lines += name + "\n";
    }
    ASSERT_NO_FATAL_FAILURE(reload(lines, "", ""));
    ASSERT_EQ(RTtot, 26);
    TL_GoFocal();
    // After each move the strip's first entry is chosen and painted: the cell tells the start.
    struct Step {
        const char* label;
        int buttons, start;
    } steps[] = {
        {">", 1, 1},  {">>", 1, 9}, {">", 1, 9},  {"<<", 2, 0}, {"<", 1, 0},
        {">>", 2, 9}, {"<", 1, 8},  {"<<", 1, 0}, {">>", 1, 9},
    };
    for (const Step& s : steps) {
        press(s.label, s.buttons);
        click(strip_x(0), kStripY, 1);
        click(cell_x(0), cell_y(0), 1);
        EXPECT_EQ(ReadRoof(0, 0), s.start) << s.label << " " << s.buttons;
    }
    // The last page shows the last entry in its 17th place.
    click(strip_x(16), kStripY, 1);
    click(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(ReadRoof(0, 0), 25);
}

// With a selection the fills, Delete and Alt with an arrow keep to it, and Ctrl with a click fills
// the joined area of one roof inside it.
TEST_F(Roof, TheSelectionBoundsFillsAndMoves) {
    sel_reset();
    key(KEY_F12);
    click(cell_x(1), cell_y(1), 1, KB_SHIFT_FLAG);
    click(cell_x(3), cell_y(2), 1, KB_SHIFT_FLAG);
    hover(cell_x(3), cell_y(2));
    press("Fill L tile");
    for (int r = 0; r < 20; r++)
        for (int c = 0; c < 20; c++)
            ASSERT_EQ(roof(c, r), c >= 1 && c <= 3 && r >= 1 && r <= 2 ? 1 : 0) << c << "," << r;
    key(KEY_RIGHT, KB_ALT_FLAG);
    EXPECT_EQ(mapx, 0);
    EXPECT_EQ(roof(1, 1), 0);
    EXPECT_EQ(roof(4, 2), 1);
    key(KEY_DEL);
    EXPECT_EQ(roof(4, 2), 0);
    // Ctrl and the left button in the selection (2,1 .. 4,2), now without roofs: only it gets roof 1.
    key(KEY_F12);
    click(cell_x(2), cell_y(1), 1, KB_CTRL_FLAG);
    EXPECT_EQ(roof(2, 1), 1);
    EXPECT_EQ(roof(4, 2), 1);
    EXPECT_EQ(roof(1, 1), 0);
    EXPECT_EQ(roof(5, 1), 0);
    sel_reset();
}

}  // namespace
