// The selection held by the document, moving a layer's contents by a square and the flood fill,
// on the demo's map 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/ops.h"
#include "edit/select.h"
#include "edit/undo.h"
#include "support/support.h"
#include "tests/editor_undo/fixture.h"
#include "world/object.h"
#include "world/world.h"

namespace {

class Selection : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        sel_reset();
    }
    void TearDown() override {
        sel_reset();
        UndoTest::TearDown();
    }
    static std::vector<std::string> types(const std::vector<OBJECT*>& objs) {
        std::vector<std::string> t;
        for (OBJECT* o : objs) t.push_back(o->name);
        return t;
    }
    static void rect(int* x, int* y, int* w, int* h) { SEL_Rect(x, y, w, h); }
};

TEST_F(Selection, ARectangleIsClippedToTheMapAndHoldsTheObjectsStandingOnIt) {
    int x, y, w, h;
    SEL_Set(20, 16, 10, 10);   // corners in any order
    ASSERT_TRUE(SEL_Active());
    rect(&x, &y, &w, &h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 7);
    // The chest (not its contents) and the two barrels, in map order.
    EXPECT_EQ(types(SEL_Objects()), (std::vector<std::string>{"chest", "barrel", "barrel"}));
    SEL_Set(60, 60, 70, -5);
    rect(&x, &y, &w, &h);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 61);
    SEL_Set(64, 0, 70, 5);
    EXPECT_FALSE(SEL_Active());
    SEL_All();
    rect(&x, &y, &w, &h);
    EXPECT_EQ(w * h, 64 * 64);
    // Every object on a square: the 12 object blocks not inside another and the 8 decorations.
    EXPECT_EQ(SEL_Objects().size(), 12u + 8u);
    SEL_None();
    EXPECT_FALSE(SEL_Active());
    EXPECT_TRUE(SEL_Objects().empty());
    // Selecting is no change of the map.
    UN_Commit();
    EXPECT_EQ(UN_UndoCount(), 0);
}

TEST_F(Selection, AnObjectTakenInGrowsTheRectangleAndOneThatDiesLeavesTheSet) {
    OBJECT* guard = nullptr;
    for (OBJECT* o = GetObjectBase(15, 20); o; o = o->next)
        if (o->tag == 1) guard = o;
    ASSERT_NE(guard, nullptr);
    SEL_Set(12, 12, 13, 13);
    SEL_Toggle(guard);
    int x, y, w, h;
    rect(&x, &y, &w, &h);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 9);
    EXPECT_TRUE(SEL_Has(guard));
    EXPECT_EQ(types(SEL_Objects()), (std::vector<std::string>{"chest", "guard"}));
    SEL_Toggle(guard);
    EXPECT_FALSE(SEL_Has(guard));
    SEL_Toggle(guard);
    // Deleted: it leaves the set; its deletion undone, it stays out (the set is the designer's).
    OB_Remove(guard);
    EXPECT_FALSE(SEL_Has(guard));
    UN_Commit();
    ASSERT_TRUE(DOC_Undo());
    EXPECT_FALSE(SEL_Has(guard));
    // A new object selected, its creation undone and the step forgotten: the set never holds it.
    OBJECT* made = OB_New("barrel", 40, 10);
    UN_Commit();
    SEL_Toggle(made);
    EXPECT_TRUE(SEL_Has(made));
    ASSERT_TRUE(DOC_Undo());
    EXPECT_FALSE(SEL_Has(made));
    BG_Fill(0, 0, 1, 1, 2);  // a new step ends the undone one
    UN_Commit();
    EXPECT_EQ(SEL_Objects().size(), 1u);
}

