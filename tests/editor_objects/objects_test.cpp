// The Objects mode's operations on a real loaded project: placing, picking and dragging, the item
// editor, cut/copy/paste, clearing, uprooting, the random fill, tags, finding and the map check.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "editor/properties.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/editor_objects/fixture.h"
#include "world/object.h"
#include "world/world.h"

namespace {

// Gives the readkey value of each character in order, the form in which the tests hand keystrokes
// to type().
std::vector<int> chars(const std::string& s) {
    std::vector<int> v;
    for (char c : s) v.push_back(ObjectsTest::key(c));
    return v;
}

// The Enter at the end confirms the name typed into a chooser; without it the chooser would still
// be waiting for a key.
std::vector<int> with_enter(const std::string& s) {
    std::vector<int> v = chars(s);
    v.push_back(ObjectsTest::kEnter);
    return v;
}

using Placing = ObjectsTest;

// Follows the chain of settings through successive quick inserts: from a picked object to a new
// one, from that one to the next, and then the case where the selection has another template than
// the current type.
TEST_F(Placing, QuickInsertCopiesThePickedObjectsSettings) {
    OBJECT* first = put("barrel", 3, 3);
    strcpy(first->personalname, "Bob");
    strcpy(first->funcs->use, "openit");
    first->stats->hp = 42;
    OBJECT* owner = put("box", 9, 9);
    // The owner is set so that the test can show it is left out when the other settings are
    // copied.
    first->stats->owner = owner;
    OB_SetDir(first, EAST, 1);

    // Picking does more than select: it also makes the object's type and direction the current
    // ones, and OB_QuickInsert works from those.
    point_at(3, 3);
    OB_Pick();
    ASSERT_EQ(objsel, first);
    EXPECT_STREQ(ob_curtype, "barrel");
    EXPECT_EQ(ob_curdir, EAST);
    EXPECT_EQ(dragflag, 2);

    point_at(5, 6);
    OB_QuickInsert();
    OBJECT* placed = objsel;
    ASSERT_NE(placed, first);
    ASSERT_EQ(chain(5, 6), std::vector<OBJECT*>{placed});
    EXPECT_STREQ(placed->name, "barrel");
    EXPECT_STREQ(placed->personalname, "Bob");
    EXPECT_STREQ(placed->funcs->use, "openit");
    // puse points at a name buffer inside a funcs record. Copying the record as it is would leave
    // the new object's pointer aimed at the first object's buffer, so it has to be set again after
    // the copy.
    EXPECT_EQ(placed->funcs->puse, placed->funcs->use) << "name pointers aimed at the new record";
    EXPECT_EQ(placed->stats->hp, 42);
    EXPECT_EQ(placed->stats->owner, nullptr) << "the new object keeps its own owner";
    EXPECT_EQ(placed->curdir, EAST);

    // The next one copies the one just placed.
    strcpy(placed->personalname, "Ann");
    // A quick insert leaves the new object selected, so the second one takes its settings from
    // placed and not from first, which still says "Bob".
    point_at(6, 6);
    OB_QuickInsert();
    EXPECT_STREQ(objsel->personalname, "Ann");

    // Selected an object of another template, the next one has its own template's values.
    OBJECT* box = put("box", 8, 8);
    strcpy(box->personalname, "Crate");
    strcpy(box->funcs->use, "openit");
    box->stats->hp = 99;
    // Assigning objsel directly bypasses OB_Pick, so ob_curtype is still "barrel" while the
    // selection is a box. That mismatch is the case under test: settings are copied between
    // objects of the same template.
    objsel = box;
    point_at(7, 6);
    OB_QuickInsert();
    OBJECT* plain = objsel;
    ASSERT_NE(plain, box);
    EXPECT_STREQ(plain->name, "barrel");
    EXPECT_STREQ(plain->personalname, "");
    EXPECT_STREQ(plain->funcs->use, CHlist[getnum4char("barrel")].funcs->use);
    // The 7 is the barrel's hp in the fixture's script; 99 here would mean the box's stats had
    // been copied, and 42 would mean an earlier barrel's had.
    EXPECT_EQ(plain->stats->hp, 7) << "the template's";

    // A pointer outside the view places nothing.
    int before = live_objects();
    ::x = 300, ::y = 100;
    OB_QuickInsert();
    EXPECT_EQ(live_objects(), before);
}

// With no current type a quick insert asks for one and ignores the pointer. The view starts at (2,
// 3) and is 8 squares wide and high, so its centre is 2 + 4, 3 + 4, which is square (6, 7),
// although the pointer is on the view's first square.
TEST_F(Placing, QuickInsertWithoutTypeIsTheSlowInsert) {
    mapx = 2, mapy = 3;
    OBJECT* chosen = put("box", 1, 1);
    objsel = chosen;
    int before = live_objects();
    // The keys are queued before the call because the chooser reads them while OB_QuickInsert is
    // running.
    type({kEsc});  // the type chooser, cancelled: nothing is made
    point_at(0, 0);
    OB_QuickInsert();
    EXPECT_EQ(live_objects(), before);
    EXPECT_TRUE(chain(6, 7).empty());
    EXPECT_EQ(objsel, chosen) << "the selection stays";

    type({kEnter});  // the chooser starts at the first template
    OB_QuickInsert();
    ASSERT_NE(objsel, chosen);
    EXPECT_EQ(chain(6, 7), std::vector<OBJECT*>{objsel}) << "at the view's centre";
    EXPECT_STREQ(objsel->name, CHlist[0].name);
    // form must be the sequence of the direction the object faces, looked up through the
    // template's dir table.
    EXPECT_EQ(objsel->form, &SQlist[CHlist[0].dir[objsel->curdir]]);
    EXPECT_EQ(objsel->stats->hp, CHlist[0].stats->hp) << "filled from its template";
}

// Choosing another type in the item editor turns the same object into that type and fills its
// pocket from the template's contents list. The pointer o therefore stays valid throughout.
TEST_F(Placing, ItemEditorGivesTypeAndInitialContents) {
    OBJECT* o = put("box", 4, 4);
    objsel = o;
    type(with_enter("chest"));
    OB_Edit();
    EXPECT_STREQ(o->name, "chest") << "the template's own spelling, not the chooser's upper case";
    // The current type takes the chooser's capitals while the object takes the template's name, so
    // comparisons with ob_curtype must not depend on case.
    EXPECT_STREQ(ob_curtype, "CHEST");
    std::vector<OBJECT*> in = pocket(o);
    ASSERT_EQ(in.size(), 2u);
    // Each went in first, so the later one leads.
    EXPECT_STREQ(in[0]->name, "barrel");
    // The script lists box before barrel. Each new item goes to the head of the pocket, so the box
    // is pushed back to second place.
    EXPECT_STREQ(in[1]->name, "box");
    for (OBJECT* i : in) {
        EXPECT_EQ(i->parent, o);
        EXPECT_EQ(i->curdir, SOUTH);
    }
    // Its own type again changes nothing: the contents stay, and nothing is asked.
    o->stats->hp = 9;
    type(with_enter("chest"));
    OB_Edit();
    EXPECT_EQ(pocket(o), in);
    EXPECT_EQ(o->stats->hp, 9);

    // Cancelled: nothing changes.
    type({kEsc});
    OB_Edit();
    EXPECT_STREQ(o->name, "chest");
    EXPECT_EQ(pocket(o), in);
}

// An object placed through the chooser starts with a quantity of one, whatever amount its template
// gives.
TEST_F(Placing, SlowInsertOfAQuantityItemHoldsOne) {
    type(with_enter("coin"));
    OB_SlowInsert();
    ASSERT_NE(objsel, nullptr);
    EXPECT_STREQ(objsel->name, "coin");
    EXPECT_EQ(objsel->stats->quantity, 1) << "the template says 5";
}

TEST_F(Placing, ContentsNamingAnUnknownTemplateAreLeftOut) {
    OBJECT* chest = put("chest", 1, 1);
    // The first of the chest's two names is replaced by one that matches no template. The second,
    // barrel, must still be added, so one bad name does not end the loop over the contents.
    strcpy(chest->funcs->contents[0], "nosuchthing");
    int before = live_objects();
    OB_AddContents(chest);
    EXPECT_EQ(pocket(chest).size(), 1u);
    EXPECT_EQ(live_objects(), before + 1);
    EXPECT_EQ(curmap->anchor->next, nullptr) << "nothing left lying on the anchor chain";
}

using Picking = ObjectsTest;

// The big picture is 70 x 40 pixels, which needs 3 x 2 squares of 32. Picking it by an inner
// square records the offset from the pointer to its origin, and later moves add that offset so the
// object does not jump.
TEST_F(Picking, DragMovesTheSelectionAndALargeObjectKeepsItsOffset) {
    OBJECT* big = put("big", 2, 2);  // 3 x 2 squares
    ASSERT_TRUE(big->flags & IS_LARGE);
    point_at(3, 2);  // its second column
    OB_Pick();
    ASSERT_EQ(objsel, big);
    // The origin is at column 2 and the pointer at column 3, so the offset is 2 - 3 = -1; the rows
    // agree, which gives 0.
    EXPECT_EQ(ob_dx, -1);
    EXPECT_EQ(ob_dy, 0);
    // dragflag is still 2 from the first pick, so this call moves the selection and does not pick
    // again. The new origin is 6 - 1 = 5 in x and 5 + 0 = 5 in y.
    point_at(6, 5);  // still held: a drag
    OB_Pick();
    EXPECT_EQ(big->x, 5);
    EXPECT_EQ(big->y, 5);
    EXPECT_EQ(dragflag, 2);

    // Right click moves it too; the offset never takes it off the map.
    point_at(0, 0);
    // With the offset of -1 the origin would land on column -1, so it is held at 0.
    OB_MoveThere();
    EXPECT_EQ(big->x, 0);
    EXPECT_EQ(big->y, 0);
}

// A pick on an empty square drops the earlier selection and leaves dragflag at 0, so moving the
// pointer on does not start a drag.
TEST_F(Picking, PickOnAnEmptySquareClearsTheSelection) {
    objsel = put("box", 1, 1);
    point_at(5, 5);
    OB_Pick();
    EXPECT_EQ(objsel, nullptr);
    EXPECT_EQ(dragflag, 0);
}

TEST_F(Picking, TopObjectIsPicked) {
    put("box", 1, 1);
    // An object put down later lies above the earlier ones on its square, so the barrel covers the
    // box.
    OBJECT* top = put("barrel", 1, 1);
    SelectObj(1, 1);
    EXPECT_EQ(objsel, top);
}

TEST_F(Picking, ScrollingStaysInsideTheMap) {
    // The map is 20 squares wide and high and the view shows 8, so the largest origin is 20 - 8 =
    // 12 on either axis. The cases pair steps that have room, such as 11 to 12, with steps at an
    // edge that must change nothing.
    struct Case {
        void (*move)();
        int x0, y0, x1, y1;
    } cases[] = {{OB_up, 0, 0, 0, 0}, {OB_left, 0, 5, 0, 5}, {OB_right, 11, 0, 12, 0},
                 {OB_right, 12, 0, 12, 0}, {OB_down, 0, 12, 0, 12}, {OB_down, 3, 4, 3, 5}};
    for (const Case& c : cases) {
        mapx = c.x0, mapy = c.y0;
        c.move();
        EXPECT_EQ(mapx, c.x1);
        EXPECT_EQ(mapy, c.y1);
    }
}

TEST_F(Picking, TurningChangesSequenceAndCurrentDirection) {
    OBJECT* o = put("barrel", 1, 1);
    objsel = o;
    OB_Turn(NORTH);
    EXPECT_EQ(o->curdir, NORTH);
    // Turning has to update form together with curdir, since form holds the sequence that belongs
    // to the direction.
    EXPECT_EQ(o->form, &SQlist[o->dir[NORTH]]);
    // Makes sure the two directions really have different sequences; if they were equal, the check
    // of form above would pass without a change.
    EXPECT_NE(o->dir[NORTH], o->dir[SOUTH]);
    EXPECT_EQ(ob_curdir, NORTH);
}

using CutAndPaste = ObjectsTest;

// A cut moves the objects themselves into cutbag, each remembered by its position in the view, so
// a paste at another view origin puts the same pointers back. The objects on a shared square must
// keep their order from bottom to top.
TEST_F(CutAndPaste, CutMovesTheViewAndPasteRestoresEachSquaresOrder) {
    OBJECT* a = put("box", 1, 2);
    OBJECT* b = put("barrel", 1, 2);
    OBJECT* c = put("chest", 7, 7);
    OBJECT* inside = put_in("coin", c);
    OBJECT* outside = put("box", 8, 8);  // beyond the 8 x 8 view
    OB_CutView();
    EXPECT_TRUE(chain(1, 2).empty());
    EXPECT_TRUE(chain(7, 7).empty());
    EXPECT_EQ(chain(8, 8), std::vector<OBJECT*>{outside});
    // The bag holds a, b and c directly. The coin stays in the chest's pocket and is not counted
    // here.
    EXPECT_EQ(pocket(cutbag).size(), 3u);
    // The bag's tag tells a cut from a copy: 0 means a paste hands over the objects, 1 that it
    // makes new copies and keeps the bag filled.
    EXPECT_EQ(cutbag->tag, 0);

    // The new origin shifts each square by (10, 11): (1, 2) becomes (11, 13) and (7, 7) becomes
    // (17, 18).
    mapx = 10, mapy = 11;
    OB_PasteView();
    EXPECT_EQ(chain(11, 13), (std::vector<OBJECT*>{a, b}));
    EXPECT_EQ(chain(17, 18), std::vector<OBJECT*>{c});
    EXPECT_EQ(c->pocket, inside);
    EXPECT_EQ(inside->x, 17) << "contents follow their container";
    EXPECT_EQ(inside->y, 18);
    EXPECT_EQ(cutbag->pocket, nullptr);
    int check_objects = 0, check_large = 0;
    EXPECT_EQ(OB_CheckMap(&check_objects, &check_large), 1);
    // The three pasted objects and the one at (8, 8) make four; the coin in the chest is not part
    // of the count.
    EXPECT_EQ(check_objects, 4);

    // A second paste has nothing left: it only logs.
    OB_PasteView();
    EXPECT_EQ(chain(11, 13).size(), 2u);
    EXPECT_NE(log().find("Paste: Nothing in pocket\n"), std::string::npos);
}

// A copy leaves the originals on the map and fills the bag with duplicates, and each paste
// duplicates those once more. Two pastes of a two-object square therefore give four separate
// objects.
TEST_F(CutAndPaste, CopyPastesIndependentCopiesWithoutContents) {
    OBJECT* a = put("box", 0, 0);
    OBJECT* b = put("chest", 0, 0);
    put_in("coin", b);
    a->tag = 9;
    OB_CopyView();
    EXPECT_EQ(cutbag->tag, 1);
    EXPECT_EQ(chain(0, 0), (std::vector<OBJECT*>{a, b})) << "copying leaves the view alone";

    mapx = 5, mapy = 6;
    OB_PasteView();
    OB_PasteView();
    std::vector<OBJECT*> pasted = chain(5, 6);
    ASSERT_EQ(pasted.size(), 4u);
    for (int i = 0; i < 4; i++) {
        // Each paste adds box and then chest on top of what is there, so even places hold boxes
        // and odd places chests.
        EXPECT_STREQ(pasted[i]->name, i % 2 ? "chest" : "box") << i;
        EXPECT_EQ(pasted[i]->pocket, nullptr) << "copied without contents";
        EXPECT_NE(pasted[i], a);
        EXPECT_NE(pasted[i], b);
    }
    EXPECT_NE(pasted[0], pasted[2]);
    // Entries 0 and 2 are the boxes of the first and second paste. They need their own stats
    // records, or the change of hp below would show up in both.
    EXPECT_NE(pasted[0]->stats, pasted[2]->stats);
    pasted[0]->stats->hp = 1234;
    EXPECT_NE(pasted[2]->stats->hp, 1234);
    EXPECT_EQ(pocket(cutbag).size(), 2u) << "the bag keeps its copies for further pastes";
}

TEST_F(CutAndPaste, ClearEmptiesOnlyTheView) {
    put("box", 0, 0);
    OBJECT* chest = put("chest", 7, 7);
    put_in("coin", chest);
    // Column 8 is the first one outside a view that starts at 0, which makes this the nearest
    // object that must survive.
    OBJECT* far = put("box", 8, 0);
    objsel = chest;
    OB_ClearView();
    EXPECT_TRUE(chain(0, 0).empty());
    EXPECT_TRUE(chain(7, 7).empty());
    EXPECT_EQ(chain(8, 0), std::vector<OBJECT*>{far});
    // The selected chest was destroyed, so the selection has to be dropped as well, or objsel
    // would point at freed memory.
    EXPECT_EQ(objsel, nullptr);
    // The coin went with its chest; had it been put down on the map or left without a parent, the
    // count would be higher.
    EXPECT_EQ(live_objects(), 1);
}

// A crowded square goes in one pass: the meter moves with every object, references to any of them
// (contents included) are dropped, references to survivors kept, and no content is put down anywhere.
TEST_F(CutAndPaste, ClearOfACrowdedSquareMovesTheMeterWithEachObject) {
    // A static can be used in the hook's lambda without a capture. It outlives the test, so it is
    // cleared before use.
    static std::vector<double> shown;
    shown.clear();
    OB_MeterHook = [](double f) { shown.push_back(f); };
    mapx = mapy = 4;
    std::vector<OBJECT*> crowd;
    OBJECT* coin = nullptr;
    for (int i = 0; i < 300; i++) {
        OBJECT* o = put(i % 10 ? "box" : "chest", 6, 6);
        // One object in ten is a chest holding a coin, so 30 of the 300 have contents. After the
        // loop coin is the one inside the last chest, crowd[290].
        if (i % 10 == 0) coin = put_in("coin", o);
        crowd.push_back(o);
    }
    OBJECT* far = put("box", 1, 1);
    OBJECT* other = put("barrel", 2, 1);
    // far lies outside the view, which starts at (4, 4), and refers to a crowd member, to a coin
    // inside a chest and to another survivor. Only the reference to the survivor may remain after
    // the clear.
    far->target = crowd[7];
    far->enemy = other;
    far->stats->owner = coin;
    // The first entry aims at a crowd member and must be freed; the second aims at a survivor and
    // must stay as it is.
    OB_ScheduleToWrite(far)[0] = SCHEDULE{0, 8, 0, "wander", 0, crowd[150]};
    OB_ScheduleToWrite(far)[1] = SCHEDULE{0, 9, 0, "wander", 0, other};
    OB_ClearView();
    // The hook is removed directly after the call so that later operations do not report to this
    // test's list.
    OB_MeterHook = nullptr;

    EXPECT_TRUE(chain(6, 6).empty());
    EXPECT_EQ(live_objects(), 2);
    EXPECT_TRUE(chain(0, 0).empty()) << "contents are freed with their container, never put down";
    EXPECT_EQ(far->target, nullptr);
    EXPECT_EQ(far->stats->owner, nullptr);
    EXPECT_EQ(far->schedule[0].hour, SCHEDULE_FREE);
    EXPECT_EQ(far->enemy, other);
    EXPECT_EQ(far->schedule[1].target, other);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 1.0);
    for (size_t i = 1; i < shown.size(); i++) ASSERT_GE(shown[i], shown[i - 1]) << i;
    std::vector<double> steps(shown);
    // The values never fall, so equal ones stand next to each other and unique leaves each
    // distinct value once. At least 300 of them means the meter did not jump over objects.
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    EXPECT_GE(steps.size(), 300u) << "one step of the meter for each object";
}

