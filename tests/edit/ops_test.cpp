// The operations of the editing core, called with their arguments and no toolkit, on the demo's
// map 1: each is one undo step that the save shows (the four files change), undo gives the files
// it started from byte for byte and redo the changed ones again; the core's notice tells a
// listener which layers changed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "edit/clip.h"
#include "edit/edit.h"
#include "edit/ops.h"
#include "edit/select.h"
#include "edit/terrain.h"
#include "edit/undo.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/editor_undo/fixture.h"
#include "world/object.h"
#include "world/world.h"

namespace {

// The three variables are all that the listener leaves for the tests to read. No set-up clears
// them, so a test that counts notices must zero `notices` (and `layers_told`) just before the call
// it looks at, or it counts what earlier steps told.
MapChange last;
int notices = 0;
unsigned layers_told = 0;
void listen(const MapChange& c) {
    last = c;
    notices++;
    // The layers are gathered with OR because one operation may tell the listener more than once,
    // while `last` holds just the latest notice. A roof notice followed by an object notice leaves
    // MC_ROOF | MC_OBJECTS here but MC_OBJECTS alone in `last.layers`.
    layers_told |= c.layers;
}

class CoreOps : public UndoTest {
protected:
    // The fixture's own set-up runs first and its tear-down last, so both resets of the document
    // happen while what the fixture prepared is still in place. The listener is registered after
    // the reset, so the reset itself is not what it hears.
    void SetUp() override {
        UndoTest::SetUp();
        doc_reset_for_tests(nullptr);
        DOC_Listen(listen);
    }
    void TearDown() override {
        doc_reset_for_tests(nullptr);
        UndoTest::TearDown();
    }
    // The object of type `type` at (x, y) (first of the square's chain), or null.
    static OBJECT* at(const char* type, int x, int y) {
        // Walks the square's chain and compares without regard to case, passing over objects that
        // have no name. Several cases hand the result straight to an operation, so they depend on
        // the demo map having that type on that square.
        for (OBJECT* o = GetObjectBase(x, y); o; o = o->next)
            if (o->name && !istricmp(o->name, type)) return o;
        return nullptr;
    }
    // Being static, this and at() can be called from lambdas that capture nothing, which is how
    // the case table uses them.
    static int function(const char* name) { return getnum4PE(name); }
};

struct OpCase {
    const char* name;
    // Committed apart from `op`, so it does not count towards the single step the case must make.
    std::function<void()> prepare;   // a step of its own before the one looked at (may be null)
    std::function<void()> op;
    // A lower bound: a notice that names further layers still passes, one that lacks any of these
    // bits fails.
    unsigned layers;                 // what the notice says changed (MC_ bits, at least these)
};

// Takes the first object of the square without looking at its type, and looks again on each call,
// so a case gets whatever stands there when its lambda runs.
OBJECT* chest() { return GetObjectBase(12, 12); }
OBJECT* guard() {
    // The guard is recognised by tag 1 and not by its place in the chain. If no object there has
    // that tag the result is null, and the cases pass it on unchecked.
    for (OBJECT* o = GetObjectBase(15, 20); o; o = o->next)
        if (o->tag == 1) return o;
    return nullptr;
}

TEST_F(CoreOps, EachOperationIsOneStepUndoneAndRedoneToTheSameFiles) {
    // Both buffers hold 8 by 8 squares. The lambdas capture them by reference, so they must
    // outlive the table, which they do by standing before it in the same function.
    uint16_t prefab[64];
    for (int i = 0; i < 64; i++) prefab[i] = (uint16_t)(i % 3);
    uint16_t clip[64];
    // Gives 1, 2, 1, 2 and so on, without a zero.
    for (int i = 0; i < 64; i++) clip[i] = (uint16_t)(1 + i % 2);
    // Each case must change the demo map's saved files, so a new one needs values that differ from
    // what the map already holds. Where a result can be worked out it is checked inside the
    // lambda: the light flood bounded by a rectangle 3 wide and 2 high must report 3 * 2 = 6
    // squares.
    const OpCase cases[] = {
        {"fill", nullptr, [] { BG_Fill(3, 3, 10, 5, 2); }, MC_TILES},
        {"fill across the edge", nullptr, [] { BG_Fill(60, 60, 10, 10, 1); }, MC_TILES},
        {"make random", nullptr, [] { EXPECT_GT(BG_MakeRandom(0, 1), 0); }, MC_TILES},
        {"randomise", [] { BG_MakeRandom(0, 1); }, [] { BG_Randomise(2, 3); }, MC_TILES},
        {"randomise II", [] { BG_MakeRandom(0, 1); }, [] { BG_Randomise2(2, 3, 50); }, MC_TILES},
        {"put prefab", nullptr, [&] { BG_PutPrefab(5, 5, 8, 8, prefab); }, MC_TILES},
        {"world view brush at the edge", nullptr,
         [] {
             // The call reports through cx and cy the corner it really used. For a brush at 62, 61
             // that is 56, 56, so a caller cannot assume that the block begins at the square it
             // passed.
             int cx, cy;
             BM_PaintBlock(62, 61, 8, 3, &cx, &cy);
             EXPECT_EQ(cx, 56);
             EXPECT_EQ(cy, 56);
         },
         MC_TILES},
        {"neighbour", nullptr, [] { BM_SetNeighbour(3, 7); }, MC_LINKS},
        {"roof square", nullptr, [] { LY_Paint(LAYER_ROOF, 4, 4, 2); }, MC_ROOF},
        {"light fill", nullptr, [] { LY_Fill(LAYER_LIGHTS, 0, 0, 8, 8, 1); }, MC_LIGHTS},
        {"roof paste", nullptr, [&] { LY_Paste(LAYER_ROOF, 20, 20, 8, 8, clip, 8); }, MC_ROOF},
        {"new object", nullptr, [] { EXPECT_NE(OB_New("chest", 3, 3), nullptr); }, MC_OBJECTS},
        {"quick insert like another", nullptr,
         [] { EXPECT_NE(OB_Insert("guard", 4, 4, 2, guard()), nullptr); }, MC_OBJECTS},
        {"remove a full chest", nullptr, [] { OB_Remove(chest()); }, MC_OBJECTS},
        {"turn", nullptr, [] { OB_TurnTo(chest(), 3); }, MC_OBJECTS},
        {"tag", nullptr, [] { OB_SetTag(chest(), 4321); }, MC_OBJECTS},
        {"move", nullptr, [] { OB_MoveTo(chest(), 2, 30); }, MC_OBJECTS},
        {"name", nullptr, [] { OB_SetName(guard(), "Sergeant Pim"); }, MC_OBJECTS},
        {"location", nullptr, [] { OB_SetPlace(guard(), "castle gate"); }, MC_OBJECTS},
        {"retype", nullptr, [] { EXPECT_EQ(OB_Retype(at("barrel", 18, 12), "cart"), 1); }, MC_OBJECTS},
        {"reset", nullptr, [] { OB_ResetToTemplate(guard()); }, MC_OBJECTS},
        {"owner", nullptr, [] { OB_GiveOwner(at("barrel", 18, 13), guard()); }, MC_OBJECTS},
        {"decoration's first change", nullptr, [] { OB_SetTag(at("boulder", 53, 5), 77); }, MC_OBJECTS},
        {"cut", nullptr, [] { OB_CutRect(10, 10, 10, 10, nullptr); }, MC_OBJECTS},
        {"paste of a cut", [] { OB_CutRect(10, 10, 10, 10, nullptr); }, [] { OB_PasteAt(30, 40); },
         MC_OBJECTS},
        {"paste of a copy", [] { OB_CopyRect(10, 10, 10, 10); }, [] { OB_PasteAt(50, 0); }, MC_OBJECTS},
        {"clear", nullptr, [] { OB_ClearRect(10, 10, 10, 15, nullptr); }, MC_OBJECTS},
        {"uproot", [] { BG_Fill(10, 10, 10, 5, RANDOM_TILE); }, [] { OB_Uproot(nullptr); }, MC_OBJECTS},
        {"random fill", [] { BG_Fill(0, 0, 8, 8, RANDOM_TILE); },
         [] { OB_RandomFill("barrel", 1, 100, nullptr, nullptr); }, MC_OBJECTS | MC_TILES},
        {"pocket create", nullptr, [] { EXPECT_NE(OB_PocketCreate(chest(), "potion"), nullptr); }, MC_OBJECTS},
        {"pocket out", nullptr, [] { OB_PocketOut(chest()->pocket, chest()); }, MC_OBJECTS},
        {"pocket in", [] { OB_MoveTo(at("barrel", 18, 12), 12, 12); },
         [] {
             // The preparing step moved this barrel from 18, 12 to the chest's square. chest()
             // takes the first of the chain, so the chest must still come before the barrel there.
             OBJECT* barrel = at("barrel", 12, 12);
             // An ASSERT inside a lambda leaves the lambda and not the test. The loop below
             // carries on, and its own checks then fail for want of a notice and a step.
             ASSERT_NE(barrel, nullptr);
             OB_PocketIn(barrel, chest());
         },
         MC_OBJECTS},
        {"schedule time", nullptr, [] { OB_ScheduleTime(guard(), 0, 7, 45); }, MC_OBJECTS},
        {"schedule free", nullptr, [] { OB_ScheduleFree(guard(), 1); }, MC_OBJECTS},
        {"schedule call", nullptr, [] { OB_ScheduleCall(guard(), 0, function("wander")); }, MC_OBJECTS},
        {"schedule target", nullptr, [] { OB_ScheduleTarget(guard(), 1, chest()); }, MC_OBJECTS},
        {"statistic", nullptr, [] { OB_SetStat(guard(), 0, (int)offsetof(STATS, hp), 1234); }, MC_OBJECTS},
        {"activity", nullptr, [] { OB_SetActivity(guard(), -1); }, MC_OBJECTS},
        {"event", nullptr,
         [] {
             // The event is addressed by the byte offsets of two FUNCS fields and is given both
             // the function's number and its name. The shared-records test reads the name back
             // from `look`.
             OB_SetEvent(chest(), (int)offsetof(FUNCS, look), (int)offsetof(FUNCS, lcache), function("wander"),
                         "wander");
         },
         MC_OBJECTS},
        {"conversation file", nullptr, [] { OB_SetTalk(guard(), "scripts/items.pe"); }, MC_OBJECTS},
        {"clear the tiles of a rectangle", nullptr, [] { SL_Clear(MC_TILES, 60, 2, 10, 5, {}); }, MC_TILES},
        {"clear objects", nullptr, [] { SL_Clear(MC_OBJECTS, 0, 0, 0, 0, {chest(), guard()}); }, MC_OBJECTS},
        {"move roofs", [] { LY_Fill(LAYER_ROOF, 10, 10, 3, 2, 2); },
         [] { EXPECT_EQ(SL_Move(MC_ROOF, 9, 9, 5, 4, {}, 1, 0), 1); }, MC_ROOF},
        {"move objects", nullptr, [] { EXPECT_EQ(SL_Move(MC_OBJECTS, 0, 0, 0, 0, {chest(), guard()}, 0, -1), 1); },
         MC_OBJECTS},
        {"flood fill", nullptr, [] { EXPECT_GT(FL_Flood(MC_TILES, 0, 0, 2, 0, 0, 64, 64), 0); }, MC_TILES},
        {"terrain brush stroke", nullptr,
         [] {
             // One stroke object serves all three squares, 40 to 42, and gathers the repairs over
             // them. Nothing commits between the paints, so the whole stroke has to come out as a
             // single undo step.
             TerrainStroke s;
             for (int x = 40; x <= 42; x++) EXPECT_EQ(TR_Paint(&s, x, 5, getnum4tile("water")), 1);
             EXPECT_GT(s.repairs, 0);
         },
         MC_TILES},
        {"terrain generated", nullptr, [] { EXPECT_EQ(TR_Generate(35, 2, 10, 8, 1234, nullptr), 1); }, MC_TILES},
        {"flood fill of the lights in a rectangle", nullptr,
         [] { EXPECT_EQ(FL_Flood(MC_LIGHTS, 5, 5, 1, 4, 4, 3, 2), 6); }, MC_LIGHTS},
        {"paste every layer across the edge", [] { BG_Fill(10, 10, 8, 8, 3); },
         [] {
             Clip c;
             // Takes columns 10 to 17 and rows 10 to 21, which include the chest at 12, 12. Pasted
             // at 58, 58 the block would reach column 65 and row 69, past the edge, while the
             // chest, 2 squares in both ways, belongs at 60, 60. The preparing fill gives the
             // copied tiles a value of their own.
             ASSERT_TRUE(CL_Take(&c, 10, 10, 8, 12, nullptr));
             EXPECT_GT(CL_Paste(c, 58, 58, MC_ALL), 0);
         },
         MC_TILES | MC_OBJECTS},
    };
    // The reference for the whole table: every case must bring the files back to this before the
    // next one starts.
    const auto original = save9();
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) {
            c.prepare();
            // Closes the preparation as a step of its own. Without it, the preparation and the
            // operation would fall into one step, and undo would go back past `before`.
            UN_Commit();
        }
        // Taken after the preparation, so the undo is compared with the prepared map and not with
        // the demo map.
        const auto before = save9();
        const int steps = UN_UndoCount();
        // The preparation may have told the listener too; clearing here leaves just the notices of
        // the operation.
        notices = 0;
        layers_told = 0;
        c.op();
        // The operation told the listeners itself, once it was done.
        EXPECT_GE(notices, 1);
        EXPECT_EQ(layers_told & c.layers, c.layers);
        // The operation's changes are closed into a step here. The count must rise by exactly one:
        // an operation that committed halfway would leave two.
        UN_Commit();
        ASSERT_EQ(UN_UndoCount(), steps + 1) << "not one step";
        const auto after = save9();
        // Without this check an operation that did nothing visible would pass the undo and redo
        // comparisons below, since all the saves would be equal.
        EXPECT_NE(after, before) << "the files show no change";
        // Cleared again so that the next check counts what the undo told and not what the
        // operation did.
        notices = 0;
        ASSERT_TRUE(DOC_Undo());
        EXPECT_GE(notices, 1) << "the undo was not told";
        EXPECT_EQ(save9(), before);
        ASSERT_TRUE(DOC_Redo());
        EXPECT_EQ(save9(), after);
        // Back to the demo map for the next case.
        while (UN_Undo()) {
        }
        // The loop above took back the redone operation and the preparation as well. A difference
        // here ends the test, because the later cases would start from a wrong map and fail for no
        // reason of their own.
        ASSERT_EQ(save9(), original);
        UN_Stop();
        UN_Start();
    }
}

