// The object record's life cycle against the fixture's templates.
#include "fixture.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>
#include <malloc.h>

#include "editor/editor.h"

namespace {

class Objects : public World {};

// Each p-pointer of a FUNCS record must point at the text buffer in the same record. A plain copy
// of the record would leave them aimed at the source's buffers, so this is checked after
// allocation, OB_Init and OB_Copy. The comparisons are of addresses, not of text.
void expectFuncsAimed(const FUNCS* f) {
    EXPECT_EQ(f->use, f->puse);
    EXPECT_EQ(f->talk, f->ptalk);
    EXPECT_EQ(f->kill, f->pkill);
    EXPECT_EQ(f->look, f->plook);
    EXPECT_EQ(f->stand, f->pstand);
    EXPECT_EQ(f->hurt, f->phurt);
    EXPECT_EQ(f->init, f->pinit);
    EXPECT_EQ(f->resurrect, f->presurrect);
    EXPECT_EQ(f->wield, f->pwield);
    EXPECT_EQ(f->attack, f->pattack);
    EXPECT_EQ(f->user1, f->puser1);
    EXPECT_EQ(f->user2, f->puser2);
    EXPECT_EQ(f->horror, f->phorror);
}

TEST_F(Objects, AllocGivesAnEmptyLiveObjectOnTheAnchorChain) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(o, chainof(curmap->anchor).back());
    // The master list starts empty, so the first allocated object is also its first entry.
    EXPECT_EQ(o, MasterList->ptr);
    EXPECT_EQ(IS_ON, o->flags);
    EXPECT_EQ(-1, o->activity);
    EXPECT_EQ(nullptr, o->parent);
    // A free schedule entry is marked in its hour field, so each entry has to be set and not just
    // the first.
    for (int i = 0; i < SCHEDULE_ENTRIES; i++) EXPECT_EQ(SCHEDULE_FREE, o->schedule[i].hour);
    EXPECT_EQ(NOTHING, o->labels->rank);
    EXPECT_EQ(NOTHING, o->labels->party);
    EXPECT_EQ(nullptr, o->labels->location);
    EXPECT_STREQ("", o->personalname);
    EXPECT_EQ(nullptr, o->user->list1);
    ASSERT_NE(nullptr, o->wield);
    expectFuncsAimed(o->funcs);
}

TEST_F(Objects, InitCopiesTheTemplateIntoPrivateRecords) {
    OBJECT* t = tmpl("guard");
    // With activity -1 the template gives no behaviour through its activity, which the ActiveList
    // check at the end relies on.
    t->activity = -1;
    OBJECT* o = OB_Alloc();
    // The name is set beforehand so that the check below proves OB_Init clears it.
    strcpy(o->personalname, "Bob");
    // The template is called "guard": the lookup ignores case.
    ASSERT_EQ(1, OB_Init(o, "GUARD"));
    EXPECT_EQ(t->name, o->name);  // the template's own text
    EXPECT_STREQ("", o->personalname);
    // Different address, same bytes: the object owns its stats and can change them without
    // altering the template.
    EXPECT_NE(t->stats, o->stats);
    EXPECT_EQ(0, memcmp(t->stats, o->stats, sizeof(STATS)));
    // maxstats is merged field by field. A template value of 0 is replaced by the matching value
    // from stats, while nonzero values such as str 9 and speed 4 stay.
    EXPECT_EQ(t->stats->hp, o->maxstats->hp);  // 0 in the template: takes stats
    EXPECT_EQ(9, o->maxstats->str);            // kept
    EXPECT_EQ(4, o->maxstats->speed);
    EXPECT_EQ(t->stats->hp, o->user->oldhp);
    EXPECT_NE(t->funcs, o->funcs);
    EXPECT_STREQ("use_it", o->funcs->use);
    EXPECT_EQ(7, o->funcs->ucache);
    expectFuncsAimed(o->funcs);
    EXPECT_EQ(t->labels->rank, o->labels->rank);
    EXPECT_EQ(t->flags | IS_ON, o->flags);
    EXPECT_EQ(0x5Au, o->flags2);
    EXPECT_EQ(t->desc, o->desc);
    EXPECT_EQ(t->light, o->light);
    // The picture comes from the template's entry for north, and the hot spot is copied from that
    // same sequence.
    EXPECT_EQ(&SQlist[t->dir[NORTH]], o->form);
    EXPECT_EQ(SQlist[t->dir[NORTH]].y, o->hoty);
    EXPECT_EQ(1, o->sdir);
    EXPECT_EQ(0, ML_InList(&ActiveList, o));
}

