// The area editor's screen on the in-memory editor: a small project whose templates face each way
// with a picture of its own colour and size is loaded for real.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "editor/area.h"
#include "editor/mapview.h"
#include "editor/editor.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/capture.h"
#include "tests/common/editor_fixture.h"
#include "tests/common/files.h"
#include "tests/common/stops.h"
#include "world/object.h"
#include "world/world.h"

namespace {

int ch(char c) { return edtest::key_of(c); }
using edtest::kEnter;
using edtest::kEsc;

// ---------------------------------------------------------------- the project

using edtest::cel_colour;

// wagon: north 64 x 64, south 64 x 96 (3 squares high), west 64 x 64 with an 8 x 8 overlay,
// east 96 x 64 (3 squares wide); one solid and one active rectangle declared.
// pebble: one square in every direction, nothing declared.
const char* kResources =
    "SECTION: sprites\n"
    "north north.cel\n"
    "south south.cel\n"
    "west west.cel\n"
    "east east.cel\n"
    "lid lid.cel\n"
    "pebble pebble.cel\n"
    "SECTION: sequences\n"
    "quickname north_s north\n"
    "quickname south_s south\n"
    "quickname east_s east\n"
    "quickname pebble_s pebble\n"
    "name west_s\n"
    "overlay lid\n"
    "framelist:\n"
    "west\n"
    "end\n"
    "SECTION: characters\n"
    "name wagon\n"
    "up north_s\n"
    "down south_s\n"
    "left west_s\n"
    "right east_s\n"
    "setsolid H 0 1 2 1\n"
    "setactivearea V 1 0 1 2\n"
    "name pebble\n"
    "up pebble_s\n"
    "down pebble_s\n"
    "left pebble_s\n"
    "right pebble_s\n";

class AreaTest : public edtest::EditorTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditorTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(make_project("ed_area", "tst", kResources,
                                             {{"north.cel", cel_colour(64, 64, 63, 0, 0)},
                                              {"south.cel", cel_colour(64, 96, 0, 63, 0)},
                                              {"west.cel", cel_colour(64, 64, 0, 32, 63)},
                                              {"east.cel", cel_colour(96, 64, 63, 63, 0)},
                                              {"lid.cel", cel_colour(8, 8, 63, 32, 63)},
                                              {"pebble.cel", cel_colour(32, 32, 40, 40, 40)}}));
        ASSERT_NO_FATAL_FAILURE(load_at(16));
    }

    // The keys typed, and whether keypressed() tells of them (for a key of the screen's, or the
    // run's own loop).
    std::deque<int>& keys = typed_keys();
    bool& keys_pending = keys_show_as_pressed;

    void start(const char* name) {
        int i = getnum4char(name);
        ASSERT_GE(i, 0) << name;
        AR_Start(i);
    }
    OBJECT* current() { return &CHlist[AR_Template()]; }

    // A left click at (cx, cy) of the toolkit's coordinates, with keys for the dialog it opens.
    void click(int cx, int cy, std::vector<int> typed = {}) {
        type(typed);
        keys_pending = false;
        EditorTest::click(cx, cy);
        EXPECT_TRUE(keys.empty()) << "keys left over";
    }
    void press(int k) { key(k >> 8); }

    std::vector<std::string> lines() {
        char l[4][64];
        AR_Lines(l);
        return {l[0], l[1], l[2], l[3]};
    }
    // Whether the back buffer shows `text` in white at (tx, ty): its white pixels are exactly those
    // of the text drawn in the library's font.
    bool shows(int tx, int ty, const std::string& text) {
        int w = 8 * (int)text.size(), white = makecol(255, 255, 255);
        BITMAP* ref = create_bitmap(w, 8);
        clear_to_color(ref, 0);
        textout_ex(ref, font, text.c_str(), 0, 0, white, -1);
        bool same = true;
        for (int j = 0; j < 8 && same; j++)
            for (int i = 0; i < w && same; i++)
                same = (getpixel(ref, i, j) == white) == (getpixel(swapscreen, tx + i, ty + j) == white);
        destroy_bitmap(ref);
        return same;
    }
    std::string field(int f) {  // the text of input field f (solid x, y, w, h, then active)
        for (int i = 0; i < IG_Size(); i++) {
            IG_BUTTON* b = IG_Control(i);
            if (b && b->kind == IG_INPUT && b->x == 524 && b->y == (f < 4 ? 88 : 216) + 32 * (f & 3))
                return b->label;
        }
        return "?";
    }
    int tab_state(int tx) {
        for (int i = 0; i < IG_Size(); i++) {
            IG_BUTTON* b = IG_Control(i);
            if (b && b->kind == IG_TAB && b->x == tx && b->y == 48) return b->state;
        }
        return -1;
    }

    bool raised(int tx) { return tab_state(tx) == IG_NORMAL || tab_state(tx) == IG_TABUP; }
};

