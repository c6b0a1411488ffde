// The Background mode on memory bitmaps: its panel, painting and picking, cycling, the tile strip,
// the RANDOM marker, the prefab and its file, filling, scrolling and both randomisers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "edit/select.h"
#include "editor/background.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/common/files.h"
#include "tests/editor_background/fixture.h"
#include "world/world.h"

namespace {

// Whether the back buffer shows `text` in `colour` at (tx, ty): the pixels of that colour over the
// text's cells are exactly those of the text drawn in the 8 x 8 font.
bool shows_text(int tx, int ty, const std::string& text, int colour) {
    int w = 8 * (int)text.size();
    BITMAP* ref = create_bitmap(w, 8);
    clear_to_color(ref, colour == 0 ? 1 : 0);
    textout_ex(ref, font, text.c_str(), 0, 0, colour, -1);
    bool same = true;
    for (int j = 0; j < 8 && same; j++)
        for (int i = 0; i < w && same; i++)
            same = (getpixel(ref, i, j) == colour) == (getpixel(swapscreen, tx + i, ty + j) == colour);
    destroy_bitmap(ref);
    return same;
}

std::string le16(const std::vector<int>& v) {
    std::string s;
    for (int t : v) s += (char)(t & 0xff), s += (char)(t >> 8 & 0xff);
    return s;
}

class Background : public BackgroundTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BackgroundTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(reload(30));
    }
    void open() {
        BG_GoFocal();
        ASSERT_EQ(focus, FOCUS_BACKGROUND);
    }
    // Left (or right) tile t chosen from the strip, scrolled so that t is in view.
    void choose(int t, int buttons = 1) {
        while (bg_strip_start() > t) press("<");
        while (bg_strip_start() + 16 < t) press(">");
        click(slot_x(t - bg_strip_start()), 416, buttons);
    }
    void set_cycling(bool on) {
        if ((*bg_cycling() != 0) != on) press(on ? "Cycling off" : "Cycling ON ");
        ASSERT_EQ(*bg_cycling() != 0, on);
    }
    int well_colour(bool left) { return getpixel(swapscreen, left ? 416 : 464, 208); }
    int sand() { return sprite_colour("sand"); }
};

// ---------------------------------------------------------------- the panel

TEST_F(Background, PanelControlsAndTheirPlaces) {
    open();
    struct Place {
        const char* label;
        int x, y;
    };
    const Place places[] = {
        {s_proj ? "Sprites ON " : "Sprites OFF", 486, 72},
        {l_proj ? "Rooftops ON " : "Rooftops OFF", 486, 100}, {"<", 8, 410},
        {">", 616, 410},          {"<<", 8, 440},             {">>", 608, 440},
        {"Get prefab", 300, 300}, {"Put prefab", 400, 300},   {"Make Random", 500, 300},
        {"Fill L tile", 300, 332}, {"Fill R tile", 400, 332}, {"Randomise tile", 500, 332},
        {"Randomise II", 300, 364}, {"Cycling off", 96, 348}, {"^", 416, 104},
        {"<", 400, 128, },        {">", 432, 128},            {"v", 416, 150},
    };
    for (const Place& p : places) {
        bool found = false;
        for (int n = 0; !found; n++) {
            int i = control(p.label, n);
            if (i < 0) break;
            found = IG_Control(i)->x == p.x && IG_Control(i)->y == p.y;
        }
        EXPECT_TRUE(found) << p.label << " at " << p.x << "," << p.y;
    }
    ASSERT_GE(MapXpos_Id, 0);
    EXPECT_EQ(IG_Control(MapXpos_Id)->x, 24);
    EXPECT_EQ(IG_Control(MapXpos_Id)->y, 40);
    EXPECT_EQ(IG_Control(MapYpos_Id)->x, 112);
    EXPECT_STREQ(IG_Control(MapXpos_Id)->label, "X:     0");  // the view was drawn
    // The three regions: view, strip, RANDOM marker.
    struct Area {
        int x, y, x2, y2;
    };
    std::vector<Area> regions;
    for (int i = 0; i < IG_Size(); i++)
        if (IG_Control(i) && (IG_Control(i)->flags & IG_INUSE) && IG_Control(i)->kind == IG_REGION)
            regions.push_back({IG_Control(i)->x, IG_Control(i)->y, IG_Control(i)->x2, IG_Control(i)->y2});
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].x, 32);
    EXPECT_EQ(regions[0].y, 72);
    EXPECT_EQ(regions[0].x2, 288);
    EXPECT_EQ(regions[1].x, 32);
    EXPECT_EQ(regions[1].y, 400);
    EXPECT_EQ(regions[1].x2, 608);
    EXPECT_EQ(regions[2].x, 32);
    EXPECT_EQ(regions[2].y, 341);
    EXPECT_EQ(regions[2].y2, 373);
    // The marker's picture, the wells' labels and numbers, the strip, the view.
    EXPECT_EQ(getpixel(swapscreen, 48, 357), eyesore_colour);
    EXPECT_TRUE(shows_text(400, 182, " L", VHG_BLACK));
    EXPECT_TRUE(shows_text(448, 182, " R", VHG_BLACK));
    EXPECT_TRUE(shows_text(400, 232, "0", VHG_WHITE));
    EXPECT_TRUE(shows_text(450, 232, "0", VHG_WHITE));
    EXPECT_EQ(well_colour(true), sprite_colour("grass"));
    EXPECT_EQ(getpixel(swapscreen, 33 + 34 * 1 + 5, 405), sand());
    EXPECT_EQ(getpixel(swapscreen, 40, 80), sprite_colour("grass"));
    EXPECT_NE(EdUpdateFunc, nullptr);
}