// Records shared by many loaded objects are read-only: an operation writes into an object's record
// only once the object has its own copy, so that the objects sharing it are left as they were (a
// write through the shared record would stop the test). An operation that writes only the object
// record itself leaves what it shares shared. Undo and redo bring each state back.
struct SharedCase {
    const char* name;
    // Changes `a`; `b` is the object that shares its records and must stay as it was. The owner
    // case also uses `b` as the owner.
    std::function<void(OBJECT* a, OBJECT* b)> op;
    bool keeps_sharing;   // only the object record is written
    // Tells whether the change can be read from `a`, and is asked after the operation and again
    // after redo. May be null, as for the turn, whose result depends on the direction the object
    // had before.
    std::function<bool(const OBJECT* a)> done;
};

// The bytes of the records an object may share (the funcs record without its name pointers).
std::string shared_bytes(const OBJECT* o) {
    std::string b;
    // A null record adds no bytes, so an object that gains a record, such as labels for a
    // location, gets a longer string and compares as different.
    auto add = [&b](const void* r, size_t n) { b.append(r ? (const char*)r : "", r ? n : 0); };
    add(o->stats, sizeof(STATS));
    add(o->maxstats, sizeof(STATS));
    if (o->funcs) {
        // The pointers are cleared in a local copy, so the object's own record is not written. The
        // bytes are compared raw, and a pointer would count by its address and not by the text it
        // leads to. Fields such as `look` stay in, so a changed event still shows.
        FUNCS f = *o->funcs;
        f.puse = f.ptalk = f.pkill = f.plook = f.pstand = f.phurt = f.pinit = nullptr;
        f.presurrect = f.pwield = f.pattack = f.puser1 = f.puser2 = f.phorror = nullptr;
        add(&f, sizeof f);
    }
    add(o->wield, sizeof(WIELD));
    add(o->user, sizeof(USEDATA));
    add(o->labels, sizeof(LABELS));
    return b;
}

