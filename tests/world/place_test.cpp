// Placing, moving, containers, removal with the reference check, behaviour, tags, locations.
#include "fixture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "editor/editor.h"

namespace {

// Checks the world's bookkeeping of objects: a square's chain, a container's pocket, the master
// list and the pointers objects hold to one another must still agree after a drop, move, take or
// deletion. A test builds its objects with the fixture's make and inside, runs an engine
// operation, then compares chains in exact order along with parents, positions and flags. Refused
// operations are recognised by unchanged state and by the text in log(), which is started with
// log(true) before the step that writes it. Fatal errors are caught through fatal(), whose message
// and detail are compared.
class Place : public World {};

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The decoration is made first yet ends up last: coin and rock are each inserted before it, in the
// order they were dropped, which gives a, b, decor.
TEST_F(Place, DropsGoBeforeASharedDecorationAndOnlyOneFitsASquare) {
    OBJECT* decor = make("flower", 4, 4);
    decor->flags |= IS_DECOR;
    OBJECT* a = make("coin", 4, 4);
    OBJECT* b = make("rock", 4, 4);
    EXPECT_EQ((std::vector<OBJECT*>{a, b, decor}), chain(4, 4));
    EXPECT_EQ(1, isDecor(4, 4));
    OBJECT* second = OB_Alloc();
    OB_Init(second, "flower");
    second->flags |= IS_DECOR;
    // OB_Alloc leaves a new object on the anchor chain. It must be unlinked there before
    // ForceDropObject handles it, because that call gets an object that belongs to no chain.
    LL_Remove(&curmap->anchor, second);
    log(true);
    ForceDropObject(4, 4, second);
    EXPECT_TRUE(contains(log(), "BUG: Can't have two decor objects on one square at 4,4\n"));
    // The square still holds a, b and decor, so the second decoration was refused and not merely
    // reported.
    EXPECT_EQ(3u, chain(4, 4).size());
    // Taken into a container an object is fixed; dropped, it has its template's IS_FIXED again.
    OBJECT* chest = make("chest", 7, 7);
    // On (6, 6) the coin is the sole object and therefore the top one, which is what TakeObject
    // picks up.
    TransferObject(a, 6, 6);
    TakeObject(6, 6, chest);
    EXPECT_EQ(chest, a->parent);
    EXPECT_NE(0u, a->flags & IS_FIXED);
    ASSERT_EQ(1, ForceFromPocket(a, chest, 8, 8));
    EXPECT_EQ(0u, a->flags & IS_FIXED);
    EXPECT_EQ((std::vector<OBJECT*>{b, decor}), chain(4, 4));
}

// Contents carry their own x and y, so moving a container has to write the new position into the
// bag and into the coin two levels down. Only the chest is linked into the square's chain; bag and
// coin hang from pockets.
TEST_F(Place, MovingAContainerCarriesItsContentsAtEveryDepth) {
    OBJECT* chest = make("chest", 5, 7);
    OBJECT* bag = inside("bag", chest);
    OBJECT* coin = inside("coin", bag);
    EXPECT_EQ(chest, bag->parent);
    EXPECT_EQ(bag, coin->parent);
    TransferObject(chest, 20, 11);
    EXPECT_EQ((std::vector<OBJECT*>{chest}), chain(20, 11));
    EXPECT_TRUE(chain(5, 7).empty());
    for (OBJECT* o : {chest, bag, coin}) {
        EXPECT_EQ(20, o->x);
        EXPECT_EQ(11, o->y);
    }
    EXPECT_NE(0u, chest->flags & DID_STEPUPDATE);
    // Checked on the innermost object, the one that a move updating just the first level would
    // miss.
    EXPECT_EQ(1, OB_CheckPos(coin));
}

TEST_F(Place, PocketingFromASquareKeepsTheSquare) {
    OBJECT* chest = make("chest", 2, 2);
    OBJECT* other = make("rock", 0, 0);  // (0, 0) is busy: the object must not be confused with it
    OBJECT* coin = make("coin", 12, 9);
    TransferToPocket(coin, chest);
    EXPECT_EQ(chest, coin->parent);
    EXPECT_EQ(coin, chest->pocket);
    // The coin keeps 12,9 although its new container stands on (2, 2): going into a pocket does
    // not take over the container's position.
    EXPECT_EQ(12, coin->x);
    EXPECT_EQ(9, coin->y);
    EXPECT_TRUE(chain(12, 9).empty());
    EXPECT_EQ((std::vector<OBJECT*>{other}), chain(0, 0));
    // From one container into another: first in the new pocket.
    OBJECT* bag = make("bag", 3, 3);
    OBJECT* ring = inside("coin", bag);
    MoveToPocket(ring, chest);
    // The ring entered after the coin and stands before it, so a pocket is filled at the front,
    // unlike a square, where ordinary objects queue in drop order.
    EXPECT_EQ((std::vector<OBJECT*>{ring, coin}), chainof(chest->pocket));
    EXPECT_EQ(nullptr, bag->pocket);
    // Loops are refused.
    log(true);
    MoveToPocket(chest, chest);
    MoveToPocket(bag, bag);
    // This move is legal and sets up the next one: with the bag inside the chest, putting the
    // chest into the bag would close a loop in which neither could be reached from the map.
    TransferToPocket(bag, chest);
    MoveToPocket(chest, bag);
    TakeObject(2, 2, bag);    // the chest from its square into what it holds
    TakeObject(2, 2, chest);  // or into itself
    // After the refused moves the chest is still on its square without a parent, and the legal bag
    // move is intact.
    EXPECT_EQ((std::vector<OBJECT*>{chest}), chain(2, 2));
    EXPECT_EQ(chest, bag->parent);
    EXPECT_EQ(nullptr, chest->parent);
    EXPECT_TRUE(contains(log(), "BUG: Object 'chest' tried to vanish up it's own arse\n"));
    // Out again.
    EXPECT_EQ(1, ForceFromPocket(coin, chest, 7, 8));
    EXPECT_EQ((std::vector<OBJECT*>{coin}), chain(7, 8));
    // The coin has already left the chest, so taking it out again returns 0.
    EXPECT_EQ(0, ForceFromPocket(coin, chest, 7, 8));
    EXPECT_EQ(0, ForceFromPocket(ring, chest, 99, 8));  // off the map: stays inside
    EXPECT_EQ(chest, ring->parent);
}

// The rock was dropped last and is the top of the square, so it goes into the bag and the coin
// beneath it stays.
TEST_F(Place, TakeObjectTakesTheTopObject) {
    OBJECT* bag = make("bag", 1, 1);
    OBJECT* a = make("coin", 9, 9);
    OBJECT* b = make("rock", 9, 9);
    TakeObject(9, 9, bag);
    EXPECT_EQ(bag, b->parent);
    EXPECT_NE(0u, b->flags & IS_FIXED);
    EXPECT_EQ((std::vector<OBJECT*>{a}), chain(9, 9));
    // Taking from a square outside the map is fatal, unlike the lookups GetObject and
    // GetObjectBase, which answer null.
    Fatal f = fatal([&] { TakeObject(40, 0, bag); });
    EXPECT_EQ("TakeObject(40,0) Attempted to get outside map boundary", f.message);
    EXPECT_FALSE(f.detail.empty());
}

// The chain is a, b, c. GetObject answers with the last live object and GetObjectBase with the
// first live one, so once c and a have lost IS_ON both settle on b. GetRawObjectBase ignores IS_ON
// and still finds a.
TEST_F(Place, TopAndBaseObjectsOfASquare) {
    OBJECT* a = make("coin", 3, 3);
    OBJECT* b = make("coin", 3, 3);
    OBJECT* c = make("coin", 3, 3);
    EXPECT_EQ(c, GetObject(3, 3));
    c->flags &= ~IS_ON;
    EXPECT_EQ(b, GetObject(3, 3));
    a->flags &= ~IS_ON;
    EXPECT_EQ(b, GetObjectBase(3, 3));
    EXPECT_EQ(a, GetRawObjectBase(3, 3));
    EXPECT_EQ(nullptr, GetObject(-1, 3));
    EXPECT_EQ(nullptr, GetObjectBase(3, 30));
}

TEST_F(Place, LargeObjectIsFoundWhereItsActiveAreaLies) {
    OBJECT* t = tmpl("table");
    t->active_v = OBJAREA{1, 1, 1, 1};  // only the square to the lower right of its own
    OBJECT* table = make("table", 3, 3);
    // The table is linked into the chain of (3, 3), but its active area leaves that square out, so
    // the lookup there answers null and the one on (4, 4) finds it.
    EXPECT_EQ(nullptr, GetObjectBase(3, 3));
    EXPECT_EQ(table, GetObjectBase(4, 4));
    EXPECT_EQ(table, GetObject(4, 4));
    OBJECT* coin = make("coin", 4, 4);
    // An object dropped on the square itself comes out on top of a large object that merely
    // reaches over it.
    EXPECT_EQ(coin, GetObject(4, 4));
    // Far from the view the grids do not reach: the square's own chain answers.
    mapx = 25;
    // The grids follow the view, so they are generated again after mapx changes.
    gen_largemap();
    EXPECT_EQ(table, GetObjectBase(3, 3));
}

// Flags in add are set first, then those in remove are cleared. IS_INVISIBLE alone does not hide a
// rock from the query; together with IS_SHADOW it does.
TEST_F(Place, SolidQueriesSkipHiddenSystemDeadAndExcepted) {
    struct Case {
        uint32_t add, remove;
        bool found;
    } cases[] = {{0, 0, true},           {IS_SYSTEM, 0, false}, {0, IS_ON, false},
                 {IS_INVISIBLE, 0, true}, {IS_INVISIBLE | IS_SHADOW, 0, false}, {0, IS_SOLID, false}};
    int x = 0;
    for (const Case& c : cases) {
        // The x is raised for each case, so the six rocks stand on columns 1 to 6 of row 20 and
        // none can answer for another.
        OBJECT* rock = make("rock", ++x, 20);
        rock->flags = (rock->flags | c.add) & ~c.remove;
        EXPECT_EQ(c.found ? rock : nullptr, GetRawSolidObject(x, 20, nullptr)) << x;
        // The last argument is the object to leave out. The rock is alone on its square, so the
        // answer is null whatever its flags are.
        EXPECT_EQ(nullptr, GetRawSolidObject(x, 20, rock));
    }
}

TEST_F(Place, DestroyingAContainerFreesItsContentsAndDropsReferences) {
    OBJECT* chest = make("chest", 5, 5);
    OBJECT* bag = inside("bag", chest);
    inside("coin", bag);
    OBJECT* guard = make("guard", 6, 6);
    guard->target = chest;
    // The bag dies only because its container does, so this reference shows that the clean-up
    // covers the contents as well as the object named in the call.
    guard->enemy = bag;
    guard->stats->owner = chest;
    // The schedule is obtained through OB_ScheduleToWrite before it is changed, since records may
    // be shared between objects. Hour 8 makes entry 3 a used one, so that its return to
    // SCHEDULE_FREE can be seen.
    OB_ScheduleToWrite(guard)[3].hour = 8;
    guard->schedule[3].target = bag;
    guard->user->acttarget[2] = chest;
    guard->user->pathgoal = chest;
    USERLIST node{(char*)"note", chest, nullptr};
    guard->user->list2 = &node;
    int before = masterCount();
    DestroyObject(chest);
    // Three objects go: the chest, the bag in it and the coin in the bag.
    EXPECT_EQ(before - 3, masterCount());
    EXPECT_TRUE(chain(5, 5).empty());
    EXPECT_EQ(nullptr, guard->target);
    EXPECT_EQ(nullptr, guard->enemy);
    EXPECT_EQ(nullptr, guard->stats->owner);
    EXPECT_EQ(SCHEDULE_FREE, guard->schedule[3].hour);
    EXPECT_EQ(nullptr, guard->schedule[3].target);
    EXPECT_EQ(nullptr, guard->user->acttarget[2]);
    EXPECT_EQ(nullptr, guard->user->pathgoal);
    // The list node itself stays linked; its object pointer is cleared and its text becomes empty.
    EXPECT_EQ(nullptr, node.obj);
    EXPECT_STREQ("", node.text);
}

TEST_F(Place, GlobalPointersToDeadObjectsAreCleared) {
    OBJECT* g = make("guard", 1, 1);
    OBJECT* coin = make("coin", 2, 2);
    g->target = coin;
    OBJECT* ptr = coin;
    // Dead here means that IS_ON is off. The coin is still allocated and in the master list, so
    // its name can appear in the message.
    coin->flags &= ~IS_ON;
    log(true);
    CheckRefsPtr(&ptr);
    EXPECT_EQ(nullptr, ptr);
    EXPECT_TRUE(contains(log(), "CREV: destroy bad global coin ("));
    ptr = g;
    CheckRefsPtr(&ptr);  // a live object gets its own references checked
    EXPECT_EQ(g, ptr);
    EXPECT_EQ(nullptr, g->target);
}

TEST_F(Place, KilledContainerDropsItsContentsDeadUntilTheNextDeletion) {
    OBJECT* chest = make("chest", 5, 5);
    OBJECT* coin = inside("coin", chest);
    OBJECT* ring = inside("coin", chest);
    chest->flags &= ~IS_ON;
    // The sweep empties the dead chest: coin and ring lose IS_ON and their parent and are put on
    // (0, 0), not on the chest's own square (5, 5).
    MassCheckDepend();
    for (OBJECT* o : {coin, ring}) {
        EXPECT_EQ(0u, o->flags & IS_ON);
        EXPECT_EQ(nullptr, o->parent);
    }
    EXPECT_EQ(2u, chain(0, 0).size());
    EXPECT_EQ(nullptr, chest->pocket);
    // Without this flag DeletePendingProgress does nothing, even when dead objects exist.
    pending_delete = 1;
    std::vector<std::pair<int, int>> calls;
    // The progress callback is a plain function pointer, so its lambda cannot capture the local
    // vector. A static pointer can be used without capture.
    static std::vector<std::pair<int, int>>* sink;
    sink = &calls;
    DeletePendingProgress([](int done, int total) { sink->push_back({done, total}); });
    // Chest, coin and ring are three separate dead objects by now, so progress runs from 1 to 3 of
    // 3.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}), calls);
    EXPECT_EQ(0, masterCount());
    EXPECT_TRUE(chain(0, 0).empty());
    EXPECT_EQ(0, pending_delete);
}

// Every dead object goes, in MasterList order, whatever dies on the way; live ones stay.
// Many roots destroyed at once, given in list order, against it and mixed: the others keep their
// order and lose every reference to the dead, and the progress counts each root once.
TEST_F(Place, DestroyingManyAtOnceInAnyOrderFreesThemAllOnce) {
    // Pass 0 destroys the roots in list order, pass 1 in reverse and pass 2 mixed. The mixing
    // swaps positions 0 and 3, 3 and 6, 6 and 9, 9 and 12, which carries the first chest to the
    // end and the loose coin to position 9.
    for (int order = 0; order < 3; order++) {
        SCOPED_TRACE(order);
        std::vector<OBJECT*> roots, guards;
        for (int i = 0; i < 12; i++) {
            OBJECT* chest = make("chest", i, 3);
            inside("coin", inside("bag", chest));
            OBJECT* guard = make("guard", i, 4);
            guard->target = chest;
            // The pocket of the chest is the bag, so the guard refers both to a root and to
            // something inside it.
            guard->enemy = chest->pocket;
            roots.push_back(chest);
            guards.push_back(guard);
        }
        roots.push_back(make("coin", 0, 3));   // behind the first chest on its square
        if (order == 1) std::reverse(roots.begin(), roots.end());
        if (order == 2)
            for (size_t i = 0; i + 3 < roots.size(); i += 3) std::swap(roots[i], roots[i + 3]);
        // Static so that the captureless callback can reach it, which is also why it has to be
        // cleared for each pass.
        static std::vector<std::pair<int, int>> steps;
        steps.clear();
        DestroyObjects(roots.data(), (int)roots.size(), [](int done, int total) { steps.push_back({done, total}); });
        std::vector<OBJECT*> left;
        for (OBJLIST* n = MasterList; n; n = n->next) left.push_back(n->ptr);
        // The master list lists objects in the order they were made, so the guards must come out
        // exactly as they were collected.
        EXPECT_EQ(guards, left);
        for (OBJECT* g : guards) {
            EXPECT_EQ(nullptr, g->target);
            EXPECT_EQ(nullptr, g->enemy);
        }
        for (int i = 0; i < 12; i++) EXPECT_TRUE(chain(i, 3).empty()) << i;
        ASSERT_EQ(roots.size(), steps.size());
        // The total is 13, for twelve chests and one coin; the bags and coins inside the chests
        // are not counted.
        for (size_t i = 0; i < steps.size(); i++) EXPECT_EQ(std::make_pair((int)i + 1, 13), steps[i]);
        // The guards go too, so the next pass starts with an empty master list.
        for (OBJECT* g : guards) DestroyObject(g);
        EXPECT_EQ(0, masterCount());
    }
}

TEST_F(Place, PendingDeletionRemovesEveryDeadObject) {
    for (int nodeps = 0; nodeps < 2; nodeps++) {
        SCOPED_TRACE(nodeps);
        std::vector<OBJECT*> live, all;
        for (int i = 0; i < 30; i++) {
            // For i from 0 to 29 the pairs (i % 7, i % 5) are all different, so every chest has a
            // square to itself.
            OBJECT* chest = make("chest", i % 7, i % 5);
            OBJECT* bag = inside("bag", chest);
            OBJECT* coin = inside("coin", bag);
            all.insert(all.end(), {chest, bag, coin});
            // A third of the chests die with their contents, a third lose just the innermost coin,
            // and a third stay whole. Of 90 objects, 20 and 30 remain from the last two groups,
            // collected in creation order to match the master list.
            if (i % 3 == 0) chest->flags &= ~IS_ON;     // with everything inside
            else if (i % 3 == 1) coin->flags &= ~IS_ON;  // a dead object inside live containers
            else live.insert(live.end(), {chest, bag, coin});
            if (i % 3 == 1) live.insert(live.end(), {chest, bag});
        }
        NoDeps = nodeps;
        // With NoDeps set, the test runs the dependency sweep itself before the deletion.
        if (nodeps) MassCheckDepend();
        pending_delete = 1;
        DeletePendingProgress(nullptr);
        NoDeps = 0;
        std::vector<OBJECT*> left;
        for (OBJLIST* n = MasterList; n; n = n->next) left.push_back(n->ptr);
        EXPECT_EQ(live, left);
        for (OBJECT* o : left) {
            EXPECT_NE(0u, o->flags & IS_ON);
            EXPECT_EQ(1, OB_CheckPos(o));
        }
        // The outermost objects, chosen before any is destroyed: destroying a container frees
        // what it holds.
        std::vector<OBJECT*> outermost;
        for (OBJECT* o : left)
            if (!o->parent) outermost.push_back(o);
        for (OBJECT* o : outermost) DestroyObject(o);
        EXPECT_EQ(0, masterCount());
    }
    pending_delete = 0;
    OBJECT* dead = make("coin", 1, 1);
    dead->flags &= ~IS_ON;
    DeletePendingProgress(nullptr);  // nothing pending: nothing happens
    // The dead coin is still in the master list because pending_delete was 0.
    EXPECT_EQ(1, masterCount());
}

TEST_F(Place, ObjectsOutOfPlaceAreReportedAndFatal) {
    EXPECT_EQ("DestroyObject: Attempted to destroy NULL", fatal([] { DestroyObject(nullptr); }).message);
    OBJECT* lost = make("coin", 2, 3);
    // A square's chain head is found at x plus ytab[y]. Unlinking the object there leaves its x
    // and y at 2,3 although no chain holds it, which is the state the fatal errors report.
    LL_Remove(&curmap->objects[2 + ytab[3]], lost);  // in no chain now
    lost->save_id = 17;
    Fatal f = fatal([&] { DestroyObject(lost); });
    EXPECT_EQ("DestroyObject: Object has no physical existence", f.message);
    // Position 0 means that the detail begins with this text, not merely that it contains it.
    EXPECT_EQ(0u, f.detail.find("obj coin ("));
    EXPECT_TRUE(contains(f.detail, ") at 2,3 (id 17 iid 0), next=0, flags="));
    f = fatal([&] { TransferObject(lost, 8, 8); });
    EXPECT_EQ("move_object(coin,8,8) Object moved without using move_object", f.message);
    std::string text = previousLog();  // the log before the panic's restart
    EXPECT_TRUE(contains(text, "Looking for object coin\nObject has no parent\nObject could not be found\nobj coin ("));
    // On the anchor chain: a loose object, destroyed with a report.
    OBJECT* loose = OB_Alloc();
    OB_Init(loose, "coin");
    EXPECT_EQ(0, MoveToMap(40, 1, loose));  // off the map: stays on the anchor chain
    OB_Locate(loose);
    EXPECT_TRUE(contains(log(), "Looking for object coin\nObject has no parent\nObject is in the LLB\n"));
    int before = masterCount();
    DestroyObject(loose);
    EXPECT_TRUE(contains(log(), "BUG: Removing loose object coin\n"));
    EXPECT_EQ(before - 1, masterCount());
    // MoveToMap accepts objects waiting on the anchor chain. This coin already stands on a square,
    // so the call returns 0.
    EXPECT_EQ(0, MoveToMap(1, 1, make("coin", 2, 2)));  // not on the anchor chain
    // The anchor object heads the chain; it is not one of the objects on it.
    OBJECT* anchor = curmap->anchor;
    OBJECT* waiting = OB_Alloc();
    EXPECT_EQ(0, MoveToMap(1, 1, anchor));
    TransferToPocket(anchor, waiting);
    EXPECT_EQ("DestroyObject: Object has no physical existence", fatal([&] { DestroyObject(anchor); }).message);
    EXPECT_EQ(anchor, curmap->anchor);
    // Neither the refused moves nor the fatal destroy changed the chain: the anchor still heads
    // it, with the waiting object behind.
    EXPECT_EQ((std::vector<OBJECT*>{anchor, waiting}), chainof(curmap->anchor));
    EXPECT_EQ(nullptr, waiting->pocket);
}

TEST_F(Place, WaterShadowsWhatEntersItUnlessItFloats) {
    setTile(10, 10, T_WATER);
    struct Case {
        const char* type;
        uint32_t add;
        bool shadowInWater, shadowAfter;
    } cases[] = {{"coin", 0, true, false},
                 {"boat", 0, false, false},
                 {"coin", IS_SPIKEPROOF, false, false},
                 {"ghost", 0, true, true}};  // the template's own shadow comes back
    // Entering water sets IS_SHADOW unless the object floats, and leaving it restores what the
    // template says. The coin therefore loses its shadow on (11, 10), while the ghost, shadowed by
    // its template, keeps it.
    for (const Case& c : cases) {
        OBJECT* o = make(c.type, 9, 10);
        o->flags |= c.add;
        TransferObject(o, 10, 10);
        EXPECT_EQ(c.shadowInWater, (o->flags & IS_SHADOW) != 0) << c.type;
        TransferObject(o, 11, 10);
        EXPECT_EQ(c.shadowAfter, (o->flags & IS_SHADOW) != 0) << c.type;
        DestroyObject(o);
    }
    make("boat", 10, 10);  // a boat on the square: it is no longer water
    OBJECT* coin = make("coin", 9, 10);
    TransferObject(coin, 10, 10);
    EXPECT_EQ(0u, coin->flags & IS_SHADOW);
}

TEST_F(Place, BehaviourTagsAndLocations) {
    OBJECT* g = make("guard", 1, 1);
    g->stats->npcflags |= IN_BED;
    OBJECT* coin = make("coin", 2, 1);
    debug_act = 1;
    log(true);
    ActivityNum(g, 3, coin);
    EXPECT_TRUE(contains(log(), "guard does ? to coin\n"));
    EXPECT_EQ(3, g->activity);
    EXPECT_EQ(coin, g->target);
    EXPECT_EQ(1, ML_InList(&ActiveList, g));
    // An activity of -1 is ignored: the guard keeps 3.
    ActivityNum(g, -1, nullptr);
    EXPECT_EQ(3, g->activity);
    EXPECT_EQ("Tried to assign activity to NULL", fatal([] { ActivityNum(nullptr, 2, nullptr); }).message);
    g->user->actlist[0] = 4;
    g->user->acttarget[0] = coin;
    SubAction_Wipe(g);
    EXPECT_EQ(0, g->user->actlist[0]);
    EXPECT_EQ(nullptr, g->user->acttarget[0]);

    OBJECT* r = make("rock", 5, 5);
    g->tag = r->tag = 9;
    // Two objects carry tag 9. Without a name the guard, made earlier, is found; with a name the
    // search goes on to an object of that type, whatever the case of the letters.
    EXPECT_EQ(g, FindTag(9, nullptr));
    EXPECT_EQ(r, FindTag(9, "ROCK"));
    EXPECT_EQ(nullptr, FindTag(9, "coin"));
    EXPECT_EQ(nullptr, FindTag(8, nullptr));

    SetLocation(g, "Market Square");
    SetLocation(r, "market square");
    // The pointers are compared, not the text: names that differ just in case share one stored
    // string, which keeps the spelling given first.
    EXPECT_EQ(g->labels->location, r->labels->location);
    SetLocation(coin, "A very long location name that goes on and on");
    // A name is cut to 31 characters, the last of them here being the space after "that". A later
    // name is cut before it is looked up, so one with the same first 31 characters finds this
    // entry.
    EXPECT_STREQ("A very long location name that ", coin->labels->location);
    SetLocation(g, "A VERY LONG LOCATION NAME THAT goes somewhere else");  // the same first 31
    EXPECT_EQ(coin->labels->location, g->labels->location);
    SetLocation(g, "Market Square");
    SetLocation(r, "-");
    // The name "-" stands for no location and is held as a null pointer.
    EXPECT_EQ(nullptr, r->labels->location);
    char** names;
    int count;
    GetLocationList(&names, &count);
    ASSERT_EQ(3, count);
    // The list starts with "-", followed by the stored names in the order they were first used.
    EXPECT_STREQ("-", names[0]);
    EXPECT_STREQ("Market Square", names[1]);
    EXPECT_STREQ("A very long location name that ", names[2]);
    // The caller owns the array of pointers and releases it with M_free.
    M_free(names);
}

}  // namespace

