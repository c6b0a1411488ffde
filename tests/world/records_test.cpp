// Sub-records kept once for the objects that hold them alike, copied on the first change, and the
// states of such objects as the undo history records and puts them back.
#include "fixture.h"

#include "compiler/compiler.h"
#include "resources/sections.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

class Records : public World {
protected:
    // A guard on (x, y) whose records are shared as the object file's reader leaves them.
    OBJECT* shared_guard(int x, int y) {
        OBJECT* o = make("guard", x, y);
        OB_ShareRecords(o);
        return o;
    }
};

void* const* records_of(const OBJECT* o, void* out[6]) {
    const void* r[6] = {o->stats, o->maxstats, o->funcs, o->wield, o->user, o->labels};
    for (int i = 0; i < 6; i++) out[i] = const_cast<void*>(r[i]);
    return out;
}

TEST_F(Records, ObjectsAlikeShareTheirRecordsAndAChangeCopiesThemFirst) {
    OBJECT* a = shared_guard(1, 1);
    OBJECT* b = shared_guard(2, 1);
    void* ra[6];
    void* rb[6];
    records_of(a, ra);
    records_of(b, rb);
    for (int i = 0; i < 6; i++) {
        EXPECT_TRUE(OB_SharedRecord(ra[i])) << i;
        EXPECT_EQ(ra[i], rb[i]) << i;
    }
    EXPECT_STREQ(a->funcs->puse, "use_it");  // the name pointers aim into the shared record
    EXPECT_EQ(a->funcs->puse, a->funcs->use);
    STATS before = *a->stats;

    // The first change: every record its own, alike, and b keeps the shared ones.
    OB_Changing(a);
    EXPECT_FALSE(OB_SharesRecords(a));
    void* own[6];
    records_of(a, own);
    for (int i = 0; i < 6; i++) EXPECT_NE(own[i], rb[i]) << i;
    EXPECT_EQ(0, memcmp(&before, a->stats, sizeof(STATS)));
    EXPECT_EQ(a->funcs->puse, a->funcs->use);   // aimed at its own copy
    a->stats->hp = 99;
    strcpy(a->funcs->use, "other");
    EXPECT_EQ(10 + getnum4char("guard"), b->stats->hp);
    EXPECT_STREQ(b->funcs->use, "use_it");

    // One record to write: only that one is copied.
    STATS* s = OB_StatsToWrite(b);
    EXPECT_NE(s, rb[0]);
    EXPECT_EQ(s, b->stats);
    EXPECT_EQ(rb[2], b->funcs);
    EXPECT_TRUE(OB_SharesRecords(b));
}

TEST_F(Records, RecordsThatNameAnObjectStayTheObjectsOwn) {
    OBJECT* owner = make("guard", 5, 5);
    OBJECT* a = make("coin", 1, 1);
    a->stats->owner = owner;
    a->user->pathgoal = owner;
    a->wield->head = owner;
    STATS* stats = a->stats;
    OB_ShareRecords(a);
    EXPECT_EQ(stats, a->stats);
    EXPECT_FALSE(OB_SharedRecord(a->user));
    EXPECT_FALSE(OB_SharedRecord(a->wield));
    EXPECT_TRUE(OB_SharedRecord(a->funcs));
    // The owner's death clears the reference in the object's own record.
    DestroyObject(owner);
    EXPECT_EQ(nullptr, a->stats->owner);
    EXPECT_EQ(nullptr, a->user->pathgoal);
}