// The rectangles left undeclared are measured from the picture of their polarity (south for V,
// east for H); the four lines, the fields and the screen show the result.
TEST_F(AreaTest, UndeclaredRectanglesComeFromThePictureOfTheirPolarity) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> fields;  // H fields at the start
    } cases[] = {
        {"wagon",
         {"setsolid      H 0 1 2 1", "setsolid      V 0 0 2 3", "setactivearea H 0 0 3 2",
          "setactivearea V 1 0 1 2"},
         {"0  ", "1  ", "2  ", "1  ", "0  ", "0  ", "3  ", "2  "}},
        {"pebble",
         {"setsolid      H 0 0 1 1", "setsolid      V 0 0 1 1", "setactivearea H 0 0 1 1",
          "setactivearea V 0 0 1 1"},
         {"0  ", "0  ", "1  ", "1  ", "0  ", "0  ", "1  ", "1  "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.name);
        EXPECT_EQ(AR_Polarity(), AREA_H);
        EXPECT_EQ(AR_Direction(), WEST);
        EXPECT_EQ(lines(), c.lines);
        for (int f = 0; f < 8; f++) EXPECT_EQ(field(f), c.fields[f]) << f;
        for (int i = 0; i < 4; i++) EXPECT_TRUE(shows(40, 424 + 8 * i, c.lines[i])) << c.lines[i];
        EXPECT_EQ(tab_state(48), IG_SELECTED);
        EXPECT_TRUE(raised(152));
    }
}

// The preview canvas: the picture of the shown facing (with its overlay), the solid rectangle in
// white and the active one in red one pixel inside, for the polarity being edited; the canvas is on
// the back buffer at (64, 112).
TEST_F(AreaTest, PolarityTabsAndFlipChangeThePictureAndTheOutlines) {
    start("wagon");
    int white = makecol(255, 255, 255), red = VHG_RED;
    // H: west picture; solid (0, 1, 2, 1) from (0, 32) to (64, 64); active (0, 0, 3, 2) from (1, 1).
    EXPECT_EQ(getpixel(gamewin, 40, 20), sprite_colour("west"));
    EXPECT_EQ(getpixel(gamewin, 4, 4), sprite_colour("lid"));
    EXPECT_EQ(getpixel(gamewin, 80, 20), VHG_BLUE);
    EXPECT_EQ(getpixel(gamewin, 10, 32), white);
    EXPECT_EQ(getpixel(gamewin, 0, 40), white);
    EXPECT_EQ(getpixel(gamewin, 64, 40), white);
    EXPECT_EQ(getpixel(gamewin, 10, 1), red);
    EXPECT_EQ(getpixel(gamewin, 96, 10), red);
    EXPECT_EQ(getpixel(gamewin, 97, 10), VHG_BLUE);
    EXPECT_EQ(getpixel(swapscreen, 64 + 40, 112 + 20), sprite_colour("west"));
    EXPECT_EQ(getpixel(swapscreen, 64 + 10, 112 + 32), white);

    click(240, 48);  // "Flip direction"
    EXPECT_EQ(AR_Direction(), EAST);
    EXPECT_EQ(getpixel(gamewin, 80, 20), sprite_colour("east"));

    click(152, 48);  // "Vertical": south, the V rectangles
    EXPECT_EQ(AR_Polarity(), AREA_V);
    EXPECT_EQ(AR_Direction(), SOUTH);
    EXPECT_EQ(tab_state(152), IG_SELECTED);
    EXPECT_TRUE(raised(48));
    EXPECT_EQ(getpixel(gamewin, 40, 80), sprite_colour("south"));
    // solid V (0, 0, 2, 3): left edge x 0 down to y 96; active V (1, 0, 1, 2) from (33, 1).
    EXPECT_EQ(getpixel(gamewin, 0, 90), white);
    EXPECT_EQ(getpixel(gamewin, 10, 32), sprite_colour("south"));
    EXPECT_EQ(getpixel(gamewin, 33, 20), red);
    EXPECT_EQ(getpixel(gamewin, 64, 20), red);
    const char* v_fields[8] = {"0  ", "0  ", "2  ", "3  ", "1  ", "0  ", "1  ", "2  "};
    for (int f = 0; f < 8; f++) EXPECT_EQ(field(f), v_fields[f]) << f;

    press(ch(' '));  // Space flips too: north
    EXPECT_EQ(AR_Direction(), NORTH);
    EXPECT_EQ(getpixel(gamewin, 40, 20), sprite_colour("north"));
    EXPECT_EQ(AR_Polarity(), AREA_V);

    click(48, 48);  // "Horizontal": back to west
    EXPECT_EQ(AR_Polarity(), AREA_H);
    EXPECT_EQ(AR_Direction(), WEST);
    EXPECT_EQ(getpixel(gamewin, 40, 20), sprite_colour("west"));
}

