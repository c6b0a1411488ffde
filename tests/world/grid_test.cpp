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
    setTile(6, 3, TItot);  // the first number past the table
    EXPECT_EQ(&TIlist[0], GetTile(6, 3));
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

// A solid rectangle that starts past the window's edge covers nothing there: the object's size
// in the window is none, never a negative one.
TEST_F(Grid, ARectangleStartingPastTheWindowsEdgeCoversNothing) {
    tmpl("table")->solid_v = OBJAREA{12, 0, 2, 2};
    mapx = mapy = 0;
    VSW = VSH = 18;
    OBJECT* t = make("table", 21, 5);   // window column 31; the rectangle would start at 43
    EXPECT_EQ(0, t->w);
    EXPECT_GE(t->h, 0);
}

// A view of more than 18 x 18 squares (a larger screen, a zoom out): the grids grow with it, so
// that the whole view answers from them, to its last square and 4 beyond.
TEST_F(Grid, TheGridsGrowWithTheView) {
    tmpl("table")->solid_v = OBJAREA{0, 0, 2, 2};
    tmpl("table")->active_v = OBJAREA{0, 0, 6, 6};
    VSW = 28, VSH = 18;
    mapx = mapy = 0;
    OBJECT* corner = make("rock", 27, 17);   // the view's last square
    OBJECT* beyond = make("rock", 31, 21);   // 4 squares beyond it
    OBJECT* table = make("table", 25, 15);   // its active area reaches 6 squares
    EXPECT_EQ(solidmap.cols(), 28 + 14);
    EXPECT_EQ(solidmap.rows(), 32);
    EXPECT_EQ(corner, solidmap[37][27]);
    EXPECT_EQ(beyond, solidmap[41][31]);
    EXPECT_EQ(table, largemap[35 + 5][25 + 5]);
    EXPECT_EQ(1, isSolid(27, 17));
    EXPECT_EQ(table, GetObjectBase(26, 16)) << "the active area, from the view's grids";
    // Back to an 8 x 8 view: 32 x 32 again.
    VSW = VSH = 8;
    gen_largemap();
    EXPECT_EQ(solidmap.cols(), 32);
    EXPECT_EQ(largemap.rows(), 32);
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

// Placing, moving, taking and pocketing leave the window grids as a rebuild from scratch would,
// whether or not they rebuilt them: random steps over a map crowded around the view, with objects
// initialised and turned on their squares, the view moved and objects dying in between.
TEST_F(Grid, GridsAfterEveryMoveEqualAFreshRebuild) {
    const char* types[] = {"rock", "coin", "chest", "guard", "cart", "table", "flower", "lever"};
    unsigned seed = 7;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (unsigned)n);
    };
    std::vector<OBJECT*> placed;
    auto square = [&] {  // mostly around the view at (4, 4), sometimes anywhere on the 40 x 30 map
        if (next(4) == 0) return std::pair<int, int>{next(40), next(30)};
        return std::pair<int, int>{next(20), next(20)};
    };
    auto grids_match = [&](int step, const char* what) {
        std::vector<OBJECT*> solid(&solidmap[0][0], &solidmap[0][0] + WINDOW_SIZE * WINDOW_SIZE);
        std::vector<OBJECT*> large(&largemap[0][0], &largemap[0][0] + WINDOW_SIZE * WINDOW_SIZE);
        gen_largemap();
        for (int i = 0; i < WINDOW_SIZE * WINDOW_SIZE; i++) {
            ASSERT_EQ(solid[i], (&solidmap[0][0])[i]) << "step " << step << " " << what << " cell " << i;
            ASSERT_EQ(large[i], (&largemap[0][0])[i]) << "step " << step << " " << what << " cell " << i;
        }
    };
    mapx = mapy = 4;
    for (int step = 0; step < 1500; step++) {
        int op = placed.empty() ? 0 : next(10);
        auto [x, y] = square();
        const char* what = "";
        if (op <= 3) {
            OBJECT* o = OB_Alloc();
            OB_Init(o, types[next(8)]);
            MoveToMap(x, y, o);
            placed.push_back(o);
            what = "drop";
        } else if (op == 4) {
            OBJECT* o = placed[next((int)placed.size())];
            if (o->parent) continue;
            TransferObject(o, x, y);
            what = "move";
        } else if (op == 5) {
            // Changes that do not rebuild: a new identity or facing on the square, a death.
            OBJECT* o = placed[next((int)placed.size())];
            int k = next(3);
            if (k == 0) OB_Init(o, types[next(8)]);
            if (k == 1) OB_SetDir(o, next(4), 1);
            if (k == 2) CheckDepend(o);
            OBJECT* c = OB_Alloc();
            OB_Init(c, "coin");
            MoveToMap(x, y, c);  // the next drop rebuilds what they changed
            placed.push_back(c);
            what = "change, then drop";
        } else if (op == 6) {
            OBJECT* top = GetObject(x, y);
            OBJECT* bag = placed[next((int)placed.size())];
            if (!top || !bag->parent || top == bag) continue;
            TakeObject(x, y, bag);
            what = "take";
        } else if (op == 7) {
            OBJECT* o = placed[next((int)placed.size())];
            OBJECT* into = placed[next((int)placed.size())];
            if (o == into || o->parent || !(into->flags & IS_ON)) continue;
            MoveToPocket(o, into);
            what = "pocket";
        } else if (op == 8) {
            mapx = next(20);
            mapy = next(12);
            OBJECT* c = OB_Alloc();
            OB_Init(c, "coin");
            MoveToMap(x, y, c);
            placed.push_back(c);
            what = "view moved, then drop";
        } else {
            OBJECT* o = placed[next((int)placed.size())];
            if (o->parent || !(o->flags & IS_ON)) continue;
            TransferObject(o, o->x, o->y == 0 ? 1 : o->y - 1);
            what = "step";
        }
        ASSERT_NO_FATAL_FAILURE(grids_match(step, what));
    }
}

