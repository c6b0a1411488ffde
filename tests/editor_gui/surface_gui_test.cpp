// The working surface of the real editor: a screen as large as asked (-screen, -screen auto), laid
// out by the rule (the 640 x 480 screen's controls moved right and down by the extra size), a view
// that grows with it and is exactly the view that is edited (-view_w / -view_h limited to what
// fits), zoom with the keys and Ctrl + the wheel, scrolling with the wheel and panning with the
// middle button, every tool at zoom 1/4 and 2, and a click acting on the pixel under the tip of
// the pointer, each checked in the files the save writes or on the screen.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class SurfaceGui : public EditorGui {
protected:
    SurfaceGui() { xvfb_screen = "1600x1000x24"; }

    // The editor at scale 1 on a screen of w x h (-screen, unless it is 640 x 480), on a fresh copy
    // of the demo, with further options.
    void start_on(int w, int h, std::vector<std::string> more = {}) {
        fresh_demo();
        screen_w = w, screen_h = h;
        std::vector<std::string> args = {"-vx", "-scale", "1"};
        if (w != 640 || h != 480) args.insert(args.end(), {"-screen", std::to_string(w) + "x" + std::to_string(h)});
        args.insert(args.end(), more.begin(), more.end());
        start_editor(args);
    }
    // The wheel turned once (4: away from the user, 5: towards), with a modifier key held.
    void wheel(int button, const std::string& modifier = "") {
        if (!modifier.empty()) key_down(modifier);
        usleep(100000);
        edh::run_shell("DISPLAY=" + display + " xdotool click " + std::to_string(button), 5);
        usleep(100000);
        if (!modifier.empty()) key_up(modifier);
    }
    bool view_changes(std::function<void()> act) { return changes(act, 32, 72, 256, 256); }
    // The X and Y read-outs of the view's position, and the toolbar's read-outs (the zoom).
    bool position_changes(std::function<void()> act) { return changes(act, 24, 40, 168, 24); }
    bool zoom_changes(std::function<void()> act) { return changes(act, 388, 8, 148, 16); }
    std::string map() { return slurp(demo + "0001.map"); }
    // The first square whose tile differs between two map files ("" when they are the same).
    static std::string differs(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        for (int yy = 0; yy < 64; yy++)
            for (int xx = 0; xx < 64; xx++)
                if (tile_at(a, xx, yy) != tile_at(b, xx, yy))
                    return "square " + std::to_string(xx) + "," + std::to_string(yy) + ": " +
                           std::to_string(tile_at(a, xx, yy)) + " against " + std::to_string(tile_at(b, xx, yy));
        return a == b ? "" : "the header";
    }
};

// The layout rule, pixel for pixel: what the 640 x 480 screen shows right of the view is shown 640
// pixels further right on a 1280 x 800 screen, what it shows below the view 320 pixels further
// down, and the rest where it was (the view's first 8 x 8 squares too); the toolbar's mode tabs
// stay and its About and Quit keep the right edge. Left out: the view's well edge (the view goes
// on there), the toolbar's read-outs, and in the World view the overview (drawn larger).
TEST_F(SurfaceGui, At1280x800TheScreenIsThe640x480OneMovedByTheRule) {
    struct Mode {
        const char* key;
        int right, below;                 // where the 640 x 480 view's well ends
        int skip_x0, skip_y0, skip_x1, skip_y1;   // a rectangle left out of the comparison
    } modes[] = {
        {"3", 290, 330, 0, 0, 0, 0},        // Sprites
        {"4", 290, 330, 0, 0, 0, 0},        // Roof
        {"5", 290, 330, 0, 0, 0, 0},        // Lights
        {"1", 449, 449, 62, 62, 449, 449},  // World view, without the overview
    };
    std::vector<edh::Image> small, large;
    for (int pass = 0; pass < 2; pass++) {
        int w = pass ? 1280 : 640, h = pass ? 800 : 480;
        start_on(w, h);
        ASSERT_FALSE(HasFatalFailure());
        if (pass) {
            EXPECT_NE(boot_log().find("  Screen: 1280 x 800\n"), std::string::npos) << boot_log();
        }
        for (const Mode& m : modes) {
            ASSERT_TRUE(changes([&] { key(m.key); }, 0, 32, 640, 448)) << "no mode " << m.key;
            point(pass ? 600 + 640 : 600, pass ? 460 + 320 : 460);   // the pointer where the rule puts it
            wait_screen_still();
            (pass ? large : small).push_back(window_shot());
        }
        quit("Escape");
        ASSERT_FALSE(HasFatalFailure());
    }
    for (size_t k = 0; k < 4; k++) {
        const Mode& m = modes[k];
        const edh::Image &a = small[k], &b = large[k];
        ASSERT_TRUE(a.ok() && b.ok());
        ASSERT_EQ(b.w, 1280);
        ASSERT_EQ(b.h, 800);
        int differ = 0;
        std::string first;
        for (int yy = 0; yy < 480; yy++)
            for (int xx = 0; xx < 640; xx++) {
                bool toolbar = yy < 32;
                if (toolbar && xx >= 376 && xx < 540) continue;   // the read-outs
                if (xx >= m.skip_x0 && xx < m.skip_x1 && yy >= m.skip_y0 && yy < m.skip_y1) continue;
                // Along the lines where the rule starts: controls placed left of (above) one and
                // reaching over it stay, the view's well edges go on there.
                if (!toolbar && ((xx >= m.right - 2 && xx < m.right + 20) || (yy >= m.below - 2 && yy < m.below + 2)))
                    continue;
                int bx = toolbar ? (xx >= 540 ? xx + 640 : xx) : (xx >= m.right ? xx + 640 : xx);
                int by = !toolbar && yy >= m.below ? yy + 320 : yy;
                edh::Rgb p = a.at(xx, yy), q = b.at(bx, by);
                if (p.r != q.r || p.g != q.g || p.b != q.b) {
                    if (differ++ == 0) first = std::to_string(xx) + "," + std::to_string(yy);
                }
            }
        EXPECT_EQ(differ, 0) << "mode " << m.key << ": first difference at " << first;
    }
}