TEST_F(CoreOps, SharedRecordsAreWrittenOnlyAsTheObjectsOwn) {
    // The cases with `false` write into a record and must leave `a` with its own copy; those with
    // `true` write the object record and must leave the pointers of `a` and `b` equal.
    const SharedCase cases[] = {
        {"statistic", [](OBJECT* a, OBJECT*) { OB_SetStat(a, 0, (int)offsetof(STATS, hp), 1234); }, false,
         [](const OBJECT* a) { return a->stats->hp == 1234; }},
        {"max statistic", [](OBJECT* a, OBJECT*) { OB_SetStat(a, 1, (int)offsetof(STATS, str), 77); }, false,
         [](const OBJECT* a) { return a->maxstats->str == 77; }},
        {"event",
         [](OBJECT* a, OBJECT*) {
             OB_SetEvent(a, (int)offsetof(FUNCS, look), (int)offsetof(FUNCS, lcache), getnum4PE("wander"), "wander");
         },
         false, [](const OBJECT* a) { return !strcmp(a->funcs->look, "wander"); }},
        {"user string", [](OBJECT* a, OBJECT*) { OB_SetFuncsText(a, (int)offsetof(FUNCS, user1), "flag"); }, false,
         [](const OBJECT* a) { return !strcmp(a->funcs->user1, "flag"); }},
        {"conversation file", [](OBJECT* a, OBJECT*) { OB_SetTalk(a, "scripts/items.pe"); }, false,
         [](const OBJECT* a) { return !strcmp(a->funcs->talk, "scripts/items.pe"); }},
        {"owner", [](OBJECT* a, OBJECT* b) { OB_GiveOwner(a, b); }, false,
         [](const OBJECT* a) { return a->stats->owner != nullptr; }},
        {"location", [](OBJECT* a, OBJECT*) { OB_SetPlace(a, "castle gate"); }, false,
         [](const OBJECT* a) { return a->labels && a->labels->location; }},
        {"schedule", [](OBJECT* a, OBJECT*) { OB_ScheduleTime(a, 0, 7, 45); }, true,
         [](const OBJECT* a) { return a->schedule && a->schedule[0].hour == 7; }},
        {"tag", [](OBJECT* a, OBJECT*) { OB_SetTag(a, 4321); }, true, [](const OBJECT* a) { return a->tag == 4321; }},
        {"name", [](OBJECT* a, OBJECT*) { OB_SetName(a, "Pim"); }, true,
         [](const OBJECT* a) { return !strcmp(a->personalname, "Pim"); }},
        {"activity", [](OBJECT* a, OBJECT*) { OB_SetActivity(a, getnum4PE("wander")); }, true,
         [](const OBJECT* a) { return a->activity == getnum4PE("wander"); }},
        {"turn", [](OBJECT* a, OBJECT*) { OB_TurnTo(a, (a->curdir + 1) % 4); }, true, nullptr},
        {"move", [](OBJECT* a, OBJECT*) { OB_MoveTo(a, 2, 30); }, true,
         [](const OBJECT* a) { return a->x == 2 && a->y == 30; }},
        {"cut and paste",
         [](OBJECT* a, OBJECT*) {
             // The square is 1 by 1, so the object lands exactly on 3, 31. `a` is read again after
             // the paste, so the paste has to bring back the same object and not a new one.
             OB_CutRect(a->x, a->y, 1, 1, nullptr);
             OB_PasteAt(3, 31);
         },
         true, [](const OBJECT* a) { return a->x == 3 && a->y == 31; }},
    };
    const auto original = save9();
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two objects on the map that share every record they have with each other.
        OBJECT *a = nullptr, *b = nullptr;
        // The key is the six record pointers together, and the value is the first object found
        // with them. Two objects with equal keys therefore share every record, or both lack it.
        std::map<std::vector<const void*>, OBJECT*> seen;
        for (OBJLIST* n = MasterList; n && !b; n = n->next) {
            OBJECT* o = n->ptr;
            // Passes over empty entries, objects inside others, objects not on, and those whose
            // stats, funcs or maxstats are their own. The other three records need only be the
            // same pointer in both objects, which the key sees to.
            if (!o || o->parent || !(o->flags & IS_ON) || !OB_SharedRecord(o->stats) || !OB_SharedRecord(o->funcs) ||
                !OB_SharedRecord(o->maxstats))
                continue;
            // The lookup adds a null entry for a new key, and the reference lets the next lines
            // fill it in. Objects on the same square do not make a pair: the cut takes the whole
            // square of `a`, and `b` would go with it.
            OBJECT*& first = seen[{o->stats, o->maxstats, o->funcs, o->user, o->labels, o->wield}];
            if (!first)
                first = o;
            else if (first->x != o->x || first->y != o->y)
                a = first, b = o;
        }
        ASSERT_TRUE(a && b) << "the demo map has no objects sharing their records";
        // Taken from `b` before the change, but good for both objects since they share everything.
        // Later it shows that `b` is untouched, that `a` differs after a record was written, and
        // that undo gives `a` its old contents back.
        const std::string shared = shared_bytes(b);
        const void* stats = b->stats;
        c.op(a, b);
        UN_Commit();
        if (c.done) {
            EXPECT_TRUE(c.done(a));
        }
        EXPECT_TRUE(shared_bytes(b) == shared) << "an object sharing the record changed with it";
        // Equal bytes alone would not show that `b` had been moved to a copy, so the pointer is
        // compared too.
        EXPECT_EQ((const void*)b->stats, stats);
        if (c.keeps_sharing) {
            EXPECT_EQ(a->stats, b->stats) << "a record was copied that nothing writes into";
            EXPECT_EQ(a->funcs, b->funcs);
            EXPECT_EQ(a->user, b->user);
        } else {
            EXPECT_FALSE(shared_bytes(a) == shared);
        }
        const auto after = save9();
        ASSERT_TRUE(DOC_Undo());
        // The contents are compared and not the pointers, so this does not demand that `a` shares
        // its records again after the undo.
        EXPECT_TRUE(shared_bytes(a) == shared);
        EXPECT_EQ(save9(), original);
        ASSERT_TRUE(DOC_Redo());
        EXPECT_EQ(save9(), after);
        if (c.done) {
            EXPECT_TRUE(c.done(a));
        }
        EXPECT_TRUE(shared_bytes(b) == shared);
        // Takes back the step that was just redone, so that the search for a pair in the next case
        // starts from the demo map.
        while (UN_Undo()) {
        }
        ASSERT_EQ(save9(), original);
        UN_Stop();
        UN_Start();
    }
}

