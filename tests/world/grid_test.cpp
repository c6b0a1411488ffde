// Tile queries and the window grids.
#include "fixture.h"

#include "editor/editor.h"

namespace {

class Grid : public World {};

TEST_F(Grid, SquareWithoutATileReadsAsTheFirstTile) {
    setTile(3, 3, NO_TILE);
    EXPECT_EQ(&TIlist[0], GetTile(3, 3));
    EXPECT_EQ(0, isSolid(3, 3));
    TIlist[0].flags = IS_SOLID;
    EXPECT_EQ(1, isSolid(3, 3));
    setTile(4, 3, T_WALL);
    EXPECT_EQ(&TIlist[T_WALL], GetTile(4, 3));
    setTile(5, 3, 999);  // a number the tile table lacks
    EXPECT_EQ(&TIlist[0], GetTile(5, 3));
    // Off the map there is no tile: the row after must not answer for it.
    TIlist[0].flags = 0;
    setTile(0, 1, T_WALL);
    setTile(39, 0, T_WALL);
    EXPECT_EQ(0, isSolid(40, 0));
    EXPECT_EQ(0, isSolid(-1, 1));
    EXPECT_EQ(1, isSolid(0, 1));
}

TEST_F(Grid, SolidityInsideTheViewComesFromTheWindow) {
    OBJECT* in = make("rock", 2, 2);      // in the 8 x 8 view at (0, 0)
    OBJECT* out = make("rock", 20, 20);   // outside it
    EXPECT_EQ(in, solidmap[12][12]);
    EXPECT_EQ(1, isSolid(2, 2));
    EXPECT_EQ(1, isSolid(20, 20));
    // The view answers from the window as it was at the last rebuild ...
    in->flags &= ~IS_ON;
    out->flags &= ~IS_ON;
    EXPECT_EQ(1, isSolid(2, 2));
    EXPECT_EQ(0, isSolid(20, 20));
    gen_largemap();
    EXPECT_EQ(0, isSolid(2, 2));
    EXPECT_EQ(0, isSolid(3, 3));
}

TEST_F(Grid, LargeSolidObjectUsesTheRectangleOfItsFacing) {
    mapx = mapy = 10;
    OBJECT* cart = make("cart", 12, 12);  // window square (12, 12)
    struct Case {
        int dir;
        int w, h;  // rectangle in squares
    } cases[] = {{NORTH, 1, 2}, {SOUTH, 1, 2}, {EAST, 3, 1}, {WEST, 3, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(1, OB_SetDir(cart, c.dir, 1));
        gen_largemap();
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 4; j++) {
                bool inside = i < c.w && j < c.h;
                EXPECT_EQ(inside ? cart : nullptr, solidmap[12 + i][12 + j]) << c.dir << " " << i << "," << j;
                EXPECT_EQ(inside ? cart : nullptr, largemap[12 + i][12 + j]) << c.dir << " " << i << "," << j;
            }
        EXPECT_EQ(c.w * 32, cart->w);
        EXPECT_EQ(c.h * 32, cart->h);
        EXPECT_EQ(1, isSolid(12 + c.w - 1, 12 + c.h - 1));
    }
}

TEST_F(Grid, TheWindowFollowsTheViewToTheMapsEdge) {
    mapx = 32;  // the view's last column is the map's last (39)
    mapy = 22;
    OBJECT* r = make("rock", 39, 29);
    EXPECT_EQ(r, solidmap[39 - 32 + 10][29 - 22 + 10]);
    EXPECT_EQ(1, isSolid(39, 29));
    // Objects up to 10 squares left of and above the view reach it, and none beyond.
    OBJECT* near = make("rock", 22, 12);
    OBJECT* far = make("rock", 21, 12);
    EXPECT_EQ(near, solidmap[0][0]);
    (void)far;
    int count = 0;
    for (auto& col : solidmap)
        for (OBJECT* o : col) count += o != nullptr;
    EXPECT_EQ(2, count);
}

TEST_F(Grid, RectanglesAreCutAtTheWindowsEdge) {
    tmpl("table")->solid_v = OBJAREA{0, 0, 6, 6};
    tmpl("table")->active_v = OBJAREA{2, 0, 8, 2};
    mapx = mapy = 0;
    VSW = VSH = 18;  // window column 31 is map column 21
    OBJECT* t = make("table", 19, 18);
    EXPECT_EQ(3 * 32, t->w);
    EXPECT_EQ(4 * 32, t->h);
    EXPECT_EQ(t, solidmap[31][31]);
    EXPECT_EQ(t, largemap[31][28]);
    EXPECT_EQ(t, largemap[30][30]);        // the solid rectangle is in both grids ...
    EXPECT_EQ(nullptr, largemap[29][28]);  // ... but the own square is cleared: not active
}

// A view larger than the window: the rebuild stays inside the grids.
TEST_F(Grid, OversizedViewNeverWritesPastTheGrids) {
    VSW = VSH = 30;
    mapx = mapy = 0;
    for (int x = 0; x < 40; x++)
        for (int y = 0; y < 30; y++) make("rock", x, y);
    for (auto& col : largemap)
        for (OBJECT* o : col) ASSERT_EQ(nullptr, o);
    EXPECT_EQ(GetRawObjectBase(21, 21), solidmap[31][31]);
    EXPECT_EQ(1, isSolid(29, 29));  // beyond the window: from the chain
    EXPECT_EQ(GetObjectBase(25, 25), GetRawObjectBase(25, 25));
}

}  // namespace
