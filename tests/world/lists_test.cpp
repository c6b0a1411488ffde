// Object chains, the global lists and the list cache.
#include "fixture.h"

#include <list>
#include <random>

namespace {

class Lists : public World {
protected:
    // Bare zeroed records without sub-records. Those on neither global list at the end are freed
    // here, the others with the world.
    std::vector<OBJECT*> objs(int n) {
        std::vector<OBJECT*> v;
        for (int i = 0; i < n; i++) v.push_back((OBJECT*)M_get(1, sizeof(OBJECT)));
        bare.insert(bare.end(), v.begin(), v.end());
        return v;
    }
    // The nodes of a list of the test's own.
    static void free_nodes(OBJLIST* l) {
        while (l) {
            OBJLIST* next = l->next;
            ML_FreeNode(l);
            l = next;
        }
    }
    void TearDown() override {
        for (OBJECT* o : bare)
            if (!o->listcount[0] && !o->listcount[1]) M_free(o);
        World::TearDown();
    }

private:
    std::vector<OBJECT*> bare;
};

// Flattens a list into its object pointers in list order, so one comparison checks order, length
// and duplicates together. A null list gives an empty vector.
std::vector<OBJECT*> listed(OBJLIST* l) {
    std::vector<OBJECT*> v;
    for (; l; l = l->next) v.push_back(l->ptr);
    return v;
}

// LL_Add2 puts the new object just before the current last one; in an empty chain it becomes the
// head. With v0, v1, v2 in the chain and v3 added, the result is v0, v1, v3, v2, so the newcomer
// lands at index 2 and v2 stays last.
TEST_F(Lists, Add2KeepsTheLastObjectLast) {
    struct Case {
        int before;                // objects in the chain
        int expectedIndex;         // where the new object lands
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
    for (const Case& c : cases) {
        auto v = objs(c.before + 1);
        OBJECT* head = nullptr;
        for (int i = 0; i < c.before; i++) LL_Add(&head, v[i]);
        LL_Add2(&head, v[c.before]);
        auto got = chainof(head);
        ASSERT_EQ((size_t)c.before + 1, got.size());
        EXPECT_EQ(v[c.before], got[c.expectedIndex]) << c.before;
        // An empty chain has no earlier last object to compare with.
        if (c.before > 0) {
            EXPECT_EQ(v[c.before - 1], got.back());
        }
    }
}

// fatal() runs a call that must panic and hands back the panic's message and detail. The chain at
// head holds only b, so a is the object that LL_Remove cannot find.
TEST_F(Lists, ChainErrorsAreFatalWithTheirMessages) {
    OBJECT* head = nullptr;
    OBJECT* a = objs(1)[0];
    OBJECT* b = objs(1)[0];
    a->name = (char*)"apple";
    LL_Add(&head, b);
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { LL_Add(nullptr, a); }, "LL_Add: Attempted to add object to NULL"},
        {[&] { LL_Add(&head, nullptr); }, "LL_Add: Attempted to add NULL object to list"},
        {[&] { LL_Add2(nullptr, a); }, "LL_Add2: Attempted to add object to NULL"},
        {[&] { LL_Add2(&head, nullptr); }, "LL_Add2: Attempted to add NULL object to list"},
        {[&] { LL_Remove(nullptr, a); }, "LL_Remove: Attempted to remove object from NULL"},
        {[&] { LL_Remove(&head, nullptr); }, "LL_Remove: Attempted to remove NULL object from list"},
        {[&] { LL_Remove(&head, a); }, "LL_Remove: Could not find object in the list"},
        {[&] { LL_Query(nullptr, a); }, "LL_Query: Attempted to query NULL list"},
        {[&] { LL_Query(&head, nullptr); }, "LL_Query: Attempted to query NULL object in list"},
        {[&] { LL_Kill(nullptr); }, "LL_Kill: Object is NULL"},
        {[&] { LL_Kill(b); }, "LL_Kill: Object has items in pocket"},
        {[&] { ML_Add(&MasterList, nullptr); }, "ML_Add: Tried to add NULL to list\n"},
        {[&] { ML_Del(&MasterList, nullptr); }, "ML_Del: Attempted to remove NULL object from list"},
        {[&] { FreePockets(nullptr); }, "FreePockets: NULL pointer encountered"},
    };
    // The pocket is filled so that LL_Kill(b) in the table stops at its pocket check. It doesn't
    // help LL_Remove find a, because a pocket is not part of the chain.
    b->pocket = a;
    for (auto& c : cases) EXPECT_EQ(c.message, fatal(c.call).message);
    // With the pocket empty again, the last LL_Kill can get past the pocket check to the one for
    // linked objects.
    b->pocket = nullptr;
    Fatal f = fatal([&] { LL_Remove(&head, a); });
    EXPECT_EQ("apple", f.detail);
    b->next = a;
    f = fatal([&] { LL_Kill(b); });
    EXPECT_EQ("LL_Kill: Object is part of a linked-list", f.message);
}

