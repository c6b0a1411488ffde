// The Roof and Lights modes of the real editor: painting with both buttons, the clipboard, filling
// and erasing, saved by F2 into the .mz2 and .mz3 files byte for byte and read back unchanged.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

constexpr int W = 64;  // the demo map is 64 x 64

// Screen point inside view cell (c, r) and strip entry i.
int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

class LayersGui : public EditorGui {
protected:
    uint8_t& at(std::string& layer, int x, int y) { return (uint8_t&)layer[40 + x + y * W]; }
};

TEST_F(LayersGui, PaintedRoofsAndLightsAreSavedAndReloadedByteForByte) {
    std::string map = slurp(demo + "0001.map"), mz1 = slurp(demo + "0001.mz1");
    std::string roofs = slurp(demo + "0001.mz2"), lights = slurp(demo + "0001.mz3");
    ASSERT_EQ(roofs.size(), 40u + W * W);
    ASSERT_EQ(lights.size(), 40u + W * W);
    start_editor();

    // Roof mode: roof tile 2 on the left button, 3 on the right; one cell painted with each.
    ASSERT_TRUE(changes([&] { key("4"); }, 32, 400, 576, 32)) << "no roof strip";
    ASSERT_TRUE(changes([&] { click_at(strip_x(2), STRIP_Y, 1); }, 400, 192, 32, 32)) << "L well";
    ASSERT_TRUE(changes([&] { click_at(strip_x(3), STRIP_Y, 3); }, 448, 192, 32, 32)) << "R well";
    ASSERT_TRUE(changes([&] { click_at(cell_x(1), cell_y(1), 1); }, 32, 72, 256, 256));
    ASSERT_TRUE(changes([&] { click_at(cell_x(2), cell_y(1), 3); }, 32, 72, 256, 256));
    at(roofs, 1, 1) = 2;
    at(roofs, 2, 1) = 3;
    // C copies the view's 8 x 8 roofs; three steps right and V pastes them there.
    key("c");
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(changes([&] { key("Right"); }, 24, 40, 80, 24)) << "X read-out " << i;
    ASSERT_TRUE(changes([&] { key("v"); }, 32, 72, 256, 256)) << "nothing pasted";
    std::string block = roofs;
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) at(roofs, 3 + c, r) = at(block, c, r);

    // Lights mode keeps the view at column 3: light 1 fills it, then entry 0 (black in the well)
    // erases one cell again; the preview tab only changes the display.
    ASSERT_TRUE(changes([&] { key("5"); }, 32, 400, 576, 32)) << "no light strip";
    ASSERT_TRUE(changes([&] { click_at(strip_x(1), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    ASSERT_TRUE(changes([&] { click_at(300 + 30, 348 + 6); }, 32, 72, 256, 256)) << "no fill";
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) at(lights, 3 + c, r) = 1;
    ASSERT_TRUE(changes([&] { click_at(strip_x(0), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    edh::Image img = screenshot();
    EXPECT_EQ(img.count(win_x + 400, win_y + 192, 32, 32, {0, 0, 0}, 0), 32 * 32) << "well not black";
    ASSERT_TRUE(changes([&] { click_at(cell_x(4), cell_y(5)); }, 32, 72, 256, 256)) << "not erased";
    at(lights, 3 + 4, 5) = 0;
    ASSERT_TRUE(changes([&] { click_at(486 + 30, 136 + 6); }, 32, 72, 256, 256)) << "no preview";

    // Nothing is written before the save; F2 writes exactly the painted layers.
    EXPECT_NE(slurp(demo + "0001.mz2"), roofs);
    save();
    EXPECT_EQ(slurp(demo + "0001.mz2"), roofs);
    EXPECT_EQ(slurp(demo + "0001.mz3"), lights);
    EXPECT_EQ(slurp(demo + "0001.map"), map);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1);
    quit("Escape");

    // Loaded again and saved at the exit: not a byte changes.
    start_editor();
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.mz2"), roofs);
    EXPECT_EQ(slurp(demo + "0001.mz3"), lights);
    EXPECT_EQ(slurp(demo + "0001.map"), map);
}

}  // namespace