TEST_F(Objects, InitWithAnUnknownNameChangesNothing) {
    OBJECT* o = OB_Alloc();
    // This is a shallow snapshot. The memcmp below catches a changed field or a replaced record
    // pointer, but not a change inside the records those pointers lead to.
    OBJECT before = *o;
    log(true);
    EXPECT_EQ(0, OB_Init(o, "unicorn"));
    EXPECT_EQ(0, memcmp(&before, o, sizeof(OBJECT)));
    EXPECT_NE(std::string::npos, log().find("BUG: OB_Init: Could not find object in Section: CHARACTERS\n"
                                            "BUG:          'unicorn'\n"));
}

// Size in squares is the picture size divided by 32 and rounded up: the cart facing east is 70 x
// 32 pixels, which makes 3 x 1 squares, and facing north 32 x 64, which makes 1 x 2. IS_LARGE is
// set when the object covers more than one square.
TEST_F(Objects, InitSizeFollowsTheRightSequenceOrTheCurrentOne) {
    struct Case {
        const char* type;
        int curdir;
        int w, h, mw, mh;
        bool large;
    } cases[] = {
        {"guard", NORTH, 20, 30, 1, 1, false},  // one square: the east-facing picture
        {"cart", NORTH, 32, 64, 1, 2, true},    // large: the current direction's picture
        {"cart", EAST, 70, 32, 3, 1, true},
        {"table", SOUTH, 64, 64, 2, 2, true},
    };
    for (const Case& c : cases) {
        OBJECT* o = OB_Alloc();
        o->curdir = c.curdir + 4;  // only the low two bits count
        ASSERT_EQ(1, OB_Init(o, c.type));
        EXPECT_EQ(c.curdir, o->curdir);
        EXPECT_EQ(c.w, o->w) << c.type << c.curdir;
        EXPECT_EQ(c.h, o->h) << c.type << c.curdir;
        EXPECT_EQ(c.mw, o->mw) << c.type << c.curdir;
        EXPECT_EQ(c.mh, o->mh) << c.type << c.curdir;
        EXPECT_EQ(c.large, (o->flags & IS_LARGE) != 0) << c.type;
    }
    OBJECT* cart = OB_Alloc();
    OB_Init(cart, "cart");
    // Rectangles the template leaves at zero are filled in from the pictures, for both
    // orientations at once: solid_v from the 1 x 2 upright view, solid_h from the 3-wide sideways
    // one.
    EXPECT_EQ(2, cart->solid_v.h);
    EXPECT_EQ(1, cart->solid_v.w);
    EXPECT_EQ(3, cart->solid_h.w);
    EXPECT_EQ(0, tmpl("cart")->solid_h.w);  // the template's own rectangles stay as declared
}

TEST_F(Objects, InitGivesBehaviourAndRefusesSharedDecorations) {
    // An activity of 5 is enough for AL_Add to accept the object, so OB_Init must copy it before
    // asking for a place on ActiveList.
    tmpl("coin")->activity = 5;
    OBJECT* o = OB_Alloc();
    OB_Init(o, "coin");
    EXPECT_EQ(5, o->activity);
    EXPECT_EQ(1, ML_InList(&ActiveList, o));
    OB_Init(o, "coin");  // again: still listed once
    // listcount[1] counts the object's entries on ActiveList. A second OB_Init must not add
    // another one, or the object would be listed twice.
    EXPECT_EQ(1, o->listcount[1]);
    // Once flagged IS_DECOR, a template is shared rather than instantiated: OB_Init panics on it
    // and OB_Decor returns the template itself.
    tmpl("flower")->flags |= IS_DECOR;
    Fatal f = fatal([&] { OB_Init(OB_Alloc(), "flower"); });
    EXPECT_EQ("OB_Init: Didn't catch DECOR object!", f.message);
    EXPECT_EQ("flower", f.detail);
    EXPECT_EQ(tmpl("flower"), OB_Decor("flower"));
    // OB_Decor gives null both for a template without IS_DECOR and for an unknown name, so callers
    // can try it first and fall back to OB_Init.
    EXPECT_EQ(nullptr, OB_Decor("coin"));
    EXPECT_EQ(nullptr, OB_Decor("nothing"));
}

