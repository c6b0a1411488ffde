// The dialogs and the toolkit with real keys and clicks in Xvfb: what each answers, and the
// editor's screen back as it was afterwards.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "tests/harness/harness.h"

using edh::Rgb;

namespace {

const std::string kProbe = PROBE_BINARY;

std::string results(const std::string& out) {
    std::string r;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("= ", 0) == 0 && line != "= READY" && line != "= AFTER") r += line.substr(2) + "\n";
    return r;
}

class Dialogs : public edh::GuiTest {
protected:
    // A dialog is up: something larger than the pointer (16 x 16) covers the blue screen, and
    // the screen is drawn to its four corners (not a blue screen caught half drawn). Every
    // dialog clears the keys typed before it opened.
    bool dialog_up() {
        edh::Image img = screenshot();
        if (!img.ok()) return false;
        const int c = 40 * scale, W = 640 * scale, H = 480 * scale;
        for (int corner = 0; corner < 4; corner++) {
            int x0 = win_x + (corner & 1 ? W - c : 0), y0 = win_y + (corner & 2 ? H - c : 0);
            if (img.count(x0, y0, c, c, {0, 0, 128}, 8) < c * c - 256 * scale * scale) return false;
        }
        return img.count(win_x, win_y, W, H, {0, 0, 128}, 8) < W * H - 1000;
    }
    // A window of the kit at (x, y), w x h, over the blue screen: its raised rim (light left and
    // top, dark right and bottom) on its edges, the blue screen just outside them.
    bool kit_window_at(int x, int y, int w, int h) {
        edh::Image img = screenshot();
        if (!img.ok()) return false;
        auto is = [&](int px, int py, Rgb c) {
            Rgb p = pixel(img, px, py);
            return std::abs(p.r - c.r) <= 8 && std::abs(p.g - c.g) <= 8 && std::abs(p.b - c.b) <= 8;
        };
        const Rgb light{208, 208, 208}, dark{0, 0, 0}, blue{0, 0, 128};
        int mx = x + w / 2, my = y + h / 2;
        return is(x, my, light) && is(mx, y, light) && is(x + w - 1, my, dark) && is(mx, y + h - 1, dark) &&
               (x == 0 || is(x - 1, my, blue)) && (y == 0 || is(mx, y - 1, blue)) &&
               (x + w == 640 || is(x + w, my, blue)) && (y + h == 480 || is(mx, y + h, blue));
    }
    // Pixels of the window that differ between two pictures.
    int differing(const edh::Image& a, const edh::Image& b) {
        if (!a.ok() || !b.ok() || a.w != b.w || a.h != b.h) return -1;
        int n = 0;
        for (int yy = win_y; yy < win_y + 480 * scale && yy < a.h; yy++)
            for (int xx = win_x; xx < win_x + 640 * scale && xx < a.w; xx++) {
                const unsigned char *p = &a.rgb[((size_t)yy * a.w + xx) * 3], *q = &b.rgb[((size_t)yy * b.w + xx) * 3];
                n += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
            }
        return n;
    }
    // Places the pointer goes through, once the dialog is up and before the keys.
    std::vector<std::pair<int, int>> pointer_path;
    // Runs a scenario: the keys (and a click, when given) once its dialog is on screen; the keys
    // `after` once the click has changed the dialog; then checks that the screen shows the dark
    // blue editor screen again, and lets the probe end.
    std::string run(const std::string& scenario, const std::vector<std::string>& keys,
                    int click_x = -1, int click_y = -1, const std::vector<std::string>& after = {},
                    const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {scenario, "-VideoMode", "32"};
        args.insert(args.end(), options.begin(), options.end());
        start(kProbe, args);
        EXPECT_TRUE(wait_window()) << out() << err();
        EXPECT_TRUE(wait_stdout("= READY")) << out();
        EXPECT_TRUE(wait_until([&] { return dialog_up(); })) << "no dialog";
        if (click_x >= 0) {
            // The click's own dialog comes up over the first one: far more of the picture changes
            // than the pointer and a pressed button.
            edh::Image shown = screenshot();
            mouse_move(click_x, click_y);
            wait_until([&] { return differing(screenshot(), shown) > 0; }, 5);  // the pointer drawn
            shown = screenshot();
            click();
            EXPECT_TRUE(wait_until([&] { return differing(screenshot(), shown) > 4000; })) << "no second dialog";
        }
        for (auto [x, y] : pointer_path) {
            edh::Image shown = screenshot();
            mouse_move(x, y);
            EXPECT_TRUE(wait_until([&] { return differing(screenshot(), shown) > 0; })) << "the pointer not drawn";
        }
        pointer_path.clear();
        for (const std::string& k : keys) key(k);
        for (const std::string& k : after) key(k);
        EXPECT_TRUE(wait_stdout("= AFTER")) << out() << err();
        mouse_move(630, 470);  // the pointer out of the way
        // All of it but the mouse pointer (at most 16 x 16 pixels, which the software cursor may
        // leave where it last was drawn).
        auto restored = [&] {
            edh::Image img = screenshot();
            return img.ok() && img.count(win_x + 100, win_y + 100, 440, 280, {0, 0, 128}, 8) >= 440 * 280 - 256;
        };
        EXPECT_TRUE(wait_until(restored, 10)) << "the screen behind the dialog was not restored";
        key("q");
        EXPECT_EQ(wait_exit(), 0) << err();
        window.clear();
        return results(out());
    }
};

