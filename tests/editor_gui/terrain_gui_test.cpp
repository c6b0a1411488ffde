// Terrain from the demo's tile links in the real editor: a pond painted into grass with the brush
// (T, "water"), Ctrl+G and Ctrl+Shift+G with a seed typed, and "Check links"; each checked in the
// map F2 writes, by the corners the demo's tile names spell (not by the links the editor reads).
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "tests/edit/terrain_set.h"
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

constexpr int W = 64;  // the demo map is 64 x 64
int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }

const int kDx[8] = {0, 0, 1, -1, 1, -1, 1, -1}, kDy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};

class TerrainGui : public EditorGui {
protected:
    void SetUp() override {
        EditorGui::SetUp();
        // The tile names in their order, from the resource script's tiles section.
        std::istringstream in(slurp(work + "/demo/resource.txt"));
        bool in_tiles = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SECTION:", 0) == 0) in_tiles = line == "SECTION: tiles";
            if (in_tiles && line.rfind("name ", 0) == 0) names.push_back(line.substr(5));
        }
        ASSERT_GT(names.size(), 30u);
    }
    // The corners of tile t from its name (grass, sand, water, or four of g, s and w); false for
    // a tile of no terrain.
    bool corners(int t, terrain_set::Tile* out) const {
        if (t < 0 || t >= (int)names.size()) return false;
        std::string n = names[(size_t)t];
        if (n == "grass") n = "gggg";
        if (n == "sand") n = "ssss";
        if (n == "water") n = "wwww";
        if (n.size() != 4 || n.find_first_not_of("gsw") != std::string::npos) return false;
        auto k = [](char c) { return c == 'g' ? terrain_set::G : c == 's' ? terrain_set::S : terrain_set::W; };
        *out = {n, k(n[0]), k(n[1]), k(n[2]), k(n[3])};
        return true;
    }
    // The squares of the map whose corners do not meet a neighbour's (both inside the rectangle).
    std::set<std::pair<int, int>> broken(const std::string& map, int x0 = 0, int y0 = 0, int w = W, int h = W) const {
        std::set<std::pair<int, int>> out;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) {
                terrain_set::Tile a, b;
                if (!corners(tile_at(map, x, y), &a)) continue;
                for (int d = 0; d < 8; d++) {
                    int nx = x + kDx[d], ny = y + kDy[d];
                    if (nx < x0 || ny < y0 || nx >= x0 + w || ny >= y0 + h) continue;
                    if (corners(tile_at(map, nx, ny), &b) && !terrain_set::meets(a, d, b)) out.insert({x, y});
                }
            }
        return out;
    }
    int tile_number(const std::string& name) const {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) return (int)i;
        return -1;
    }
    void background() { ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32)) << "no Background panel"; }
    bool view_changes(std::function<void()> act) { return changes(act, 32, 72, 256, 256); }
    // F2, and the map's file as it was saved.
    std::string saved() {
        save();
        return slurp(demo + "0001.map");
    }
    // Ctrl+Shift+G with the seed typed; waits for the boot log's line.
    void generate_with(int seed) {
        const std::string line = "Terrain generated with seed " + std::to_string(seed) + "\n";
        int before = occurrences(boot_log(), line);
        ASSERT_TRUE(key_opens_dialog("ctrl+shift+g")) << "no seed question";
        type(std::to_string(seed));
        key("Return");
        ASSERT_TRUE(wait_log_count(line, before)) << boot_log();
    }
    // The hard edge the demo's map 1 had before its shores were blended: grass straight against
    // sand in columns 51 and 52 (the blended map has the grass-to-sand edge tile "gsgs" in column
    // 51), written into the copy's map 1 before the editor starts.
    void hard_edge() {
        std::string map = slurp(demo + "0001.map");
        const int grass = tile_number("grass"), edge = tile_number("gsgs");
        for (int y = 0; y < W; y++)
            if (tile_at(map, 51, y) == edge) edh::set_tile(map, 51, y, grass);
        edh::spit(demo + "0001.map", map);
    }
    static bool red(const edh::Rgb& p) { return p.r == 255 && p.g == 0 && p.b == 0; }
    void undo_and_wait() {
        ASSERT_TRUE(view_changes([&] { key("ctrl+z"); }));
    }
    std::vector<std::string> names;
};

// T, "water" typed and Enter: the brush paints water with a stroke across the grass at the top
// left of map 1; the saved map keeps every link, has water where the stroke went and changed
// nothing farther than 3 squares from it; one Ctrl+Z takes the whole stroke back.
TEST_F(TerrainGui, TheBrushPaintsAPondIntoGrass) {
    const std::string original = slurp(demo + "0001.map");
    const int grass = tile_number("grass"), water = tile_number("water");
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) ASSERT_EQ(tile_at(original, x, y), grass);
    start_editor();
    background();
    ASSERT_TRUE(key_opens_dialog("t")) << "no list of tile links";
    type("water");
    answer("Return");
    EXPECT_TRUE(comes_up("Terrain: water"));
    // The stroke: pressed on square 2,3, jumped to 5,5 while held.
    point(cell_x(2), cell_y(3));
    ASSERT_TRUE(view_changes([&] { edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5); }))
        << "the press painted nothing";
    ASSERT_TRUE(view_changes([&] { mouse_move(cell_x(5) + 4, cell_y(5) + 4); })) << "the jump painted nothing";
    edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
    wait_screen_still();
    const std::string pond = saved();
    EXPECT_EQ(tile_at(pond, 2, 3), water);
    EXPECT_EQ(tile_at(pond, 5, 5), water);
    EXPECT_TRUE(broken(pond, 0, 0, 50, W).empty()) << "a link is broken";
    // Every change within 3 squares of the stroke's squares (2..5, 3..5); a shore of other tiles
    // round the water.
    int shore = 0;
    for (int y = 0; y < W; y++)
        for (int x = 0; x < W; x++) {
            if (tile_at(pond, x, y) == tile_at(original, x, y)) continue;
            EXPECT_TRUE(x >= 2 - 3 && x <= 5 + 3 && y >= 3 - 3 && y <= 5 + 3) << x << "," << y << " changed, far from the stroke";
            shore += tile_at(pond, x, y) != water;
        }
    EXPECT_GT(shore, 16) << "no shore around the water";
    EXPECT_EQ(boot_log().find("break the tile links"), std::string::npos) << boot_log();
    undo_and_wait();
    EXPECT_EQ(saved(), original) << "the stroke was not one step";
    quit("Escape");
}