using MapWide = ObjectsTest;

// Squares with NO_TILE, the random tile, lose all that lies on them, including contents nested two
// deep: the coin sits in a chest inside another chest. The box at (5, 4) stands on an ordinary
// tile and must survive without its reference to the dead chest.
TEST_F(MapWide, UprootRemovesEverythingAboveRandomTilesWithTheirContents) {
    set_tile(4, 4, NO_TILE);
    put("box", 4, 4);
    OBJECT* chest = put("chest", 4, 4);
    OBJECT* inner = put_in("chest", chest);
    put_in("coin", inner);
    put("barrel", 4, 4);
    OBJECT* keep = put("box", 5, 4);
    keep->stats->owner = chest;
    objsel = chest;
    OB_UprootMap();
    EXPECT_TRUE(chain(4, 4).empty());
    EXPECT_EQ(live_objects(), 1);
    int n = 0;
    // Walks the master list itself, so that dead objects still waiting on it would be counted too.
    for (OBJLIST* l = MasterList; l; l = l->next) n++;
    EXPECT_EQ(n, 1) << "the dead objects are freed";
    EXPECT_EQ(keep->stats->owner, nullptr);
    EXPECT_EQ(objsel, nullptr);
    // Both are back at 0 when the call returns, so the mass removal leaves no special deletion
    // state behind for later calls.
    EXPECT_EQ(NoDeps, 0);
    EXPECT_EQ(pending_delete, 0);
}