// The kit's question of three buttons: each by its first letter; Esc, and Enter with the pointer
// off the buttons, the third; Enter on a button that button. (The question is 368 x 98 and
// centred: its buttons at y 259, "Save" from x 160, "Don't save" from 272, "Cancel" from 384.)
TEST_F(Dialogs, AQuestionOfThreeButtons) {
    struct Case {
        std::vector<std::string> keys;
        int x, y;  // the pointer, or -1
        const char* answer;
    } cases[] = {
        {{"s"}, -1, -1, "ask3 1\n"},      {{"d"}, -1, -1, "ask3 2\n"},
        {{"c"}, -1, -1, "ask3 3\n"},      {{"Escape"}, -1, -1, "ask3 3\n"},
        {{"Return"}, 600, 440, "ask3 3\n"}, {{"Return"}, 320, 269, "ask3 2\n"},
        {{"Return"}, 200, 269, "ask3 1\n"},
    };
    for (const Case& c : cases) {
        if (c.x >= 0) pointer_path = {{c.x, c.y}};
        EXPECT_EQ(run("ask3", c.keys), c.answer) << c.keys[0] << " at " << c.x << "," << c.y;
    }
}

TEST_F(Dialogs, ConfirmAnswers) {
    EXPECT_EQ(run("confirm", {"n"}), "confirm 0\n");
    EXPECT_EQ(run("confirm", {"y"}), "confirm 1\n");
    EXPECT_EQ(run("confirm", {"Escape"}), "confirm 0\n");
    EXPECT_EQ(run("confirm", {"Return"}), "confirm 1\n");
}

TEST_F(Dialogs, NotifyEndsOnOK) { EXPECT_EQ(run("notify", {"Return"}), "notified\n"); }

TEST_F(Dialogs, ListDialogStartsOnTheNameAndCancelKeepsIt) {
    EXPECT_EQ(run("list", {"Down", "Return"}), "name CHERRY\n");
    EXPECT_EQ(run("list", {"Return"}), "name BANANA\n");
    EXPECT_EQ(run("list", {"Down", "Escape"}), "name banana\n");
    // Cancel, at (364, 284) to (463, 299), keeps it too.
    EXPECT_EQ(run("list", {}, 414, 292), "name banana\n");
}

TEST_F(Dialogs, ListKeepsTheKeysWhenThePointerMovesOffIt) {
    // The list dialog spans (168, 157) to (472, 323); (200, 310) is its background, below the
    // list and left of the buttons; (600, 440) is outside it.
    pointer_path = {{200, 310}, {600, 440}};
    EXPECT_EQ(run("list", {"Down", "Return"}), "name CHERRY\n");
    pointer_path = {{250, 250}, {200, 310}};
    EXPECT_EQ(run("list", {"Up", "Return"}), "name APPLE\n");
}

TEST_F(Dialogs, AddNewAsksForANewName) {
    // The wide dialog (394 x 166 from y = 8) is centred: "Add New" at (288, 28) lands at
    // (411, 177) on the screen.
    EXPECT_EQ(run("add", {}, 461, 185, {"w", "o", "l", "f", "Return"}), "name wolf\n");
}