// A 28 x 18 view: its bottom-right square is painted, and the save shows that square changed.
TEST_F(SurfaceGui, TheBottomRightSquareOfA28x18ViewIsPainted) {
    std::string want = map();
    start_on(1280, 800);
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    // Tile 1 from the strip (moved down by 320) onto the left button.
    ASSERT_TRUE(changes([&] { click_at(33 + 34 + 16, 401 + 320 + 15); }, 400 + 640, 192, 32, 32)) << "no L tile";
    ASSERT_TRUE(changes([&] { click_at(32 + 27 * 32 + 31, 72 + 17 * 32 + 31); }, 32 + 27 * 32, 72 + 17 * 32, 32, 32))
        << "nothing painted";
    save();
    set_tile(want, 27, 17, 1);
    EXPECT_EQ(differs(map(), want), "");
    quit("Escape");
}

TEST_F(SurfaceGui, ZoomWithTheKeysAndCtrlWheelScrollWithTheWheelPanWithTheMiddleButton) {
    start_on(640, 480);
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    // The wheel: three squares a notch, with Shift across.
    point(200, 200);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(position_changes([&] { wheel(5); })) << "the wheel scrolled nothing";
    EXPECT_TRUE(comes_up("Y:     9"));
    for (int i = 0; i < 2; i++) ASSERT_TRUE(position_changes([&] { wheel(5, "shift"); })) << "no scroll across";
    EXPECT_TRUE(comes_up("X:     6"));
    ASSERT_TRUE(position_changes([&] { wheel(4, "shift"); }));
    EXPECT_TRUE(comes_up("X:     3"));
    // The middle button drags the view: two squares left and one up moves it 2 right, 1 down.
    point(200, 200);
    edh::run_shell("DISPLAY=" + display + " xdotool mousedown 2", 5);
    usleep(300000);
    bool panned = position_changes([&] { point(200 - 64, 200 - 32); });
    edh::run_shell("DISPLAY=" + display + " xdotool mouseup 2", 5);
    ASSERT_TRUE(panned) << "the middle button did not pan";
    EXPECT_TRUE(comes_up("X:     5"));
    EXPECT_TRUE(comes_up("Y:    10"));
    // The zoom's keys: "-" zooms out (the toolbar then says so), "=" in again; on the 640 x 480
    // screen at zoom 1 the toolbar has no read-outs.
    EXPECT_FALSE(shows("1/2"));
    ASSERT_TRUE(zoom_changes([&] { key("minus"); }));
    EXPECT_TRUE(comes_up("1/2"));
    ASSERT_TRUE(zoom_changes([&] { key("KP_Subtract"); }));
    EXPECT_TRUE(comes_up("1/4"));
    ASSERT_TRUE(zoom_changes([&] { key("KP_Add"); }));
    EXPECT_TRUE(comes_up("1/2"));
    ASSERT_TRUE(zoom_changes([&] { key("plus"); }));
    ASSERT_TRUE(wait_until([&] { return !shows("1/2") && !shows("1/4"); }));
    ASSERT_TRUE(zoom_changes([&] { key("equal"); }));
    ASSERT_TRUE(zoom_changes([&] { key("minus"); }));
    // Each key kept the square at the view's centre: the view is at (12, 12) again. Ctrl and the
    // wheel zoom at the pointer: the square under it stays under it, and the toolbar names it.
    // Square (1, 1) of the view is square (13, 13) of the map.
    EXPECT_TRUE(comes_up("X:    12"));
    EXPECT_TRUE(comes_up("Y:    12"));
    point(32 + 32 + 10, 72 + 32 + 20);
    ASSERT_TRUE(zoom_changes([&] { wheel(5, "ctrl"); })) << "Ctrl + wheel did not zoom";
    EXPECT_TRUE(comes_up("1/2  13, 13"));
    ASSERT_TRUE(zoom_changes([&] { wheel(5, "ctrl"); }));
    EXPECT_TRUE(comes_up("1/4  13, 13"));
    // Each mode keeps its zoom: the Sprites mode has zoom 1, the Background mode 1/4 again.
    ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel";
    ASSERT_TRUE(wait_until([&] { return !shows("1/4"); }));
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256));
    EXPECT_TRUE(comes_up("1/4"));
    quit("Escape");
}

