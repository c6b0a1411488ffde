// The real editor started on a copy of the demo project, with helpers to wait for the screen, to
// click in the editor's own coordinates, to answer dialogs and to read the saved files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace edgui {

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline uint32_t u32(const std::string& b, size_t o) {
    return (uint32_t)(unsigned char)b[o] | (uint32_t)(unsigned char)b[o + 1] << 8 |
           (uint32_t)(unsigned char)b[o + 2] << 16 | (uint32_t)(unsigned char)b[o + 3] << 24;
}

// Offset of square (x, y)'s tile in a map file's bytes.
inline size_t tile_offset(const std::string& map, int x, int y) {
    return 192 + 2 * ((size_t)x + (size_t)y * u32(map, 44));
}
inline int tile_at(const std::string& map, int x, int y) {
    size_t o = tile_offset(map, x, y);
    return (unsigned char)map[o] | (unsigned char)map[o + 1] << 8;
}
inline void set_tile(std::string& map, int x, int y, int tile) {
    size_t o = tile_offset(map, x, y);
    map[o] = (char)(tile & 0xff);
    map[o + 1] = (char)(tile >> 8);
}

// The block of an object file from the "object N" line that holds `line` up to the next blank
// line; empty when no object holds it.
inline std::string object_with(const std::string& mz1, const std::string& line) {
    size_t p = mz1.find(line);
    if (p == std::string::npos) return "";
    size_t b = mz1.rfind("\n\n", p);
    b = b == std::string::npos ? 0 : b + 2;
    size_t e = mz1.find("\n\n", p);
    return mz1.substr(b, e == std::string::npos ? std::string::npos : e - b + 1);
}
// The number N of "\tobject N" at the start of a block.
inline int object_number(const std::string& block) {
    size_t p = block.find("object ");
    return p == std::string::npos ? -1 : atoi(block.c_str() + p + 7);
}

inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

class EditorGui : public edh::GuiTest {
protected:
    std::string demo;  // the demo map's base name: demo + "0001.map" ...

    void SetUp() override {
        edh::GuiTest::SetUp();
        make_project("demo");
        std::filesystem::copy(std::string(ED_SOURCE_DIR) + "/demo", work + "/demo",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        demo = work + "/demo/demo";
    }

    void start_editor() {
        start_ed({"-vx"});
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        wait_screen_still();
    }

    // Pixels sampled over the rectangle (every 4th pixel of every 4th row, and every pixel of
    // rows and columns that are narrower).
    std::vector<int> sample(int x0, int y0, int w, int h) {
        edh::Image img = screenshot();
        std::vector<int> px;
        int sx = w < 16 ? 1 : 4, sy = h < 16 ? 1 : 4;
        for (int yy = y0; yy < y0 + h; yy += sy)
            for (int xx = x0; xx < x0 + w; xx += sx) {
                edh::Rgb c = pixel(img, xx, yy);
                px.push_back(c.r << 16 | c.g << 8 | c.b);
            }
        return px;
    }
    void wait_screen_still() {
        std::vector<int> prev = sample(0, 0, 640, 480);
        for (int i = 0; i < 50; i++) {
            usleep(100000);
            std::vector<int> now = sample(0, 0, 640, 480);
            if (now == prev) return;
            prev = now;
        }
    }
    // Does `act`, then waits (up to 10 s) until the rectangle no longer looks as it did before.
    bool changes(std::function<void()> act, int x0, int y0, int w, int h) {
        std::vector<int> before = sample(x0, y0, w, h);
        act();
        for (int i = 0; i < 100; i++) {
            if (sample(x0, y0, w, h) != before) {
                wait_screen_still();
                return true;
            }
            usleep(100000);
        }
        return false;
    }
    // The editor's pointer is 4 pixels in from the pointer's tip.
    void point(int px, int py) {
        mouse_move(px + 4, py + 4);
        usleep(100000);
    }
    // The editor samples the buttons once a main-loop pass, so a press is held long enough for a
    // slow pass on a loaded machine to see it.
    void click_at(int px, int py, int button = 1) {
        point(px, py);
        std::string b = std::to_string(button);
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown " + b, 5);
        usleep(300000);
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup " + b, 5);
    }
    // Every dialog of the editor covers the middle of the screen.
    bool opens_dialog(std::function<void()> act) { return changes(act, 200, 200, 240, 60); }
    bool key_opens_dialog(const std::string& k) { return opens_dialog([&] { key(k); }); }
    bool click_opens_dialog(int px, int py, int button = 1) {
        return opens_dialog([&] { click_at(px, py, button); });
    }
    // Types text into the dialog on screen, one key a character.
    void type(const std::string& text) {
        for (char c : text) {
            if (c == ':')
                key("colon");
            else if (c == ' ')
                key("space");
            else if (c == '_')
                key("underscore");
            else
                key(std::string(1, c));
        }
    }
    // Answers the dialog on screen with a key and waits until it is gone.
    void answer(const std::string& k) {
        key(k);
        wait_screen_still();
    }
    // F2 and Enter: map 1 is saved under its own number.
    void save() {
        int before = occurrences(boot_log(), "Saving map 1\n");
        ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
        key("Return");
        for (int i = 0; i < 200 && occurrences(boot_log(), "Saving map 1\n") == before; i++) usleep(100000);
        ASSERT_GT(occurrences(boot_log(), "Saving map 1\n"), before) << boot_log();
        wait_screen_still();
    }
    // Esc, "Yes" to the quit question, then the save question answered with `k`.
    void quit(const std::string& k) {
        ASSERT_TRUE(key_opens_dialog("Escape")) << "no quit question";
        key("y");
        wait_screen_still();
        ASSERT_TRUE(running()) << "ended before the save question";
        key(k);
        EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    }
};

}  // namespace edgui
