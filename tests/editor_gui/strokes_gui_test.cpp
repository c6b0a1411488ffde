// Strokes of the real editor: a held button moved in one jump across the view (or the world view's
// overview) paints every square the pointer passed, in the Background, Roof and Lights modes and
// with the world view's coarse brush; the saved files show each square.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

constexpr int W = 64;  // the demo map is 64 x 64

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

// The squares (x,y) whose bytes differ between two files of a grid of `size`-byte squares after a
// header of `head` bytes.
std::string unlike_squares(const std::string& got, const std::string& want, size_t head, size_t size) {
    if (got.size() != want.size()) return "sizes differ";
    std::string out;
    for (size_t o = head; o < want.size(); o += size)
        if (got.compare(o, size, want, o, size) != 0) {
            size_t i = (o - head) / size;
            out += "(" + std::to_string(i % W) + "," + std::to_string(i / W) + ") ";
        }
    return out;
}

class StrokesGui : public EditorGui {
protected:
    // Presses the button at (x0, y0), waits until the press has painted (the rectangle changed),
    // jumps the pointer to (x1, y1) in one movement, waits for that to paint too, and releases.
    void stroke(int x0, int y0, int x1, int y1, int rx, int ry, int rw, int rh) {
        point(x0, y0);
        ASSERT_TRUE(changes([&] { edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5); }, rx, ry, rw, rh))
            << "the press painted nothing";
        ASSERT_TRUE(changes([&] { mouse_move(x1, y1); }, rx, ry, rw, rh)) << "the jump painted nothing";
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
        wait_screen_still();
    }
    static uint8_t& layer_at(std::string& layer, int x, int y) { return (uint8_t&)layer[40 + x + y * W]; }
};

TEST_F(StrokesGui, AJumpAcrossTheViewPaintsEverySquareBetween) {
    std::string map = slurp(demo + "0001.map"), roofs = slurp(demo + "0001.mz2"),
                lights = slurp(demo + "0001.mz3");
    start_editor();

    // Background: tile 3 from square 0 to square 7 of row 1, and a slant from (0, 3) to (6, 6).
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background mode";
    ASSERT_TRUE(changes([&] { click_at(strip_x(3), STRIP_Y); }, 400, 192, 32, 32)) << "no L tile";
    ASSERT_NO_FATAL_FAILURE(stroke(cell_x(0), cell_y(1), cell_x(7), cell_y(1), 32, 72, 256, 256));
    for (int c = 0; c < 8; c++) set_tile(map, c, 1, 3);
    ASSERT_NO_FATAL_FAILURE(stroke(cell_x(0), cell_y(3), cell_x(6), cell_y(6), 32, 72, 256, 256));

    // Roof mode: roof tile 2 along row 2; Lights mode: light 1 down column 5.
    ASSERT_TRUE(changes([&] { key("4"); }, 32, 400, 576, 32)) << "no Roof mode";
    ASSERT_TRUE(changes([&] { click_at(strip_x(2), STRIP_Y); }, 400, 192, 32, 32)) << "no L roof";
    ASSERT_NO_FATAL_FAILURE(stroke(cell_x(7), cell_y(2), cell_x(0), cell_y(2), 32, 72, 256, 256));
    for (int c = 0; c < 8; c++) layer_at(roofs, c, 2) = 2;
    ASSERT_TRUE(changes([&] { key("5"); }, 32, 400, 576, 32)) << "no Lights mode";
    ASSERT_TRUE(changes([&] { click_at(strip_x(1), STRIP_Y); }, 400, 192, 32, 32)) << "no L light";
    ASSERT_NO_FATAL_FAILURE(stroke(cell_x(5), cell_y(0), cell_x(5), cell_y(7), 32, 72, 256, 256));
    for (int r = 0; r < 8; r++) layer_at(lights, 5, r) = 1;

    // World view, editing allowed: the 8 x 8 brush from square (0, 40) to (40, 40) covers
    // columns 0 to 47 of rows 40 to 47.
    ASSERT_TRUE(changes([&] { key("1"); }, 64, 64, 64, 64)) << "no overview";
    ASSERT_TRUE(changes([&] { click_at(500 + 30, 256 + 6); }, 500, 256, 80, 16)) << "toggle";
    ASSERT_NO_FATAL_FAILURE(stroke(64 + 0, 64 + 40, 64 + 40, 64 + 40, 64, 64 + 40, 64, 8));
    for (int r = 40; r < 48; r++)
        for (int c = 0; c < 48; c++) set_tile(map, c, r, 3);

    save();
    std::string saved = slurp(demo + "0001.map");
    // The slant: one square in each column, going down step by step from (0, 3) to (6, 6).
    int last_row = 3;
    for (int c = 0; c <= 6; c++) {
        int found = 0, row = -1;
        for (int r = 3; r <= 6; r++)
            if (tile_at(saved, c, r) == 3) found++, row = r;
        EXPECT_EQ(found, 1) << "column " << c;
        EXPECT_TRUE(row == last_row || row == last_row + 1) << "column " << c << " row " << row;
        if (row >= 0) last_row = row, set_tile(map, c, row, 3);
    }
    EXPECT_EQ(last_row, 6);
    EXPECT_EQ(unlike_squares(saved, map, 192, 2), "");
    EXPECT_EQ(saved.compare(0, 192, map, 0, 192), 0) << "the map's header changed";
    EXPECT_EQ(unlike_squares(slurp(demo + "0001.mz2"), roofs, 40, 1), "");
    EXPECT_EQ(unlike_squares(slurp(demo + "0001.mz3"), lights, 40, 1), "");
    quit("Escape");
}

}  // namespace