// At a density of 100 chance plays no part, so exact results can be checked. Each free random
// square gets one object of the current type and its tile becomes 0, while a random square under a
// solid object keeps both its tile and its object.
TEST_F(MapWide, RandomFillAtFullDensityCoversEveryFreeRandomTile) {
    for (int i = 0; i < 5; i++) set_tile(2 + i, 9, NO_TILE);
    set_tile(15, 15, NO_TILE);  // outside the view
    set_tile(3, 1, NO_TILE);
    put("rock", 3, 1);  // solid: left alone
    // Called after the rock is in place and before the fill, so that the large map is built from
    // the finished layout.
    gen_largemap();
    strcpy(ob_curtype, "coin");
    OB_RandomFillMap(100);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(tile(2 + i, 9), 0);
        ASSERT_EQ(chain(2 + i, 9).size(), 1u);
        EXPECT_STREQ(chain(2 + i, 9)[0]->name, "coin");
    }
    EXPECT_EQ(tile(15, 15), 0);
    EXPECT_EQ(chain(15, 15).size(), 1u);
    EXPECT_EQ(tile(3, 1), NO_TILE);
    EXPECT_EQ(chain(3, 1).size(), 1u);
    // Five coins in row 9, one at (15, 15) and the rock make seven.
    EXPECT_EQ(live_objects(), 7);
}

