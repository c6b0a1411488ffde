// The selection, the clipboard, the flood fill and the stamps in the real editor: Shift and a drag
// select, Ctrl+C on map 1 and Ctrl+Shift+V on map 2 in the next run, Ctrl+C and Ctrl+V with the
// preview at zoom 1 and 1/4, Ctrl and a click fill, stamps saved and pasted (from the "Stamps"
// button, and with Ctrl+Shift+B on map 2 in the next run); each checked in the files F2 writes.
// The selection shown in every mode, at 640 x 480 and on a larger screen.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

class SelectGui : public EditorGui {
protected:
    void background() { ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32)) << "no Background panel"; }
    bool view_changes(std::function<void()> act) { return changes(act, 32, 72, 256, 256); }
    // Shift held, the left button pressed on view cell (c0, r0), moved to (c1, r1), let go.
    void shift_drag(int c0, int r0, int c1, int r1) {
        point(cell_x(c0), cell_y(r0));
        pointer_placed();
        key_down("shift");
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5);
        usleep(300000);
        point(cell_x(c1), cell_y(r1));
        usleep(300000);
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
        key_up("shift");
    }
    // A click on view cell (c, r) with a modifier held.
    void click_with(const std::string& modifier, int c, int r, int button = 1) {
        key_down(modifier);
        click_at(cell_x(c), cell_y(r), button);
        key_up(modifier);
    }
    // F2 and Enter: the map saved under its own number, as the boot log says.
    void save_map(int n) {
        std::string done = "Map " + std::to_string(n) + " saved\n";
        int before = occurrences(boot_log(), done);
        ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
        key("Return");
        ASSERT_TRUE(wait_log_count(done, before)) << boot_log();
    }
    std::string path(int map, const char* ext) {
        char n[8];
        snprintf(n, sizeof n, "%04d", map);
        return demo + n + ext;
    }
    // Shift held, the left button pressed on pixel (x0, y0), moved to (x1, y1), let go.
    void shift_drag_px(int x0, int y0, int x1, int y1) {
        point(x0, y0);
        pointer_placed();
        key_down("shift");
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5);
        usleep(300000);
        point(x1, y1);
        usleep(300000);
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
        key_up("shift");
    }
    // The dashed outline starts at its top-left pixel: four white pixels, then black ones (two at
    // least: a box of 6 x 4 pixels, the World view's cells of 1 pixel, turns at the sixth).
    bool outlined(const edh::Image& img, int x0, int y0) const {
        auto is = [&](int px, int py, int v) {
            edh::Rgb c = pixel(img, px, py);
            return c.r == v && c.g == v && c.b == v;
        };
        return is(x0, y0, 255) && is(x0 + 3, y0, 255) && is(x0 + 4, y0, 0) && is(x0 + 5, y0, 0);
    }
    bool comes_outlined(int x0, int y0) {
        return wait_shown([&](const edh::Image& img) { return outlined(img, x0, y0); });
    }
    // A mode's tab (its left edge, as the toolbar places it) drawn anew: the mode took the screen.
    bool tab_changes(std::function<void()> act, int tab_x) { return changes(act, tab_x, 4, 60, 22); }
    // The clipboard file once it holds a piece of w x h squares.
    bool clipboard_holds(int w, int h) {
        const std::string size = "\nsize " + std::to_string(w) + " " + std::to_string(h) + "\n";
        return wait_until([&] { return slurp(home + "/.kob/clipboard/demo.stamp").find(size) != std::string::npos; });
    }
};

