// Undo and redo in the real editor: Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z on a painted tile, the " *"
// of unsaved changes in the window title, and what the save writes.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

class UndoGui : public EditorGui {
protected:
    // View cell (1, 1) with the pointer out of the way.
    std::vector<int> cell_pixels() {
        point(620, 300);
        wait_screen_still();
        return sample(64, 104, 32, 32);
    }
    // Waits (up to 30 s) until the editor's window carries exactly this title.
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
};

TEST_F(UndoGui, KeysUndoAndRedoAPaintedTileAndTheTitleShowsUnsavedChanges) {
    std::string map = slurp(demo + "0001.map");
    start_editor();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32)) << "no tile strip";
    int original = tile_at(map, 1, 1);
    int painted = original == 2 ? 3 : 2;
    ASSERT_TRUE(changes([&] { click_at(strip_x(painted), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    std::vector<int> before = cell_pixels();
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1"));

    ASSERT_TRUE(changes([&] { click_at(cell_x(1), cell_y(1)); }, 64, 104, 32, 32)) << "not painted";
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));

    ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 64, 104, 32, 32)) << "Ctrl+Z undid nothing";
    EXPECT_EQ(cell_pixels(), before);
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1"));
    ASSERT_TRUE(changes([&] { key("ctrl+y"); }, 64, 104, 32, 32)) << "Ctrl+Y redid nothing";
    EXPECT_NE(cell_pixels(), before);
    ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 64, 104, 32, 32));
    ASSERT_TRUE(changes([&] { key("ctrl+shift+z"); }, 64, 104, 32, 32)) << "Ctrl+Shift+Z redid nothing";
    EXPECT_NE(cell_pixels(), before);
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));
    // Z alone is no key of the editor.
    key("z");
    wait_screen_still();
    EXPECT_NE(cell_pixels(), before);

    // Saved: the marker goes; undoing after the save brings it back, and the save at the exit
    // writes the undone map.
    save();
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1"));
    EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 1, 1), painted);
    ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 64, 104, 32, 32));
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.map"), map);
}

}  // namespace