// The free tag is the smallest number from 0 upwards that no object uses. Negative tags and
// duplicates do not disturb the search: with 5, -4, 0, 1, 2, 2 the numbers 0 to 2 are taken, so
// the answer is 3.
TEST_F(MapWide, NextFreeTag) {
    struct Case {
        std::vector<int> tags;
        int free;
    } cases[] = {{{}, 0}, {{0, 1, 3}, 2}, {{1, 2}, 0}, {{5, -4, 0, 1, 2, 2}, 3}};
    for (const Case& c : cases) {
        std::vector<OBJECT*> made;
        for (size_t i = 0; i < c.tags.size(); i++) {
            made.push_back(put("box", (int)i, 0));
            made.back()->tag = c.tags[i];
        }
        EXPECT_EQ(OB_FreeTag(), c.free) << c.tags.size();
        // The objects must go before the next case, or their tags would count as used there too.
        for (OBJECT* o : made) DestroyObject(o);
    }
}

// A find centres the view by taking 4 from the object's position and then holds the origin within
// the map. For (19, 10) that gives 15, cut to the limit of 12, and 6, which needs no change.
TEST_F(MapWide, FindByTypeInTheLastColumnKeepsTheViewInsideTheMap) {
    put("box", 2, 2);
    OBJECT* target = put("barrel", 19, 10);
    // The name is matched without regard to case, as the choosers deliver it in capitals.
    EXPECT_EQ(OB_FindType("BARREL"), target);
    EXPECT_EQ(OB_FindType("coin"), nullptr);

    type(with_enter("barrel"));
    OB_Find();
    EXPECT_EQ(objsel, target);
    EXPECT_EQ(mapx, 12) << "19 - 4 would show columns beyond the map";
    EXPECT_EQ(mapy, 6);
}