// Copying into the cut-and-paste buffer changes no map: no step of its own, nothing to save.
TEST_F(CoreOps, ACopyAndAReadChangeNothing) {
    const auto before = save9();
    uint16_t prefab[64], clip[64];
    BG_GetPrefab(0, 0, 8, 8, prefab);
    LY_Copy(LAYER_LIGHTS, 0, 0, 8, 8, clip, 8);
    OB_CopyRect(10, 10, 10, 10);
    // With nothing changed there is nothing to close, and the document must still count as saved
    // afterwards.
    UN_Commit();
    EXPECT_EQ(save9(), before);
    EXPECT_FALSE(DOC_Unsaved());
}

// The notice names the squares of the grids that changed, and each object once.
TEST_F(CoreOps, TheNoticeSaysWhichSquaresAndObjects) {
    BG_Fill(3, 4, 5, 2, 2);
    EXPECT_EQ(last.layers, (unsigned)MC_TILES);
    EXPECT_FALSE(last.whole);
    EXPECT_EQ(last.x0, 3);
    EXPECT_EQ(last.y0, 4);
    // The bounds include the last square: 5 columns from 3 end at 3 + 5 - 1 = 7, and 2 rows from 4
    // end at 4 + 2 - 1 = 5.
    EXPECT_EQ(last.x1, 7);
    EXPECT_EQ(last.y1, 5);
    EXPECT_TRUE(last.objects.empty());
    OBJECT* c = chest();
    OB_TurnTo(c, 3);
    EXPECT_EQ(last.layers, (unsigned)MC_OBJECTS);
    ASSERT_EQ(last.objects.size(), 1u);
    EXPECT_EQ(last.objects[0], c);
    // Nothing changed, nothing told.
    notices = 0;
    // The same fill and the same direction as above, so both calls find their values already
    // there. DOC_Notify then asks for anything still held back, so a late notice would be counted
    // too.
    BG_Fill(3, 4, 5, 2, 2);
    OB_TurnTo(c, 3);
    DOC_Notify();
    EXPECT_EQ(notices, 0);
}

