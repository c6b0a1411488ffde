// Working across the maps of a project with the real editor: Ctrl+O's list, switching maps and
// back with each map's undo history kept, changes set aside (by "Don't save" or by quitting
// without saving) restored from the list, the link back written into the neighbour's map file as
// an undo step of its own, a double click on a neighbour's square in the world view, a new map.
#include <sys/stat.h>

#include <filesystem>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

int32_t link_of(const std::string& map, int side) { return (int32_t)u32(map, 76 + 4 * side); }

class MapsGui : public EditorGui {
protected:
    // Background mode with tile `tile` on the left button, view square (c, r) painted with it.
    void paint(int c, int r, int tile) {
        ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32, false)) << "no tile strip";
        changes([&] { click_at(strip_x(tile), STRIP_Y, 1); }, 400, 192, 32, 32, false);
        ASSERT_TRUE(changes([&] { click_at(cell_x(c), cell_y(r), 1); }, cell_x(c) - 16, cell_y(r) - 16, 32, 32, false))
            << "not painted";
    }
    // Ctrl+O's list on the screen.
    void list() {
        ASSERT_TRUE(key_opens_dialog("ctrl+o")) << "no list of maps";
        ASSERT_TRUE(comes_up("The maps of the project:")) << "not the list";
    }
    // F2 and Enter for the map that is open; waits for the boot log's word.
    void save_as_is(int number) {
        int before = occurrences(boot_log(), "Map " + std::to_string(number) + " saved\n");
        ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
        key("Return");
        ASSERT_TRUE(wait_log_count("Map " + std::to_string(number) + " saved\n", before)) << boot_log();
    }
    void undo() { ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 32, 72, 256, 256, false)) << "nothing undone"; }
};

// Map 1 painted, saved on the way to map 2 ("Save"); map 2 painted and left unsaved ("Don't
// save"); back on map 1 Ctrl+Z undoes its paint; map 2's changes shown as set aside in the list,
// restored when it is opened, and its own history undoes them.
TEST_F(MapsGui, SwitchingMapsAndBackKeepsEachMapsUndo) {
    std::string map1 = slurp(demo + "0001.map"), map2 = slurp(demo + "0002.map");
    int t1 = tile_at(map1, 1, 1) == 2 ? 3 : 2, t2 = tile_at(map2, 2, 2) == 2 ? 3 : 2;
    start_editor();
    ASSERT_NO_FATAL_FAILURE(paint(1, 1, t1));

    // (The question comes once another map is chosen.)
    ASSERT_NO_FATAL_FAILURE(list());
    key("Down");
    key("Return");
    ASSERT_TRUE(comes_up("Save the changes to map 1?")) << "not asked";
    int saves = occurrences(boot_log(), "Map 1 saved\n");
    ASSERT_TRUE(key_opens_dialog("s")) << "no save question";
    int opened = occurrences(boot_log(), "Map 2 is open\n");
    key("Return");
    ASSERT_TRUE(wait_log_count("Map 1 saved\n", saves)) << boot_log();
    ASSERT_TRUE(wait_log_count("Map 2 is open\n", opened)) << boot_log();
    wait_screen_still();
    EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 1, 1), t1);
    ASSERT_NO_FATAL_FAILURE(paint(2, 2, t2));

    ASSERT_NO_FATAL_FAILURE(list());
    key("Up");
    key("Return");
    ASSERT_TRUE(comes_up("Save the changes to map 2?"));
    opened = occurrences(boot_log(), "Map 1 is open\n");
    key("d");
    ASSERT_TRUE(wait_log_count("Map 1 is open\n", opened)) << boot_log();
    wait_screen_still();
    EXPECT_EQ(slurp(demo + "0002.map"), map2) << "\"Don't save\" saved";

    // Map 1's history came back with it.
    ASSERT_NO_FATAL_FAILURE(key("2"));
    ASSERT_NO_FATAL_FAILURE(undo());
    ASSERT_NO_FATAL_FAILURE(save_as_is(1));
    EXPECT_EQ(slurp(demo + "0001.map"), map1) << "Ctrl+Z did not undo map 1's paint";

    // Map 2's changes: set aside, listed so, restored when opened, and undone by its history.
    ASSERT_NO_FATAL_FAILURE(list());
    EXPECT_TRUE(comes_up("(changes set aside on")) << "the list does not say so";
    key("Down");
    key("Return");
    ASSERT_TRUE(comes_up("Unsaved changes to map 2 were found. Restore them?")) << "not offered";
    opened = occurrences(boot_log(), "Map 2 is open\n");
    answer("y");
    ASSERT_TRUE(wait_log_count("Map 2 is open\n", opened));
    ASSERT_NO_FATAL_FAILURE(save_as_is(2));
    EXPECT_EQ(tile_at(slurp(demo + "0002.map"), 2, 2), t2) << "not restored";
    ASSERT_NO_FATAL_FAILURE(key("2"));
    ASSERT_NO_FATAL_FAILURE(undo());
    ASSERT_NO_FATAL_FAILURE(save_as_is(2));
    EXPECT_EQ(slurp(demo + "0002.map"), map2) << "map 2's history did not come back";
    quit("Escape");
}