TEST_F(Dialogs, StringDialogWithRealKeys) {
    EXPECT_EQ(run("string", {"1", "2", "colon", "3", "0", "Return"}), "name 12:30\n");
    EXPECT_EQ(run("string", {"x", "Escape"}), "name OLD\n");
}

TEST_F(Dialogs, NumberDialogWithRealKeys) {
    // An arrow key or Tab ends the field and starts it again: the next digit replaces the number.
    EXPECT_EQ(run("number", {"4", "Up", "2", "Return"}), "number 2\n");
    EXPECT_EQ(run("number", {"4", "Tab", "3", "Return"}), "number 3\n");
    EXPECT_EQ(run("number", {"0", "Return", "minus", "Escape"}), "number -1\n");
    EXPECT_EQ(run("number", {"1", "2", "3", "BackSpace", "Return"}), "number 12\n");
}

// Both ends of an int's range can be typed whole; a tenth digit past them is refused; Esc gives
// the default back.
TEST_F(Dialogs, NumberFieldTakesEveryValueOfItsRange) {
    auto digits = [](const std::string& text) {
        std::vector<std::string> keys;
        for (char c : text) keys.push_back(c == '-' ? "minus" : std::string(1, c));
        keys.push_back("Return");
        return keys;
    };
    EXPECT_EQ(run("int", digits("2147483647")), "number 2147483647\n");
    EXPECT_EQ(run("int", digits("-2147483647")), "number -2147483647\n");
    EXPECT_EQ(run("int", digits("21474836470")), "number 2147483647\n");
    EXPECT_EQ(run("int", {"9", "Escape"}), "number 5\n");
}