// What some operations leave, square by square: a layer's block pasted as it was copied, objects
// pasted past the right edge on its last column, the last column uprooted like the others, and a
// decoration in a pocket that keeps its fixed flag when a tag makes it an ordinary object.
TEST_F(CoreOps, TheSquaresAnOperationLeaves) {
    for (int layer : {LAYER_ROOF, LAYER_LIGHTS}) {
        SCOPED_TRACE(layer == LAYER_ROOF ? "roof" : "lights");
        // Paints 1, 2, 3 in the first row and 4, 5, 6 in the second. As the six values differ, a
        // swapped row or column shows in the read below.
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 3; c++) LY_Paint(layer, 4 + c, 4 + r, 1 + c + 3 * r);
        uint16_t clip[64] = {};
        // The block is 3 wide but both calls are given the same 8 for the buffer, so the paste
        // must read the rows where the copy put them.
        LY_Copy(layer, 4, 4, 3, 2, clip, 8);
        LY_Paste(layer, 30, 31, 3, 2, clip, 8);
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 3; c++) EXPECT_EQ(LY_Read(layer, 30 + c, 31 + r), 1 + c + 3 * r) << c << "," << r;
    }

    const int w = curmap->width;
    ASSERT_NE(OB_New("chest", 40, 40), nullptr);
    ASSERT_NE(OB_New("barrel", 42, 40), nullptr);
    // Cuts columns 40 to 42, with the chest at offset 0 and the barrel at offset 2. Pasted at w -
    // 2, the chest fits there, but the barrel would come to column w, one past the end, and must
    // be put on w - 1.
    OB_CutRect(40, 40, 3, 1, nullptr);
    OB_PasteAt(w - 2, 5);
    EXPECT_NE(at("chest", w - 2, 5), nullptr);
    OBJECT* barrel = at("barrel", w - 1, 5);
    ASSERT_NE(barrel, nullptr) << "not on the last square of the row";
    EXPECT_EQ(barrel->x, w - 1);

    // Takes the ground from under the barrel just pasted, on the last column, so that the
    // uprooting has something to remove at the very edge.
    BG_Fill(w - 1, 5, 1, 1, NO_TILE);
    OB_Uproot(nullptr);
    EXPECT_EQ(at("barrel", w - 1, 5), nullptr) << "the last column was not uprooted";

    OBJECT* rock = OB_PocketCreate(chest(), "boulder");
    ASSERT_NE(rock, nullptr);
    // The flag must be there before the tag is set, or the last check would say nothing about
    // keeping it.
    ASSERT_TRUE(rock->flags & IS_FIXED);
    OB_SetTag(rock, 4242);
    EXPECT_EQ(rock->tag, 4242);
    EXPECT_TRUE(rock->flags & IS_FIXED) << "the fixed flag was lost";
}

}  // namespace
