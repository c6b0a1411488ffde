// The real editor started on a copy of the demo project: waiting for its screen to settle or to
// change, pointing in the editor's own coordinates, and reading the files it saves.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace edh {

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

// A fresh copy of the demo project (ED_SOURCE_DIR/demo) in the work directory, with editor.ini
// naming it; the editor started on it with -vx.
class EditorGuiTest : public GuiTest {
protected:
    std::string demo;  // the demo map's base name: demo + "0001.map" ...

    void SetUp() override {
        GuiTest::SetUp();
        make_project("demo");
        fresh_demo();
        demo = work + "/demo/demo";
    }
    // The demo project copied anew over whatever a run left.
    void fresh_demo() {
        std::filesystem::remove_all(work + "/demo");
        std::filesystem::copy(std::string(ED_SOURCE_DIR) + "/demo", work + "/demo",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // In a window at the desktop's depth unless other options are given (-VideoMode 8 ...).
    void start_editor(const std::vector<std::string>& args = {"-vx"}) {
        start_ed(args);
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        wait_screen_still();
    }

    // Pixels sampled over the rectangle (every 4th pixel of every 4th row, and every pixel of
    // rows and columns that are narrower).
    std::vector<int> sample(int x0, int y0, int w, int h) {
        Image img = screenshot();
        std::vector<int> px;
        int sx = w < 16 ? 1 : 4, sy = h < 16 ? 1 : 4;
        for (int yy = y0; yy < y0 + h; yy += sy)
            for (int xx = x0; xx < x0 + w; xx += sx) {
                Rgb c = pixel(img, xx, yy);
                px.push_back(c.r << 16 | c.g << 8 | c.b);
            }
        return px;
    }
    // Waits (up to 5 s) until two screenshots a moment apart agree on the whole window.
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
};

}  // namespace edh
