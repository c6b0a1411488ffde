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
    // after. `settle`, when given, is done before each look (a click that leaves no object
    // selected, so that the mark of the selection is no part of what is compared).
    void edit(const std::string& what, const std::function<void()>& act, Rect r,
              const std::function<void()>& settle = nullptr) {
        auto settled = [&] {
            if (settle) settle();
            away();
            wait_still(r.x, r.y, r.w, r.h);
        };
        settled();
        std::vector<int> before = look(r);
        act();
        away();
        ASSERT_TRUE(wait_until([&] { return look(r) != before; })) << what << ": nothing changed";
        settled();
        std::vector<int> after = look(r);
        ASSERT_NE(after, before) << what << ": nothing changed";
        key("ctrl+z");
        if (settle) ASSERT_TRUE(wait_until([&] { return look(r) != after; })) << what << ": Ctrl+Z did nothing";
        settled();
        ASSERT_TRUE(shows_as(r, before)) << what << ": Ctrl+Z did not take it back";
        key("ctrl+y");
        if (settle) ASSERT_TRUE(wait_until([&] { return look(r) != before; })) << what << ": Ctrl+Y did nothing";
        settled();
        ASSERT_TRUE(shows_as(r, after)) << what << ": Ctrl+Y did not bring it back";
        steps++;
    }
    int steps = 0;  // edits made (each one step of the history)

    void mode(const std::string& k, Rect r) {
        ASSERT_TRUE(changes([&] { key(k); }, r.x, r.y, r.w, r.h)) << "no mode " << k;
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
    // Ctrl+O and the map `n` chosen with `k` from the list; when `question` is given it is asked
    // and answered "Save", the map saved under its own number.
    void open_map(int n, const std::string& k, const std::string& question) {
        ASSERT_TRUE(key_opens_dialog("ctrl+o")) << "no list of maps";
        ASSERT_TRUE(comes_up("The maps of the project:")) << "not the list";
        key(k);
        int opened = occurrences(boot_log(), "Map " + std::to_string(n) + " is open\n");
        key("Return");
        if (!question.empty()) {
            ASSERT_TRUE(comes_up(question)) << "not asked: " << question;
            ASSERT_TRUE(key_opens_dialog("s")) << "no save question";
            key("Return");
        }
        ASSERT_TRUE(wait_log_count("Map " + std::to_string(n) + " is open\n", opened)) << boot_log();
        wait_screen_still();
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

    void screen_edit(const std::string& what, std::pair<int, int> button, Rect r, const std::function<void()>& act);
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

    // Squares 0,3 .. 2,3 selected and moved down a square (Alt+Down), then cut (Ctrl+X).
    ASSERT_NO_FATAL_FAILURE(edit("move", [&] {
        drag(cell_x(0), cell_y(3), cell_x(2), cell_y(3), kView, "shift");
        ASSERT_TRUE(comes_up("3 x 1")) << "no selection";
        key("alt+Down");
        key("ctrl+d");
    }, cell(0, 3, 3, 2)));
    for (int c = 0; c < 3; c++) {
        want_tile(c, 4, tile_at(want_map, c, 3));
        want_tile(c, 3, 0);
    }
    ASSERT_NO_FATAL_FAILURE(edit("cut of a selection", [&] {
        drag(cell_x(0), cell_y(4), cell_x(2), cell_y(4), kView, "shift");
        ASSERT_TRUE(comes_up("3 x 1")) << "no selection";
        key("ctrl+x");
        key("ctrl+d");
    }, cell(0, 4, 3, 1)));
    want_block(0, 4, 3, 1, 0);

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

// A barrel inserted (through the type chooser, then with Insert), picked and dragged, turned,
// tagged, cut and pasted, copied and pasted, cleared and deleted; a potion created in the chest
// on 12,12; Captain Rolf's statistics, behaviour, schedule and owner.
void SessionGui::objects() {
    ASSERT_NO_FATAL_FAILURE(mode("3", {300, 380, 340, 80}));
    ASSERT_NO_FATAL_FAILURE(view_at(0, 0));
    // (Square 0,0 of the views 0,0 and 8,0 has no object.)
    auto deselect = [&] { click_at(cell_x(0), cell_y(0)); };
    ASSERT_NO_FATAL_FAILURE(edit("insert", [&] {
        ASSERT_TRUE(opens_dialog([&] {
            point(cell_x(1), cell_y(1));
            key("Insert");
        })) << "no type chooser";
        type("barrel");
        answer("Return");
    }, cell(4, 4), deselect));
    ASSERT_NO_FATAL_FAILURE(edit("quick insert", [&] {
        point(cell_x(2), cell_y(2));
        key("Insert");
    }, cell(2, 2), deselect));
    ASSERT_NO_FATAL_FAILURE(edit("drag", [&] { drag(cell_x(2), cell_y(2), cell_x(6), cell_y(2), kView); },
                                 cell(2, 2, 5, 1), deselect));
    // The barrel on 6,2 selected: its direction and its tag on the panel.
    ASSERT_TRUE(changes([&] { click_at(cell_x(6), cell_y(2)); }, 420, 432, 80, 16)) << "barrel not picked";
    ASSERT_NO_FATAL_FAILURE(edit("turn", [&] { click_at(616 + 6, 289 + 6); }, {580, 274, 56, 48}));
    ASSERT_NO_FATAL_FAILURE(edit("tag", [&] {
        ASSERT_TRUE(click_opens_dialog(420 + 20, 432 + 6)) << "no tag question";
        type("42");
        answer("Return");
    }, {420, 432, 80, 16}));

    // Both barrels cut and pasted at 8,0 (on 12,4 and 14,2), copied there and pasted at 0,0,
    // the copies cleared (a right click on "Clear"), the tagged one on 14,2 deleted.
    ASSERT_NO_FATAL_FAILURE(edit("cut", [&] { click_at(300 + 12, 336 + 6); }, kView, deselect));
    ASSERT_NO_FATAL_FAILURE(view_at(8, 0));
    ASSERT_NO_FATAL_FAILURE(edit("paste of a cut", [&] { click_at(388 + 16, 336 + 6); }, kView, deselect));
    click_at(340 + 16, 336 + 6);  // Copy
    ASSERT_NO_FATAL_FAILURE(view_at(0, 0));
    ASSERT_NO_FATAL_FAILURE(edit("paste of a copy", [&] { click_at(388 + 16, 336 + 6); }, kView, deselect));
    ASSERT_NO_FATAL_FAILURE(edit("clear", [&] { click_at(444 + 16, 336 + 6, 3); }, kView, deselect));
    ASSERT_NO_FATAL_FAILURE(view_at(8, 0));
    ASSERT_NO_FATAL_FAILURE(edit("delete", [&] {
        ASSERT_TRUE(changes([&] { click_at(cell_x(6), cell_y(2)); }, 420, 432, 80, 16)) << "barrel not picked";
        key("Delete");
    }, cell(6, 2), deselect));

    // The property screens: what each changes is seen when it is opened again.
    ASSERT_NO_FATAL_FAILURE(view_at(12, 12));
    ASSERT_TRUE(changes([&] { click_at(cell_x(0), cell_y(0)); }, 290, 250, 350, 220)) << "chest not picked";
    ASSERT_NO_FATAL_FAILURE(screen_edit("pockets", {300, 368}, {144, 80, 144, 288}, [&] {
        ASSERT_TRUE(click_opens_dialog(384 + 20, 80 + 6)) << "no type chooser";
        type("potion");
        answer("Return");
    }));
    ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
    key("Home");  // tag 1, Captain Rolf
    answer("Return");
    // RESET: his template's settings (his name goes, his tag stays).
    ASSERT_NO_FATAL_FAILURE(edit("reset", [&] {
        ASSERT_TRUE(click_opens_dialog(556 + 16, 368 + 6)) << "no RESET question";
        answer("y");
    }, {32, 360, 264, 16}));
    ASSERT_NO_FATAL_FAILURE(screen_edit("statistics", {372, 368}, {128, 152, 88, 16}, [&] {
        ASSERT_TRUE(click_opens_dialog(128 + 20, 152 + 6)) << "no number for Health";
        type("77");
        answer("Return");
    }));
    ASSERT_NO_FATAL_FAILURE(screen_edit("behaviour", {468, 368}, {224, 184, 264, 16}, [&] {
        ASSERT_TRUE(click_opens_dialog(224 + 20, 184 + 6)) << "no function chooser";
        key("Down");
        answer("Return");
    }));
    ASSERT_NO_FATAL_FAILURE(screen_edit("schedule", {564, 336}, {144, 80, 208, 304}, [&] {
        changes([&] { click_at(200, 88 + 12 * 2 + 6); }, 144, 88 + 12 * 2, 200, 12);
        ASSERT_TRUE(click_opens_dialog(376 + 20, 208 + 6)) << "no time question";
        type("07:45");
        answer("Return");
    }));
    steps++;  // (choosing the empty entry may be a step of its own)
    ASSERT_NO_FATAL_FAILURE(edit("owner", [&] {
        ASSERT_TRUE(click_opens_dialog(32 + 20, 400 + 6, 3)) << "no owner list";
        key("Down");  // ARIA, after "-"
        answer("Return");
    }, {32, 400, 264, 16}));
}

// An edit on a property screen opened by the button at `button`: `act` changes what r shows
// there; after Ctrl+Z on the main screen the screen opened again shows r as before, after Ctrl+Y
// as after.
void SessionGui::screen_edit(const std::string& what, std::pair<int, int> button, Rect r,
                             const std::function<void()>& act) {
    auto open = [&](std::vector<int>* got) {
        ASSERT_TRUE(changes([&] { click_at(button.first + 20, button.second + 6); }, 300, 250, 300, 150))
            << what << ": no screen";
        away();
        wait_still(r.x, r.y, r.w, r.h);
        *got = look(r);
    };
    auto back = [&] { ASSERT_TRUE(changes([&] { key("Escape"); }, 300, 250, 300, 150)) << what << ": no way back"; };
    std::vector<int> before, after, now;
    ASSERT_NO_FATAL_FAILURE(open(&before));
    act();
    ASSERT_NO_FATAL_FAILURE(back());
    ASSERT_NO_FATAL_FAILURE(open(&after));
    ASSERT_NE(after, before) << what << ": nothing changed";
    ASSERT_NO_FATAL_FAILURE(back());
    key("ctrl+z");
    ASSERT_NO_FATAL_FAILURE(open(&now));
    if (now != before) keep_shot();
    EXPECT_EQ(now, before) << what << ": Ctrl+Z did not take it back";
    ASSERT_NO_FATAL_FAILURE(back());
    key("ctrl+y");
    ASSERT_NO_FATAL_FAILURE(open(&now));
    if (now != after) keep_shot();
    EXPECT_EQ(now, after) << what << ": Ctrl+Y did not bring it back";
    ASSERT_NO_FATAL_FAILURE(back());
    steps++;
}

// Roof tile 2 on the left button, 3 on the right, at the view 40,0: a square painted with each,
// the view cut (C) and pasted at 44,0 (V), the view filled with the left tile.
void SessionGui::roof() {
    ASSERT_NO_FATAL_FAILURE(mode("4", {32, 400, 576, 32}));
    ASSERT_NO_FATAL_FAILURE(view_at(40, 0));
    ASSERT_TRUE(changes([&] { click_at(strip_x(2), STRIP_Y, 1); }, 400, 192, 32, 32)) << "L well";
    ASSERT_TRUE(changes([&] { click_at(strip_x(3), STRIP_Y, 3); }, 448, 192, 32, 32)) << "R well";
    ASSERT_NO_FATAL_FAILURE(edit("roof left", [&] { click_at(cell_x(1), cell_y(1), 1); }, cell(1, 1)));
    layer_at(want_roof, 41, 1) = 2;
    ASSERT_NO_FATAL_FAILURE(edit("roof right", [&] { click_at(cell_x(2), cell_y(1), 3); }, cell(2, 1)));
    layer_at(want_roof, 42, 1) = 3;
    key("c");
    ASSERT_NO_FATAL_FAILURE(view_at(44, 0));
    ASSERT_NO_FATAL_FAILURE(edit("roof paste", [&] { key("v"); }, kView));
    std::string was = want_roof;
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) layer_at(want_roof, 44 + c, r) = layer_at(was, 40 + c, r);
    ASSERT_NO_FATAL_FAILURE(view_at(48, 8));
    ASSERT_NO_FATAL_FAILURE(edit("roof fill", [&] { click_at(300 + 30, 348 + 6); }, kView));
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) layer_at(want_roof, 48 + c, 8 + r) = 2;
}