TEST_F(MapWide, MapCheckFindsMisplacedObjectsAndCountsLargeOnes) {
    put("box", 1, 1);
    OBJECT* big = put("big", 3, 3);
    put("big", 5, 5);
    int objects = 0, large = 0;
    EXPECT_EQ(OB_CheckMap(&objects, &large), 1);
    EXPECT_EQ(objects, 3);
    EXPECT_EQ(large, 2);
    // Changes the coordinate without moving the object, which stays on the chain of square (3, 3).
    // The check compares the two and returns 0 for the mismatch.
    big->x = 4;
    EXPECT_EQ(OB_CheckMap(&objects, &large), 0);
}

}  // namespace

namespace {

using Panel = ObjectsTest;

TEST_F(Panel, FieldsShowTheSelection) {
    OBJECT* owner = put("box", 9, 9);
    OBJECT* o = put("barrel", 3, 5);
    o->tag = 12;
    strcpy(o->personalname, "Bob");
    o->stats->owner = owner;
    OB_SetDir(o, WEST, 1);
    objsel = o;
    // Set to 1 beforehand so that the 0 below shows OB_GoFocal leaving pocket editing.
    editpocket = 1;
    OB_GoFocal();
    EXPECT_EQ(focus, FOCUS_OBJECTS);
    EXPECT_EQ(editpocket, 0);
    EXPECT_EQ(EdUpdateFunc, nullptr);
    // Labels are filled up with spaces to a fixed width, here 9 characters, so that a shorter
    // value overwrites all of a longer one drawn before it. The names below are filled up to 32.
    EXPECT_EQ(label_at(420, 432), "12       ");
    EXPECT_EQ(label_at(324, 296), "3     ");
    EXPECT_EQ(label_at(424, 296), "5     ");
    EXPECT_EQ(label_at(400, 256), "barrel          ");
    EXPECT_EQ(label_at(32, 360), "Bob" + std::string(29, ' '));
    // The owner is a box without a personal name, so the panel falls back to this text.
    EXPECT_EQ(label_at(32, 400), "nameless owner!" + std::string(17, ' '));
    EXPECT_EQ(label_at(32, 440), "-" + std::string(31, ' '));
    // Finds a button by its screen position among the controls in use and returns its state, or -1
    // if none is there.
    auto state_at = [](int cx, int cy) {
        for (int i = 0; i < IG_Size(); i++) {
            IG_BUTTON* b = IG_Control(i);
            if (b && (b->flags & IG_INUSE) && b->x == cx && b->y == cy) return (int)b->state;
        }
        return -1;
    };
    EXPECT_EQ(state_at(580, 289), IG_SELECTED) << "the west tab";
    EXPECT_NE(state_at(598, 274), IG_SELECTED);

    // Without an owner it belongs to everyone; turning moves the selected tab.
    o->stats->owner = nullptr;
    OB_Turn(NORTH);
    // The owner was cleared directly in the record, so the panel has to be refreshed before its
    // label is read.
    OB_Update();
    EXPECT_EQ(label_at(32, 400), "everyone" + std::string(24, ' '));
    EXPECT_EQ(state_at(598, 274), IG_SELECTED);
    EXPECT_NE(state_at(580, 289), IG_SELECTED);
}

}  // namespace