TEST_F(Dialogs, FileSelectorAnswersRelativeToTheProject) {
    write_file("demo/maps/town.map", "x");
    EXPECT_EQ(run("file", {"Return"}, -1, -1, {}, {"-project", "demo"}), "file maps/town.m\n");
    std::string log = boot_log();
    EXPECT_NE(log.find("old filename = " + work + "/demo/maps/town.map\nnew filename = maps/town.map\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(run("file", {"Escape"}, -1, -1, {}, {"-project", "demo"}), "file \n");
    // Cancel, at (408, 160) to (503, 175), leaves the name empty too.
    EXPECT_EQ(run("file", {}, 456, 168, {}, {"-project", "demo"}), "file \n");
}

// The selector lists "../", the folders, then the files that have one of the filter's extensions
// (in any case), each group in byte order, not in the folder's own order.
TEST_F(Dialogs, FileSelectorListsTheMatchingFilesSorted) {
    // A folder whose own order of these files is not sorted (another set of names until it is so).
    std::string folder;
    std::vector<std::string> want;
    for (int k = 0; k < 20 && folder.empty(); k++) {
        std::string n = std::to_string(k), f = "pick" + n;
        want = {"B" + n + ".MAP", "a" + n + ".map", "c" + n + ".Map", "e" + n + ".mz1"};
        for (const std::string& name : want) write_file(f + "/" + name, "x");
        for (const std::string& name : {"d" + n + ".txt", "f" + n, "K" + n + "/x", "m" + n + "/x"}) write_file(f + "/" + name, "x");
        std::vector<std::string> own;
        if (DIR* d = opendir((work + "/" + f).c_str())) {
            while (dirent* e = readdir(d))
                if (std::find(want.begin(), want.end(), e->d_name) != want.end()) own.push_back(e->d_name);
            closedir(d);
        }
        if (own != want) folder = f;
    }
    ASSERT_FALSE(folder.empty()) << "every folder lists these files sorted: the test cannot see the sort";
    extra_env = {"PROBE_FOLDER=" + folder, "PROBE_EXT=map;mz1"};
    start(kProbe, {"select", "-VideoMode", "32"});
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_stdout("= READY")) << out();
    mouse_move(630, 470);  // off the selector: the keys stay with the field and the list
    // Tab to the list, Home to its first entry "../", past the two folders to the file.
    for (size_t j = 0; j < want.size(); j++) {
        key("Tab");
        key("Home");
        for (size_t i = 0; i < 3 + j; i++) key("Down");
        key("Return");
        ASSERT_TRUE(wait_until([&] { return results(out()).find(want[j]) != std::string::npos; }, 20))
            << "file " << j << ": " << out();
    }
    key("Escape");
    ASSERT_TRUE(wait_stdout("= AFTER")) << out();
    key("q");
    EXPECT_EQ(wait_exit(), 0) << err();
    std::string chosen;
    for (const std::string& name : want) chosen += "chose " + name + "\n";
    EXPECT_EQ(results(out()), chosen + "cancelled\n");
}

TEST_F(Dialogs, FileSelectorWithTheMouseAtScale1And2) {
    write_file("demo/maps/town.map", "x");
    write_file("demo/notes.txt", "x");
    // Pixels of a rectangle of the program's picture (every other one), to see it change.
    auto look = [&](int x0, int y0, int w, int h) {
        edh::Image img = screenshot();
        std::vector<int> px;
        for (int yy = y0; yy < y0 + h; yy += 2)
            for (int xx = x0; xx < x0 + w; xx += 2) {
                Rgb c = pixel(img, xx, yy);
                px.push_back(c.r << 16 | c.g << 8 | c.b);
            }
        return px;
    };
    auto click_changes = [&](int cx, int cy, int x0, int y0, int w, int h) {
        std::vector<int> before = look(x0, y0, w, h);
        mouse_move(cx, cy);
        click();
        return wait_until([&] { return look(x0, y0, w, h) != before; });
    };
    for (int n : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(n));
        if (n == 2) restart_xvfb("1400x1100x24");
        scale = n;
        start(kProbe, {"browse", "-VideoMode", "32", "-project", "demo", "-scale", std::to_string(n)});
        ASSERT_TRUE(wait_window()) << out() << err();
        ASSERT_TRUE(wait_stdout("= READY")) << out();
        // The selector, 400 x 300 and centred: the field at (136, 116), the list at (136, 136)
        // with an entry every 10 pixels from y = 138 ("../", "maps/", "notes.txt"), OK at (408, 136).
        bool up = wait_until([&] {
            edh::Image img = screenshot();
            Rgb c = pixel(img, 300, 300);  // inside the list, below its entries: white
            return c.r == 255 && c.g == 255 && c.b == 255;
        });
        ASSERT_TRUE(up) << "no file selector";
        ASSERT_TRUE(click_changes(150, 150, 136, 116, 368, 12)) << "maps/ did not reach the field";
        ASSERT_TRUE(click_changes(456, 144, 136, 136, 260, 40)) << "OK did not open maps/";
        ASSERT_TRUE(click_changes(150, 150, 136, 116, 368, 12)) << "town.map did not reach the field";
        mouse_move(456, 144);
        click();
        ASSERT_TRUE(wait_stdout("= AFTER")) << out();
        EXPECT_EQ(results(out()), "file maps/town.map\n");
        key("q");
        EXPECT_EQ(wait_exit(), 0) << err();
    }
}

// The selector's list keys work wherever the focus is (the path field has it first), and Enter on
// the highlighted "../" opens the folder above: the project's folder holds "../", "maps/" (with
// town.map) and f01.txt to f40.txt; the folder above it "../", "demo/" and "editor.ini".
TEST_F(Dialogs, FileSelectorKeys) {
    write_file("demo/maps/town.map", "x");
    for (int i = 1; i <= 40; i++) write_file("demo/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "x");
    const std::vector<std::string> project = {"-project", "demo"};
    struct Case {
        std::vector<std::string> keys;
        const char* chosen;
    } cases[] = {
        {{"End", "Return"}, "f40.txt"},
        {{"End", "Home", "Down", "Return", "End", "Return"}, "maps/town.map"},
        {{"Next", "Return"}, "f21.txt"},
        {{"End", "Prior", "Return"}, "f18.txt"},
        // Opened on the project's folder with "../" highlighted: Enter opens the folder above.
        {{"Return", "Down", "Return", "End", "Return"}, "f40.txt"},
    };
    for (const Case& c : cases) {
        std::string keys;
        for (const std::string& k : c.keys) keys += k + " ";
        EXPECT_EQ(run("browse", c.keys, -1, -1, {}, project), std::string("file ") + c.chosen + "\n") << keys;
    }
}

TEST_F(Dialogs, ToolkitClickAndKeyBinding) {
    start(kProbe, {"toolkit", "-VideoMode", "32"});
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_stdout("= READY")) << out();
    // "Click me" is a raised box 72 x 24 at (100, 100): light top-left edge, grey face.
    Rgb edge{}, face{};
    wait_until([&] {
        edh::Image img = screenshot();
        edge = pixel(img, 101, 100);
        face = pixel(img, 150, 104);
        return face.r == 160;
    });
    EXPECT_EQ(edge.r, 208) << edge.g;
    EXPECT_EQ(face.r, 160);
    // Pressed until the button shows it (drawn pressed while held: its light edge goes dark),
    // then released.
    mouse_move(130, 110);
    edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5);
    EXPECT_TRUE(wait_until([&] { return pixel(screenshot(), 101, 100).r != 208; })) << "not pressed";
    edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
    ASSERT_TRUE(wait_stdout("= clicked")) << out();
    mouse_move(300, 300);  // outside: nothing
    click();
    usleep(300000);  // time for a wrong answer to the click to show before Escape ends the loop
    key("Escape");
    EXPECT_TRUE(wait_stdout("= AFTER")) << out();
    key("q");
    EXPECT_EQ(wait_exit(), 0) << err();
    // The click is read at the pixel under the pointer's tip.
    EXPECT_EQ(results(out()), "clicked 130 110 1\ndone\n");
}