// Changes a run left set aside (it quit without saving) come back from inside the editor: the
// list says so, and opening the map offers them as the start-up question does.
TEST_F(MapsGui, SetAsideChangesAreRestoredFromTheList) {
    std::string map2 = slurp(demo + "0002.map");
    int tile = tile_at(map2, 3, 3) == 2 ? 3 : 2;
    start_editor({"-vx", "-map", "2"});
    ASSERT_NO_FATAL_FAILURE(paint(3, 3, tile));
    quit("Escape");   // (the save question cancelled: the changes are set aside)
    EXPECT_EQ(slurp(demo + "0002.map"), map2);

    start_editor();
    ASSERT_NO_FATAL_FAILURE(list());
    EXPECT_TRUE(comes_up("(changes set aside on")) << "the list does not say so";
    key("Down");
    key("Return");
    ASSERT_TRUE(comes_up("Unsaved changes to map 2 were found. Restore them?")) << "not offered";
    int opened = occurrences(boot_log(), "Map 2 is open\n");
    answer("y");
    ASSERT_TRUE(wait_log_count("Map 2 is open\n", opened));
    EXPECT_NE(boot_log().find("Restored the unsaved changes to map 2"), std::string::npos) << boot_log();
    ASSERT_TRUE(wait_window(20, "Kob World Editor.* \\*")) << "the title does not show the changes";
    ASSERT_NO_FATAL_FAILURE(save_as_is(2));
    EXPECT_EQ(tile_at(slurp(demo + "0002.map"), 3, 3), tile);
    quit("Escape");
}