// Each zoom level in turn: in the Background mode the view filled with the right tile and one
// square painted with tile 1, a roof and a light painted, a barrel inserted at the view's centre
// and dragged to another square; the saved files hold exactly that.
TEST_F(SurfaceGui, EveryToolAtZoomQuarterAndTwo) {
    struct Case {
        const char* zoom;        // from zoom 1: "-" twice, or Ctrl + the wheel once at the view's corner
        int sp, squares;         // pixels a square, squares of the view across
        int paint, roof, light;  // a square (n, n) of each
        int drag_to;             // the barrel's square (n, n + 1) after the drag
    } cases[] = {{"1/4", 8, 32, 20, 5, 9, 28}, {"2", 64, 4, 1, 2, 3, 0}};
    for (const Case& c : cases) {
        start_on(640, 480);
        ASSERT_FALSE(HasFatalFailure());
        std::string want_map = map(), want_roof = slurp(demo + "0001.mz2"), want_light = slurp(demo + "0001.mz3");
        // Either way the view stays at (0, 0): held inside the map, or the corner square kept.
        auto zoom = [&] {
            if (c.sp == 8) {
                for (int i = 0; i < 2; i++) ASSERT_TRUE(zoom_changes([&] { key("minus"); }));
            } else {
                point(32, 72);
                ASSERT_TRUE(zoom_changes([&] { wheel(4, "ctrl"); }));
            }
        };
        auto at = [&](int n, int m) { return std::pair{32 + n * c.sp + c.sp / 2, 72 + m * c.sp + c.sp / 2}; };

        ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
        zoom();
        ASSERT_TRUE(changes([&] { click_at(33 + 34 + 16, 416); }, 400, 192, 32, 32)) << "no L tile";
        ASSERT_TRUE(changes([&] { click_at(33 + 34 * 2 + 16, 416, 3); }, 448, 192, 32, 32)) << "no R tile";
        ASSERT_TRUE(view_changes([&] { click_at(400 + 40, 332 + 12); })) << "no fill";
        auto [px, py] = at(c.paint, c.paint);
        ASSERT_TRUE(view_changes([&] { click_at(px, py); })) << "nothing painted";
        for (int yy = 0; yy < c.squares; yy++)
            for (int xx = 0; xx < c.squares; xx++) set_tile(want_map, xx, yy, xx == c.paint && yy == c.paint ? 1 : 2);

        ASSERT_TRUE(changes([&] { key("4"); }, 400, 192, 80, 32)) << "no Roof panel";
        zoom();
        ASSERT_TRUE(changes([&] { click_at(33 + 34 + 16, 416); }, 400, 192, 32, 32)) << "no roof tile";
        std::tie(px, py) = at(c.roof, c.roof);
        ASSERT_TRUE(view_changes([&] { click_at(px, py); })) << "no roof painted";
        want_roof[40 + c.roof + 64 * c.roof] = 1;

        ASSERT_TRUE(changes([&] { key("5"); }, 486, 104, 120, 60)) << "no Lights panel";
        zoom();
        ASSERT_TRUE(changes([&] { click_at(33 + 34 + 16, 416); }, 400, 192, 32, 32)) << "no light";
        std::tie(px, py) = at(c.light, c.light);
        ASSERT_TRUE(view_changes([&] { click_at(px, py); })) << "no light painted";
        want_light[40 + c.light + 64 * c.light] = 1;

        ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel";
        zoom();
        ASSERT_TRUE(changes([&] { click_at(300 + 20, 400 + 12); }, 160, 140, 320, 200)) << "no type chooser";
        type("barrel");
        ASSERT_TRUE(changes([&] { key("Return"); }, 160, 140, 320, 200)) << "the chooser stayed";
        std::tie(px, py) = at(c.squares / 2, c.squares / 2);
        point(px, py);
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5);
        usleep(300000);
        auto [tx, ty] = at(c.drag_to, c.drag_to + 1);
        bool dragged = view_changes([&] { point(tx, ty); });
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
        ASSERT_TRUE(dragged) << "the barrel did not move";
        wait_screen_still();

        save();
        EXPECT_EQ(differs(map(), want_map), "") << "zoom " << c.zoom;
        EXPECT_TRUE(slurp(demo + "0001.mz2") == want_roof) << "zoom " << c.zoom;
        EXPECT_TRUE(slurp(demo + "0001.mz3") == want_light) << "zoom " << c.zoom;
        std::string at_line = "type barrel\n\t\tat " + std::to_string(c.drag_to) + " " + std::to_string(c.drag_to + 1) + "\n";
        EXPECT_NE(slurp(demo + "0001.mz1").find(at_line), std::string::npos) << "zoom " << c.zoom;
        quit("Escape");
        ASSERT_FALSE(HasFatalFailure());
    }
}

