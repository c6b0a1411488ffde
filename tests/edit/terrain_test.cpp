// Terrain from tile links: the brush's repairs and the generator on maps with and without links,
// checked by the corners the links were made from (not by the solver's own rules); the same map
// and stroke (or seed) give the same tiles; squares without links are never changed; undo gives
// the map back.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/terrain.h"
#include "edit/undo.h"
#include "resources/resources.h"
#include "tests/common/editor_fixture.h"
#include "tests/common/files.h"
#include "tests/edit/terrain_set.h"
#include "world/world.h"

namespace {

using terrain_set::Tile;

class Terrain : public edtest::EditorTest {
protected:
    std::vector<Tile> set = terrain_set::tiles();

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditorTest::SetUp());
        std::string text =
            "SECTION: sprites\n"
            "plain plain.cel\n"
            "SECTION: sequences\n"
            "quickname plain_s plain\n"
            "SECTION: tiles\n";
        for (const Tile& t : set) text += "name " + t.name + "\nsequence plain_s\n";
        // A tile without a link, and one whose link allows no neighbour at all.
        text += "name rock\nsequence plain_s\nname lava\nsequence plain_s\n";
        text += "SECTION: tilelink\n" + terrain_set::links(set) + "name lava\n    tile lava\n";
        text += "SECTION: characters\n" + edtest::template_text("box", "plain_s");
        ASSERT_NO_FATAL_FAILURE(
            make_project("ed_terrain", "ter", text, {{"plain.cel", edtest::cel_colour(32, 32, 0, 40, 0)}}));
        ASSERT_NO_FATAL_FAILURE(load_at(16, 40, 30));
        TR_Forget();
    }

    int t(const char* name) const { return tile_number(name); }
    // The corners of a map tile, or null for a tile of no terrain (rock, lava).
    const Tile* corners(int tile) const {
        for (const Tile& s : set)
            if (tile_number(s.name.c_str()) == tile) return &s;
        return nullptr;
    }
    // Every pair of neighbouring terrain squares of the rectangle (and with its neighbours) meets.
    std::string breaks(int x0 = 0, int y0 = 0, int w = 1 << 20, int h = 1 << 20) const {
        static const int dx[8] = {0, 0, 1, -1, 1, -1, 1, -1}, dy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
        for (int y = std::max(0, y0); y < std::min(y0 + h, curmap->height); y++)
            for (int x = std::max(0, x0); x < std::min(x0 + w, curmap->width); x++) {
                const Tile* a = corners(tile(x, y));
                if (!a) continue;
                for (int d = 0; d < 8; d++) {
                    int nx = x + dx[d], ny = y + dy[d];
                    if (nx < 0 || ny < 0 || nx >= curmap->width || ny >= curmap->height) continue;
                    const Tile* b = corners(tile(nx, ny));
                    if (b && !terrain_set::meets(*a, d, *b))
                        return std::to_string(x) + "," + std::to_string(y) + " " + a->name + " / " + b->name;
                }
            }
        return "";
    }
    std::vector<int> tiles() const {
        std::vector<int> v;
        for (int y = 0; y < curmap->height; y++)
            for (int x = 0; x < curmap->width; x++) v.push_back(tile(x, y));
        return v;
    }
};

TEST_F(Terrain, TheRulesAreTheLinks) {
    EXPECT_TRUE(TR_HasLinks(t("grass")));
    EXPECT_FALSE(TR_HasLinks(t("rock")));
    EXPECT_TRUE(TR_HasLinks(t("lava")));
    for (const Tile& a : set)
        for (int d = 0; d < 8; d++)
            for (const Tile& b : set)
                ASSERT_EQ(TR_Allowed(t(a.name.c_str()), d, t(b.name.c_str())) != 0, terrain_set::meets(a, d, b))
                    << a.name << " " << TR_DirName(d) << " " << b.name;
    // A tile without a link constrains nothing; lava allows nothing.
    EXPECT_TRUE(TR_Allowed(t("rock"), TL_E, t("water")));
    EXPECT_FALSE(TR_Allowed(t("lava"), TL_E, t("lava")));
}

TEST_F(Terrain, TheBrushPaintsAPondWithAShoreAndChangesOnlyNearSquares) {
    fill_map(t("grass"));
    watch_undo();
    const std::vector<int> before = tiles();
    TerrainStroke stroke;
    // A stroke of three squares of water.
    for (int x : {18, 19, 20}) ASSERT_EQ(TR_Paint(&stroke, x, 15, t("water")), 1);
    UN_Commit();
    EXPECT_EQ(breaks(), "");
    for (int x : {18, 19, 20}) EXPECT_EQ(tile(x, 15), t("water"));
    EXPECT_GT(stroke.repairs, 0);
    EXPECT_TRUE(stroke.broken.empty());
    for (int y = 0; y < curmap->height; y++)
        for (int x = 0; x < curmap->width; x++)
            if (std::max(std::max(18 - x, x - 20), std::abs(y - 15)) > TR_REACH) {
                ASSERT_EQ(tile(x, y), t("grass")) << x << "," << y << " changed, too far from the stroke";
            }
    // Sand between the water and the grass: no water tile touches grass.
    EXPECT_NE(tile(17, 15), t("grass"));
    // The whole stroke with its repairs is one step.
    EXPECT_EQ(UN_UndoCount(), 1);
    const std::vector<int> painted = tiles();
    ASSERT_TRUE(UN_Undo());
    EXPECT_EQ(tiles(), before);
    // The same map and stroke give the same squares.
    TerrainStroke again;
    for (int x : {18, 19, 20}) TR_Paint(&again, x, 15, t("water"));
    EXPECT_EQ(tiles(), painted);
}

