// The selection in the Background mode, through the real toolkit on memory bitmaps: Shift and a
// drag select (outline on the view, size in the toolbar), the keys with Ctrl and Alt and the plain
// ones apart, the fills and Delete on the selection, Ctrl+click filling, and the paste preview.
#include <allegro.h>

#include <string>
#include <vector>

#include "edit/clip.h"
#include "edit/edit.h"
#include "edit/select.h"
#include "edit/undo.h"
#include "editor/background.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "tests/common/files.h"
#include "tests/editor_background/fixture.h"
#include "world/world.h"

namespace {

class Select : public BackgroundTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BackgroundTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(reload(30));
        sel_reset();
        cb_reset();
        watch_undo();
        BG_GoFocal();
        ASSERT_EQ(focus, FOCUS_BACKGROUND);
        white = makecol(255, 255, 255);
    }
    // Tile t on the left (right) button, from the strip.
    void choose_tile(int t, int buttons = 1) { click(slot_x(t - bg_strip_start()), 416, buttons); }
    // What the main loop does after every dispatch step: the action becomes one undo step.
    void step_done() { DOC_Step(); }
    void TearDown() override {
        sel_reset();
        cb_reset();
        BackgroundTest::TearDown();
    }
    // Shift and the left button pressed on view cell (c0, r0), dragged to (c1, r1), let go.
    void drag(int c0, int r0, int c1, int r1) {
        key(KEY_F12);  // a step of its own before: a press of its own
        click(cell_x(c0), cell_y(r0), 1, KB_SHIFT_FLAG);
        click(cell_x(c1), cell_y(r1), 1, KB_SHIFT_FLAG);
        hover(cell_x(c1), cell_y(r1));
    }
    void sel(int* x, int* y, int* w, int* h) { SEL_Rect(x, y, w, h); }
    // The top-left pixel of view cell (c, r) on the back buffer (the selection's outline starts there).
    int corner(int c, int r) const { return back(32 + 32 * c, 72 + 32 * r); }
    bool size_shown(const std::string& text) const {
        int tx = 392 + (140 - 8 * (int)text.size()) / 2;
        int black = VHG_BLACK;
        int ink = 0;
        for (int i = 0; i < 8 * (int)text.size(); i++)
            for (int j = 0; j < 8; j++) ink += back(tx + i, 13 + j) == black;
        return ink > 0 && count(tx, 13, 8 * (int)text.size(), 8, black) == ink;
    }
    int white = 0;
};

TEST_F(Select, ShiftAndADragSelectAndTheToolbarShowsTheSize) {
    const int toolbar = back(400, 15);
    drag(1, 2, 3, 3);
    ASSERT_TRUE(SEL_Active());
    int x, y, w, h;
    sel(&x, &y, &w, &h);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(corner(1, 2), white);
    EXPECT_TRUE(size_shown("3 x 2"));
    // The other way round, and kept when the view scrolls.
    drag(3, 3, 0, 0);
    sel(&x, &y, &w, &h);
    EXPECT_EQ(w * h, 16);
    key(KEY_RIGHT);
    EXPECT_EQ(mapx, 1);
    EXPECT_TRUE(SEL_Active());
    // Square 0 is off the view: no outline down the view's left edge.
    EXPECT_EQ(corner(0, 1), sprite_colour("grass"));
    // Ctrl+A: the whole map; Ctrl+D: nothing, and the toolbar as it was.
    key(KEY_A, KB_CTRL_FLAG);
    EXPECT_TRUE(size_shown("20 x 20"));
    key(KEY_D, KB_CTRL_FLAG);
    EXPECT_FALSE(SEL_Active());
    EXPECT_EQ(back(400, 15), toolbar);
    // A click without a drag selects its square.
    drag(4, 4, 4, 4);
    EXPECT_TRUE(size_shown("1 x 1"));
    // The selection stays through another mode.
    TL_GoFocal();
    BG_GoFocal();
    EXPECT_TRUE(SEL_Active());
    EXPECT_TRUE(size_shown("1 x 1"));
}

