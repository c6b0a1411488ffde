// The real editor on the demo map in Xvfb: the tabs and mode keys switch modes, the Background
// mode paints, the map is saved under a number with its backup and reloads as saved; quitting asks.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/editor_gui.h"

namespace fs = std::filesystem;

namespace {

using edh::occurrences;
using edh::slurp;
using edh::tile_at;

class ToolbarGui : public edh::EditorGuiTest {
protected:
    // A click at a point of the editor's own coordinates (the button held 0.1 s, as click holds it).
    void click_at(int px, int py, int button = 1) {
        point(px, py);
        pointer_placed();
        click(button);
    }
    // A key that opens a dialog over the screen's centre, then waits for it.
    void key_opens_dialog(const std::string& k) {
        ASSERT_TRUE(changes([&] { key(k); }, 160, 200, 320, 80)) << "no dialog after " << k;
    }
    // Esc, "Yes" on the quit question, then the save question answered with `answer`
    // ("Escape" cancels).
    void quit(const std::string& answer) {
        key_opens_dialog("Escape");
        key_opens_dialog("y");  // the save question in its place
        ASSERT_TRUE(running()) << "ended before the save question";
        key(answer);
    }
};

TEST_F(ToolbarGui, PaintSaveUnderTheSameNumberAndReload) {
    std::string map_before = slurp(demo + "0001.map"), mz1_before = slurp(demo + "0001.mz1");
    start_editor();
    // The About page is shown first; key 2 opens the Background mode, whose view shows the map.
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    // Tile 3 from the strip onto the left button, then "Fill L tile" paints the 8 x 8 view.
    ASSERT_TRUE(changes([&] { click_at(33 + 34 * 3 + 16, 416); }, 400, 192, 32, 32)) << "no L tile";
    ASSERT_TRUE(changes([&] { click_at(300 + 40, 332 + 12); }, 32, 72, 256, 256))
        << "the view did not change";
    // Nothing is written until the save.
    EXPECT_EQ(slurp(demo + "0001.map"), map_before);

    // F2 offers map 1; Enter saves it, keeping the old object file as the backup.
    key_opens_dialog("F2");
    key("Return");
    ASSERT_TRUE(wait_log("Map 1 saved\n", 60)) << boot_log();
    std::string saved = slurp(demo + "0001.map");
    ASSERT_EQ(saved.size(), map_before.size());
    for (int yy = 0; yy < 8; yy++)
        for (int xx = 0; xx < 8; xx++) EXPECT_EQ(tile_at(saved, xx, yy), 3) << xx << "," << yy;
    EXPECT_EQ(saved.substr(0, 192), map_before.substr(0, 192));
    EXPECT_EQ(slurp(demo + "0001.bak"), mz1_before);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1_before);  // the objects were not changed

    // Esc asks; "No" keeps editing.
    key_opens_dialog("Escape");
    key_opens_dialog("n");  // the question goes
    EXPECT_TRUE(running());
    // Quitting with the save cancelled leaves the files as the F2 save wrote them.
    std::string mz1_saved = slurp(demo + "0001.mz1"), bak_saved = slurp(demo + "0001.bak");
    quit("Escape");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    EXPECT_EQ(slurp(demo + "0001.map"), saved);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1_saved);
    EXPECT_EQ(slurp(demo + "0001.bak"), bak_saved);

    // The saved map loads again with the painted tiles: saving it once more changes no byte.
    start_editor();
    EXPECT_EQ(boot_log().find("Invalid tiles"), std::string::npos) << boot_log();
    quit("Return");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    EXPECT_EQ(slurp(demo + "0001.map"), saved);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1_saved);
    EXPECT_EQ(slurp(demo + "0001.bak"), mz1_saved);
}