TEST_F(Background, TakingFocusAgainOrPressingTwoDoesNothing) {
    open();
    int sentinel = IG_TextButton(560, 200, "mark", nullptr, nullptr, nullptr);
    BG_GoFocal();
    key(KEY_2);
    EXPECT_EQ(control("mark"), sentinel);
    EXPECT_EQ(focus, FOCUS_BACKGROUND);
}

TEST_F(Background, UpdateRedrawsTheStripAndTheView) {
    open();
    rectfill(swapscreen, 0, 72, 639, 440, makecol(1, 2, 3));
    EdUpdateFunc();
    EXPECT_EQ(getpixel(swapscreen, 33 + 34 * 1 + 5, 405), sand());
    EXPECT_EQ(getpixel(swapscreen, 100, 100), sprite_colour("grass"));
    EXPECT_EQ(getpixel(swapscreen, 400, 300), makecol(1, 2, 3));  // nothing else
}

TEST_F(Background, TogglesSwitchTheLayersAndCycling) {
    open();
    const char* sprites[] = {"Sprites OFF", "Sprites ON "};
    const char* roofs[] = {"Rooftops OFF", "Rooftops ON "};
    for (int i = 0; i < 2; i++) {
        int was = s_proj;
        press(sprites[was]);
        EXPECT_EQ(s_proj, !was);
        EXPECT_GE(control(sprites[!was]), 0);
        was = l_proj;
        press(roofs[was]);
        EXPECT_EQ(l_proj, !was);
        EXPECT_GE(control(roofs[!was]), 0);
    }
    // The view follows the switch at once: an object shows only while the sprites are on.
    put("box", 1, 1);
    int box = sprite_colour("box");
    if (!s_proj) press(sprites[0]);
    press(sprites[1]);
    EXPECT_NE(getpixel(swapscreen, 32 + 32 + 5, 72 + 32 + 5), box);
    press(sprites[0]);
    EXPECT_EQ(getpixel(swapscreen, 32 + 32 + 5, 72 + 32 + 5), box);
    press("Cycling off");
    EXPECT_EQ(*bg_cycling(), 1);
    EXPECT_GE(control("Cycling ON "), 0);
}

// ---------------------------------------------------------------- painting and picking