TEST_F(Select, KeysWithCtrlOrAltAreNotThePlainKeys) {
    edtest::write_file("prefab.dat", std::string(128, '\0'));
    set_tile(0, 0, 5);
    answer({true});
    key(KEY_C, KB_CTRL_FLAG);   // no selection: nothing, and not "Get prefab"
    EXPECT_EQ(edtest::read_file("prefab.dat"), std::string(128, '\0'));
    EXPECT_EQ(alerts(), std::vector<Alert>{notice("Nothing is selected.", "Select with Shift and a drag of the left button first.")});
    key(KEY_C);
    EXPECT_EQ(edtest::read_file("prefab.dat").substr(0, 2), std::string("\x05\0", 2));
    key(KEY_3, KB_CTRL_FLAG);
    EXPECT_EQ(focus, FOCUS_BACKGROUND);
    key(KEY_LEFT, KB_ALT_FLAG);   // no selection: nothing moves, the view neither
    key(KEY_RIGHT, KB_ALT_FLAG);
    EXPECT_EQ(mapx, 0);
    // Alt and an arrow move the selection's tiles; the squares left behind become tile 0.
    set_tile(2, 2, 7);
    drag(2, 2, 2, 2);
    step_done();
    key(KEY_RIGHT, KB_ALT_FLAG);
    step_done();
    key(KEY_DOWN, KB_ALT_FLAG);
    step_done();
    EXPECT_EQ(mapx, 0);
    EXPECT_EQ(mapy, 0);
    EXPECT_EQ(tile(2, 2), 0);
    EXPECT_EQ(tile(3, 3), 7);
    EXPECT_TRUE(SEL_Contains(3, 3));
    EXPECT_FALSE(SEL_Contains(2, 2));
    // Each move is one step; Ctrl+Z takes them back one by one.
    key(KEY_Z, KB_CTRL_FLAG);
    EXPECT_EQ(tile(3, 2), 7);
    key(KEY_Z, KB_CTRL_FLAG | KB_SHIFT_FLAG);
    EXPECT_EQ(tile(3, 3), 7);
    key(KEY_Z);   // a plain Z undoes nothing
    EXPECT_EQ(tile(3, 3), 7);
}

TEST_F(Select, FillsDeleteAndCtrlClicksStayInTheSelection) {
    choose_tile(3);
    drag(1, 1, 2, 3);
    press("Fill L tile");
    for (int yy = 0; yy < 20; yy++)
        for (int xx = 0; xx < 20; xx++)
            ASSERT_EQ(tile(xx, yy), xx >= 1 && xx <= 2 && yy >= 1 && yy <= 3 ? 3 : 0) << xx << "," << yy;
    key(KEY_DEL);
    EXPECT_EQ(tile(2, 2), 0);
    // Ctrl and the left button: the area of tile 0 joined to the square, in the selection only.
    key(KEY_F12);
    click(cell_x(1), cell_y(1), 1, KB_CTRL_FLAG);
    EXPECT_EQ(tile(1, 1), 3);
    EXPECT_EQ(tile(2, 3), 3);
    EXPECT_EQ(tile(0, 0), 0);
    // Ctrl and the right button, with the right tile.
    key(KEY_D, KB_CTRL_FLAG);
    choose_tile(5, 2);
    key(KEY_F12);
    click(cell_x(0), cell_y(0), 2, KB_CTRL_FLAG);
    EXPECT_EQ(tile(0, 0), 5);
    EXPECT_EQ(tile(19, 19), 5);
    EXPECT_EQ(tile(1, 1), 3);
    // A plain left click outside the selection clears it, and paints.
    drag(5, 5, 6, 6);
    key(KEY_F12);
    click(cell_x(0), cell_y(0), 1);
    EXPECT_FALSE(SEL_Active());
    EXPECT_EQ(tile(0, 0), 3);
}