namespace {

using Chooser = ObjectsTest;

// The preview is a blue field of 256 x 256 pixels, from (300, 100) to (555, 355). The sample at
// (556, 356) keeps the colour the screen was cleared to, which shows that nothing is drawn past
// the corner.
TEST_F(Chooser, ThumbShowsTheTemplatesFirstPictureOrNotFound) {
    clear_to_color(swapscreen, makecol(1, 2, 3));
    OB_Thumb(300, 100, "nosuch");
    EXPECT_EQ(getpixel(swapscreen, 300, 100), VHG_BLUE);
    EXPECT_EQ(getpixel(swapscreen, 555, 355), VHG_BLUE);
    EXPECT_EQ(getpixel(swapscreen, 556, 356), makecol(1, 2, 3));
    int white = 0;
    // The text has 9 characters of 8 x 8 pixels, so it is looked for in a strip 72 pixels wide and
    // 8 high. Counting white pixels avoids depending on the exact shape of the letters.
    for (int yy = 132; yy < 140; yy++)
        for (int xx = 304; xx < 304 + 9 * 8; xx++) white += getpixel(swapscreen, xx, yy) == VHG_WHITE;
    EXPECT_GT(white, 20) << "\"Not found\"";

    // Drawn over the earlier message, so the blue field must be repainted first; the last loop
    // checks that no white is left of it.
    OB_Thumb(300, 100, "BOX");
    int box = getpixel(swapscreen, 301, 101);
    EXPECT_NE(box, VHG_BLUE);
    EXPECT_EQ(getpixel(swapscreen, 331, 131), box) << "32 x 32 picture at the corner";
    EXPECT_EQ(getpixel(swapscreen, 332, 132), VHG_BLUE);
    for (int yy = 132; yy < 140; yy++)
        for (int xx = 304; xx < 376; xx++) ASSERT_NE(getpixel(swapscreen, xx, yy), VHG_WHITE);
}

TEST_F(Chooser, TypeListIsSortedUpperCaseCopies) {
    char** list = OB_TypeList();
    // The names are copied into strings before the list is freed, because the pointers in it may
    // not be used afterwards.
    std::vector<std::string> names(list, list + CHtot);
    M_free(list);
    EXPECT_EQ(names, (std::vector<std::string>{"BARREL", "BIG", "BOX", "CHEST", "COIN", "MARKER", "ROCK",
                                               "VASE"}));
    // The capitals must be made in the list's own copies. Changing the names in CHlist would alter
    // the spelling that objects are created and saved with.
    for (int i = 0; i < CHtot; i++)
        for (const char* c = CHlist[i].name; *c; c++) EXPECT_FALSE(isupper((unsigned char)*c)) << CHlist[i].name;
}

// Choosing a type (and finding one) leaves every template's name as the resource script spells
// it: objects of the type, new and old, are written to the object file with that spelling.
TEST_F(Chooser, TheObjectFileKeepsTheTemplatesSpelling) {
    OBJECT* old_chest = put("chest", 1, 1);
    put("barrel", 2, 2);
    OBJECT* o = put("box", 4, 4);
    objsel = o;
    // Turns the box into a chest, which also gives it a box and a barrel as contents. The counts
    // below depend on this.
    type(with_enter("chest"));
    OB_Edit();
    ASSERT_STREQ(ob_curtype, "CHEST");
    type(with_enter("barrel"));
    OB_Find();
    ASSERT_NE(objsel, nullptr);
    EXPECT_STREQ(objsel->name, "barrel");
    ASSERT_TRUE(save_z1("0001.mz1"));
    std::string saved = edtest::read_file(std::string(ifile_prefix) + "0001.mz1");
    ASSERT_NE(saved.find("\tobject "), std::string::npos) << saved;
    // Counts how often a text occurs in the saved file, going on one character after each hit.
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t p = saved.find(what); p != std::string::npos; p = saved.find(what, p + 1)) n++;
        return n;
    };
    // One chest was put down directly and the other is the converted box. The former box no longer
    // counts as one, which leaves the box in the chest as the single entry of that type.
    EXPECT_EQ(count("type chest\n"), 2) << saved;
    EXPECT_EQ(count("type barrel\n"), 2) << "on the map and in the chest\n" << saved;
    EXPECT_EQ(count("type box\n"), 1) << "in the chest\n" << saved;
    for (const char* upper : {"CHEST", "BARREL", "BOX"}) EXPECT_EQ(saved.find(upper), std::string::npos) << saved;
    EXPECT_STREQ(old_chest->name, "chest");
}

}  // namespace