TEST_F(Background, ClicksPaintTheCellUnderThePointer) {
    mapx = 3, mapy = 5;
    open();
    choose(7);
    choose(9, 2);
    struct Case {
        int px, py, buttons;
        int cx, cy, tile;  // cx < 0: no cell
    };
    const Case cases[] = {
        {63, 103, 1, 0, 0, 7},   // the last pixel of cell (0, 0), drawn at (32, 72) to (63, 103)
        {64, 104, 1, 1, 1, 7},   // the first of cell (1, 1)
        {287, 327, 2, 7, 7, 9},  // the last pixel of the last cell, right button
        {288, 100, 1, -1, 0, 0}, // the region's last column lies beyond the cells
        {100, 328, 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        fill_map(0);
        click(c.px, c.py, c.buttons);
        for (int yy = 0; yy < 20; yy++)
            for (int xx = 0; xx < 20; xx++) {
                int want = c.cx >= 0 && xx == mapx + c.cx && yy == mapy + c.cy ? c.tile : 0;
                ASSERT_EQ(tile(xx, yy), want) << c.px << "," << c.py << " cell " << xx << "," << yy;
            }
    }
    // The view shows the painted tile.
    click(cell_x(2), cell_y(2));
    EXPECT_EQ(getpixel(swapscreen, 32 + 64 + 5, 72 + 64 + 5), sand());
}

// A click in the view with a modifier held picks the tile, but Shift with the left button
// selects and Ctrl fills (the selection's own clicks, tests/editor_background/select_test.cpp).
TEST_F(Background, ModifierKeysPickTheTileInstead) {
    open();
    curmap->tiles[2 + 3 * 20] = 12;
    enum What { PICKS, PAINTS, SELECTS, FILLS };
    struct Case {
        int shifts;
        What what;
    };
    const Case cases[] = {
        {KB_SHIFT_FLAG, SELECTS}, {KB_CTRL_FLAG, FILLS},     {KB_ALT_FLAG, PICKS},
        {KB_MENU_FLAG, PICKS},    {KB_COMMAND_FLAG, PICKS},  {KB_NUMLOCK_FLAG, PAINTS},
        {KB_CAPSLOCK_FLAG, PAINTS}, {KB_LWIN_FLAG, PAINTS},
    };
    for (const Case& c : cases) {
        bg_reset_for_tests();
        SEL_None();
        fill_map(0);
        curmap->tiles[2 + 3 * 20] = 12;
        key(KEY_F12);  // a step between two clicks: each is a press of its own
        click(cell_x(2), cell_y(3), 1, c.shifts);
        key(KEY_F12);  // the button let go
        EXPECT_EQ(SEL_Active(), c.what == SELECTS) << c.shifts;
        if (c.what == PICKS) {
            EXPECT_EQ(bg_left_tile(), 12) << c.shifts;
            EXPECT_EQ(L_bgtile, 12) << c.shifts;
            EXPECT_EQ(tile(2, 3), 12);
        } else if (c.what == SELECTS) {
            EXPECT_EQ(bg_left_tile(), 0) << c.shifts;
            EXPECT_EQ(tile(2, 3), 12) << c.shifts;
        } else {
            // Painting, or the fill of the square's area (the square alone) with the left tile.
            EXPECT_EQ(bg_left_tile(), 0) << c.shifts;
            EXPECT_EQ(tile(2, 3), 0) << c.shifts << " paints";
        }
    }
    SEL_None();
    // The right button picks for the right tile, Shift too, and the well shows it; RANDOM, and
    // numbers the project lacks, become its last tile.
    bg_reset_for_tests();
    curmap->tiles[4 + 4 * 20] = 1;
    click(cell_x(4), cell_y(4), 2, KB_SHIFT_FLAG);
    EXPECT_EQ(bg_right_tile(), 1);
    EXPECT_EQ(bg_left_tile(), 0);
    EXPECT_EQ(well_colour(false), sand());
    EXPECT_TRUE(shows_text(450, 232, "1", VHG_WHITE));
    for (int t : {RANDOM_TILE, 30, 999}) {
        curmap->tiles[5 + 5 * 20] = (uint16_t)t;
        click(cell_x(5), cell_y(5), 1, KB_ALT_FLAG);
        EXPECT_EQ(bg_left_tile(), 29) << t;
        EXPECT_EQ(tile(5, 5), t);
    }
}

TEST_F(Background, CyclingPaintsTheRangeInTurn) {
    open();
    set_cycling(true);
    choose(3);
    choose(5, 2);
    int got[5];
    for (int i = 0; i < 4; i++) click(cell_x(i), cell_y(0), i % 2 ? 2 : 1);  // either button
    for (int i = 0; i < 4; i++) got[i] = tile(i, 0);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], 4);
    EXPECT_EQ(got[2], 5);
    EXPECT_EQ(got[3], 3);
    // Holding the button over one cell paints it once: the next cell gets the next tile.
    click(cell_x(0), cell_y(1));
    click(cell_x(0), cell_y(1));
    click(cell_x(1), cell_y(1));
    EXPECT_EQ(tile(0, 1), 4);
    EXPECT_EQ(tile(1, 1), 5);
    // A new left tile starts the cycle there and forgets the last cell.
    choose(4);
    click(cell_x(1), cell_y(1));
    EXPECT_EQ(tile(1, 1), 4);
    // A lower right tile pulls the cycle position down to it.
    choose(3);
    choose(4, 2);
    choose(5, 2);  // position 3 .. 5: paints 3
    click(cell_x(2), cell_y(2));
    EXPECT_EQ(tile(2, 2), 3);
    choose(3, 2);  // position 4 is above the new right tile 3
    click(cell_x(3), cell_y(2));
    EXPECT_EQ(tile(3, 2), 3);
}

