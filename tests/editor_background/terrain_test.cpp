// The terrain tools of the Background mode on the demo's map 1, through the real toolkit on memory
// bitmaps: T and the chooser, the brush's clicks and strokes (checked by the corners the demo's
// tile names spell, not by the links), what turns it off, the outlines and the boot log after a
// stroke that leaves links broken, Ctrl+G and Ctrl+Shift+G with their seeds in the toolbar, and
// "Check links".
#include <allegro.h>

#include <set>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/select.h"
#include "edit/terrain.h"
#include "edit/undo.h"
#include "editor/background.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "editor/terrainview.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "tests/common/editor_fixture.h"
#include "tests/edit/terrain_set.h"
#include "world/world.h"

namespace {

using edtest::kEnter;
using edtest::kEsc;
using edtest::key_of;

constexpr int kTab = (KEY_TAB << 8) | 9;

// The corners of a demo tile from its name: grass, sand and water, or four letters of g, s and w
// (north-west, north-east, south-west, south-east); false for a tile of no terrain.
bool corners_of(const char* name, terrain_set::Tile* out) {
    std::string n = name ? name : "";
    if (n == "grass") n = "gggg";
    if (n == "sand") n = "ssss";
    if (n == "water") n = "wwww";
    if (n.size() != 4 || n.find_first_not_of("gsw") != std::string::npos) return false;
    auto terrain = [](char c) { return c == 'g' ? terrain_set::G : c == 's' ? terrain_set::S : terrain_set::W; };
    *out = {n, terrain(n[0]), terrain(n[1]), terrain(n[2]), terrain(n[3])};
    return true;
}

std::vector<int> keys(const std::string& text) {
    std::vector<int> v;
    for (char c : text) v.push_back(key_of(c));
    return v;
}

class TerrainView : public edtest::EditorTest {
protected:
    void SetUp() override {
        keys_show_as_pressed = reading_past_keys_allowed = false;
        ASSERT_NO_FATAL_FAILURE(EditorTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(copy_demo("ed_terrain_view"));
        ASSERT_NO_FATAL_FAILURE(load_map(1));
        sel_reset();
        watch_undo();
        BG_GoFocal();
        ASSERT_EQ(focus, FOCUS_BACKGROUND);
    }
    void TearDown() override {
        sel_reset();
        EditorTest::TearDown();
    }
    int t(const char* name) const { return tile_number(name); }
    // T, then the keys typed into the chooser.
    void choose(const std::vector<int>& typed) {
        type(typed);
        key(KEY_T);
    }
    // The view at square (x, y) in its top-left corner.
    void view_at(int x, int y) {
        mapx = x;
        mapy = y;
        BG_Redraw();
    }
    // A stroke of the left button through the view cells given (one dispatch step each, the
    // button held), then let go.
    void stroke(const std::vector<std::pair<int, int>>& cells) {
        for (auto [c, r] : cells) click(cell_x(c), cell_y(r), 1);
        hover(cell_x(cells.back().first), cell_y(cells.back().second));
        DOC_Step();
    }
    // The hard edge the demo's map 1 had before its shores were blended: grass straight against
    // sand in columns 51 and 52 (the blended map has the grass-to-sand edge tile "gsgs" in column
    // 51), laid on the map as loaded.
    void hard_edge() {
        for (int y = 0; y < curmap->height; y++)
            if (tile(51, y) == t("gsgs")) curmap->tiles[51 + y * curmap->width] = (uint16_t)t("grass");
    }
    // The first pair of neighbouring terrain squares whose corners do not meet, both squares inside
    // the rectangle (x0, y0, w, h); "" when there is none.
    std::string breaks(int x0, int y0, int w, int h) const {
        for (int y = std::max(0, y0); y < std::min(y0 + h, curmap->height); y++)
            for (int x = std::max(0, x0); x < std::min(x0 + w, curmap->width); x++) {
                terrain_set::Tile a, b;
                if (!corners_of(TIlist[tile(x, y)].name, &a)) continue;
                for (int d = 0; d < 8; d++) {
                    int nx = x + TR_DX[d], ny = y + TR_DY[d];
                    if (nx < x0 || ny < y0 || nx >= x0 + w || ny >= y0 + h || !DOC_OnMap(nx, ny)) continue;
                    if (corners_of(TIlist[tile(nx, ny)].name, &b) && !terrain_set::meets(a, d, b))
                        return std::to_string(x) + "," + std::to_string(y) + " " + a.name + " " + TR_DirName(d) +
                               " " + b.name;
                }
            }
        return "";
    }
    std::vector<int> tiles() const {
        return std::vector<int>(curmap->tiles, curmap->tiles + curmap->width * curmap->height);
    }
    // Whether `text` is on the back buffer at (tx, ty) in the colour: the pixels of that colour
    // over its cells are exactly those of the text in the 8 x 8 font.
    bool shows(int tx, int ty, const std::string& text, int colour) const {
        int w = 8 * (int)text.size();
        BITMAP* ref = create_bitmap(w, 8);
        clear_to_color(ref, colour == 0 ? 1 : 0);
        textout_ex(ref, font, text.c_str(), 0, 0, colour, -1);
        bool same = true;
        for (int j = 0; j < 8 && same; j++)
            for (int i = 0; i < w && same; i++) same = (getpixel(ref, i, j) == colour) == (back(tx + i, ty + j) == colour);
        destroy_bitmap(ref);
        return same;
    }
    // The terrain line of the panel: the text, or nothing on it.
    bool line_shows(const std::string& text) const { return shows(384, 260, text, VHG_WHITE); }
    bool line_empty() const { return count(384, 260, 252, 9, VHG_WHITE) == 0; }
    // The red outline of view cell (c, r).
    bool outlined(int c, int r) const { return back(32 + 32 * c + 2, 72 + 32 * r + 16) == makecol(255, 0, 0); }
};

TEST_F(TerrainView, TChoosesATerrainTypedAheadAndEscTurnsTheBrushOff) {
    EXPECT_EQ(TV_Link(), 0);
    EXPECT_TRUE(line_empty());
    // "WA" and Tab complete to WATER; Enter takes it.
    std::vector<int> typed = keys("wa");
    typed.push_back(kTab);
    typed.push_back(kEnter);
    choose(typed);
    ASSERT_EQ(TV_Link(), getnum4tilelink("water"));
    EXPECT_TRUE(line_shows("Terrain: water"));
    // T again starts at the brush's terrain: Enter keeps it; another is typed whole.
    choose({kEnter});
    EXPECT_EQ(TV_Link(), getnum4tilelink("water"));
    std::vector<int> sand = keys("sand");
    sand.push_back(kEnter);
    choose(sand);
    EXPECT_EQ(TV_Link(), getnum4tilelink("sand"));
    EXPECT_TRUE(line_shows("Terrain: sand"));
    choose({kEsc});
    EXPECT_EQ(TV_Link(), 0);
    EXPECT_TRUE(line_empty());
}

TEST_F(TerrainView, AStrokePaintsAPondWithItsShoreAndATileFromTheStripEndsTheBrush) {
    view_at(35, 2);
    const std::vector<int> before = tiles();
    std::vector<int> water = keys("water");
    water.push_back(kEnter);
    choose(water);
    stroke({{3, 3}, {4, 3}, {5, 4}});
    for (auto [x, y] : std::vector<std::pair<int, int>>{{38, 5}, {39, 5}, {40, 6}})
        EXPECT_EQ(tile(x, y), t("water")) << x << "," << y;
    EXPECT_EQ(breaks(30, 0, 20, 20), "");
    // Sand between the water and the grass, nothing farther than 3 squares from the stroke.
    EXPECT_NE(tile(37, 5), t("grass"));
    EXPECT_NE(tile(41, 6), t("grass"));
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            if (x < 35 || x > 43 || y < 2 || y > 9) {
                ASSERT_EQ(tile(x, y), before[(size_t)(x + y * 64)]) << x << "," << y;
            }
    EXPECT_TRUE(SV_MarkedSquares().empty());
    EXPECT_EQ(UN_UndoCount(), 1) << "the stroke is one step";
    // A tile chosen from the strip for the left button ends the brush: the left button paints it.
    click(slot_x(2), 416, 1);
    EXPECT_EQ(TV_Link(), 0);
    EXPECT_TRUE(line_empty());
    click(cell_x(7), cell_y(7));
    hover(cell_x(7), cell_y(7));
    EXPECT_EQ(tile(42, 9), 2);
}

// Beside a hard edge of grass against sand (columns 51 and 52) the brush makes the edge a shore
// within its reach; where the edge leaves the reach the links stay broken: those squares are
// outlined, the boot log says so, and the next stroke takes the outlines away.
TEST_F(TerrainView, BrokenSquaresAfterAStrokeAreOutlinedUntilTheNext) {
    hard_edge();
    view_at(47, 0);
    std::vector<int> sand = keys("sand");
    sand.push_back(kEnter);
    choose(sand);
    stroke({{2, 2}, {2, 3}, {2, 4}});
    EXPECT_EQ(breaks(46, 0, 10, 8), "") << "inside the reach";
    const std::vector<int>& marks = SV_MarkedSquares();
    ASSERT_FALSE(marks.empty());
    std::vector<TerrainFault> faults;
    TR_Check(46, 0, 10, 8, &faults);
    std::set<int> broken;
    for (const TerrainFault& f : faults) broken.insert(f.x + f.y * 64);
    EXPECT_EQ(std::set<int>(marks.begin(), marks.end()), broken);
    for (int sq : marks) EXPECT_TRUE(outlined(sq % 64 - 47, sq / 64)) << sq % 64 << "," << sq / 64;
    EXPECT_NE(boot_log().find("Terrain: 2 squares break the tile links after the stroke: 51,7 52,7\n"), std::string::npos)
        << boot_log();
    // The next stroke, far from the edge, keeps every link: no outline is left.
    stroke({{0, 6}});
    EXPECT_TRUE(SV_MarkedSquares().empty());
    EXPECT_FALSE(outlined(4, 7));
}

TEST_F(TerrainView, CtrlGGeneratesTheSelectionWithASeedShownAndCtrlShiftGMakesItAgain) {
    view_at(35, 2);
    const std::vector<int> before = tiles();
    SEL_Set(36, 3, 45, 10);
    TV_SeedFrom(1234);
    key(KEY_G, KB_CTRL_FLAG);
    DOC_Step();
    EXPECT_NE(boot_log().find("Terrain generated with seed 1234\n"), std::string::npos);
    EXPECT_TRUE(shows(392 + (140 - 8 * 9) / 2, 17, "Seed 1234", VHG_BLACK)) << "the seed under the selection's size";
    EXPECT_TRUE(shows(392 + (140 - 8 * 6) / 2, 8, "10 x 8", VHG_BLACK));
    const std::vector<int> first = tiles();
    EXPECT_NE(first, before);
    EXPECT_EQ(breaks(30, 0, 20, 20), "");
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            if (x < 36 || x > 45 || y < 3 || y > 10) {
                ASSERT_EQ(tile(x, y), before[(size_t)(x + y * 64)]) << x << "," << y;
            }
    EXPECT_EQ(UN_UndoCount(), 1);
    // Ctrl+G again: a new seed, another arrangement.
    key(KEY_G, KB_CTRL_FLAG);
    DOC_Step();
    EXPECT_NE(TV_LastSeed(), 1234u);
    EXPECT_NE(tiles(), first);
    EXPECT_NE(boot_log().find("Terrain generated with seed " + std::to_string(TV_LastSeed()) + "\n"), std::string::npos);
    EXPECT_EQ(breaks(30, 0, 20, 20), "");
    // Ctrl+Shift+G with 1234 typed: the first arrangement again.
    std::vector<int> seed = keys("1234");
    seed.push_back(kEnter);
    type(seed);
    key(KEY_G, KB_CTRL_FLAG | KB_SHIFT_FLAG);
    DOC_Step();
    EXPECT_EQ(tiles(), first);
    EXPECT_EQ(UN_UndoCount(), 3);
    // Undone, the map is as it was.
    while (UN_Undo()) {
    }
    EXPECT_EQ(tiles(), before);
    // Cancelled, nothing is generated.
    type({kEsc});
    key(KEY_G, KB_CTRL_FLAG | KB_SHIFT_FLAG);
    DOC_Step();
    EXPECT_EQ(tiles(), before);
}

// The stone inside the demo's wall has no tile link: nothing to generate there, and a notice says
// why.
TEST_F(TerrainView, CtrlGOnSquaresWithoutLinksSaysSo) {
    const std::vector<int> before = tiles();
    SEL_Set(12, 12, 14, 14);
    answer({true});
    key(KEY_G, KB_CTRL_FLAG);
    DOC_Step();
    EXPECT_EQ(alerts(), std::vector<edtest::Alert>{edtest::notice("None of these squares has a tile with a tile link:",
                                                                    "generating changes only such squares.")});
    EXPECT_EQ(tiles(), before);
    EXPECT_EQ(UN_UndoCount(), 0);
    EXPECT_EQ(boot_log().find("Terrain generated"), std::string::npos);
}

TEST_F(TerrainView, WithoutASelectionCtrlGGeneratesTheView) {
    view_at(2, 34);
    const std::vector<int> before = tiles();
    key(KEY_G, KB_CTRL_FLAG);
    DOC_Step();
    EXPECT_EQ(breaks(0, 28, 20, 20), "");
    int changed = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            bool in_view = x >= 2 && x < 2 + VSW && y >= 34 && y < 34 + VSH;
            if (!in_view) {
                ASSERT_EQ(tile(x, y), before[(size_t)(x + y * 64)]) << x << "," << y;
            }
            changed += in_view && tile(x, y) != before[(size_t)(x + y * 64)];
        }
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(shows(392 + (140 - 8 * (5 + (int)std::to_string(TV_LastSeed()).size())) / 2, 13,
                      "Seed " + std::to_string(TV_LastSeed()), VHG_BLACK))
        << "the seed alone, in the middle of the box";
}

}  // namespace
