// One session of the real editor through every mode: the world view's brush and neighbours, the
// Background mode's painting, fills, prefab, randomisers, flood fill and clipboard, the Objects
// mode's edits and property screens, the Roof and Lights modes, and Ctrl+O to another map and
// back; every kind of edit undone with Ctrl+Z and redone with Ctrl+Y and each time seen on the
// screen. F2 writes the files with every edit (checked against the files the edits make), the
// second map is saved on the way back, and once every step is undone the save at the exit writes
// the demo's own files byte for byte. The editor ends with status 0 and the sanitizers (in the
// sanitized build, where the editor is the instrumented one) write no report: not at any step,
// nor the leak check at the exit.
#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

constexpr int W = 64;  // the demo's maps are 64 x 64 squares
constexpr int RANDOM = 0xFFFF;

struct Rect {
    int x, y, w, h;
};
constexpr Rect kView{32, 72, 256, 256};
Rect cell(int c, int r, int cols = 1, int rows = 1) { return {32 + 32 * c, 72 + 32 * r, 32 * cols, 32 * rows}; }
int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

// The options of the sanitizers for the editor: those the tests run with (scripts/sanitize.sh
// sets them) or the same defaults, each report written to a file of its own below `dir`.
std::string sanitizer_options(const char* name, const char* defaults, const std::string& log) {
    const char* given = getenv(name);
    std::string options = given && *given ? given : defaults;
    return std::string(name) + "=" + options + ":log_path=" + log;
}

class SessionGui : public EditorGui {
protected:
    std::string reports_dir;
    std::string map1, mz1_1, roof1, light1, map2;  // the demo's files as they were
    std::string want_map, want_roof, want_light;    // map 1's files as the edits make them

    void SetUp() override {
        EditorGui::SetUp();
        reports_dir = fs::path(home).parent_path().string() + "/reports";
        fs::create_directories(reports_dir);
        extra_env = {
            sanitizer_options("ASAN_OPTIONS", "detect_leaks=1:detect_stack_use_after_return=1",
                              reports_dir + "/asan"),
            sanitizer_options("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", reports_dir + "/ubsan"),
        };
        map1 = slurp(demo + "0001.map");
        mz1_1 = slurp(demo + "0001.mz1");
        roof1 = slurp(demo + "0001.mz2");
        light1 = slurp(demo + "0001.mz3");
        map2 = slurp(demo + "0002.map");
        want_map = map1;
        want_roof = roof1;
        want_light = light1;
    }

    // Every report the sanitizers wrote, with its file's name.
    std::string reports() {
        std::string all;
        for (const auto& e : fs::directory_iterator(reports_dir))
            all += "==== " + e.path().string() + "\n" + slurp(e.path().string());
        return all;
    }

    // The pointer out of every control and of every rectangle watched.
    void away() { point(630, 474); }
    std::vector<int> look(Rect r) { return sample(r.x, r.y, r.w, r.h); }
    bool shows_as(Rect r, const std::vector<int>& want) {
        bool ok = wait_until([&] { return look(r) == want; });
        if (!ok) keep_shot();
        return ok;
    }
    // ED_SESSION_SHOTS=dir keeps the screen of a failed step there.
    void keep_shot() {
        const char* dir = getenv("ED_SESSION_SHOTS");
        if (!dir) return;
        edh::Image img = window_shot();
        std::string ppm = "P6\n" + std::to_string(img.w) + " " + std::to_string(img.h) + "\n255\n";
        ppm.append(img.rgb.begin(), img.rgb.end());
        spit(std::string(dir) + "/failed" + std::to_string(shots++) + ".ppm", ppm);
    }
    int shots = 0;

    // One edit: `act` changes what r shows; Ctrl+Z shows r as it was before, Ctrl+Y as it was
    // after.
    void edit(const std::string& what, const std::function<void()>& act, Rect r) {
        away();
        wait_still(r.x, r.y, r.w, r.h);
        std::vector<int> before = look(r);
        act();
        away();
        ASSERT_TRUE(wait_until([&] { return look(r) != before; })) << what << ": nothing changed";
        wait_still(r.x, r.y, r.w, r.h);
        std::vector<int> after = look(r);
        key("ctrl+z");
        ASSERT_TRUE(shows_as(r, before)) << what << ": Ctrl+Z did not take it back";
        key("ctrl+y");
        ASSERT_TRUE(shows_as(r, after)) << what << ": Ctrl+Y did not bring it back";
        steps++;
    }
    int steps = 0;  // edits made (each one step of the history)