TEST_F(Background, CyclingRefusesRandomAndAReversedRange) {
    open();
    set_cycling(true);
    struct Case {
        int left, right;
    };
    for (Case c : {Case{6, 4}, Case{RANDOM_TILE, 4}, Case{4, RANDOM_TILE}}) {
        bg_reset_for_tests();
        *bg_cycling() = 1;
        if (c.left == RANDOM_TILE) click(40, 350, 1); else choose(c.left, 1);
        if (c.right == RANDOM_TILE) click(40, 350, 2); else choose(c.right, 2);
        click(cell_x(1), cell_y(1));
        EXPECT_EQ(tile(1, 1), 0) << c.left << ".." << c.right;
    }
    // Without cycling the buttons paint as usual.
    *bg_cycling() = 0;
    click(cell_x(1), cell_y(1));
    EXPECT_EQ(tile(1, 1), 4);
}

// ---------------------------------------------------------------- the strip

TEST_F(Background, StripChoosesWithinTheSlotsOnly) {
    open();
    press(">");
    press(">");
    ASSERT_EQ(bg_strip_start(), 2);
    struct Case {
        int px, buttons;
        int left, right;
    };
    const Case cases[] = {
        {34 + 34 * 4, 1, 6, 0},  // just inside slot 4
        {64 + 34 * 4, 2, 0, 6},  // its last pixel
        {33 + 34 * 4, 1, 0, 0},  // the edge is outside
        {65 + 34 * 4, 1, 0, 0},  // so is the gap after it
        {34 + 34 * 16, 1, 18, 0},
        {34 + 34 * 16 + 40, 1, 0, 0},  // beyond the 17 slots
    };
    for (const Case& c : cases) {
        bg_reset_for_tests();
        press(">");
        press(">");
        click(c.px, 416, c.buttons);
        EXPECT_EQ(bg_left_tile(), c.left) << c.px;
        EXPECT_EQ(bg_right_tile(), c.right) << c.px;
        EXPECT_EQ(L_bgtile, c.left) << c.px;
    }
    // The well, the number and the name of the chosen tile.
    choose(7);
    EXPECT_EQ(well_colour(true), sand());
    EXPECT_TRUE(shows_text(400, 232, "7", VHG_WHITE));
    EXPECT_TRUE(shows_text(384, 240, "t7", VHG_WHITE));
    choose(12, 2);
    EXPECT_TRUE(shows_text(450, 232, "12", VHG_WHITE));
    EXPECT_TRUE(shows_text(384, 240, "t12", VHG_WHITE));
    choose(1);  // a shorter name leaves nothing of the longer one
    EXPECT_TRUE(shows_text(384, 240, "sand", VHG_WHITE));
    EXPECT_EQ(getpixel(swapscreen, 384 + 8 * 4 + 1, 243), VHG_LIGHTGRAY);
}

TEST_F(Background, StripScrollsWithinItsPages) {
    open();
    struct Step {
        const char* button;
        int buttons, start;
    };
    const Step steps[] = {
        {"<", 1, 0},  {"<<", 1, 0}, {">", 1, 1},   {">>", 1, 11}, {">>", 1, 13}, {">", 1, 13},
        {"<", 1, 12}, {"<<", 1, 2}, {"<<", 1, 0},  {">>", 2, 13}, {"<<", 2, 0},
    };
    for (const Step& s : steps) {
        press(s.button, s.buttons);
        EXPECT_EQ(bg_strip_start(), s.start) << s.button << " " << s.buttons;
    }
    // The strip shows tile start + i in slot i: at the last page, the last slot is tile 29.
    press(">>", 2);
    click(slot_x(16), 416);
    EXPECT_EQ(bg_left_tile(), 29);
    EXPECT_EQ(getpixel(swapscreen, 33 + 5, 405), sand());  // tile 13
}

TEST_F(Background, AShortTileTableFitsTheStrip) {
    ASSERT_NO_FATAL_FAILURE(reload(3));
    open();
    for (const char* b : {">", ">>"}) {
        press(b);
        press(b, 2);
    }
    EXPECT_EQ(bg_strip_start(), 0);
    click(slot_x(2), 416);
    EXPECT_EQ(bg_left_tile(), 2);
    click(slot_x(3), 416);  // no tile there
    EXPECT_EQ(bg_left_tile(), 2);
    EXPECT_EQ(getpixel(swapscreen, 33 + 34 * 3 + 5, 405), getpixel(swapscreen, 33 + 34 * 3 + 5, 405 + 20));
}