// An object moved onto a square with a decoration goes before it (the decoration stays last); the
// message about a second decoration names its square; an object taken goes first into the pocket;
// a dead container takes nothing.
TEST_F(Place, MovesKeepTheDecorationLastTakesGoFirstAndDeadContainersTakeNothing) {
    OBJECT* decor = make("flower", 5, 2);
    decor->flags |= IS_DECOR;
    OBJECT* coin = make("coin", 9, 9);
    // The decoration was there first, so a plain append would put the coin behind it.
    TransferObject(coin, 5, 2);
    EXPECT_EQ((std::vector<OBJECT*>{coin, decor}), chain(5, 2));

    OBJECT* second = OB_Alloc();
    OB_Init(second, "flower");
    second->flags |= IS_DECOR;
    LL_Remove(&curmap->anchor, second);
    log(true);
    ForceDropObject(5, 2, second);
    EXPECT_TRUE(contains(log(), "BUG: Can't have two decor objects on one square at 5,2\n")) << log();

    OBJECT* bag = make("bag", 1, 1);
    OBJECT* old = inside("coin", bag);
    OBJECT* rock = make("rock", 3, 4);
    TakeObject(3, 4, bag);
    // The rock was taken after the coin was put inside, and it comes first.
    EXPECT_EQ((std::vector<OBJECT*>{rock, old}), chainof(bag->pocket));

    OBJECT* chest = make("chest", 6, 6);
    OBJECT* ring = make("coin", 7, 7);
    chest->flags &= ~IS_ON;
    MoveToPocket(ring, chest);
    // The refusal leaves the ring as it was, without a parent and still on its square.
    EXPECT_EQ(nullptr, ring->parent);
    EXPECT_EQ((std::vector<OBJECT*>{ring}), chain(7, 7));
    chest->flags |= IS_ON;
}