TEST_F(Objects, SystemObjectTakesOnlyItsIdentity) {
    OBJECT* t = tmpl("lever");
    t->activity = 6;
    OBJECT* o = OB_Alloc();
    MoveToMap(3, 3, o);
    // The flag has to be set before OB_Init, because it selects the reduced initialisation that
    // the rest of this test checks.
    o->flags |= IS_SYSTEM;
    o->curdir = EAST;
    ASSERT_EQ(1, OB_Init(o, "lever"));
    // The direction is reset to north even though the object was facing east.
    EXPECT_EQ(NORTH, o->curdir);
    EXPECT_EQ(&SQlist[t->dir[NORTH]], o->form);
    EXPECT_EQ(t->flags | IS_ON, o->flags);  // the template's, and still alive
    EXPECT_EQ(o, GetObject(3, 3));          // so it stays on the map through a pending deletion
    // DeletePendingProgress does nothing while pending_delete is zero. With it set, the object
    // survives only because OB_Init kept IS_ON.
    pending_delete = 1;
    DeletePendingProgress(nullptr);
    EXPECT_EQ(1, masterCount());
    EXPECT_EQ(t->stats->hp, o->stats->hp);
    EXPECT_EQ(0, o->maxstats->str);           // maxstats and funcs are not copied
    EXPECT_STREQ("", o->funcs->use);
    EXPECT_EQ(6, o->activity);
    EXPECT_EQ(0, ML_InList(&ActiveList, o));  // nor is a behaviour given
}