// Light 1 on the left button at the view 40,16: a square painted, the view filled, cut (C) and
// pasted at 48,16 (V); each display tab changes the view.
void SessionGui::lights() {
    ASSERT_NO_FATAL_FAILURE(mode("5", {32, 400, 576, 32}));
    ASSERT_NO_FATAL_FAILURE(view_at(40, 16));
    ASSERT_TRUE(changes([&] { click_at(strip_x(1), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    ASSERT_NO_FATAL_FAILURE(edit("light", [&] { click_at(cell_x(3), cell_y(3)); }, cell(2, 2, 3, 3)));
    layer_at(want_light, 43, 19) = 1;
    key("c");
    ASSERT_NO_FATAL_FAILURE(view_at(48, 16));
    ASSERT_NO_FATAL_FAILURE(edit("light paste", [&] { key("v"); }, kView));
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) layer_at(want_light, 48 + c, 16 + r) = layer_at(want_light, 40 + c, 16 + r);
    ASSERT_NO_FATAL_FAILURE(view_at(40, 24));
    ASSERT_NO_FATAL_FAILURE(edit("light fill", [&] { click_at(300 + 30, 348 + 6); }, kView));
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) layer_at(want_light, 40 + c, 24 + r) = 1;
    // "Off", "On ", "Preview Light" and back to "1/2".
    for (auto [tx, ty] : {std::pair{486, 104}, {566, 104}, {486, 136}, {526, 104}})
        ASSERT_TRUE(changes([&] { click_at(tx + 12, ty + 6); }, 32, 72, 256, 256)) << "tab at " << tx << "," << ty;
}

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

    std::string mz1 = slurp(demo + "0001.mz1");
    EXPECT_NE(mz1.find("\t\ttype barrel\n\t\tat 12 4\n"), std::string::npos) << mz1;
    EXPECT_EQ(occurrences(mz1, "\t\ttype barrel\n"), occurrences(mz1_1, "\t\ttype barrel\n") + 1) << mz1;
    EXPECT_EQ(mz1.find("\t\ttag 42\n"), std::string::npos) << mz1;
    EXPECT_EQ(occurrences(mz1, "\t\ttype potion\n"), occurrences(mz1_1, "\t\ttype potion\n") + 1) << mz1;
    EXPECT_EQ(mz1.find("Captain Rolf"), std::string::npos) << mz1;
    std::string rolf = object_with(mz1, "\t\ttag 1\n");
    EXPECT_NE(rolf.find("\t\ttype guard\n\t\tat 15 20\n"), std::string::npos) << rolf;
    EXPECT_NE(rolf.find("\t\tstats->hp 77\n"), std::string::npos) << rolf;
    EXPECT_NE(rolf.find("\t\tfuncs->use cart_use\n"), std::string::npos) << rolf;
    EXPECT_NE(rolf.find("\t\tschedule 7 45 "), std::string::npos) << rolf;
    int aria = object_number(object_with(mz1, "\t\tname Aria\n"));
    EXPECT_NE(rolf.find("\t\tstats->owner " + std::to_string(aria) + "\n"), std::string::npos) << rolf;

    // Ctrl+O: map 2 opened, painted, undone and redone, saved on the way back to map 1 ("Save").
    ASSERT_NO_FATAL_FAILURE(open_map(2, "Down", ""));
    ASSERT_NO_FATAL_FAILURE(mode("2", {32, 400, 576, 32}));
    ASSERT_NO_FATAL_FAILURE(view_at(0, 0));
    ASSERT_NO_FATAL_FAILURE(edit("paint on map 2", [&] { click_at(cell_x(2), cell_y(2)); }, cell(2, 2)));
    steps--;  // (map 2's history)
    ASSERT_NO_FATAL_FAILURE(open_map(1, "Up", "Save the changes to map 2?"));
    std::string want2 = map2;
    set_tile(want2, 2, 2, 3);
    EXPECT_EQ(slurp(demo + "0002.map"), want2);

    // Every step of map 1 undone: F2 writes the demo's own files. Then map 2 once more, its
    // paint undone, and the exit's save writes its own files; map 1, put aside with its history,
    // is freed at the exit with everything its steps keep.
    for (int i = 0; i < steps + 10; i++) key("ctrl+z");
    ASSERT_NO_FATAL_FAILURE(save_map(1));
    EXPECT_EQ(slurp(demo + "0001.map"), map1);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1_1);
    EXPECT_EQ(slurp(demo + "0001.mz2"), roof1);
    EXPECT_EQ(slurp(demo + "0001.mz3"), light1);
    ASSERT_NO_FATAL_FAILURE(open_map(2, "Down", ""));
    key("2");  // (the Background mode, kept from map 1)
    away();
    ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 96, 136, 32, 32)) << "map 2's paint not undone";
    ASSERT_NO_FATAL_FAILURE(quit_saving());
    EXPECT_EQ(wait_exit(120), 0) << boot_log() << out() << err() << reports();
    EXPECT_EQ(slurp(demo + "0002.map"), map2);
    EXPECT_EQ(reports(), "");
}

}  // namespace