TEST_F(Background, TheMarkerPutsRandomOnAButton) {
    open();
    choose(4);
    click(40, 350, 1);
    EXPECT_EQ(bg_left_tile(), RANDOM_TILE);
    EXPECT_EQ(L_bgtile, RANDOM_TILE);
    EXPECT_EQ(well_colour(true), eyesore_colour);
    EXPECT_TRUE(shows_text(400, 232, "65535", VHG_WHITE));
    click(40, 350, 2);
    EXPECT_EQ(bg_right_tile(), RANDOM_TILE);
    EXPECT_EQ(well_colour(false), eyesore_colour);
    // Painting with it puts the marker on the map, drawn with the marker's picture.
    click(cell_x(0), cell_y(0));
    EXPECT_EQ(tile(0, 0), RANDOM_TILE);
    EXPECT_EQ(getpixel(swapscreen, 40, 80), eyesore_colour);
}

// ---------------------------------------------------------------- filling and scrolling

TEST_F(Background, FillCoversTheViewOnly) {
    mapx = 4, mapy = 2;
    open();
    choose(5);
    choose(6, 2);
    press("Fill L tile");
    for (int yy = 0; yy < 20; yy++)
        for (int xx = 0; xx < 20; xx++)
            ASSERT_EQ(tile(xx, yy), xx >= 4 && xx < 12 && yy >= 2 && yy < 10 ? 5 : 0) << xx << "," << yy;
    press("Fill R tile");
    EXPECT_EQ(tile(4, 2), 6);
    EXPECT_EQ(tile(11, 9), 6);
    EXPECT_EQ(tile(12, 9), 0);
}

TEST_F(Background, AMapSmallerThanTheViewIsFilledWithinItsEdges) {
    ASSERT_NO_FATAL_FAILURE(reload(30, 5, 3));
    // A guard after the grid shows a write past its end.
    uint16_t* grid = (uint16_t*)M_get(5 * 3 + 8, 2);
    for (int i = 15; i < 23; i++) grid[i] = 0x5a5a;
    M_free(curmap->tiles);
    curmap->tiles = grid;
    open();
    choose(8);
    press("Fill L tile");
    press("Put prefab");
    choose(9);
    for (int c = 0; c < 8; c++) click(cell_x(c), cell_y(c));
    for (int i = 0; i < 15; i++) EXPECT_NE(grid[i], 0x5a5a);
    for (int i = 15; i < 23; i++) EXPECT_EQ(grid[i], 0x5a5a) << "written past the map at " << i;
    EXPECT_EQ(tile(0, 0), 9);
    EXPECT_EQ(tile(2, 2), 9);
    EXPECT_EQ(tile(4, 0), 0);  // the prefab's zero
    key(KEY_RIGHT);
    key(KEY_DOWN);
    EXPECT_EQ(mapx, 0);
    EXPECT_EQ(mapy, 0);
}

TEST_F(Background, ScrollingHoldsTheViewOnTheMap) {
    open();
    struct Step {
        int scancode;  // or 0 for the button
        const char* button;
        int mx, my;
    };
    const Step steps[] = {
        {KEY_UP, nullptr, 0, 0},  {KEY_LEFT, nullptr, 0, 0}, {KEY_RIGHT, nullptr, 1, 0},
        {KEY_DOWN, nullptr, 1, 1}, {0, "v", 1, 2},           {0, "^", 1, 1},
        {0, ">", 2, 1},           {0, "<", 1, 1},
    };
    for (const Step& s : steps) {
        if (s.scancode)
            key(s.scancode);
        else
            press(s.button, 1, s.button[0] == '<' || s.button[0] == '>' ? 1 : 0);  // the view's
        EXPECT_EQ(mapx, s.mx) << (s.button ? s.button : "key");
        EXPECT_EQ(mapy, s.my) << (s.button ? s.button : "key");
    }
    for (int i = 0; i < 20; i++) key(KEY_RIGHT), key(KEY_DOWN);
    EXPECT_EQ(mapx, 12);
    EXPECT_EQ(mapy, 12);
    EXPECT_STREQ(IG_Control(MapXpos_Id)->label, "X:    12");
    // The read-outs ask for the position: within 0 .. 12; Esc keeps it.
    type({key_of('5'), kEnter});
    click(IG_Control(MapXpos_Id)->x + 2, 44);
    EXPECT_EQ(mapx, 5);
    EXPECT_STREQ(IG_Control(MapXpos_Id)->label, "X:     5");
    type({key_of('1'), key_of('3'), kEnter, 8 | KEY_BACKSPACE << 8, kEnter});  // 13 refused
    click(IG_Control(MapYpos_Id)->x + 2, 44);
    EXPECT_EQ(mapy, 1);
    type({kEsc});
    click(IG_Control(MapYpos_Id)->x + 2, 44);
    EXPECT_EQ(mapy, 1);
}