TEST_F(Terrain, SquaresWithoutLinksAreNeverChanged) {
    fill_map(t("grass"));
    // Rock all around the painted square.
    for (int y = 13; y <= 17; y++)
        for (int x = 13; x <= 17; x++)
            if (x == 13 || x == 17 || y == 13 || y == 17) {
                set_tile(x, y, t("rock"));
            }
    TerrainStroke stroke;
    TR_Paint(&stroke, 15, 15, t("sand"));
    for (int y = 13; y <= 17; y++)
        for (int x = 13; x <= 17; x++)
            if (x == 13 || x == 17 || y == 13 || y == 17) {
                EXPECT_EQ(tile(x, y), t("rock")) << x << "," << y;
            }
    EXPECT_EQ(breaks(), "");
    std::vector<int> unsatisfied;
    ASSERT_EQ(TR_Generate(10, 10, 12, 12, 7, &unsatisfied), 1);
    for (int y = 13; y <= 17; y++)
        for (int x = 13; x <= 17; x++)
            if (x == 13 || x == 17 || y == 13 || y == 17) {
                EXPECT_EQ(tile(x, y), t("rock")) << x << "," << y;
            }
    EXPECT_EQ(breaks(), "");
}

TEST_F(Terrain, WithoutAnAllowedArrangementOnlyTheSquareIsPaintedAndTheBreaksAreListed) {
    fill_map(t("grass"));
    TerrainStroke stroke;
    EXPECT_EQ(TR_Paint(&stroke, 10, 10, t("lava")), 0);
    EXPECT_EQ(tile(10, 10), t("lava"));
    EXPECT_EQ(tile(9, 10), t("grass"));
    EXPECT_EQ(stroke.repairs, 0);
    std::set<int> broken(stroke.broken.begin(), stroke.broken.end());
    EXPECT_TRUE(broken.count(10 + 10 * 40));
    EXPECT_TRUE(broken.count(11 + 10 * 40));
    EXPECT_NE(boot_log().find("Terrain: no allowed arrangement within 3 squares of 10,10"), std::string::npos);
}

TEST_F(Terrain, GeneratingFillsARectangleThatFitsItsSurroundingsUnderASeed) {
    // Sand to the west, grass to the east: the rectangle between them (the map's height) must
    // meet both.
    fill_map(t("grass"));
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 5; x++) set_tile(x, y, t("sand"));
    std::vector<int> unsatisfied;
    watch_undo();
    const std::vector<int> before = tiles();
    ASSERT_EQ(TR_Generate(5, 0, 30, 30, 1234, &unsatisfied), 1);
    UN_Commit();
    EXPECT_TRUE(unsatisfied.empty());
    EXPECT_EQ(breaks(), "");
    const std::vector<int> first = tiles();
    std::set<int> used(first.begin(), first.end());
    EXPECT_GT(used.size(), 3u) << "hardly any variety";
    ASSERT_TRUE(UN_Undo());
    EXPECT_EQ(tiles(), before);
    ASSERT_EQ(TR_Generate(5, 0, 30, 30, 1234, &unsatisfied), 1);
    EXPECT_EQ(tiles(), first) << "the same seed gave another arrangement";
    UN_Commit();
    ASSERT_TRUE(UN_Undo());
    ASSERT_EQ(TR_Generate(5, 0, 30, 30, 1235, &unsatisfied), 1);
    EXPECT_NE(tiles(), first) << "another seed gave the same arrangement";
    EXPECT_EQ(breaks(), "");
}

TEST_F(Terrain, WithoutAnArrangementGeneratingChangesNothingAndNamesTheSquares) {
    fill_map(t("grass"));
    for (int y = 9; y <= 13; y++)
        for (int x = 9; x <= 13; x++) set_tile(x, y, t("lava"));
    for (int y = 10; y <= 12; y++)
        for (int x = 10; x <= 12; x++) set_tile(x, y, t("grass"));
    const std::vector<int> before = tiles();
    std::vector<int> unsatisfied;
    EXPECT_EQ(TR_Generate(10, 10, 3, 3, 5, &unsatisfied), 0);
    EXPECT_EQ(tiles(), before);
    ASSERT_FALSE(unsatisfied.empty());
    for (int sq : unsatisfied) {
        EXPECT_GE(sq % 40, 10);
        EXPECT_LE(sq % 40, 12);
    }
}

TEST_F(Terrain, TheCheckListsEachSquareOnceWithItsFirstBadNeighbour) {
    fill_map(t("grass"));
    EXPECT_TRUE([] {
        std::vector<TerrainFault> f;
        TR_Check(0, 0, 40, 30, &f);
        return f.empty();
    }());
    set_tile(5, 5, t("water"));
    std::vector<TerrainFault> faults;
    TR_Check(0, 0, 40, 30, &faults);
    // Water at 5,5 breaks with all eight grass neighbours: the four before it report it, 5,5
    // itself reports its east neighbour.
    std::set<std::pair<int, int>> at;
    for (const TerrainFault& f : faults) at.insert({f.x, f.y});
    EXPECT_EQ(at.size(), faults.size()) << "a square reported twice";
    EXPECT_TRUE(at.count({5, 5}));
    EXPECT_TRUE(at.count({4, 4}));
    EXPECT_TRUE(at.count({6, 4}));
    EXPECT_FALSE(at.count({6, 6}));
    for (const TerrainFault& f : faults)
        if (f.x == 5 && f.y == 5) {
            EXPECT_EQ(f.dir, TL_E);
            EXPECT_EQ(f.tile, t("water"));
            EXPECT_EQ(f.other, t("grass"));
        }
}

}  // namespace