// A notice of short lines is 200 x 98 pixels, in the middle of the screen. Dragged by its title bar
// it stays on the screen: to the bottom right corner and back to the top left one.
TEST_F(Dialogs, ANoticeIsDraggedOnlyWithinTheScreen) {
    start(kProbe, {"short", "-VideoMode", "32"});
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_stdout("= READY")) << out();
    ASSERT_TRUE(wait_until([&] { return kit_window_at(220, 191, 200, 98); }, 10)) << "not 200 x 98 in the centre";
    // The notice at (x, y) is held 6 pixels below its top edge and dragged to the pointer position
    // (to_x, to_y); it is to end at (at_x, at_y).
    auto drag = [&](int x, int y, int to_x, int to_y, int at_x, int at_y) {
        mouse_move(x + 100, y + 6);
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5);
        // A first step shows that the drag has begun, then the long way.
        mouse_move(x + 100 + (to_x > x ? 10 : -10), y + 6);
        bool moving = wait_until([&] { return !kit_window_at(x, y, 200, 98); }, 10);
        mouse_move(to_x, to_y);
        bool there = moving && wait_until([&] { return kit_window_at(at_x, at_y, 200, 98); }, 10);
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
        return there;
    };
    EXPECT_TRUE(drag(220, 191, 630, 470, 440, 382)) << "not at the bottom right corner";
    EXPECT_TRUE(drag(440, 382, 5, 5, 0, 0)) << "not at the top left corner";
    key("Return");
    EXPECT_TRUE(wait_stdout("= AFTER")) << out() << err();
    key("q");
    EXPECT_EQ(wait_exit(), 0) << err();
    EXPECT_EQ(results(out()), "notified\n");
}

// Return presses the button under the pointer; with the pointer moved off the buttons (which takes
// the focus from them), the first button. The question is centred: "Yes" at (272, 269), "No" at
// (368, 269); the notice's text row at y = 217.
TEST_F(Dialogs, ReturnAnswersWhereverThePointerIs) {
    struct Case {
        const char* scenario;
        std::vector<std::pair<int, int>> moves;
        const char* result;
    };
    for (const Case& c : {Case{"confirm", {{368, 269}}, "confirm 0\n"},
                          Case{"confirm", {{320, 217}, {20, 20}}, "confirm 1\n"},
                          Case{"notify", {{320, 217}, {20, 20}}, "notified\n"}}) {
        SCOPED_TRACE(c.result);
        start(kProbe, {c.scenario, "-VideoMode", "32"});
        ASSERT_TRUE(wait_window()) << out() << err();
        ASSERT_TRUE(wait_stdout("= READY")) << out();
        usleep(300000);
        for (auto [mx, my] : c.moves) {
            mouse_move(mx, my);
            usleep(200000);
        }
        key("Return");
        EXPECT_TRUE(wait_stdout("= AFTER")) << out() << err();
        key("q");
        EXPECT_EQ(wait_exit(), 0) << err();
        window.clear();
        EXPECT_EQ(results(out()), c.result);
    }
}

}  // namespace