// ---------------------------------------------------------------- prefabs

TEST_F(Background, PrefabIsStoredColumnByColumnAndStamped) {
    for (int yy = 0; yy < 20; yy++)
        for (int xx = 0; xx < 20; xx++) curmap->tiles[xx + 20 * yy] = (uint16_t)((xx + 3 * yy) % 29);
    mapx = 2, mapy = 3;
    open();
    press("Get prefab");
    std::vector<int> want;
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) want.push_back((2 + c + 3 * (3 + r)) % 29);
    EXPECT_EQ(edtest::read_file("prefab.dat"), le16(want));
    // Stamped elsewhere with V.
    mapx = 10, mapy = 11;
    key(KEY_V);
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) ASSERT_EQ(tile(10 + c, 11 + r), want[r + 8 * c]) << c << "," << r;
    EXPECT_EQ(tile(9, 11), (9 + 33) % 29);
    // C stores the view again.
    fill_map(4);
    key(KEY_C);
    EXPECT_EQ(edtest::read_file("prefab.dat"), le16(std::vector<int>(64, 4)));
}

TEST_F(Background, PrefabFileRoundTripsByteForByte) {
    ASSERT_NO_FATAL_FAILURE(reload(700));
    std::vector<int> v;
    for (int i = 0; i < 64; i++) v.push_back(i % 9 == 0 ? RANDOM_TILE : (i * 37 + 0x102) % 700);
    std::string bytes = le16(v);
    edtest::write_file("prefab.dat", bytes);
    open();  // reads the file
    press("Put prefab");
    EXPECT_EQ(tile(0, 0), RANDOM_TILE);
    EXPECT_EQ(tile(0, 1), v[1]);
    EXPECT_EQ(tile(1, 0), v[8]);
    remove("prefab.dat");
    press("Get prefab");
    EXPECT_EQ(edtest::read_file("prefab.dat"), bytes);
}

TEST_F(Background, PrefabFileAbsentShortOrUnwritable) {
    // Never read nor written: the zero tile.
    fill_map(3);
    open();
    press("Put prefab");
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) ASSERT_EQ(tile(c, r), 0);
    EXPECT_EQ(tile(8, 0), 3);
    // A short file leaves the buffer as it was; so does a missing one when the panel is built.
    fill_map(2);
    press("Get prefab");
    edtest::write_file("prefab.dat", std::string(127, '\1'));
    focus = FOCUS_NONE;
    open();
    fill_map(0);
    press("Put prefab");
    EXPECT_EQ(tile(7, 7), 2);
    remove("prefab.dat");
    focus = FOCUS_NONE;
    open();
    fill_map(0);
    press("Put prefab");
    EXPECT_EQ(tile(7, 7), 2);
    // A prefab that cannot be written is still stored, and the notice names the file and why; the
    // panel built again does not read the file over it.
    ASSERT_EQ(mkdir("prefab.dat", 0755), 0);
    fill_map(5);
    answer({true});
    press("Get prefab");
    EXPECT_EQ(alerts(), std::vector<edtest::Alert>{edtest::notice(
                            "The prefab could not be written; it is kept until the editor ends.",
                            "prefab.dat: Is a directory")});
    ASSERT_EQ(rmdir("prefab.dat"), 0);
    edtest::write_file("prefab.dat", std::string(128, '\1'));
    focus = FOCUS_NONE;
    open();
    fill_map(0);
    press("Put prefab");
    EXPECT_EQ(tile(3, 3), 5);
    EXPECT_FALSE(edtest::file_exists("prefab.dat.tmp"));
}