TEST_F(Objects, CopyDuplicatesWhatTheDesignerChanged) {
    OBJECT* a = make("guard", 3, 4);
    a->stats->hp = 77;
    a->maxstats->dex = 12;
    // The function name is changed on the object, not on the template, so finding it in the copy
    // shows that OB_Copy reads from the original.
    strcpy(a->funcs->kill, "on_death");
    strcpy(a->personalname, "Arthur");
    a->tag = 42;
    a->curdir = WEST;
    a->flags |= IS_TRANSLUCENT;
    a->user->decor_state = 2;
    a->user->user[3] = 9;
    OBJECT* b = OB_Copy(a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(77, b->stats->hp);
    EXPECT_EQ(12, b->maxstats->dex);
    EXPECT_STREQ("on_death", b->funcs->kill);
    // The copied funcs record must point into its own buffers, or the copy would use names stored
    // in a.
    expectFuncsAimed(b->funcs);
    EXPECT_EQ(42, b->tag);
    EXPECT_EQ(WEST, b->curdir);
    // Sequences belong to SQlist, so sharing the pointer is correct here, unlike stats or funcs.
    EXPECT_EQ(a->form, b->form);
    EXPECT_NE(0u, b->flags & IS_TRANSLUCENT);
    EXPECT_EQ(2, b->user->decor_state);
    EXPECT_EQ(0, b->user->user[3]);       // the rest of user is not copied
    EXPECT_STREQ("", b->personalname);    // nor the personal name
    EXPECT_EQ(b, chainof(curmap->anchor).back());  // nor the place
    // A null original gives a null copy without a panic.
    EXPECT_EQ(nullptr, OB_Copy(nullptr));
}

TEST_F(Objects, LargeObjectTurnsOnlyWhereItsNewRectangleIsFree) {
    OBJECT* cart = make("cart", 5, 5);  // facing north: 1 x 2; facing east: 3 x 1 over (5..7, 5)
    SEQUENCE* north = cart->form;
    OBJECT* rock = make("rock", 6, 5);
    // The rock on (6, 5) lies inside the 3 x 1 rectangle, so the turn is refused and both
    // direction and picture stay as they were.
    EXPECT_EQ(0, OB_SetDir(cart, EAST, 0));
    EXPECT_EQ(NORTH, cart->curdir);
    EXPECT_EQ(north, cart->form);
    EXPECT_EQ(1, OB_SetDir(cart, EAST, 1));  // forced
    EXPECT_EQ(&SQlist[S_WIDE], cart->form);
    EXPECT_EQ(70, cart->w);
    // The cart goes back to its upright 1 x 2 shape, so the next attempts again have to claim new
    // squares.
    ASSERT_EQ(1, OB_SetDir(cart, NORTH, 1));
    rock->flags &= ~IS_ON;  // dead objects do not block
    // The rock is now dead, so the wall on the rectangle's last square is the only thing left to
    // refuse the turn.
    setTile(7, 5, T_WALL);
    EXPECT_EQ(0, OB_SetDir(cart, WEST, 0));
    setTile(7, 5, T_GRASS);
    // West uses the same sideways rectangle as east, three squares starting at (5, 5).
    EXPECT_EQ(1, OB_SetDir(cart, WEST, 0));
    EXPECT_EQ(WEST, cart->curdir);
    // At the map's edge the rectangle would leave the map.
    OBJECT* edge = make("cart", 38, 5);
    // From x = 38 the rectangle would cover 38, 39 and 40, while 39 is the last column of the map.
    EXPECT_EQ(0, OB_SetDir(edge, EAST, 0));
    log(true);
    // Forcing skips the search for blockers but not the range check. Unlike OB_Init, OB_SetDir
    // does not reduce 4 to its low two bits.
    EXPECT_EQ(0, OB_SetDir(edge, 4, 1));
    EXPECT_NE(std::string::npos, log().find("BUG: Attempt to set cart to face invalid direction 4!\n"));
}

TEST_F(Objects, SetSeqShowsASequenceByName) {
    OBJECT* o = make("coin", 1, 1);
    // A nonzero frame position shows that OB_SetSeq starts the new sequence from its beginning.
    o->sptr = 3;
    OB_SetSeq(o, "BIG");
    EXPECT_EQ(&SQlist[S_BIG], o->form);
    EXPECT_EQ(64, o->w);
    EXPECT_EQ(1, o->mw);  // not recomputed
    EXPECT_EQ(0, o->sptr);
    EXPECT_EQ(SQlist[S_BIG].x, o->hotx);
    log(true);
    // Both bad calls are only logged. The object keeps the last valid sequence, as the final check
    // confirms.
    OB_SetSeq(o, "nope");
    OB_SetSeq(nullptr, "big");
    std::string text = log();
    EXPECT_NE(std::string::npos, text.find("BUG: Could not find sequence nope in SECTION:SEQUENCES\n"));
    EXPECT_NE(std::string::npos, text.find("BUG: SetSequence passed NULL object\n"));
    EXPECT_EQ(&SQlist[S_BIG], o->form);
}

TEST_F(Objects, CompactDecorationSharesAndNeverFreesTheTemplate) {
    OBJECT* t = tmpl("flower");
    OBJECT* plain = make("flower", 2, 2);
    ShrinkDecor(plain);  // decor_state 0: nothing
    EXPECT_NE(t->stats, plain->stats);
    OBJECT* d = make("flower", 3, 3);
    // decor_state 1 asks for compaction. ShrinkDecor then swaps the object's own records for the
    // template's and marks the shared user record with 2.
    d->user->decor_state = 1;
    ShrinkDecor(d);
    EXPECT_EQ(t->stats, d->stats);
    EXPECT_EQ(t->funcs, d->funcs);
    EXPECT_EQ(t->user, d->user);
    EXPECT_STREQ("Decorative Object - Don't Edit", d->personalname);
    EXPECT_EQ(2, t->user->decor_state);
    ShrinkDecor(d);  // decor_state 2: nothing
    EXPECT_EQ(t->stats, d->stats);
    // The values are read through the template after DestroyObject, so a destroy that freed shared
    // records would show up here.
    int hp = t->stats->hp;
    DestroyObject(d);
    EXPECT_EQ(hp, t->stats->hp);
    EXPECT_STREQ("use_it", t->funcs->use);
    // A new object of the template owns its records, with decor_state 1 again.
    OBJECT* again = make("flower", 4, 4);
    EXPECT_EQ(1, again->user->decor_state);
    EXPECT_NE(t->user, again->user);
    // Expanded, it can be filled from the template like any object.
    again->user->decor_state = 1;
    ShrinkDecor(again);
    // ExpandDecor gives the object records of its own again and resets decor_state to 0. Without
    // that, the OB_Init below would write into the template's records.
    ExpandDecor(again);
    EXPECT_NE(t->stats, again->stats);
    EXPECT_EQ(0, again->user->decor_state);
    ASSERT_EQ(1, OB_Init(again, "flower"));
    EXPECT_STREQ("", again->personalname);
    // ... without touching the text that compact decorations share.
    OBJECT* other = make("flower", 5, 5);
    // Another compact decoration must still show the shared text after OB_Init has emptied the
    // personal name of the expanded one.
    other->user->decor_state = 1;
    ShrinkDecor(other);
    EXPECT_STREQ("Decorative Object - Don't Edit", other->personalname);
}

// A copy of a compact decoration keeps decor_state 2 but owns its records: destroying copies must
// neither leak those records nor touch the template's.
TEST_F(Objects, CopiesOfACompactDecorationFreeWhatTheyOwn) {
    OBJECT* t = tmpl("flower");
    OBJECT* d = make("flower", 3, 3);
    d->user->decor_state = 1;
    ShrinkDecor(d);
    ASSERT_EQ(t->stats, d->stats);
    // uordblks is the number of bytes currently allocated from the heap, so the difference between
    // two readings is what was not given back.
    auto heap = [] { return mallinfo2().uordblks; };
    size_t before = 0;
    for (int i = 0; i < 2000; i++) {
        // The first hundred rounds are left out, so that one-time allocations do not count as
        // growth.
        if (i == 100) before = heap();
        OBJECT* c = OB_Copy(d);
        ASSERT_EQ(2, c->user->decor_state);
        // The copy has decor_state 2 as well, so that value alone cannot tell shared records from
        // owned ones. Comparing the pointers can.
        ASSERT_NE(t->stats, c->stats);
        // The copy starts on the anchor chain, where destroying it would log a loose object on
        // each round. Placing it on the map avoids that.
        MoveToMap(4, 4, c);
        DestroyObject(c);
    }
    // The limit spread over the 1900 measured rounds allows about 105 bytes each, less than a
    // leaked set of records would take.
    EXPECT_LT(heap() - before, 200000u);  // a leak would hold well over 2 MB here
    EXPECT_EQ(2, t->user->decor_state);
    EXPECT_STREQ("use_it", t->funcs->use);
    EXPECT_STREQ("Decorative Object - Don't Edit", d->personalname);
}

// A shrunk object has no funcs, maxstats, wield table, schedule, labels or user: freeing it (or
// shrinking it again) must not free what is not there.
TEST_F(Objects, ShrunkSystemRecordsAreNotFreedTwice) {
    OBJECT* o = make("coin", 2, 2);
    ShrinkSystem(o);
    EXPECT_EQ(nullptr, o->funcs);
    EXPECT_EQ(nullptr, o->user);
    // stats is the one record that survives shrinking, so DestroyObject still has that to free.
    ASSERT_NE(nullptr, o->stats);
    // The second call meets pointers that are already null and has to leave them alone.
    ShrinkSystem(o);
    int before = masterCount();
    DestroyObject(o);
    EXPECT_EQ(before - 1, masterCount());
}

TEST_F(Objects, FreePocketsDestroysEveryLevel) {
    OBJECT* chest = make("chest", 2, 2);
    OBJECT* bag = inside("bag", chest);
    inside("coin", bag);
    inside("coin", bag);
    inside("rock", chest);
    int before = masterCount();
    FreePockets(chest);
    EXPECT_EQ(nullptr, chest->pocket);
    // Four objects go: the bag, its two coins and the rock. The chest itself stays alive with an
    // empty pocket.
    EXPECT_EQ(before - 4, masterCount());
}

// A member code is a fixed number for a field and need not equal the field's offset in the
// compiled struct. The expected values come from offsetof, so they follow the struct if its layout
// changes. Codes can also point inside an array, as USEDATA 12 does, which means 12 bytes into
// user.
TEST_F(Objects, MemberCodesNameTheFields) {
    struct Case {
        MEMBER_RECORD record;
        int code;
        long offset;
    } cases[] = {
        {MR_OBJECT, 0, (long)offsetof(OBJECT, name)},      {MR_OBJECT, 96, (long)offsetof(OBJECT, target)},
        {MR_OBJECT, 144, (long)offsetof(OBJECT, light)},   {MR_OBJECT, 168, (long)offsetof(OBJECT, parent)},
        {MR_OBJECT, 164, (long)offsetof(OBJECT, next)},    {MR_STATS, 44, (long)offsetof(STATS, owner)},
        {MR_STATS, 64, (long)offsetof(STATS, level)},      {MR_FUNCS, 36, (long)offsetof(FUNCS, puse)},
        {MR_FUNCS, 744, (long)offsetof(FUNCS, acache)},    {MR_FUNCS, 820, (long)offsetof(FUNCS, puser2)},
        {MR_USEDATA, 12, (long)offsetof(USEDATA, user) + 12}, {MR_USEDATA, 96, (long)offsetof(USEDATA, potion) + 8},
        {MR_USEDATA, 144, (long)offsetof(USEDATA, counter)}, {MR_USEDATA, 168, (long)offsetof(USEDATA, pathgoal)},
        {MR_WIELD, 28, (long)offsetof(WIELD, r_hand)},     {MR_WIELD, 52, (long)offsetof(WIELD, spare4)},
        {MR_LABELS, 12, (long)offsetof(LABELS, location)}, {MR_OBJECT, 2, -1},
        {MR_STATS, 68, -1},                                {MR_WIELD, 56, -1},
    };
    // A code at which no field starts gives -1. OBJECT code 2, for instance, falls between the
    // fields, and STATS code 68 comes right after level at 64.
    for (const Case& c : cases) EXPECT_EQ(c.offset, OB_MemberOffset(c.record, c.code)) << c.record << ":" << c.code;
}

}  // namespace