// A few squares of the view crowded with objects of every kind - large ones, solid ones, others,
// and shared decorations ending their chains - changed anywhere along their chains: the grids,
// and the sizes the grids give solid large objects, stay those of a rebuild from scratch.
TEST_F(Grid, CrowdedSquaresKeepTheGridsOfAFreshRebuild) {
    OBJECT* flower = tmpl("flower");
    flower->flags |= IS_DECOR | IS_SOLID;
    struct View {
        int vsw, vsh;
        int squares[4][2];
    };
    const View views[] = {{8, 8, {{3, 3}, {4, 3}, {3, 4}, {6, 5}}}, {26, 20, {{31, 25}, {30, 25}, {31, 24}, {27, 22}}}};
    for (const View& view : views) {
    SCOPED_TRACE("view " + std::to_string(view.vsw) + " x " + std::to_string(view.vsh));
    VSW = view.vsw;
    VSH = view.vsh;
    const char* types[] = {"rock", "coin", "cart", "table", "guard", "chest"};
    unsigned seed = 11;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (unsigned)n);
    };
    auto any_square = [&] { return view.squares[next(4)]; };
    OBJECT* bag = make("bag", 39, 29);   // outside the window
    std::vector<OBJECT*> placed;
    auto grids_match = [&](int step, const char* what) {
        const int cells = solidmap.cols() * solidmap.rows();
        std::vector<OBJECT*> solid(&solidmap[0][0], &solidmap[0][0] + cells);
        std::vector<OBJECT*> large(&largemap[0][0], &largemap[0][0] + cells);
        std::vector<std::pair<int, int>> sizes;
        for (OBJECT* o : placed) sizes.push_back({o->w, o->h});
        gen_largemap();
        ASSERT_EQ(cells, solidmap.cols() * solidmap.rows());
        for (int i = 0; i < cells; i++) {
            ASSERT_EQ(solid[i], (&solidmap[0][0])[i]) << "step " << step << " " << what << " cell " << i;
            ASSERT_EQ(large[i], (&largemap[0][0])[i]) << "step " << step << " " << what << " cell " << i;
        }
        for (size_t k = 0; k < placed.size(); k++) {
            if ((placed[k]->flags & IS_LARGE) && (placed[k]->flags & IS_SOLID) && !placed[k]->parent) {
                ASSERT_EQ(sizes[k], std::make_pair(placed[k]->w, placed[k]->h)) << "step " << step << " " << what;
            }
        }
    };
    mapx = mapy = 2;
    gen_largemap();
    if (view.vsw > 18) {
        EXPECT_EQ(solidmap.cols(), 40);
        EXPECT_EQ(solidmap.rows(), 34);
    }
    for (int step = 0; step < 3000; step++) {
        const int* sq = any_square();
        int op = placed.size() < 20 ? 0 : next(9);
        const char* what = "";
        if (op <= 2) {
            OBJECT* o = OB_Alloc();
            OB_Init(o, types[next(6)]);
            MoveToMap(sq[0], sq[1], o);   // in front of a decoration that ends the square
            placed.push_back(o);
            what = "drop";
        } else if (op == 3) {
            if (!GetRawObjectBase(sq[0], sq[1]) || isDecor(sq[0], sq[1])) {
                OBJECT* d = OB_Decor("flower");
                ForceDropObject(sq[0], sq[1], d);
            }
            what = "decoration";
        } else if (op == 4) {   // out of any place in its chain, into the bag
            OBJECT* o = placed[next((int)placed.size())];
            if (o->parent) continue;
            TransferToPocket(o, bag);
            what = "into the bag";
        } else if (op == 5) {   // back out of the bag
            OBJECT* o = bag->pocket;
            if (!o) continue;
            ForceFromPocket(o, bag, sq[0], sq[1]);
            what = "out of the bag";
        } else if (op == 6) {
            OBJECT* o = placed[next((int)placed.size())];
            if (o->parent) continue;
            TransferObject(o, sq[0], sq[1]);
            what = "move";
        } else if (op == 7) {   // turned or made anew where it stands, then another one drops
            OBJECT* o = placed[next((int)placed.size())];
            if (next(2))
                OB_SetDir(o, next(4), 1);
            else if (!o->pocket)
                OB_Init(o, types[next(6)]);
            OBJECT* c = OB_Alloc();
            OB_Init(c, "coin");
            MoveToMap(sq[0], sq[1], c);
            placed.push_back(c);
            what = "change, then drop";
        } else {
            size_t k = (size_t)next((int)placed.size());
            OBJECT* o = placed[k];
            if (o->parent || o->pocket) continue;
            DestroyObject(o);
            placed.erase(placed.begin() + (long)k);
            OBJECT* c = OB_Alloc();
            OB_Init(c, "coin");
            MoveToMap(sq[0], sq[1], c);   // (a destruction leaves the grids to the next drop)
            placed.push_back(c);
            what = "destroy, then drop";
        }
        ASSERT_NO_FATAL_FAILURE(grids_match(step, what));
    }
    EXPECT_GT(chain(view.squares[0][0], view.squares[0][1]).size(), 40u);
    }
}