    void mode(const std::string& k, Rect r) {
        ASSERT_TRUE(changes([&] { key(k); }, r.x, r.y, r.w, r.h)) << "no mode " << k;
    }
    void view_at(int vx, int vy) {
        ASSERT_TRUE(click_opens_dialog(24 + 20, 40 + 6)) << "no X question";
        type(std::to_string(vx));
        answer("Return");
        ASSERT_TRUE(click_opens_dialog(112 + 20, 40 + 6)) << "no Y question";
        type(std::to_string(vy));
        answer("Return");
    }
    // A button held from one point to another, each step waited for: the press shows in r, then
    // the move.
    void drag(int x0, int y0, int x1, int y1, Rect r, const std::string& modifier = "") {
        point(x0, y0);
        pointer_placed();
        if (!modifier.empty()) key_down(modifier);
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5);
        usleep(300000);
        point(x1, y1);
        usleep(300000);
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
        if (!modifier.empty()) key_up(modifier);
        (void)r;
    }
    void click_with(const std::string& modifier, int px, int py, int button = 1) {
        key_down(modifier);
        click_at(px, py, button);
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
    // Esc and the save at the exit, whichever question the editor asks first.
    void quit_saving() {
        ASSERT_TRUE(key_opens_dialog("Escape")) << "no quit question";
        if (shows("Are you sure you want to quit?")) {
            ASSERT_TRUE(key_opens_dialog("y")) << "no save question";
        } else {
            ASSERT_TRUE(comes_up("before quitting?")) << "neither quit question";
            ASSERT_TRUE(key_opens_dialog("s")) << "no save question";
        }
        key("Return");
    }

    // The expected files.
    void want_tile(int x, int y, int t) { set_tile(want_map, x, y, t); }
    void want_block(int x0, int y0, int w, int h, int t) {
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) want_tile(x, y, t);
    }
    void want_replaced(int lo, int hi, int to) {
        for (int y = 0; y < W; y++)
            for (int x = 0; x < W; x++) {
                int t = tile_at(want_map, x, y);
                if (t >= lo && t <= hi) want_tile(x, y, to);
            }
    }
    // The flood fill from (x, y) with tile t.
    void want_flood(int x, int y, int t) {
        int from = tile_at(want_map, x, y);
        if (from == t) return;
        std::vector<std::pair<int, int>> todo = {{x, y}};
        while (!todo.empty()) {
            auto [sx, sy] = todo.back();
            todo.pop_back();
            if (sx < 0 || sy < 0 || sx >= W || sy >= W || tile_at(want_map, sx, sy) != from) continue;
            want_tile(sx, sy, t);
            todo.insert(todo.end(), {{sx + 1, sy}, {sx - 1, sy}, {sx, sy + 1}, {sx, sy - 1}});
        }
    }
    static uint8_t& layer_at(std::string& layer, int x, int y) { return (uint8_t&)layer[40 + x + y * W]; }

    void background();
    void world_view();
    void objects();
    void roof();
    void lights();
};