// Moving by a square: the squares left behind become empty, a move that would leave the map is
// refused whole, objects keep their order on their new square.
TEST_F(Selection, AMoveByOneSquareStopsAtTheEdge) {
    LY_Fill(LAYER_ROOF, 0, 0, 64, 64, 0);
    LY_Fill(LAYER_ROOF, 1, 1, 2, 2, 3);
    LY_Paint(LAYER_ROOF, 2, 2, 1);
    EXPECT_EQ(SL_Move(MC_ROOF, 1, 1, 2, 2, {}, 1, 1), 1);
    const int want[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 3, 3}, {0, 0, 3, 1}};
    for (int yy = 0; yy < 4; yy++)
        for (int xx = 0; xx < 4; xx++) EXPECT_EQ(ReadRoof(xx, yy), want[yy][xx]) << xx << "," << yy;
    EXPECT_EQ(SL_Move(MC_ROOF, 0, 0, 4, 4, {}, -1, 0), 0);
    EXPECT_EQ(SL_Move(MC_ROOF, 60, 60, 4, 4, {}, 0, 1), 0);
    EXPECT_EQ(SL_Move(MC_ROOF, 2, 2, 2, 2, {}, 2, 0), 0);
    EXPECT_EQ(ReadRoof(3, 3), 1);

    OBJECT* a = OB_New("barrel", 63, 5);
    OBJECT* b = OB_New("potion", 63, 5);
    OBJECT* c = OB_New("cart", 62, 5);
    EXPECT_EQ(SL_Move(MC_OBJECTS, 0, 0, 0, 0, {c, a, b}, 1, 0), 0);
    EXPECT_EQ(c->x, 62);
    EXPECT_EQ(SL_Move(MC_OBJECTS, 0, 0, 0, 0, {c, a, b}, 0, 1), 1);
    EXPECT_EQ(chain(63, 6), (std::vector<OBJECT*>{a, b}));
    EXPECT_EQ(chain(62, 6), (std::vector<OBJECT*>{c}));
}

struct FloodCase {
    const char* name;
    const char* grid;      // 6 x 5, digits are tiles; the fill starts at (1, 1) with tile 7
    int bx, by, bw, bh;    // the rectangle it stays in
    long filled;
    const char* after;
};

TEST_F(Selection, TheFloodFillTakesTheSquaresJoinedSideBySide) {
    const FloodCase cases[] = {
        {"a ring keeps its inside", "000000"
                                    "011110"
                                    "010010"
                                    "011110"
                                    "000000",
         0, 0, 64, 64, 10, "000000"
                           "077770"
                           "070070"
                           "077770"
                           "000000"},
        {"corners do not join", "000000"
                                "010100"
                                "001000"
                                "010100"
                                "000000",
         0, 0, 64, 64, 1, "000000"
                          "070100"
                          "001000"
                          "010100"
                          "000000"},
        {"a snake, all of it", "000000"
                               "011110"
                               "000010"
                               "011110"
                               "010000",
         0, 0, 64, 64, 10, "000000"
                           "077770"
                           "000070"
                           "077770"
                           "070000"},
        {"inside the rectangle", "111111"
                                 "111111"
                                 "111111"
                                 "111111"
                                 "111111",
         1, 1, 3, 2, 6, "111111"
                        "177711"
                        "177711"
                        "111111"
                        "111111"},
        {"started outside the rectangle", "111111"
                                          "111111"
                                          "111111"
                                          "111111"
                                          "111111",
         2, 2, 3, 2, 0, "111111"
                        "111111"
                        "111111"
                        "111111"
                        "111111"},
    };
    for (const FloodCase& k : cases) {
        SCOPED_TRACE(k.name);
        BG_Fill(0, 0, 64, 64, 9);
        for (int i = 0; i < 30; i++) WriteMap(i % 6, i / 6, k.grid[i] - '0');
        UN_Commit();
        EXPECT_EQ(FL_Flood(MC_TILES, 1, 1, 7, k.bx, k.by, k.bw, k.bh), k.filled);
        std::string got;
        for (int i = 0; i < 30; i++) got += (char)('0' + ReadMap(i % 6, i / 6));
        EXPECT_EQ(got, k.after);
        EXPECT_EQ(ReadMap(6, 0), 9);
    }
    // The same value again fills nothing; off the map neither.
    EXPECT_EQ(FL_Flood(MC_TILES, 1, 1, 1, 0, 0, 64, 64), 0);
    EXPECT_EQ(FL_Flood(MC_TILES, 70, 1, 7, 0, 0, 64, 64), 0);
    // Roofs hold bytes: 256 is roof 0.
    LY_Fill(LAYER_ROOF, 0, 0, 64, 64, 2);
    EXPECT_EQ(FL_Flood(MC_ROOF, 0, 0, 256, 0, 0, 64, 64), 64 * 64);
    EXPECT_EQ(ReadRoof(63, 63), 0);
}

}  // namespace