// A write through a shared record (a pointer taken before the object got its own) stops the
// program, instead of changing every object that shares it.
TEST_F(Records, AWriteThroughASharedRecordStops) {
    OBJECT* a = shared_guard(1, 1);
    OBJECT* b = shared_guard(2, 1);
    STATS* taken = a->stats;
    OB_Changing(a);
    pid_t pid = fork();
    if (pid == 0) {
        taken->hp = 5;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write went through";
    EXPECT_EQ(10 + getnum4char("guard"), b->stats->hp);
}

// An object whose changed record is shared again holds another shared record: a change, undone
// back to the first one.
TEST_F(Records, AnotherSharedRecordIsAnotherState) {
    OBJECT* a = shared_guard(4, 4);
    void* was = a->stats;
    OBJSTATE before;
    OB_Capture(a, &before);
    OB_Changing(a);
    a->stats->hp = 7;
    OB_ShareRecords(a);
    ASSERT_TRUE(OB_SharedRecord(a->stats));
    ASSERT_NE(was, (void*)a->stats);
    OBJSTATE after;
    OB_Capture(a, &after);
    EXPECT_EQ(0, OB_SameState(&before, &after));
    EXPECT_EQ(0, OB_SameState(&after, &before));
    OB_Apply(&a, &after, &before, 1);
    EXPECT_EQ(was, (void*)a->stats);
    for (OBJSTATE* st : {&before, &after}) OB_StateFree(st);
}

// The undo history's states: a shared record is recorded by its pointer and put back shared; an
// object given its own copies but left as it was is the same state; the journal's bytes carry a
// shared record as the object's own, which reads back as the same state.
TEST_F(Records, StatesKeepSharedRecordsShared) {
    OBJECT* a = shared_guard(3, 3);
    void* shared[6];
    records_of(a, shared);
    OBJSTATE before;
    OB_Capture(a, &before);
    EXPECT_EQ(32, OB_StateBytes(&before));   // of its own only its name

    OB_Changing(a);
    OBJSTATE untouched;
    OB_Capture(a, &untouched);
    EXPECT_EQ(1, OB_SameState(&before, &untouched));
    EXPECT_EQ(1, OB_SameState(&untouched, &before));

    a->stats->hp = 1;
    strcpy(a->funcs->kill, "kaboom");
    OBJSTATE after;
    OB_Capture(a, &after);
    EXPECT_EQ(0, OB_SameState(&before, &after));

    // Back: shared again, the copies freed; then forward: its own records with the change.
    OB_Apply(&a, &after, &before, 1);
    void* now[6];
    records_of(a, now);
    for (int i = 0; i < 6; i++) EXPECT_EQ(shared[i], now[i]) << i;
    OBJSTATE back;
    OB_Capture(a, &back);
    EXPECT_EQ(1, OB_SameState(&before, &back));
    OB_Apply(&a, &back, &after, 1);
    EXPECT_EQ(1, a->stats->hp);
    EXPECT_STREQ(a->funcs->kill, "kaboom");
    EXPECT_FALSE(OB_SharedRecord(a->stats));

    OBJIDS ids{[](OBJECT* o) -> uint32_t { return o ? 1u : 0u; }, [](uint32_t) -> OBJECT* { return nullptr; }, 0};
    std::string bytes;
    OB_StateWrite(&before, &bytes, ids);
    const unsigned char* p = (const unsigned char*)bytes.data();
    OBJSTATE read;
    ASSERT_EQ(1, OB_StateRead(&p, p + bytes.size(), &read, ids));
    EXPECT_EQ((const unsigned char*)bytes.data() + bytes.size(), p);
    read.prev = before.prev;   // (the numbering above names no object)
    read.mlprev = before.mlprev;
    EXPECT_EQ(1, OB_SameState(&before, &read));
    for (OBJSTATE* st : {&before, &untouched, &after, &back, &read}) OB_StateFree(st);
}

// Binding the function names keeps a shared record shared when it binds as it is, and gives the
// objects that bind alike one bound record; each object's unknown names are reported.
TEST_F(Records, BindingKeepsFunctionRecordsShared) {
    static PEFUNC functions[2];
    functions[0].name = (char*)"use_it";
    functions[1].name = (char*)"other";
    PElist = functions;
    PEtot = 2;
    Init_Lookups();
    OBJECT* t = tmpl("guard");
    InitFuncsFor(t, 0);   // as the start-up binds the templates
    OBJECT* a = shared_guard(1, 1);
    OBJECT* b = shared_guard(2, 1);
    FUNCS* shared = a->funcs;
    OB_BindFunctions(a);
    EXPECT_EQ(shared, a->funcs);   // use_it is function 0, as the record says
    OB_BindFunctions(b);           // (known now to bind to itself)
    EXPECT_EQ(shared, b->funcs);

    strcpy(t->funcs->use, "nothing_such");
    OBJECT* c = shared_guard(3, 1);
    OBJECT* d = shared_guard(4, 1);
    ASSERT_TRUE(OB_SharedRecord(c->funcs));
    log(true);
    OB_BindFunctions(c);
    OB_BindFunctions(d);
    EXPECT_TRUE(OB_SharedRecord(c->funcs));
    EXPECT_EQ(c->funcs, d->funcs);
    EXPECT_EQ(-1, c->funcs->ucache);
    std::string text = log();
    size_t first = text.find("use: Did not find function 'nothing_such'");
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, text.find("use: Did not find function 'nothing_such'", first + 1));
    EXPECT_EQ(shared, b->funcs);
    PElist = nullptr;
    PEtot = 0;
    Init_Lookups();
}

}  // namespace