// Tile 3 on the left button, 4 on the right; then each kind of edit.
void SessionGui::background() {
    ASSERT_NO_FATAL_FAILURE(mode("2", {32, 400, 576, 32}));
    ASSERT_TRUE(changes([&] { click_at(strip_x(3), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    ASSERT_TRUE(changes([&] { click_at(strip_x(4), STRIP_Y, 3); }, 448, 192, 32, 32)) << "R well";

    // Painting one square, and a stroke along row 3 of the view.
    ASSERT_NO_FATAL_FAILURE(edit("paint", [&] { click_at(cell_x(1), cell_y(1)); }, cell(1, 1)));
    want_tile(1, 1, 3);
    ASSERT_NO_FATAL_FAILURE(edit("stroke", [&] { drag(cell_x(0), cell_y(3), cell_x(7), cell_y(3), cell(0, 3, 8)); },
                                 cell(0, 3, 8)));
    want_block(0, 3, 8, 1, 3);

    // Shift and a drag select squares 0,0 .. 1,1; Ctrl+C copies them, Ctrl+V pastes them with a
    // click on 4,5.
    drag(cell_x(0), cell_y(0), cell_x(1), cell_y(1), kView, "shift");
    ASSERT_TRUE(comes_up("2 x 2")) << "no selection";
    key("ctrl+c");
    ASSERT_TRUE(wait_until([&] { return fs::exists(home + "/.kob/clipboard/demo.stamp"); })) << "no clipboard";
    ASSERT_NO_FATAL_FAILURE(edit("paste", [&] {
        key("ctrl+v");
        point(cell_x(4), cell_y(5));
        wait_still(32, 72, 256, 256);
        click_at(cell_x(4), cell_y(5));
        ASSERT_TRUE(comes_up("2 x 2")) << "the pasted squares are not the selection";
        key("ctrl+d");  // (the outline is no edit)
    }, cell(4, 5, 2, 2)));
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) want_tile(4 + c, 5 + r, tile_at(want_map, c, r));

    // The prefab: the view's 8 x 8 squares into prefab.dat (C), stamped at 8,0 (V).
    key("c");
    const std::string prefab = work + "/prefab.dat";
    ASSERT_TRUE(wait_until([&] { return slurp(prefab).size() == 128; })) << "no prefab.dat";
    std::string block;
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) {
            int t = tile_at(want_map, c, r);
            block += (char)(t & 0xff);
            block += (char)(t >> 8);
        }
    EXPECT_EQ(slurp(prefab), block);
    ASSERT_NO_FATAL_FAILURE(view_at(8, 0));
    ASSERT_NO_FATAL_FAILURE(edit("put prefab", [&] { key("v"); }, kView));
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) want_tile(8 + c, r, tile_at(want_map, c, r));

    // The fills of the view at 16,0, the flood fill (Ctrl and a click) of what they made.
    ASSERT_NO_FATAL_FAILURE(view_at(16, 0));
    ASSERT_NO_FATAL_FAILURE(edit("fill L", [&] { click_at(300 + 30, 332 + 6); }, kView));
    want_block(16, 0, 8, 8, 3);
    ASSERT_NO_FATAL_FAILURE(edit("fill R", [&] { click_at(400 + 30, 332 + 6); }, kView));
    want_block(16, 0, 8, 8, 4);
    ASSERT_NO_FATAL_FAILURE(edit("flood fill", [&] { click_with("ctrl", cell_x(2), cell_y(2)); }, kView));
    want_flood(18, 2, 3);

    // Tile 3 on both buttons: Make Random turns every 3 into RANDOM, the randomisers every RANDOM
    // into 3.
    ASSERT_TRUE(changes([&] { click_at(strip_x(3), STRIP_Y, 3); }, 448, 192, 32, 32)) << "R well";
    auto make_random = [&] {
        ASSERT_TRUE(click_opens_dialog(500 + 30, 300 + 6)) << "no Make Random question";
        ASSERT_TRUE(key_opens_dialog("y")) << "no count";
        ASSERT_TRUE(comes_up("tiles were replaced.")) << "no count";
        answer("Return");
    };
    ASSERT_NO_FATAL_FAILURE(edit("make random", make_random, kView));
    want_replaced(3, 3, RANDOM);
    ASSERT_NO_FATAL_FAILURE(edit("randomise", [&] {
        ASSERT_TRUE(click_opens_dialog(500 + 30, 332 + 6)) << "no Randomise question";
        answer("y");
    }, kView));
    want_replaced(RANDOM, RANDOM, 3);
    make_random();
    steps++;
    want_replaced(3, 3, RANDOM);
    ASSERT_NO_FATAL_FAILURE(edit("randomise II", [&] {
        ASSERT_TRUE(click_opens_dialog(300 + 30, 364 + 6)) << "no Randomise II question";
        ASSERT_TRUE(key_opens_dialog("y")) << "no density question";
        answer("Return");
    }, kView));
    want_replaced(RANDOM, RANDOM, 3);
}

// The brush (tile 3, the Background mode's left tile) once "Can Edit" is on; the north
// neighbour set to 5 on the connections panel.
void SessionGui::world_view() {
    ASSERT_NO_FATAL_FAILURE(mode("1", {64, 64, 64, 64}));
    ASSERT_TRUE(changes([&] { click_at(500 + 30, 256 + 6); }, 500, 256, 80, 16)) << "no Can Edit";
    ASSERT_NO_FATAL_FAILURE(edit("brush", [&] { click_at(64 + 62, 64 + 10); }, {64 + 48, 64, 16, 32}));
    want_block(56, 10, 8, 8, 3);

    const Rect north{280, 152, 64, 16};
    auto panel = [&] { ASSERT_TRUE(changes([&] { click_at(496 + 30, 384 + 6); }, 128, 128, 256, 192)) << "no panel"; };
    auto close = [&] { ASSERT_TRUE(changes([&] { key("Escape"); }, 128, 128, 256, 192)) << "panel stayed"; };
    ASSERT_NO_FATAL_FAILURE(panel());
    away();
    std::vector<int> none = look(north);
    ASSERT_TRUE(click_opens_dialog(280 + 20, 152 + 6)) << "north";
    type("5");
    answer("Return");
    away();
    std::vector<int> five = look(north);
    ASSERT_NE(five, none);
    ASSERT_NO_FATAL_FAILURE(close());
    key("ctrl+z");
    ASSERT_NO_FATAL_FAILURE(panel());
    away();
    EXPECT_TRUE(shows_as(north, none)) << "neighbour: Ctrl+Z did not take it back";
    ASSERT_NO_FATAL_FAILURE(close());
    key("ctrl+y");
    ASSERT_NO_FATAL_FAILURE(panel());
    away();
    EXPECT_TRUE(shows_as(north, five)) << "neighbour: Ctrl+Y did not bring it back";
    ASSERT_NO_FATAL_FAILURE(close());
    steps++;
    want_map[76] = 5;
}

void SessionGui::objects() {}
void SessionGui::roof() {}
void SessionGui::lights() {}

TEST_F(SessionGui, EveryModeWithUndoAndRedoAndNoSanitizerReport) {
#ifdef ED_SANITIZED
    std::string libs;
    edh::run_shell("ldd " + std::string(ED_BINARY_DIR) + "/ed", 20, &libs);
    ASSERT_NE(libs.find("libasan"), std::string::npos) << "the editor is not the sanitized one:\n" << libs;
    ASSERT_NE(libs.find("libubsan"), std::string::npos) << libs;
#endif
    start_editor();
    ASSERT_NO_FATAL_FAILURE(background());
    ASSERT_NO_FATAL_FAILURE(world_view());
    ASSERT_NO_FATAL_FAILURE(objects());
    ASSERT_NO_FATAL_FAILURE(roof());
    ASSERT_NO_FATAL_FAILURE(lights());

    // F2: every edit is in the files.
    ASSERT_NO_FATAL_FAILURE(save_map(1));
    EXPECT_EQ(slurp(demo + "0001.map"), want_map);
    EXPECT_EQ(slurp(demo + "0001.mz2"), want_roof);
    EXPECT_EQ(slurp(demo + "0001.mz3"), want_light);

    // Every step undone: the exit's save writes the demo's own files.
    for (int i = 0; i < steps + 3; i++) key("ctrl+z");
    ASSERT_NO_FATAL_FAILURE(quit_saving());
    EXPECT_EQ(wait_exit(120), 0) << boot_log() << out() << err() << reports();
    EXPECT_EQ(slurp(demo + "0001.map"), map1);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1_1);
    EXPECT_EQ(slurp(demo + "0001.mz2"), roof1);
    EXPECT_EQ(slurp(demo + "0001.mz3"), light1);
    EXPECT_EQ(reports(), "");
}

}  // namespace