// Copied on map 1, the editor ended without saving; pasted with every layer on map 2 by the next
// run: the tiles and the objects come, the guard keeps its name and tag, its references to map 1's
// objects are dropped and the boot log says so.
TEST_F(SelectGui, TheClipboardCarriesAPieceOfMap1IntoMap2InTheNextRun) {
    const std::string map1 = slurp(path(1, ".map"));
    start_editor();
    background();
    view_at(12, 13);
    // The door on 15,18 and the guard on 15,20: view cells (3, 5) to (3, 7).
    ASSERT_TRUE(view_changes([&] { shift_drag(3, 5, 3, 7); })) << "no outline";
    EXPECT_TRUE(comes_up("1 x 3")) << "no size in the toolbar";
    key("ctrl+c");
    const std::string clipboard = home + "/.kob/clipboard/demo.stamp";
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(clipboard); })) << "no clipboard file";
    quit("Escape");
    EXPECT_EQ(slurp(path(1, ".map")), map1);

    const std::string map2 = slurp(path(2, ".map"));
    start_editor({"-vx", "-map", "2"});
    background();
    key("ctrl+shift+v");
    ASSERT_TRUE(view_changes([&] { point(cell_x(2), cell_y(2)); })) << "no preview under the pointer";
    click_at(cell_x(2), cell_y(2));
    ASSERT_TRUE(wait_log("Paste: the target of guard (tag 1) is an object of map 1: dropped\n")) << boot_log();
    EXPECT_NE(boot_log().find("Paste: the enemy of guard (tag 1) is an object of map 1: dropped\n"), std::string::npos);
    EXPECT_TRUE(comes_up("1 x 3")) << "the pasted squares are not the selection";
    save_map(2);
    const std::string saved = slurp(path(2, ".map"));
    for (int r = 0; r < 3; r++) EXPECT_EQ(tile_at(saved, 2, 2 + r), tile_at(map1, 15, 18 + r)) << r;
    EXPECT_EQ(tile_at(saved, 3, 2), tile_at(map2, 3, 2));
    const std::string mz1 = slurp(path(2, ".mz1"));
    const std::string guard = object_with(mz1, "\t\tname Captain Rolf\n");
    EXPECT_NE(guard.find("\t\ttype guard\n\t\tat 2 4\n"), std::string::npos) << mz1;
    EXPECT_NE(guard.find("\t\ttag 1\n"), std::string::npos) << guard;
    EXPECT_EQ(guard.find("target"), std::string::npos) << guard;
    EXPECT_EQ(guard.find("enemy"), std::string::npos) << guard;
    EXPECT_NE(guard.find("\t\tschedule 6 0 guard_post 0\n"), std::string::npos) << guard;
    EXPECT_NE(mz1.find("\t\ttype door\n\t\tat 2 2\n"), std::string::npos) << mz1;
    quit("Escape");
}

