// The real editor started on a copy of the demo project: waiting for its screen to settle or to
// change, pointing in the editor's own coordinates, and reading the files it saves.
#pragma once

#include <unistd.h>

#include <algorithm>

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
    // A program started anew has not drawn the pointer anywhere yet.
    void start_ed(const std::vector<std::string>& args) {
        pointed_x = pointed_y = -1;
        GuiTest::start_ed(args);
    }
    void start_editor(const std::vector<std::string>& args = {"-vx"}) {
        start_ed(args);
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        wait_screen_still();
    }

    // Pixels sampled over the rectangle (every 4th pixel of every 4th row, and every pixel of
    // rows and columns that are narrower; every `step`th when it is given).
    std::vector<int> sample(int x0, int y0, int w, int h, int step = 0) {
        Image img = screenshot();
        std::vector<int> px;
        int sx = step ? step : w < 16 ? 1 : 4, sy = step ? step : h < 16 ? 1 : 4;
        for (int yy = y0; yy < y0 + h; yy += sy)
            for (int xx = x0; xx < x0 + w; xx += sx) {
                Rgb c = pixel(img, xx, yy);
                px.push_back(c.r << 16 | c.g << 8 | c.b);
            }
        return px;
    }
    // Waits (up to timeout_s) until two samples of the rectangle a moment apart agree; false
    // when it keeps changing (the demo's animated tiles do). A settling, not a proof that the
    // editor has reacted: each step waits for its own effect first.
    bool wait_still(int x0, int y0, int w, int h, double timeout_s = 5) {
        std::vector<int> prev = sample(x0, y0, w, h);
        for (double end = now_s() + timeout_s; now_s() < end;) {
            usleep(50000);
            std::vector<int> now = sample(x0, y0, w, h);
            if (now == prev) return true;
            prev = now;
        }
        return false;
    }
    bool wait_screen_still() { return wait_still(0, 0, 640, 480); }
    // Waits (up to timeout_s) until the rectangle no longer shows `before`.
    bool wait_change(const std::vector<int>& before, int x0, int y0, int w, int h, double timeout_s = 30) {
        for (double end = now_s() + timeout_s; now_s() < end;) {
            if (sample(x0, y0, w, h) != before) return true;
            usleep(50000);
        }
        return sample(x0, y0, w, h) != before;
    }
    // Does `act`, then waits (up to 30 s) until the rectangle no longer looks as it did before
    // (a pointer that `act` moves there is part of "before"); when `settle`, then until it has
    // settled.
    bool changes(std::function<void()> act, int x0, int y0, int w, int h, bool settle = true) {
        Watch watch{x0, y0, w, h, sample(x0, y0, w, h)};
        watching = &watch;
        act();
        watching = nullptr;
        if (!wait_change(watch.before, x0, y0, w, h)) return false;
        if (settle) wait_still(x0, y0, w, h);
        return true;
    }
    struct Watch {
        int x, y, w, h;
        std::vector<int> before;
        bool repointed = false;  // see pointer_placed
    };
    Watch* watching = nullptr;
    // Waits (up to timeout_s) until the boot log holds `text` more than `before` times.
    bool wait_log_count(const std::string& text, int before, double timeout_s = 60) {
        for (double end = now_s() + timeout_s; now_s() < end;) {
            if (occurrences(boot_log(), text) > before) return true;
            if (!running()) break;
            usleep(50000);
        }
        return occurrences(boot_log(), text) > before;
    }
    // The editor acts on the pixel under the tip of its pointer. When the pointer goes to a new
    // place, waits (up to 5 s) until the editor has drawn it there: it has then read the new
    // position, and a button pressed next is pressed there.
    void point(int px, int py) {
        if (px == pointed_x && py == pointed_y) {
            mouse_move(px, py);
            return;
        }
        int x0 = std::max(0, px - 8), y0 = std::max(0, py - 8);
        int w = std::min(screen_w - x0, 28), h = std::min(screen_h - y0, 28);
        std::vector<int> before = sample(x0, y0, w, h, 1);
        mouse_move(px, py);
        pointed_x = px;
        pointed_y = py;
        for (double end = now_s() + 5; now_s() < end && sample(x0, y0, w, h, 1) == before;) usleep(20000);
    }
    // Called between placing the pointer and pressing a button: when `changes` waits for the
    // press's effect, the pointer just drawn in its rectangle is not that effect. (Only the first
    // time in one act: what its further steps did is the change itself.)
    void pointer_placed() {
        if (watching && !watching->repointed) {
            watching->before = sample(watching->x, watching->y, watching->w, watching->h);
            watching->repointed = true;
        }
    }
    int pointed_x = -1, pointed_y = -1;
};

}  // namespace edh