// Random appends, inserts and removals on the anchor chain and on more square chains than the tail
// cache holds, against plain lists.
TEST_F(Lists, CachedChainsMatchAPlainList) {
    // A fixed seed makes a failing step number repeatable.
    std::mt19937 rng(7);
    const int kHeads = 12;
    // Chain 0 is the anchor chain; the other eleven start at entries 5, 10, up to 55 of the square
    // array.
    OBJECT** heads[kHeads] = {&curmap->anchor};
    for (int i = 1; i < kHeads; i++) heads[i] = &curmap->objects[5 * i];
    std::list<OBJECT*> model[kHeads];
    // The anchor object is already the head of its own chain, so the model has to start with it.
    model[0].push_back(curmap->anchor);
    auto pool = objs(600);
    size_t used = 0;
    for (int step = 0; step < 20000; step++) {
        // Two draws in three pick among chains 0 to 2, the rest among all twelve. About three
        // steps in four (2/3 + 1/3 * 3/12) therefore hit the first three chains, while the others
        // keep competing for cache entries.
        int h = rng() % 3 ? rng() % 3 : rng() % kHeads;  // a few chains most of the time
        int op = rng() % 6;
        auto& m = model[h];
        // Chains shorter than two are refilled whatever the operation, as long as unused objects
        // remain. Once the pool runs dry, these operations fall through to the removal below.
        if ((op <= 1 || m.size() < 2) && used < pool.size()) {
            LL_Add(heads[h], pool[used]);
            m.push_back(pool[used++]);
        } else if (op == 2 && used < pool.size()) {
            LL_Add2(heads[h], pool[used]);
            if (m.empty())
                m.push_back(pool[used]);
            else
                m.insert(std::prev(m.end()), pool[used]);
            used++;
        } else if (!m.empty()) {
            // Remove the tail most of the time, otherwise any object.
            auto it = std::prev(m.end());
            if (op == 5) it = std::next(m.begin(), rng() % m.size());
            // The anchor has to stay, since it is the head that the rest of chain 0 hangs from.
            if (h == 0 && *it == curmap->anchor) continue;
            EXPECT_EQ(1, LL_Query(heads[h], *it));
            LL_Remove(heads[h], *it);
            // LL_Remove must clear next: the object goes back to the pool, and a stale link would
            // drag old neighbours into the next chain it joins.
            EXPECT_EQ(nullptr, (*it)->next);
            EXPECT_EQ(0, LL_Query(heads[h], *it));
            pool.push_back(*it);
            m.erase(it);
        }
        // The whole order is compared after each step, so a wrong cached tail shows up at the step
        // that used it.
        ASSERT_EQ(std::vector<OBJECT*>(m.begin(), m.end()), chainof(*heads[h])) << "step " << step;
    }
}

// The map loader empties the anchor chain by setting the anchor's next: appends start afresh.
TEST_F(Lists, AnchorChainEmptiedByHandStartsAgain) {
    OBJECT* a = OB_Alloc();
    OB_Alloc();
    // Both allocated objects are now cut off. An append that still trusted the old tail would hang
    // the next object on one of them, out of reach of the anchor.
    curmap->anchor->next = nullptr;
    OBJECT* c = OB_Alloc();
    EXPECT_EQ((std::vector<OBJECT*>{curmap->anchor, c}), chainof(curmap->anchor));
    EXPECT_EQ(0, LL_Query(&curmap->anchor, a));
}

// A chain changed by hand, followed by chain_cache_reset(), is read from its links again: the
// objects' notes of their places are no longer trusted.
TEST_F(Lists, ChainsChangedByHandAreReadAfreshAfterAReset) {
    OBJECT** head = &curmap->objects[3];
    auto v = objs(4);
    for (OBJECT* o : v) LL_Add(head, o);
    EXPECT_EQ(1, LL_Query(head, v[2]));
    // The square is emptied by hand; its objects still point at each other.
    *head = nullptr;
    chain_cache_reset();
    for (OBJECT* o : v) EXPECT_EQ(0, LL_Query(head, o));
    for (OBJECT* o : v) o->next = nullptr;
    // Put back in another order, and taken out from the middle.
    for (int i : {3, 1, 0, 2}) LL_Add(head, v[i]);
    LL_Remove(head, v[1]);
    EXPECT_EQ((std::vector<OBJECT*>{v[3], v[0], v[2]}), chain(3, 0));
    EXPECT_EQ(0, LL_Query(head, v[1]));
    EXPECT_EQ(1, LL_Query(head, v[2]));
    while (*head) LL_Remove(head, *head);
}

// The remembered last object of a chain is trusted only while it still ends the chain: a chain
// lengthened by hand past it is appended to at its real end.
TEST_F(Lists, AChainLengthenedByHandIsAppendedToAtItsEnd) {
    OBJECT** head = &curmap->objects[4];
    auto v = objs(4);
    LL_Add(head, v[0]);
    LL_Add(head, v[1]);
    v[1]->next = v[2];
    LL_Add(head, v[3]);
    EXPECT_EQ((std::vector<OBJECT*>{v[0], v[1], v[2], v[3]}), chain(4, 0));
    while (*head) LL_Remove(head, *head);
}