TEST_F(Select, ThePastePreviewFollowsThePointerUntilALeftClick) {
    set_tile(0, 0, 4);
    set_tile(1, 0, 6);
    drag(0, 0, 1, 0);
    key(KEY_C, KB_CTRL_FLAG);
    EXPECT_TRUE(edtest::file_exists(CB_Path()));
    key(KEY_V, KB_CTRL_FLAG);
    ASSERT_TRUE(SV_Previewing());
    hover(cell_x(4), cell_y(5));
    EXPECT_EQ(corner(4, 5), white);     // its outline where the pointer is
    EXPECT_EQ(tile(4, 5), 0);           // nothing pasted yet
    // Esc cancels, without the quit question; so does the right button.
    key(KEY_ESC);
    EXPECT_FALSE(SV_Previewing());
    EXPECT_TRUE(alerts().empty());
    key(KEY_V, KB_CTRL_FLAG);
    click(cell_x(4), cell_y(5), 2);
    EXPECT_FALSE(SV_Previewing());
    EXPECT_EQ(tile(4, 5), 0);
    // A left click places it there, and the pasted squares become the selection.
    key(KEY_V, KB_CTRL_FLAG);
    hover(cell_x(3), cell_y(3));
    click(cell_x(6), cell_y(7));
    click(cell_x(6), cell_y(7));   // the button still held: the press placed the piece, it paints nothing
    EXPECT_FALSE(SV_Previewing());
    EXPECT_EQ(tile(6, 7), 4);
    EXPECT_EQ(tile(7, 7), 6);
    int x, y, w, h;
    sel(&x, &y, &w, &h);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Placed across the map's edge: what fits.
    key(KEY_D, KB_CTRL_FLAG);
    for (int i = 0; i < 12; i++) key(KEY_RIGHT);
    key(KEY_V, KB_CTRL_FLAG);
    click(cell_x(7), cell_y(0));
    EXPECT_EQ(tile(19, 0), 4);
}

// Zoomed out, the squares under the pointer and the outline drawn on the view are the view's own
// at 16 pixels a square: a drag selects the squares it was drawn over, the outline starts at the
// first one's corner, and the paste preview follows the square under the pointer.
TEST_F(Select, AtAZoomTheSelectionAndThePreviewKeepToTheSquaresDrawn) {
    MV_Layout();
    focus = FOCUS_NONE;
    BG_GoFocal();
    MV_ZoomAt(-1, VIEW_X, VIEW_Y);
    ASSERT_EQ(MV_SquarePixels(), 16);
    auto px = [](int sx) { return VIEW_X + 16 * (sx - mapx) + 8; };
    auto py = [](int sy) { return VIEW_Y + 16 * (sy - mapy) + 8; };
    key(KEY_F12);
    click(px(9), py(10), 1, KB_SHIFT_FLAG);
    click(px(12), py(11), 1, KB_SHIFT_FLAG);
    hover(px(12), py(11));
    int x, y, w, h;
    sel(&x, &y, &w, &h);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    int cx, cy;
    MV_SquareToScreen(9, 10, &cx, &cy);
    EXPECT_EQ(back(cx, cy), white) << "the outline at the selection's corner";
    // Its right edge is the fourth square's last column, and nothing beyond it.
    EXPECT_GT(count(cx + 4 * 16 - 1, cy, 1, 2 * 16, white), 0);
    EXPECT_EQ(count(cx + 4 * 16, cy, 1, 2 * 16, white), 0);
    key(KEY_C, KB_CTRL_FLAG);
    key(KEY_V, KB_CTRL_FLAG);
    ASSERT_TRUE(SV_Previewing());
    hover(px(2), py(14));
    MV_SquareToScreen(2, 14, &cx, &cy);
    EXPECT_EQ(back(cx, cy), white) << "the preview's outline on the square under the pointer";
    click(px(2), py(14));
    EXPECT_FALSE(SV_Previewing());
    sel(&x, &y, &w, &h);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 14);
    EXPECT_EQ(w, 4);
}

}  // namespace