// Ctrl and a click fill the joined area of the square's tile with the left tile; a selection made
// a stamp (its name typed), chosen from "Stamps" and placed with a click.
TEST_F(SelectGui, CtrlClickFillsAndAStampIsSavedAndPlaced) {
    const std::string map = slurp(path(1, ".map"));
    const int from = tile_at(map, 1, 1);
    const int fill = from == 2 ? 3 : 2;
    // The squares joined side by side to 1,1 holding its tile.
    std::set<std::pair<int, int>> area;
    std::vector<std::pair<int, int>> todo = {{1, 1}};
    while (!todo.empty()) {
        auto [sx, sy] = todo.back();
        todo.pop_back();
        if (sx < 0 || sy < 0 || sx > 63 || sy > 63 || tile_at(map, sx, sy) != from || !area.insert({sx, sy}).second) continue;
        todo.insert(todo.end(), {{sx + 1, sy}, {sx - 1, sy}, {sx, sy + 1}, {sx, sy - 1}});
    }
    start_editor();
    background();
    ASSERT_TRUE(changes([&] { click_at(strip_x(fill), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    ASSERT_TRUE(view_changes([&] { click_with("ctrl", 1, 1); })) << "nothing filled";
    save();
    std::string filled = slurp(path(1, ".map"));
    for (int sy = 0; sy < 64; sy++)
        for (int sx = 0; sx < 64; sx++)
            ASSERT_EQ(tile_at(filled, sx, sy), area.count({sx, sy}) ? fill : tile_at(map, sx, sy)) << sx << "," << sy;

    // Squares 0,0 .. 1,1 as the stamp "well".
    ASSERT_TRUE(view_changes([&] { shift_drag(0, 0, 1, 1); }));
    EXPECT_TRUE(comes_up("2 x 2"));
    ASSERT_TRUE(key_opens_dialog("ctrl+shift+c")) << "no name question";
    type("well");
    ASSERT_TRUE(opens_dialog([&] { key("Return"); })) << "no notice of the saved stamp";
    answer("Return");
    EXPECT_TRUE(std::filesystem::exists(demo.substr(0, demo.size() - 4) + "stamps/well.stamp"));
    key("ctrl+d");
    ASSERT_TRUE(click_opens_dialog(420 + 20, 364 + 6)) << "no list of stamps";
    answer("Return");
    ASSERT_TRUE(view_changes([&] { point(cell_x(4), cell_y(4)); })) << "no preview";
    click_at(cell_x(4), cell_y(4));
    EXPECT_TRUE(comes_up("2 x 2"));
    save();
    std::string placed = slurp(path(1, ".map"));
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) EXPECT_EQ(tile_at(placed, 4 + c, 4 + r), tile_at(filled, c, r)) << c << "," << r;
    quit("Escape");
}

// Shift and a drag select, Ctrl+C copies, Ctrl+V shows the piece under the pointer and follows it,
// and a left click places it, at zoom 1 and zoom 1/4 (squares of 8 pixels, the view 32 x 32
// squares): the saved map holds the copied tiles where the click was and nothing else changed.
TEST_F(SelectGui, DragCopyAndPasteWithThePreviewAtZoomOneAndAQuarter) {
    struct Case {
        const char* zoom;
        int minus;              // "-" pressed from zoom 1
        int sp;                 // pixels a square
        int ax, ay, bx, by;     // the preview shown on square A first, then placed on B
    } cases[] = {{"1", 0, 32, 0, 4, 4, 5}, {"1/4", 2, 8, 10, 12, 20, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("zoom ") + c.zoom);
        fresh_demo();
        // Squares 1,1 .. 3,2 hold tiles 1 to 6; the rest of the corner is tile 0.
        std::string map = slurp(path(1, ".map"));
        for (int r = 0; r < 2; r++)
            for (int k = 0; k < 3; k++) set_tile(map, 1 + k, 1 + r, 1 + k + 3 * r);
        spit(path(1, ".map"), map);
        std::filesystem::remove(home + "/.kob/clipboard/demo.stamp");
        start_editor();
        background();
        for (int i = 0; i < c.minus; i++) ASSERT_TRUE(changes([&] { key("minus"); }, 388, 8, 148, 16)) << "no zoom";
        if (c.minus) {
            ASSERT_TRUE(comes_up(c.zoom)) << "the toolbar shows no zoom";
        }
        // A pixel well inside square (sx, sy), and the square's top-left pixel.
        auto in = [&](int sx, int sy) { return std::pair{32 + sx * c.sp + c.sp * 3 / 4, 72 + sy * c.sp + c.sp * 3 / 4}; };
        auto corner = [&](int sx, int sy) { return std::pair{32 + sx * c.sp, 72 + sy * c.sp}; };

        auto [x0, y0] = in(1, 1);
        auto [x1, y1] = in(3, 2);
        shift_drag_px(x0, y0, x1, y1);
        ASSERT_TRUE(comes_up("3 x 2")) << "no size in the toolbar";
        auto [ox, oy] = corner(1, 1);
        EXPECT_TRUE(comes_outlined(ox, oy)) << "no outline at the selection's corner";
        key("ctrl+c");
        ASSERT_TRUE(clipboard_holds(3, 2)) << "no clipboard file";

        key("ctrl+v");
        auto [ax, ay] = in(c.ax, c.ay);
        point(ax, ay);
        std::tie(ox, oy) = corner(c.ax, c.ay);
        ASSERT_TRUE(comes_outlined(ox, oy)) << "no preview under the pointer";
        auto [bx, by] = in(c.bx, c.by);
        point(bx, by);
        std::tie(ox, oy) = corner(c.bx, c.by);
        ASSERT_TRUE(comes_outlined(ox, oy)) << "the preview did not follow the pointer";
        EXPECT_FALSE(outlined(screenshot(), corner(c.ax, c.ay).first, corner(c.ax, c.ay).second))
            << "the preview stayed where the pointer was";
        click_at(bx, by);
        ASSERT_TRUE(wait_until([&] { return unsaved(); })) << "nothing pasted";
        save();
        std::string want = map;
        for (int r = 0; r < 2; r++)
            for (int k = 0; k < 3; k++) set_tile(want, c.bx + k, c.by + r, 1 + k + 3 * r);
        const std::string saved = slurp(path(1, ".map"));
        EXPECT_TRUE(saved == want) << "tile at B " << tile_at(saved, c.bx, c.by) << ", at A " << tile_at(saved, c.ax, c.ay);
        // Ctrl+V in the Background mode pastes the tiles only.
        EXPECT_TRUE(slurp(path(1, ".mz2")) == slurp(std::string(ED_SOURCE_DIR) + "/demo/demo0001.mz2"));
        quit("Escape");
        ASSERT_FALSE(HasFatalFailure());
    }
}

// A stamp saved in the Roof mode of map 1 (Ctrl+Shift+C, its name typed) is chosen with
// Ctrl+Shift+B in the Lights mode of map 2 in the next run and placed with every layer: the roof
// and the tiles.
TEST_F(SelectGui, AStampOfMap1ChosenWithCtrlShiftBInTheNextRunPastesEveryLayerOnMap2) {
    std::string map = slurp(path(1, ".map"));
    set_tile(map, 2, 2, 5);
    set_tile(map, 3, 2, 7);
    spit(path(1, ".map"), map);
    const std::string roof1 = slurp(path(1, ".mz2"));
    start_editor();
    ASSERT_TRUE(changes([&] { key("4"); }, 400, 192, 80, 32)) << "no Roof panel";
    ASSERT_TRUE(changes([&] { click_at(strip_x(1), STRIP_Y); }, 400, 192, 32, 32)) << "no roof tile";
    ASSERT_TRUE(view_changes([&] { click_at(cell_x(3), cell_y(2)); })) << "no roof painted";
    shift_drag(2, 2, 3, 2);
    ASSERT_TRUE(comes_up("2 x 1"));
    ASSERT_TRUE(key_opens_dialog("ctrl+shift+c")) << "no name question";
    type("porch_2");
    ASSERT_TRUE(opens_dialog([&] { key("Return"); })) << "no notice of the saved stamp";
    answer("Return");
    const std::string stamp = work + "/demo/stamps/porch_2.stamp";
    ASSERT_TRUE(std::filesystem::exists(stamp));
    quit("Escape");
    EXPECT_EQ(slurp(path(1, ".map")), map) << "map 1 was not to be saved";

    const std::string map2 = slurp(path(2, ".map")), roof2 = slurp(path(2, ".mz2"));
    start_editor({"-vx", "-map", "2"});
    ASSERT_TRUE(changes([&] { key("5"); }, 486, 104, 120, 60)) << "no Lights panel";
    ASSERT_TRUE(key_opens_dialog("ctrl+shift+b")) << "no list of stamps";
    answer("Return");
    ASSERT_TRUE(view_changes([&] { point(cell_x(5), cell_y(6)); })) << "no preview";
    click_at(cell_x(5), cell_y(6));
    ASSERT_TRUE(comes_up("2 x 1")) << "the placed squares are not the selection";
    save_map(2);
    std::string want_map = map2, want_roof = roof2;
    set_tile(want_map, 5, 6, 5);
    set_tile(want_map, 6, 6, 7);
    want_roof[40 + 5 + 64 * 6] = roof1[40 + 2 + 64 * 2];
    want_roof[40 + 6 + 64 * 6] = 1;
    EXPECT_TRUE(slurp(path(2, ".map")) == want_map);
    EXPECT_TRUE(slurp(path(2, ".mz2")) == want_roof);
    quit("Escape");
}

// The selection made in the Background mode is shown in every mode that shows the map, at 640 x 480
// and on a larger screen: the dashed outline over the view (the World view's overview, a cell of 1
// or 8 pixels) and its size in the toolbar, also on the Lights mode's darkness preview and after a
// save in the Lights mode.
class SelectionShown : public SelectGui, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    SelectionShown() { xvfb_screen = "1600x1000x24"; }
};

TEST_P(SelectionShown, InEveryModeTheOutlineAndTheSize) {
    const auto [w, h] = GetParam();
    screen_w = w, screen_h = h;
    std::vector<std::string> args = {"-vx", "-scale", "1"};
    if (w != 640) args.insert(args.end(), {"-screen", std::to_string(w) + "x" + std::to_string(h)});
    start_editor(args);
    const int ew = w - 640, eh = h - 480;
    // The World view's cells: 1 pixel at 640 x 480; on the larger screen as many as let the
    // 64 x 64 map fit the overview (at most 8).
    const int cell = w == 640 ? 1 : std::min(8, std::min((384 + ew) / 64, (384 + eh) / 64));
    ASSERT_TRUE(tab_changes([&] { key("2"); }, 100)) << "no Background mode";
    // Squares 1,1 .. 6,4.
    const int vx = 32 + 32, vy = 72 + 32;
    EXPECT_FALSE(outlined(screenshot(), vx, vy)) << "outlined before anything is selected";
    shift_drag(1, 1, 6, 4);
    ASSERT_TRUE(comes_up("6 x 4")) << "no size in the toolbar";
    ASSERT_TRUE(comes_outlined(vx, vy)) << "Background";

    struct Mode {
        const char* key;
        int tab_x;
        bool overview;
    } modes[] = {{"1", 4, true}, {"3", 196, false}, {"4", 268, false}, {"5", 320, false}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(std::string("mode ") + m.key);
        ASSERT_TRUE(tab_changes([&] { key(m.key); }, m.tab_x)) << "no mode";
        EXPECT_TRUE(comes_up("6 x 4")) << "no size in the toolbar";
        if (m.overview)
            EXPECT_TRUE(comes_outlined(64 + cell, 64 + cell)) << "no outline on the overview";
        else
            EXPECT_TRUE(comes_outlined(vx, vy)) << "no outline on the view";
    }
    // The Lights mode's darkness preview, then a save there and the view drawn again ("On").
    ASSERT_TRUE(changes([&] { click_at(486 + ew + 30, 136 + 8); }, 32, 72, 256, 256)) << "no darkness preview";
    EXPECT_TRUE(comes_outlined(vx, vy)) << "no outline on the darkness preview";
    save();
    ASSERT_TRUE(changes([&] { click_at(566 + ew + 12, 104 + 8); }, 32, 72, 256, 256)) << "no lights drawn";
    EXPECT_TRUE(comes_outlined(vx, vy)) << "no outline after the save";
    EXPECT_TRUE(comes_up("6 x 4")) << "no size once the save notice has gone";
    quit("Escape");
}

INSTANTIATE_TEST_SUITE_P(Screens, SelectionShown, ::testing::Values(std::pair{640, 480}, std::pair{1280, 800}),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

}  // namespace
