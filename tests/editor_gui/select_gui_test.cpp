// The selection, the clipboard, the flood fill and the stamps in the real editor at 640 x 480:
// Shift and a drag select, Ctrl+C on map 1 and Ctrl+Shift+V on map 2 in the next run, Ctrl and a
// click fill, a stamp saved and pasted; each checked in the files F2 writes.
#include <filesystem>
#include <set>
#include <utility>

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
    void view_at(int sx, int sy) {
        ASSERT_TRUE(click_opens_dialog(24 + 20, 40 + 6)) << "no X question";
        type(std::to_string(sx));
        answer("Return");
        ASSERT_TRUE(click_opens_dialog(112 + 20, 40 + 6)) << "no Y question";
        type(std::to_string(sy));
        answer("Return");
    }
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

}  // namespace