// "Get prefab" replaces a symbolic link named prefab.dat with the file, never writing through it.
TEST_F(Background, GetPrefabNeverWritesThroughALink) {
    edtest::write_file("outside.txt", "not a prefab");
    ASSERT_EQ(symlink("outside.txt", "prefab.dat"), 0);
    fill_map(4);
    open();
    press("Get prefab");
    EXPECT_EQ(edtest::read_file("outside.txt"), "not a prefab");
    struct stat st;
    ASSERT_EQ(lstat("prefab.dat", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(edtest::read_file("prefab.dat"), le16(std::vector<int>(64, 4)));
}

TEST_F(Background, PrefabOfASmallViewAndTilesTheProjectLacks) {
    VSW = 3, VSH = 5;
    for (int yy = 0; yy < 20; yy++)
        for (int xx = 0; xx < 20; xx++) curmap->tiles[xx + 20 * yy] = (uint16_t)(1 + xx + yy);
    std::vector<int> v(64, 7);
    v[1] = 500;  // not a tile of this project
    edtest::write_file("prefab.dat", le16(v));
    open();
    press("Put prefab");
    EXPECT_EQ(tile(0, 0), 7);
    EXPECT_EQ(tile(0, 1), 2);  // kept
    EXPECT_EQ(tile(2, 4), 7);
    EXPECT_EQ(tile(3, 0), 4);  // beyond the view
    EXPECT_EQ(tile(0, 5), 6);
    // Only the view's 3 x 5 cells are stored; the rest of the buffer stays.
    for (int yy = 0; yy < 20; yy++)
        for (int xx = 0; xx < 20; xx++) curmap->tiles[xx + 20 * yy] = (uint16_t)(11 + xx + yy);
    press("Get prefab");
    std::vector<int> want = v;
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 5; r++) want[r + 8 * c] = 11 + c + r;
    EXPECT_EQ(edtest::read_file("prefab.dat"), le16(want));
    VSW = VSH = 8;
}

// ---------------------------------------------------------------- RANDOM

const Alert kMakeRandom =
    confirm("This will replace all tiles between the L and R mouse buttons", "with the RANDOM tile.");
const Alert kRandomise =
    confirm("This will replace all RANDOM tiles", "with the tiles between the L and R mouse buttons.");
const Alert kOrder = notice("The tile assigned to the LEFT button must come before",
                            "the tile assigned to the RIGHT button.");

TEST_F(Background, MakeRandomTurnsTheRangeIntoTheMarker) {
    for (int i = 0; i < 400; i++) curmap->tiles[i] = (uint16_t)(i % 10);
    open();
    choose(3);
    choose(5, 2);
    answer({true, true});
    press("Make Random");
    EXPECT_EQ(alerts(), (std::vector<Alert>{kMakeRandom, notice("120 tiles were replaced.")}));
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(curmap->tiles[i], i % 10 >= 3 && i % 10 <= 5 ? RANDOM_TILE : i % 10) << i;
    EXPECT_EQ(getpixel(swapscreen, 32 + 3 * 32 + 5, 77), eyesore_colour);
    // Again: nothing is left in the range.
    answer({true, true});
    press("Make Random");
    EXPECT_EQ(alerts(), (std::vector<Alert>{kMakeRandom, notice("0 tiles were replaced.")}));
}

TEST_F(Background, MakeRandomRefusals) {
    struct Case {
        int left, right;
        bool yes;
        std::vector<Alert> shown;
    };
    const Case cases[] = {
        {3, 5, false, {kMakeRandom}},
        {5, 3, true, {kMakeRandom, kOrder}},
        {RANDOM_TILE, 3, true, {kMakeRandom, kOrder}},  // RANDOM comes after every tile
        {3, RANDOM_TILE, true, {kMakeRandom, notice("You cannot search for the RANDOM tile.")}},
        {RANDOM_TILE, RANDOM_TILE, true, {kMakeRandom, notice("You cannot search for the RANDOM tile.")}},
    };
    open();
    for (const Case& c : cases) {
        for (int i = 0; i < 400; i++) curmap->tiles[i] = (uint16_t)(i % 10);
        if (c.left == RANDOM_TILE) click(40, 350, 1); else choose(c.left, 1);
        if (c.right == RANDOM_TILE) click(40, 350, 2); else choose(c.right, 2);
        answer(c.shown.size() > 1 ? std::vector<bool>{true, true} : std::vector<bool>{c.yes});
        press("Make Random");
        EXPECT_EQ(alerts(), c.shown) << c.left << ".." << c.right;
        for (int i = 0; i < 400; i++) ASSERT_EQ(curmap->tiles[i], i % 10) << c.left << ".." << c.right;
    }
}

TEST_F(Background, RandomiseRefusals) {
    const Alert random = notice("You can not choose the RANDOM tile as a replacement.");
    struct Case {
        int left, right;
        std::vector<Alert> shown;
    };
    const Case cases[] = {
        {3, 5, {kRandomise}},  // answered "No"
        {5, 3, {kRandomise, kOrder}},
        {3, RANDOM_TILE, {kRandomise, random}},
    };
    open();
    for (const char* button : {"Randomise tile", "Randomise II"})
        for (const Case& c : cases) {
            fill_map(RANDOM_TILE);
            if (c.left == RANDOM_TILE) click(40, 350, 1); else choose(c.left, 1);
            if (c.right == RANDOM_TILE) click(40, 350, 2); else choose(c.right, 2);
            answer(c.shown.size() > 1 ? std::vector<bool>{true, true} : std::vector<bool>{false});
            press(button);
            EXPECT_EQ(alerts(), c.shown) << button << " " << c.left << ".." << c.right;
            for (int i = 0; i < 400; i++) ASSERT_EQ(curmap->tiles[i], RANDOM_TILE) << button;
        }
    // The density question cancelled.
    choose(3);
    choose(5, 2);
    answer({true});
    type({kEsc});
    press("Randomise II");
    EXPECT_EQ(alerts(), std::vector<Alert>{kRandomise});
    EXPECT_EQ(tile(7, 7), RANDOM_TILE);
}

// Whether the randomiser kept interior cells (away from the map's edges) from repeating the
// neighbour above or to the left: such a repeat is replaced by the left tile.
void expect_no_repeats(int left, int w, int h, const std::vector<int>& grid) {
    for (int yy = 2; yy < h - 1; yy++)
        for (int xx = 2; xx < w - 1; xx++) {
            int t = grid[xx + yy * w];
            if (t == left) continue;
            ASSERT_NE(t, grid[xx + (yy - 1) * w]) << xx << "," << yy;
            ASSERT_NE(t, grid[xx - 1 + yy * w]) << xx << "," << yy;
        }
}

TEST_F(Background, RandomiseReplacesTheMarkerFromTheRange) {
    ASSERT_NO_FATAL_FAILURE(reload(30, 40, 40));
    open();
    for (int i = 0; i < 1600; i++) curmap->tiles[i] = i % 7 == 0 ? 9 : RANDOM_TILE;
    choose(3);
    choose(6, 2);
    answer({true});
    press("Randomise tile");
    EXPECT_EQ(alerts(), std::vector<Alert>{kRandomise});
    std::vector<int> grid(curmap->tiles, curmap->tiles + 1600);
    std::set<int> seen;
    for (int i = 0; i < 1600; i++) {
        if (i % 7 == 0)
            ASSERT_EQ(grid[i], 9) << i;
        else
            ASSERT_TRUE(grid[i] >= 3 && grid[i] <= 6) << i << ": " << grid[i];
        seen.insert(grid[i]);
    }
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 9}));
    expect_no_repeats(3, 40, 40, grid);
    // Along the edges a repeat stays: with one tile in the range every cell gets it.
    fill_map(RANDOM_TILE);
    choose(8);
    choose(8, 2);
    answer({true});
    press("Randomise tile");
    alerts();
    for (int i = 0; i < 1600; i++) ASSERT_EQ(curmap->tiles[i], 8) << i;
}