// Each input button edits its byte of the current polarity's rectangle; a width or height of 0 is
// the picture's size again after the redraw, with the offset 0; Esc keeps the value.
TEST_F(AreaTest, InputButtonsEditTheRectanglesOfTheCurrentPolarity) {
    struct Case {
        bool vertical;
        int fx, fy;             // the button
        std::vector<int> typed;
        const char* line;       // the line it changes (index), as it then reads
        int index;
    } cases[] = {
        {false, 524, 120, {ch('3'), kEnter}, "setsolid      H 0 3 2 1", 0},
        {false, 524, 152, {ch('0'), kEnter}, "setsolid      H 0 1 3 1", 0},   // width 0: 3, x 0
        {false, 524, 88, {ch('1'), kEnter}, "setsolid      H 1 1 2 1", 0},
        {false, 524, 312, {ch('1'), kEnter}, "setactivearea H 0 0 3 1", 2},
        {false, 524, 280, {kEsc}, "setactivearea H 0 0 3 2", 2},
        {true, 524, 216, {ch('2'), ch('5'), ch('5'), kEnter}, "setactivearea V 255 0 1 2", 3},
        {true, 524, 184, {ch('0'), kEnter}, "setsolid      V 0 0 2 3", 1},   // height 0: 3, y 0
        {true, 524, 248, {ch('7'), kEnter}, "setactivearea V 1 7 1 2", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        start("wagon");
        OBJECT* t = current();
        t->solid_h = {0, 1, 2, 1};  // as declared, whatever an earlier case did
        t->active_h = {0, 0, 0, 0};
        t->solid_v = {0, 2, 0, 1};
        t->active_v = {1, 0, 1, 2};
        AR_Redraw();
        if (c.vertical) click(152, 48);
        std::vector<std::string> before = lines();
        click(c.fx, c.fy, c.typed);
        std::vector<std::string> after = lines();
        EXPECT_EQ(after[c.index], c.line);
        for (int i = 0; i < 4; i++) {
            if (i == c.index) continue;
            EXPECT_EQ(after[i], before[i]) << i;
        }
        EXPECT_TRUE(shows(40, 424 + 8 * c.index, c.line));
        EXPECT_EQ(AR_Polarity(), c.vertical ? AREA_V : AREA_H);
    }
}

// "New Object" chooses another template by name and builds the screen again for it (polarity H,
// facing west); a cancelled choice keeps the template.
TEST_F(AreaTest, NewObjectSwitchesTheTemplate) {
    start("wagon");
    click(152, 48);  // Vertical
    click(368, 352, {kEsc});
    EXPECT_STREQ(current()->name, "wagon");
    EXPECT_EQ(AR_Polarity(), AREA_H);
    click(368, 352, {ch('P'), ch('E'), ch('B'), ch('B'), ch('L'), ch('E'), kEnter});
    EXPECT_STREQ(current()->name, "pebble");
    EXPECT_EQ(AR_Polarity(), AREA_H);
    EXPECT_EQ(AR_Direction(), WEST);
    EXPECT_TRUE(shows(40, 424, "setsolid      H 0 0 1 1"));
    EXPECT_EQ(getpixel(gamewin, 16, 16), sprite_colour("pebble"));
    EXPECT_EQ(getpixel(gamewin, 40, 40), VHG_BLUE);
}

TEST_F(AreaTest, EscAndQuitEndTheLoop) {
    start("wagon");
    ASSERT_EQ(running, 1);
    press(kEsc);
    EXPECT_EQ(running, 0);
    running = 1;
    click(528, 352);
    EXPECT_EQ(running, 0);
}

// The whole run: it ends with status 1 after printing the four lines of the template.
TEST_F(AreaTest, TheRunEndsWithStatusOneAndPrintsTheLines) {
    IG_Term();  // the run sets the toolkit up itself
    keys.assign({ch(' '), kEsc});
    keys_pending = true;
    edtest::Stop s = edtest::stop_of([] { EditArea("WAGON"); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(IG_Size(), 0) << "the toolkit was not shut down";
    const std::string& out = edtest::captured();
    EXPECT_NE(out.find("setsolid      H 0 1 2 1\nsetsolid      V 0 0 2 3\nsetactivearea H 0 0 3 2\n"
                       "setactivearea V 1 0 1 2\n"),
              std::string::npos)
        << out;
    IG_Init(128);
}

TEST_F(AreaTest, AnUnknownTemplateIsFatal) {
    IG_Term();
    edtest::Stop s = edtest::stop_of([] { EditArea("barrow"); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.message, "Cannot find object called");
    EXPECT_EQ(s.detail, "barrow");
    IG_Init(128);
}

}  // namespace