// Ctrl+Shift+G with 4321 typed generates the view (no selection): the seed in the toolbar and the
// boot log, every link kept, only the view's squares changed; Ctrl+G gives another seed and
// another arrangement; 4321 typed again gives the first arrangement back.
TEST_F(TerrainGui, CtrlGGeneratesTheViewAndATypedSeedMakesItAgain) {
    const std::string original = slurp(demo + "0001.map");
    start_editor();
    background();
    ASSERT_NO_FATAL_FAILURE(generate_with(4321));
    EXPECT_TRUE(comes_up("Seed 4321")) << "no seed in the toolbar";
    const std::string first = saved();
    EXPECT_NE(first, original);
    EXPECT_TRUE(broken(first, 0, 0, 50, W).empty());
    for (int y = 0; y < W; y++)
        for (int x = 0; x < W; x++)
            if (x >= 8 || y >= 8) {
                ASSERT_EQ(tile_at(first, x, y), tile_at(original, x, y)) << x << "," << y;
            }
    undo_and_wait();

    int before = occurrences(boot_log(), "Terrain generated with seed ");
    key("ctrl+g");
    ASSERT_TRUE(wait_log_count("Terrain generated with seed ", before)) << boot_log();
    const std::string log = boot_log();
    const std::regex generated("Terrain generated with seed (\\d+)\n");
    std::vector<std::string> seeds;
    for (std::sregex_iterator it(log.begin(), log.end(), generated), end; it != end; ++it) seeds.push_back((*it)[1]);
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_NE(seeds[1], "4321");
    EXPECT_TRUE(comes_up("Seed " + seeds[1]));
    const std::string second = saved();
    EXPECT_NE(second, first);
    EXPECT_TRUE(broken(second, 0, 0, 50, W).empty());
    undo_and_wait();

    ASSERT_NO_FATAL_FAILURE(generate_with(4321));
    EXPECT_EQ(saved(), first) << "the same seed made another arrangement";
    quit("Escape");
}

// "Check links" on map 1 with its grass meeting sand straight in columns 51 and 52: the boot log
// counts the squares the corners say are broken, Go to (G) shows the first, and the view outlines
// the broken squares there in red and no other.
TEST_F(TerrainGui, CheckLinksListsAndOutlinesTheBrokenSquares) {
    hard_edge();
    const std::string original = slurp(demo + "0001.map");
    const std::set<std::pair<int, int>> bad = broken(original);
    ASSERT_FALSE(bad.empty());
    start_editor();
    background();
    ASSERT_TRUE(click_opens_dialog(500 + 20, 364 + 6)) << "no list of the broken squares";
    EXPECT_NE(boot_log().find("Check links: " + std::to_string(bad.size()) + " squares are not allowed with a neighbour\n"),
              std::string::npos)
        << boot_log();
    // The list starts at the first square, 51,0: Go to centres the view on it (47, 0 at the top left).
    ASSERT_TRUE(opens_dialog([&] { key("g"); })) << "the list stayed";
    wait_screen_still();
    edh::Image img = screenshot();
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            EXPECT_EQ(red(pixel(img, 32 + 32 * c + 2, 72 + 32 * r + 16)), bad.count({47 + c, r}) == 1)
                << "square " << 47 + c << "," << r;
        }
    quit("Escape");
}

// Square 51,5 of map 1 alone selected, with the hard edge: grass to its north, sand to its east -
// no tile of the links fits both. Ctrl+G leaves the map as it was, the notice lists the square,
// and it is outlined.
TEST_F(TerrainGui, WithoutAnArrangementCtrlGChangesNothingAndShowsTheSquare) {
    hard_edge();
    const std::string original = slurp(demo + "0001.map");
    start_editor();
    background();
    ASSERT_NO_FATAL_FAILURE(view_at(47, 0));
    key_down("shift");
    click_at(cell_x(4), cell_y(5));
    key_up("shift");
    ASSERT_TRUE(comes_up("1 x 1")) << "no selection";
    ASSERT_TRUE(key_opens_dialog("ctrl+g")) << "no notice";
    ASSERT_TRUE(wait_log("1 could not be satisfied: 51,5\n")) << boot_log();
    EXPECT_NE(boot_log().find("fits 1 x 1 squares at 51,5;"), std::string::npos) << boot_log();
    EXPECT_EQ(boot_log().find("Terrain generated"), std::string::npos);
    answer("Return");
    wait_screen_still();
    edh::Image img = screenshot();
    EXPECT_TRUE(red(pixel(img, 32 + 32 * 4 + 2, 72 + 32 * 5 + 16))) << "the square is not outlined";
    EXPECT_FALSE(red(pixel(img, 32 + 32 * 3 + 2, 72 + 32 * 5 + 16)));
    EXPECT_EQ(saved(), original);
    quit("Escape");
}

}  // namespace