namespace {

// An object put back into a state it had is in that state again, also when its behaviours come
// back in a new record (its records dropped meanwhile, and the old record's memory taken by
// something else): their names aim at the new record's own slots, and the state compares equal
// to the one it was put into.
TEST_F(Objects, AnObjectPutBackIntoAStateIsInThatState) {
    OBJECT* g = make("guard", 3, 3);
    strcpy(g->funcs->use, "open_door");
    OBJSTATE was, now, back;
    OB_Capture(g, &was);
    const FUNCS* old = g->funcs;
    ShrinkSystem(g);
    ASSERT_EQ(g->funcs, nullptr);
    void* taken = M_get(1, sizeof(FUNCS));
    OB_Capture(g, &now);
    OB_Apply(&g, &now, &was, 1);
    ASSERT_NE(g->funcs, nullptr);
    ASSERT_NE(g->funcs, old) << "the record came back where it was: the test shows nothing";
    EXPECT_STREQ(g->funcs->use, "open_door");
    expectFuncsAimed(g->funcs);
    OB_Capture(g, &back);
    EXPECT_EQ(OB_SameState(&was, &back), 1) << "equal behaviours in another record compare unequal";
    M_free(taken);
    for (OBJSTATE* st : {&was, &now, &back}) OB_StateFree(st);
}

// Numbers for the objects of a state written out, as the recovery journal gives them.
std::vector<OBJECT*> state_ids{nullptr};
uint32_t state_id_of(OBJECT* o) {
    if (!o) return 0;
    for (size_t i = 1; i < state_ids.size(); i++)
        if (state_ids[i] == o) return (uint32_t)i;
    state_ids.push_back(o);
    return (uint32_t)state_ids.size() - 1;
}
OBJECT* state_obj_of(uint32_t id) { return id < state_ids.size() ? state_ids[id] : nullptr; }
const OBJIDS kStateIds = {state_id_of, state_obj_of, 0};

}  // namespace

