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

// The fewest squares, and the nearest: painted into one terrain, each tile needs exactly its
// ring of edges (and water the sand beyond them), nothing more.
TEST_F(Terrain, ARepairChangesTheFewestSquaresAndTheNearest) {
    struct Case {
        const char* ground;
        const char* paint;
        int repairs;   // all of them within `reach`
        int reach;
    };
    const Case cases[] = {
        {"grass", "sand", 8, 1},   {"grass", "water", 24, 2}, {"sand", "water", 8, 1},
        {"water", "grass", 24, 2}, {"grass", "grass", 0, 0},  {"grass", "gs_1", 3, 1},
    };
    for (const Case& c : cases) {
        fill_map(t(c.ground));
        TerrainStroke stroke;
        ASSERT_EQ(TR_Paint(&stroke, 20, 15, t(c.paint)), 1) << c.paint << " on " << c.ground;
        EXPECT_EQ(stroke.repairs, c.repairs) << c.paint << " on " << c.ground;
        int changed = 0;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++)
                if ((x != 20 || y != 15) && tile(x, y) != t(c.ground)) {
                    changed++;
                    EXPECT_LE(std::max(std::abs(x - 20), std::abs(y - 15)), c.reach) << c.paint << " at " << x << "," << y;
                }
        EXPECT_EQ(changed, c.repairs);
        EXPECT_EQ(breaks(), "") << c.paint << " on " << c.ground;
    }
}

// On terrain the generator made, a square painted with each terrain: every link kept, and each
// square the repair changed is needed - given its old tile back alone, it breaks a link.
TEST_F(Terrain, ARepairChangesNoSquareItCouldHaveKept) {
    ASSERT_EQ(TR_Generate(0, 0, 40, 30, 99, nullptr), 1);
    const std::vector<int> base = tiles();
    int repaired = 0;
    for (const char* paint : {"water", "sand", "grass", "sw_12"})
        for (int y = 4; y < 30; y += 7)
            for (int x = 3; x < 40; x += 9) {
                for (int i = 0; i < 40 * 30; i++) curmap->tiles[i] = (uint16_t)base[(size_t)i];
                TerrainStroke stroke;
                if (!TR_Paint(&stroke, x, y, t(paint))) continue;
                repaired++;
                ASSERT_EQ(breaks(x - 4, y - 4, 9, 9), "") << paint << " at " << x << "," << y;
                for (int yy = 0; yy < 30; yy++)
                    for (int xx = 0; xx < 40; xx++) {
                        int now = tile(xx, yy), was = base[(size_t)(xx + yy * 40)];
                        if ((xx == x && yy == y) || now == was) continue;
                        ASSERT_LE(std::max(std::abs(xx - x), std::abs(yy - y)), TR_REACH);
                        set_tile(xx, yy, was);
                        EXPECT_NE(breaks(xx, yy, 1, 1), "")
                            << paint << " at " << x << "," << y << ": " << xx << "," << yy << " changed needlessly";
                        set_tile(xx, yy, now);
                    }
            }
    EXPECT_GT(repaired, 60) << "most squares should be repairable";
}

// Beside terrain that breaks the links itself (water straight against grass, 4 squares from the
// painted square) no ring fits what lies beyond: the squares within the reach are still made to
// fit each other and the stroke, the fewest links beyond them are left broken, and those squares
// are listed and logged.
TEST_F(Terrain, BesideBrokenTerrainTheReachFitsItselfAndTheBreaksAreListed) {
    // Water from column 24 on straight against grass; sand painted at 22,15, so that the edge runs
    // across the reach (columns 19 to 25) and out of it at both ends.
    fill_map(t("grass"));
    for (int y = 0; y < 30; y++)
        for (int x = 24; x < 40; x++) set_tile(x, y, t("water"));
    const std::vector<int> before = tiles();
    const int px = 22, py = 15;
    auto inside = [&](int x, int y) { return std::abs(x - px) <= TR_REACH && std::abs(y - py) <= TR_REACH; };
    TerrainStroke stroke;
    ASSERT_EQ(TR_Paint(&stroke, px, py, t("sand")), 1);
    EXPECT_EQ(tile(px, py), t("sand"));
    EXPECT_GT(stroke.repairs, 0);
    // Inside the reach every pair is allowed (pairs with the squares beyond are not asked for).
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            for (int d = 0; d < 8; d++) {
                int nx = x + TR_DX[d], ny = y + TR_DY[d];
                if (!inside(x, y) || !inside(nx, ny)) continue;
                EXPECT_TRUE(terrain_set::meets(*corners(tile(x, y)), d, *corners(tile(nx, ny))))
                    << x << "," << y << " " << TR_DirName(d);
            }
    std::vector<int> after = tiles();
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            if (!inside(x, y)) {
                ASSERT_EQ(after[(size_t)(x + y * 40)], before[(size_t)(x + y * 40)]) << x << "," << y;
            }
    // The squares of the reach that break a link are those listed.
    std::set<int> expected;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            if (inside(x, y) && breaks(x, y, 1, 1) != "") expected.insert(x + y * 40);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(stroke.broken, expected);
    EXPECT_NE(boot_log().find("Terrain: the squares within 3 of 22,15 cannot all fit the squares beyond them: "),
              std::string::npos)
        << boot_log();
}

