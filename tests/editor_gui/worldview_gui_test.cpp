// The World view mode of the real editor: coarse painting once editing is allowed, and the
// neighbour links set on the Connections panel (linking the map to itself only after a yes),
// written by F2 into the map file's header.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class WorldViewGui : public EditorGui {};

TEST_F(WorldViewGui, CoarsePaintingAndTheConnectionsPanelReachTheMapFile) {
    std::string map = slurp(demo + "0001.map");
    ASSERT_EQ(u32(map, 76), 0u);  // north
    ASSERT_EQ(u32(map, 80), 3u);  // south
    ASSERT_EQ(u32(map, 84), 2u);  // east
    ASSERT_EQ(u32(map, 88), 0u);  // west
    start_editor();

    // Tile 3 onto the Background mode's left button is the world view's brush.
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    ASSERT_TRUE(changes([&] { click_at(33 + 34 * 3 + 16, 416); }, 400, 192, 32, 32)) << "no L tile";
    ASSERT_TRUE(changes([&] { key("1"); }, 64, 64, 64, 64)) << "no overview";

    // Read-only at first: a click paints nothing.
    click_at(64 + 20, 64 + 20);
    wait_screen_still();
    // "Can Edit ": a click two cells from the right edge paints the 8 x 8 block ending there.
    ASSERT_TRUE(changes([&] { click_at(500 + 30, 256 + 6); }, 500, 256, 80, 16)) << "toggle";
    ASSERT_TRUE(changes([&] { click_at(64 + 62, 64 + 10); }, 64 + 48, 64, 16, 32)) << "not painted";
    for (int yy = 10; yy < 18; yy++)
        for (int xx = 56; xx < 64; xx++) set_tile(map, xx, yy, 3);

    // Connections: north becomes 5; south asked for this map's own number is kept after "No";
    // east linked to itself after "Yes".
    ASSERT_TRUE(changes([&] { click_at(496 + 30, 384 + 6); }, 128, 128, 256, 192)) << "no panel";
    ASSERT_TRUE(click_opens_dialog(280 + 20, 152 + 6)) << "north";
    type("5");
    answer("Return");
    ASSERT_TRUE(click_opens_dialog(280 + 20, 184 + 6)) << "south";
    type("1");
    ASSERT_TRUE(key_opens_dialog("Return")) << "no question for linking the map to itself";
    answer("n");
    ASSERT_TRUE(click_opens_dialog(280 + 20, 216 + 6)) << "east";
    type("1");
    ASSERT_TRUE(key_opens_dialog("Return"));
    answer("y");
    // While the panel is open the mode keys do nothing; Esc closes it back to the world view.
    key("3");
    wait_screen_still();
    ASSERT_TRUE(changes([&] { key("Escape"); }, 128, 128, 256, 192)) << "panel stayed";
    map[76] = 5;
    map[84] = 1;

    save();
    EXPECT_EQ(slurp(demo + "0001.map"), map);
    quit("Escape");
}

}  // namespace