// An object's state written as the journal writes it and read back is the same state, to the
// target of the last entry of a full schedule; a sequence number past the table (a damaged
// journal) is refused: no state holds it.
TEST_F(Objects, AStateWrittenAndReadBackIsTheSameState) {
    OBJECT* g = make("guard", 3, 3);
    OBJECT* post = make("rock", 5, 5);
    SCHEDULE* s = OB_ScheduleToWrite(g);
    for (int k = 0; k < SCHEDULE_ENTRIES; k++) {
        s[k] = SCHEDULE{0, (unsigned char)k, 0, "", -1, nullptr};
        s[k].target = k == SCHEDULE_ENTRIES - 1 ? post : g;
    }
    OBJSTATE a, b;
    OB_Capture(g, &a);
    std::string bytes;
    OB_StateWrite(&a, &bytes, kStateIds);
    const unsigned char* p = (const unsigned char*)bytes.data();
    ASSERT_EQ(OB_StateRead(&p, p + bytes.size(), &b, kStateIds), 1);
    EXPECT_EQ(p, (const unsigned char*)bytes.data() + bytes.size());
    EXPECT_EQ(OB_SameState(&a, &b), 1) << "the state read back differs";
    OB_StateFree(&b);

    // The record follows seven fields (23 bytes); its sequence is written as its number + 1.
    std::string damaged = bytes;
    uintptr_t past = (uintptr_t)SQtot + 1;
    memcpy(&damaged[23 + offsetof(OBJECT, form)], &past, sizeof past);
    p = (const unsigned char*)damaged.data();
    EXPECT_EQ(OB_StateRead(&p, p + damaged.size(), &b, kStateIds), -1) << "a sequence past the table was taken";
    EXPECT_EQ(p, (const unsigned char*)damaged.data());
    OB_StateFree(&b);
    OB_StateFree(&a);
}
