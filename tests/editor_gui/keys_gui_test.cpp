// Keys keep the modifiers held when they were typed: Ctrl+Z typed while the editor is busy saving
// a large map, Ctrl let go long before the editor reads the key, still undoes.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;
constexpr int kSide = 2048;

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
    return s;
}

class KeysGui : public EditorGui {
protected:
    // Map 1 made 2,048 x 2,048 squares (the demo's 64 x 64 tiles repeated; its objects stay
    // where they are): its save takes a while.
    void enlarge_map1() {
        std::string map = slurp(demo + "0001.map");
        std::string big = map.substr(0, 192);
        big.replace(44, 4, le32(kSide));
        big.replace(48, 4, le32(kSide));
        big.reserve(192 + 2 * (size_t)kSide * kSide);
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                int t = tile_at(map, x % 64, y % 64);
                big += (char)(t & 0xff);
                big += (char)(t >> 8);
            }
        spit(demo + "0001.map", big);
        for (const char* ext : {".mz2", ".mz3"}) {
            std::string layer = slurp(demo + "0001" + ext).substr(0, 40);
            layer.append((size_t)kSide * kSide, '\0');
            spit(demo + "0001" + ext, layer);
        }
    }
    bool title_becomes(const std::string& title) {
        std::string pattern = "^" + title + "$";
        for (size_t p = pattern.find('*'); p != std::string::npos; p = pattern.find('*', p + 2))
            pattern.insert(p, "\\");
        return wait_until([&] {
            std::string id;
            int rc = edh::run_shell("DISPLAY=" + display + " xdotool search --name '" + pattern + "' 2>/dev/null", 5, &id);
            return rc == 0 && !id.empty();
        });
    }
    std::vector<int> cell_pixels() {
        point(620, 300);
        wait_screen_still();
        return sample(64, 104, 32, 32);
    }
    using EditorGui::wait_until;
};

TEST_F(KeysGui, CtrlZTypedWhileTheEditorIsBusyStillUndoes) {
    enlarge_map1();
    const std::string map = slurp(demo + "0001.map");
    start_editor();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32)) << "no tile strip";
    int original = tile_at(map, 1, 1);
    int painted = original == 2 ? 3 : 2;
    ASSERT_TRUE(changes([&] { click_at(strip_x(painted), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    std::vector<int> before = cell_pixels();
    ASSERT_TRUE(changes([&] { click_at(cell_x(1), cell_y(1)); }, 64, 104, 32, 32)) << "not painted";
    ASSERT_TRUE(title_becomes("Kob World Editor - map 1 *"));

    // F2, Enter and Ctrl+Z typed at once, as a keyboard sends them: the save of the large map
    // keeps the editor busy while Ctrl is pressed and let go again. The save writes the painted
    // tile, then the undo takes it back.
    int saves = occurrences(boot_log(), "Map 1 saved\n");
    point(320, 240);
    edh::run_shell("DISPLAY=" + display + " xdotool key --delay 0 F2 Return ctrl+z", 10);
    ASSERT_TRUE(wait_log_count("Map 1 saved\n", saves)) << boot_log();
    EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 1, 1), painted);
    point(620, 300);
    EXPECT_TRUE(wait_until([&] { return sample(64, 104, 32, 32) == before; })) << "Ctrl+Z was taken for a plain Z";
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));
    quit("Return");
    EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 1, 1), original);
}

}  // namespace