// Square 1 starts at pixel 64, where it is drawn: the pointer with its tip on pixel 64 paints it,
// on pixel 63 square 0, at scale 1 and at scale 2.
TEST_F(SurfaceGui, AClickActsOnThePixelUnderThePointersTip) {
    for (int n : {1, 2}) {
        fresh_demo();
        std::string want = map();
        scale = n;
        start_ed({"-vx", "-scale", std::to_string(n)});
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        wait_screen_still();
        ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
        ASSERT_TRUE(changes([&] { click_at(33 + 34 + 16, 416); }, 400, 192, 32, 32)) << "no L tile";
        // The pointer drawn: the first pixel inside its arrow's outline is the tip.
        point(64, 150);
        wait_still(56, 142, 16, 16);
        edh::Image img = screenshot();
        edh::Rgb tip = img.at(win_x + 64 * n, win_y + 150 * n), edge = img.at(win_x + 64 * n - 1, win_y + 150 * n - 1);
        EXPECT_EQ(tip.r + tip.g + tip.b, 3 * 255) << "scale " << n;
        EXPECT_EQ(edge.r + edge.g + edge.b, 0) << "scale " << n;
        ASSERT_TRUE(changes([&] { click_at(64, 150); }, 64, 136, 32, 32)) << "square 1 not painted";
        ASSERT_TRUE(changes([&] { click_at(63, 200); }, 32, 168, 32, 64)) << "square 0 not painted";
        save();
        set_tile(want, 1, 2, 1);
        set_tile(want, 0, 4, 1);
        EXPECT_EQ(differs(map(), want), "") << "scale " << n;
        quit("Escape");
        ASSERT_FALSE(HasFatalFailure());
    }
}

// -view_w 12 -view_h 12 on the 640 x 480 screen: the view stays the 8 x 8 squares drawn (the boot
// log says so), and a fill changes those squares and no other.
TEST_F(SurfaceGui, AViewSizeThatDoesNotFitIsLimitedToTheScreen) {
    std::string want = map();
    start_on(640, 480, {"-view_w", "12", "-view_h", "12"});
    EXPECT_NE(boot_log().find("  View: 12 x 12 squares do not fit the screen; the view is 8 x 8 squares\n"),
              std::string::npos)
        << boot_log();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    ASSERT_TRUE(changes([&] { click_at(33 + 34 * 2 + 16, 416, 3); }, 448, 192, 32, 32)) << "no R tile";
    ASSERT_TRUE(view_changes([&] { click_at(400 + 40, 332 + 12); })) << "no fill";
    save();
    for (int yy = 0; yy < 8; yy++)
        for (int xx = 0; xx < 8; xx++) set_tile(want, xx, yy, 2);
    EXPECT_EQ(differs(map(), want), "");
    quit("Escape");
}

// -screen auto: the largest screen whose window fits the desktop with room for its frame.
TEST_F(SurfaceGui, ScreenAutoTakesTheLargestThatFits) {
    screen_w = 1600 - 40, screen_h = 1000 - 100;
    start_ed({"-vx", "-screen", "auto"});
    ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log();
    ASSERT_TRUE(wait_window(20)) << "no window of 1560 x 900: " << boot_log();
    EXPECT_NE(boot_log().find("  Screen: 1560 x 900\n"), std::string::npos) << boot_log();
    // The view grows with it: 8 + 920 / 32 = 36 squares across, 8 + 420 / 32 = 21 down.
    wait_screen_still();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    std::vector<int> edge = sample(32 + 36 * 32 - 4, 72 + 21 * 32 - 4, 4, 4, 1);
    EXPECT_TRUE(std::any_of(edge.begin(), edge.end(), [](int c) { return c != 0xa0a0a0; }))
        << "the view's last square is not drawn";
    quit("Escape");
}

}  // namespace