TEST_F(Lists, AppendAfterAnExpiredCacheReportsOnceAndReachesTheEnd) {
    OBJLIST* list = nullptr;
    ASSERT_GE(LLcache_register(&list), 0);
    auto v = objs(4);
    ML_Add(&list, v[0]);
    ML_Add(&list, v[1]);
    EXPECT_EQ(v[1], LLcache_get(&list)->ptr);
    // The cached last node gains a successor behind the list's back.
    OBJLIST* extra = ML_NewNode();
    extra->ptr = v[2];
    LLcache_get(&list)->next = extra;
    log(true);
    ML_Add(&list, v[3]);
    EXPECT_EQ((std::vector<OBJECT*>{v[0], v[1], v[2], v[3]}), listed(list));
    ML_Add(&list, v[0]);
    std::string text = log();
    EXPECT_EQ(1, (int)std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_NE(std::string::npos, text.find("BUG: Cache Expired\n"));
    EXPECT_EQ(5u, listed(list).size());
    free_nodes(list);
}

TEST_F(Lists, SeventeenthRegistrationFailsAndTheListStillAppends) {
    OBJLIST* lists[15] = {};
    // The fixture holds entries 0 and 1, so these fourteen get 2 to 15 and fill all sixteen.
    for (int i = 0; i < 14; i++) EXPECT_EQ(i + 2, LLcache_register(&lists[i]));  // 0, 1: fixture
    log(true);
    EXPECT_EQ(-1, LLcache_register(&lists[14]));
    EXPECT_NE(std::string::npos, log().find("BUG: LLcache_register: Failed - Too many caches.\n"));
    EXPECT_EQ(nullptr, LLcache_get(&lists[14]));
    auto v = objs(3);
    // Without a cache entry ML_Add still has to find the end of the list, so the order is the same
    // as with one.
    for (OBJECT* o : v) ML_Add(&lists[14], o);
    EXPECT_EQ(v, listed(lists[14]));
    LLcache_update(&lists[14], nullptr);
    EXPECT_NE(std::string::npos, log().find("no such cache"));
    free_nodes(lists[14]);
}

TEST_F(Lists, MasterListDeletesTheFirstNodeAndTracksDuplicates) {
    auto v = objs(3);
    for (OBJECT* o : v) ML_Add(&MasterList, o);
    ML_Add(&MasterList, v[0]);  // duplicates are not checked
    EXPECT_EQ((std::vector<OBJECT*>{v[0], v[1], v[2], v[0]}), listed(MasterList));
    // Only the first node for v[0] goes: v0, v1, v2, v0 becomes v1, v2, v0. ML_InList must still
    // say 1 afterwards, because the second node remains.
    ML_Del(&MasterList, v[0]);
    EXPECT_EQ((std::vector<OBJECT*>{v[1], v[2], v[0]}), listed(MasterList));
    EXPECT_EQ(1, ML_InList(&MasterList, v[0]));
    ML_Del(&MasterList, v[0]);
    EXPECT_EQ(0, ML_InList(&MasterList, v[0]));
    ML_Del(&MasterList, v[0]);  // not there: nothing
    // Deleting the cached last node, then appending.
    ML_Del(&MasterList, v[2]);
    // After the last node is deleted the cache must not keep pointing at it, or this append would
    // write into a freed node and v[0] would be lost.
    ML_Add(&MasterList, v[0]);
    EXPECT_EQ((std::vector<OBJECT*>{v[1], v[0]}), listed(MasterList));
    EXPECT_EQ(2, masterCount());
    log(true);
    // A null query is only logged and answered with 0, whereas ML_Add and ML_Del panic on null.
    EXPECT_EQ(0, ML_InList(&MasterList, nullptr));
    EXPECT_NE(std::string::npos, log().find("BUG: ML_Check for NULL"));
}

// AL_Add filters: an activity of 3, IS_TRIGGER, IS_BIOLOGICAL or a radius of 2 each suffice alone.
// Activities -1 and 0 do not count, and neither does IS_GUARD by itself.
TEST_F(Lists, ActiveListTakesOnlyObjectsWithBehaviour) {
    struct Case {
        int activity;
        uint32_t flags;
        int npcflags, radius;
        int expected;
    } cases[] = {{-1, 0, 0, 0, 0}, {0, 0, 0, 0, 0},   {3, 0, 0, 0, 1},  {-1, IS_TRIGGER, 0, 0, 1},
                 {-1, 0, IS_BIOLOGICAL, 0, 1}, {-1, 0, 0, 2, 1}, {-1, 0, IS_GUARD, 0, 0}};
    for (const Case& c : cases) {
        OBJECT* o = OB_Alloc();
        o->activity = c.activity;
        // The flags are added rather than assigned, which keeps the IS_ON that OB_Alloc has set.
        o->flags |= c.flags;
        o->stats->npcflags = c.npcflags;
        o->stats->radius = c.radius;
        AL_Add(&ActiveList, o);
        EXPECT_EQ(c.expected, ML_InList(&ActiveList, o)) << c.activity << " " << c.flags;
    }
}

}  // namespace