TEST_F(ToolbarGui, SavingUnderAnotherNumberMovesTheEditorToThatMap) {
    std::string map1 = slurp(demo + "0001.map"), mz1 = slurp(demo + "0001.mz1");
    start_editor();
    // The "Background" tab, then tile 2 in the top-left square.
    ASSERT_TRUE(changes([&] { click_at(100 + 20, 4 + 12); }, 32, 72, 256, 256)) << "no Background panel";
    EXPECT_TRUE(changes([&] { click_at(33 + 34 * 2 + 16, 416); }, 400, 192, 32, 32)) << "no L tile";
    ASSERT_TRUE(changes([&] { click_at(32 + 16, 72 + 16); }, 32, 72, 32, 32)) << "not painted";
    // F2 answered 7: map 7's four files are written, map 1's are not touched.
    key_opens_dialog("F2");
    key("7");
    key("Return");
    ASSERT_TRUE(wait_log("Map 7 saved\n", 60)) << boot_log();
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
        EXPECT_TRUE(fs::exists(demo + "0007" + ext)) << ext;
    EXPECT_FALSE(fs::exists(demo + "0007.bak"));  // there was no object file of map 7 before
    std::string map7 = slurp(demo + "0007.map");
    EXPECT_EQ(tile_at(map7, 0, 0), 2);
    std::string first_mz1 = slurp(demo + "0007.mz1");
    EXPECT_EQ(first_mz1, mz1);
    // The save offered at exit is now map 7's; the object file of the first save becomes the one
    // backup.
    quit("Return");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    EXPECT_EQ(occurrences(boot_log(), "Map 7 saved\n"), 2) << boot_log();
    EXPECT_EQ(slurp(demo + "0007.bak"), first_mz1);
    EXPECT_EQ(slurp(demo + "0007.map"), map7);
    EXPECT_EQ(slurp(demo + "0001.map"), map1);
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1);
    EXPECT_FALSE(fs::exists(demo + "0001.bak"));
}

// A middle click on a tab does nothing: no mode change and the tab is not drawn sunk beside the
// selected one. The left button on the same tab still changes the mode.
TEST_F(ToolbarGui, AMiddleClickOnATabChangesNothing) {
    start_editor();
    point(100 + 20, 4 + 12);   // the pointer on the "Background" tab first: it is drawn too
    wait_screen_still();
    edh::Image before = window_shot();
    ASSERT_TRUE(before.ok());
    click(2);   // xdotool's button 2: the middle button
    usleep(500000);
    wait_screen_still();
    EXPECT_EQ(edh::first_difference(window_shot(), before), "") << "the middle click changed the screen";
    // Still the About page: the left button on the same tab opens the Background mode.
    EXPECT_TRUE(changes([&] { click_at(100 + 20, 4 + 12); }, 32, 72, 256, 256)) << "no Background panel";
    quit("Escape");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
}

TEST_F(ToolbarGui, PrefabIsWrittenBesideTheProjectAndStampedElsewhere) {
    start_editor();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    // Tile 2 in square (0, 0), tile 3 in square (2, 1).
    ASSERT_TRUE(changes([&] { click_at(33 + 34 * 2 + 16, 416); }, 400, 192, 32, 32)) << "no L tile";
    ASSERT_TRUE(changes([&] { click_at(32 + 16, 72 + 16); }, 32, 72, 32, 32)) << "not painted";
    ASSERT_TRUE(changes([&] { click_at(33 + 34 * 3 + 16, 416); }, 400, 192, 32, 32)) << "no L tile";
    ASSERT_TRUE(changes([&] { click_at(32 + 64 + 16, 72 + 32 + 16); }, 96, 104, 32, 32)) << "not painted";
    // C stores the view in the current directory: 64 tile numbers, column after column.
    key("c");
    std::string want(128, '\0');
    want[0] = 2;
    want[2 * (1 + 8 * 2)] = 3;
    std::string prefab;
    wait_until([&] { return (prefab = slurp(work + "/prefab.dat")).size() >= 128; });
    EXPECT_EQ(prefab, want);
    // Three squares down, V stamps it; the save has both.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(changes([&] { key("Down"); }, 112, 40, 80, 24)) << "Y read-out " << i;
    ASSERT_TRUE(changes([&] { key("v"); }, 32, 72, 256, 256)) << "not stamped";
    key_opens_dialog("F2");
    key("Return");
    ASSERT_TRUE(wait_log("Map 1 saved\n", 60)) << boot_log();
    std::string map = slurp(demo + "0001.map");
    for (int yy = 0; yy < 11; yy++)
        for (int xx = 0; xx < 8; xx++) {
            int t = (xx == 0 && (yy == 0 || yy == 3)) ? 2 : (xx == 2 && (yy == 1 || yy == 4)) ? 3 : 0;
            EXPECT_EQ(tile_at(map, xx, yy), t) << xx << "," << yy;
        }
    quit("Escape");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
}

}  // namespace