// Setting map 1's north neighbour to map 3 offers the link back; yes writes it into map 3's map
// file (nothing else of it changes), as an undo step of its own: the first Ctrl+Z takes it out of
// map 3's file, the second takes map 1's link back.
TEST_F(MapsGui, TheLinkBackIsWrittenAndUndoneOnItsOwn) {
    std::string map3 = slurp(demo + "0003.map");
    ASSERT_EQ(link_of(map3, 1), 0);
    start_editor();
    ASSERT_TRUE(changes([&] { key("1"); }, 64, 64, 128, 128)) << "no world view";
    ASSERT_TRUE(changes([&] { click_at(496 + 20, 384 + 10); }, 128, 128, 256, 192)) << "no connections panel";
    ASSERT_TRUE(click_opens_dialog(280 + 20, 152 + 10)) << "no number dialog";
    type("3");
    key("Return");
    ASSERT_TRUE(comes_up("Map 3 has no link back to map 1 on its south side. Add it?")) << "not offered";
    answer("y");
    ASSERT_TRUE(wait_until([&] { return link_of(slurp(demo + "0003.map"), 1) == 1; })) << "not written";
    std::string linked = slurp(demo + "0003.map");
    std::string expect = map3;
    expect[80] = 1;
    EXPECT_EQ(linked, expect) << "more of map 3's file changed";
    answer("Escape");   // (the panel closed)
    key("ctrl+z");
    ASSERT_TRUE(wait_until([&] { return link_of(slurp(demo + "0003.map"), 1) == 0; }))
        << "Ctrl+Z did not take the link back out";
    EXPECT_EQ(slurp(demo + "0003.map"), map3);
    ASSERT_NO_FATAL_FAILURE(save_as_is(1));
    EXPECT_EQ(link_of(slurp(demo + "0001.map"), 0), 3) << "the first Ctrl+Z undid map 1's own link too";
    key("ctrl+z");
    ASSERT_NO_FATAL_FAILURE(save_as_is(1));
    EXPECT_EQ(link_of(slurp(demo + "0001.map"), 0), 0);
    EXPECT_EQ(slurp(demo + "0003.map"), map3);
    quit("Escape");
}

// In the world view, each neighbour is a square beside the map on its side, showing its number; a
// double click on the east one (map 2) opens map 2, a single click on one opens nothing.
TEST_F(MapsGui, ADoubleClickOnANeighboursSquareOpensIt) {
    start_editor();
    ASSERT_TRUE(changes([&] { key("1"); }, 64, 64, 128, 128)) << "no world view";
    ASSERT_TRUE(shows("2")) << "no square of map 2";
    // The east square: right of the 64 x 64 map (drawn from 64, 64), centred on its side.
    int opened = occurrences(boot_log(), "Map 2 is open\n");
    point(132 + 22, 85 + 11);
    edh::run_shell("DISPLAY=" + display + " xdotool click --repeat 2 --delay 120 1", 5);
    ASSERT_TRUE(wait_log_count("Map 2 is open\n", opened)) << "not opened";
    // One click does nothing: on map 2, the west square (map 1) clicked once.
    point(12 + 22, 85 + 11);
    edh::run_shell("DISPLAY=" + display + " xdotool click 1", 5);
    usleep(1500000);
    EXPECT_EQ(occurrences(boot_log(), "Map 1 is open\n"), 0) << "a single click opened map 1";
    quit("Escape");
}

// "New map" with a number no map has: the map loader's size question, in a dialog; the new map
// saved as four files of that size.
TEST_F(MapsGui, ANewMapIsCreatedWithTheLoadersSizeQuestion) {
    start_editor();
    ASSERT_NO_FATAL_FAILURE(list());
    ASSERT_TRUE(key_opens_dialog("n")) << "no number question";
    type("7");
    key("Return");
    ASSERT_TRUE(comes_up("The new map will be 64x64, and require 36KB of memory.")) << "no size question";
    ASSERT_TRUE(key_opens_dialog("n")) << "no width question";
    type("20");
    key("Return");
    ASSERT_TRUE(comes_up("Enter the new height of the map")) << "no height question";
    type("10");
    key("Return");
    ASSERT_TRUE(comes_up("The new map will be 20x10, and require 1KB of memory."));
    int opened = occurrences(boot_log(), "Map 7 is open\n");
    answer("y");
    ASSERT_TRUE(wait_log_count("Map 7 is open\n", opened)) << boot_log();
    ASSERT_NO_FATAL_FAILURE(save_as_is(7));
    std::string map7 = slurp(demo + "0007.map");
    ASSERT_EQ(map7.size(), 192u + 2 * 20 * 10);
    EXPECT_EQ(u32(map7, 44), 20u);
    EXPECT_EQ(u32(map7, 48), 10u);
    for (const char* ext : {".mz1", ".mz2", ".mz3"}) EXPECT_TRUE(fs::exists(demo + "0007" + ext)) << ext;
    quit("Escape");
}

}  // namespace