namespace {

using Decorations = ObjectsTest;

TEST_F(Decorations, EditingOrDeletingACompactDecorationLeavesItsTemplateAlone) {
    int vase = getnum4char("vase");
    ASSERT_GE(vase, 0);
    OBJECT* o = put("vase", 2, 2);
    // Makes the vase compact: it gives up its own stats and points at the template's record.
    // Writing to or freeing that record through the object would damage the template.
    ShrinkDecor(o);
    ASSERT_EQ(o->stats, CHlist[vase].stats);

    // Cancelled: back to the compact form.
    objsel = o;
    type({kEsc});
    OB_Edit();
    // A cancelled edit must end with the object pointing at the shared record again, not at a
    // private copy with equal values.
    EXPECT_EQ(o->stats, CHlist[vase].stats);
    EXPECT_EQ(o->user->decor_state, 2);

    // Quick insert of a decoration takes over nothing from the selection.
    strcpy(ob_curtype, "vase");
    point_at(5, 5);
    OB_QuickInsert();
    EXPECT_EQ(objsel->stats, CHlist[vase].stats);

    // Deleting both frees only their own records.
    OB_Delete();
    objsel = o;
    OB_Delete();
    EXPECT_TRUE(chain(2, 2).empty());
    EXPECT_TRUE(chain(5, 5).empty());
    ASSERT_NE(CHlist[vase].user, nullptr);
    EXPECT_EQ(CHlist[vase].user->decor_state, 2) << "the template's shared record is still there";
    EXPECT_STREQ(CHlist[vase].funcs->puse, CHlist[vase].funcs->use);
    // Places a further vase after both deletions, which reads the template's records once more and
    // shows they can still be used.
    OBJECT* again = put("vase", 3, 3);
    EXPECT_EQ(again->stats->hp, CHlist[vase].stats->hp);
}

}  // namespace