// The broken squares follow the stroke: lava breaks with everything, grass painted over it in
// the same stroke mends it, and the list empties.
TEST_F(Terrain, TheBrokenSquaresOfAStrokeFollowItsLaterSquares) {
    fill_map(t("grass"));
    TerrainStroke stroke;
    EXPECT_EQ(TR_Paint(&stroke, 10, 10, t("lava")), 0);
    EXPECT_EQ(stroke.broken.size(), 9u);
    EXPECT_EQ(stroke.unrepaired, 1);
    EXPECT_EQ(TR_Paint(&stroke, 11, 10, t("water")), 0) << "water cannot stand beside lava";
    EXPECT_EQ(tile(10, 10), t("lava")) << "a square of the stroke was changed";
    EXPECT_EQ(TR_Paint(&stroke, 10, 10, t("grass")), 0) << "grass cannot stand beside the water painted";
    EXPECT_EQ(TR_Paint(&stroke, 11, 10, t("sand")), 0) << "sand cannot stand beside the grass painted";
    EXPECT_EQ(TR_Paint(&stroke, 11, 10, t("grass")), 1);
    EXPECT_TRUE(stroke.broken.empty());
    EXPECT_EQ(breaks(), "");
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

// Every square of the rectangle is generated, to its last column and row: a block of grass in the
// sand, generated, meets the sand all round.
TEST_F(Terrain, GeneratingReachesEverySquareOfTheRectangle) {
    fill_map(t("sand"));
    for (int y = 3; y <= 8; y++)
        for (int x = 10; x <= 16; x++) set_tile(x, y, t("grass"));
    ASSERT_NE(breaks(9, 2, 9, 8), "");
    ASSERT_EQ(TR_Generate(10, 3, 7, 6, 99, nullptr), 1);
    EXPECT_EQ(breaks(9, 2, 9, 8), "");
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

TEST_F(Terrain, TheCheckListsEverySquareOfABrokenPairOnceWithItsFirstBadNeighbour) {
    fill_map(t("grass"));
    EXPECT_TRUE(TR_CheckLines().empty());
    set_tile(5, 5, t("water"));
    std::vector<TerrainFault> faults;
    TR_Check(0, 0, 40, 30, &faults);
    // Water at 5,5 breaks with all eight grass neighbours: each of the nine squares once, in rows.
    std::vector<std::pair<int, int>> at;
    for (const TerrainFault& f : faults) at.push_back({f.x, f.y});
    const std::vector<std::pair<int, int>> expected = {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {5, 5},
                                                       {6, 5}, {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(at, expected);
    // Each names its first bad neighbour: east first, west only when east is good.
    struct Want {
        int x, y, dir;
    };
    for (const Want& w : {Want{5, 5, TL_E}, Want{4, 5, TL_E}, Want{6, 5, TL_W}, Want{6, 6, TL_NW}, Want{5, 4, TL_S}})
        for (const TerrainFault& f : faults)
            if (f.x == w.x && f.y == w.y) {
                EXPECT_EQ(f.dir, w.dir) << w.x << "," << w.y;
            }
    // The project check's lines.
    const std::vector<std::string> lines = TR_CheckLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4], "tile links: square 5,5 (tile 'water') and its east neighbour (tile 'grass') have no allowed link");
    EXPECT_EQ(lines[8],
              "tile links: square 6,6 (tile 'grass') and its north-west neighbour (tile 'water') have no allowed link");
    // A square of rock (no link) breaks nothing, not even beside lava (which allows nothing).
    fill_map(t("rock"));
    set_tile(3, 3, t("lava"));
    EXPECT_TRUE(TR_CheckLines().empty());
}

TEST_F(Terrain, TheCheckLinesStopAtTheLimitWithACount) {
    // Water and grass in columns: every square breaks with its east or west neighbour.
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++) set_tile(x, y, x % 2 ? t("water") : t("grass"));
    const std::vector<std::string> lines = TR_CheckLines();
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[99], "tile links: square 19,2 (tile 'water') and its east neighbour (tile 'grass') have no allowed link");
    EXPECT_EQ(lines[100], "tile links: 1100 more squares have no allowed link with a neighbour");
    EXPECT_EQ(TR_CheckLines(1199).back(), "tile links: 1 more square has no allowed link with a neighbour");
    EXPECT_EQ(TR_CheckLines(1200).size(), 1200u);
}

}  // namespace