TEST_F(Background, RandomiseTwoThinsTheRangeByTheDensity) {
    ASSERT_NO_FATAL_FAILURE(reload(30, 100, 100));
    open();
    choose(3);
    choose(5, 2);
    struct Case {
        const char* density;
        int low, high;  // cells not given the left tile, of 10000
    };
    // Density d lets a cell draw from the range when a number modulo 100 is at most d (d + 1
    // chances in 100); two thirds of those draws are not the left tile, and fewer stay so once the
    // repeats are turned into the left tile.
    const Case cases[] = {{"0", 20, 140}, {"50", 2100, 3100}, {"100", 3800, 4900}};
    for (const Case& c : cases) {
        fill_map(RANDOM_TILE);
        answer({true});
        std::vector<int> keys;
        for (const char* p = c.density; *p; p++) keys.push_back(key_of(*p));
        keys.push_back(kEnter);
        type(keys);
        press("Randomise II");
        EXPECT_EQ(alerts(), std::vector<Alert>{kRandomise});
        int others = 0;
        for (int i = 0; i < 10000; i++) {
            ASSERT_TRUE(curmap->tiles[i] >= 3 && curmap->tiles[i] <= 5) << i;
            others += curmap->tiles[i] != 3;
        }
        EXPECT_GE(others, c.low) << c.density;
        EXPECT_LE(others, c.high) << c.density;
    }
    expect_no_repeats(3, 100, 100, std::vector<int>(curmap->tiles, curmap->tiles + 10000));
}

}  // namespace
