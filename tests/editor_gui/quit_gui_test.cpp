// Quitting the real editor with unsaved changes, and the window title that names the map: the
// question "Save the changes to map N before quitting?" and its three answers (Save, Don't save,
// Cancel) from Esc, the "Quit" tab and the window's close button.
#include <filesystem>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;
const char kQuestion[] = "Save the changes to map 1 before quitting?";

class QuitGui : public EditorGui {
protected:
    // Waits (up to 30 s) until the editor's window carries exactly this title.
    bool title_becomes(const std::string& want) {
        return wait_until([&] { return title() == want; });
    }
    // Tile `tile` painted into view square (1, 1) of the Background mode; returns the tile.
    int paint(const std::string& map) {
        if (!changes([&] { key("2"); }, 32, 400, 576, 32)) ADD_FAILURE() << "no tile strip";
        int tile = tile_at(map, 1, 1) == 2 ? 3 : 2;
        EXPECT_TRUE(changes([&] { click_at(strip_x(tile), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
        EXPECT_TRUE(changes([&] { click_at(cell_x(1), cell_y(1)); }, 64, 104, 32, 32)) << "not painted";
        point(600, 300);  // off every button of the question to come
        wait_screen_still();
        return tile;
    }
    // The question is up (its text on screen, the three buttons under it).
    bool asked() { return comes_up(kQuestion) && shows("Don't save") && shows("Cancel"); }
    // An answer that goes back to editing: the question goes, the editor runs on with its screen
    // as it was.
    void back_to_editing(const std::vector<int>& screen, const std::string& why) {
        EXPECT_TRUE(wait_until([&] { return sample(0, 0, 640, 480) == screen; })) << why << ": screen";
        EXPECT_TRUE(running()) << why;
    }
    std::vector<std::string> set_aside() {
        std::vector<std::string> v;
        std::string dir = home + "/.kob/recovery";
        if (fs::exists(dir))
            for (auto& e : fs::directory_iterator(dir))
                if (e.path().string().find(".set-aside") != std::string::npos) v.push_back(e.path().string());
        return v;
    }
};

// Cancel (C, Esc, Enter with the pointer off the buttons) and a cancelled number go back to
// editing; Save and the number save the map and end the editor.
TEST_F(QuitGui, CancelGoesBackToEditingAndSaveSavesThenQuits) {
    std::string map = slurp(demo + "0001.map");
    start_editor();
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1"));
    int tile = paint(map);
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));
    // The About page: nothing on it moves by itself.
    ASSERT_TRUE(changes([&] { key("0"); }, 32, 72, 256, 256)) << "no About page";
    std::vector<int> screen = sample(0, 0, 640, 480);

    for (const char* cancel : {"c", "Escape", "Return"}) {
        ASSERT_TRUE(key_opens_dialog("Escape")) << "no quit question";
        ASSERT_TRUE(asked()) << "not the save question";
        EXPECT_FALSE(shows("Are you sure you want to quit?"));
        key(cancel);
        back_to_editing(screen, cancel);
    }
    // Save asks the number; cancelling it goes back to editing too, and nothing was written.
    ASSERT_TRUE(key_opens_dialog("Escape")) << "no quit question";
    ASSERT_TRUE(asked());
    ASSERT_TRUE(key_opens_dialog("s")) << "no number question";
    EXPECT_TRUE(shows("Save as map number  (1-9999):"));
    key("Escape");
    back_to_editing(screen, "the number cancelled");
    EXPECT_EQ(slurp(demo + "0001.map"), map);

    ASSERT_TRUE(key_opens_dialog("Escape")) << "no quit question";
    ASSERT_TRUE(key_opens_dialog("s")) << "no number question";
    key("Return");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    EXPECT_EQ(occurrences(boot_log(), "Map 1 saved\n"), 1) << "saved more than once";
    EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 1, 1), tile);
}

// Don't save (from the "Quit" tab, and from the close button) ends the editor at once: the map
// files as they were, the changes set aside in the recovery folder.
TEST_F(QuitGui, DontSaveQuitsAtOnceAndSetsTheChangesAside) {
    std::string map = slurp(demo + "0001.map"), mz1 = slurp(demo + "0001.mz1");
    start_editor();
    paint(map);
    ASSERT_TRUE(click_opens_dialog(594 + 16, 4 + 8)) << "the Quit tab asked nothing";
    ASSERT_TRUE(asked());
    key("d");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    EXPECT_EQ(boot_log().find("Saving map"), std::string::npos) << boot_log();
    EXPECT_EQ(slurp(demo + "0001.map"), map);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1);
    EXPECT_FALSE(fs::exists(demo + "0001.bak"));
    EXPECT_EQ(set_aside().size(), 1u);

    // The close button asks the same question.
    fresh_demo();
    start_editor();
    paint(map);
    ASSERT_TRUE(opens_dialog([&] {
        edh::run_shell("DISPLAY=" + display + " " + CLOSEWIN_BINARY + " " + window, 5);
    })) << "the close button asked nothing";
    ASSERT_TRUE(asked());
    key("d");
    EXPECT_EQ(wait_exit(20), 0);
    EXPECT_EQ(slurp(demo + "0001.map"), map);
    EXPECT_EQ(set_aside().size(), 2u);
}

// The title follows the map's number: a save under another number renames it, and the next
// change marks it.
TEST_F(QuitGui, TheTitleNamesTheMapAfterASaveUnderAnotherNumber) {
    std::string map = slurp(demo + "0001.map");
    start_editor();
    paint(map);
    ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
    type("4");
    key("Return");
    ASSERT_TRUE(wait_log("Map 4 saved\n")) << boot_log();
    EXPECT_TRUE(title_becomes("Kob World Editor - map 4"));
    ASSERT_TRUE(changes([&] { click_at(cell_x(2), cell_y(2)); }, 96, 136, 32, 32)) << "not painted";
    EXPECT_TRUE(title_becomes("Kob World Editor - map 4 *"));
    ASSERT_TRUE(key_opens_dialog("Escape")) << "no quit question";
    EXPECT_TRUE(comes_up("Save the changes to map 4 before quitting?"));
    key("d");
    EXPECT_EQ(wait_exit(20), 0);
}

}  // namespace
