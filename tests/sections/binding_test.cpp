// The system functions and the binding of function names to compiled functions, with a function
// list set up by hand (the compiled code plays no part here).
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/sections/fixture.h"
#include "world/object.h"

namespace {

// One entry for the hand-made function list.
struct Fn {
    const char* name;
    // Nonzero marks a file-local function, which scripts cannot call by name.
    char local;
};

// Gives each test its own PElist. The usual order is load() for the templates, functions() for the
// list, then Init_Funcs(), which binds the names in the templates to indexes in the list. An index
// in a test's expectations is therefore the position in the vector passed to functions().
class BindTest : public SectionTest {
protected:
    // Replaces the function list and rebuilds the name indexes; every entry goes through Init_PE.
    void functions(const std::vector<Fn>& fns) {
        // Frees the list of an earlier call first, so a test may call this repeatedly, as the loop
        // over the missing functions does.
        free_functions();
        PEtot = (int)fns.size();
        // The extra entry is the end mark: free_functions() walks until it meets a null name, so
        // this entry must stay zeroed.
        PElist = own = static_cast<PEFUNC*>(M_get(PEtot + 1, sizeof(PEFUNC)));
        for (int i = 0; i < PEtot; i++) {
            // A copy on the heap, because free_functions() releases each name with free().
            PElist[i].name = strdup(fns[i].name);
            PElist[i].local = fns[i].local;
        }
        // The names must be in place before the indexes are built from them.
        Init_Lookups();
        for (int i = 0; i < PEtot; i++) Init_PE(i);
    }
    // The list made by functions(), whether or not it is still PElist.
    void free_functions() {
        // With no list there is nothing to release, so TearDown() can call this whether or not the
        // test made one.
        if (!own) return;
        for (PEFUNC* p = own; p->name; p++) free(p->name);
        M_free(own);
        // PElist is cleared only while it still points here; a list set by other code is left
        // alone.
        if (PElist == own) PElist = nullptr, PEtot = 0;
        own = nullptr;
    }
    // The list is released before the base fixture is taken down.
    void TearDown() override {
        free_functions();
        SectionTest::TearDown();
    }
    // The list allocated by functions(), or null when there is none.
    PEFUNC* own = nullptr;
    // The four functions without which Init_Funcs() stops. They take indexes 0 to 3, so the first
    // function a test appends is number 4.
    std::vector<Fn> vital() { return {{"trackstop", 0}, {"update_life", 0}, {"erase", 0}, {"wakeup", 0}}; }
    // Finds a character template by name. EXPECT is used because ASSERT needs a function returning
    // void; an unknown name records a failure and returns null.
    OBJECT* tpl(const char* name) {
        int n = getnum4char(name);
        EXPECT_GE(n, 0) << name;
        return n >= 0 ? &CHlist[n] : nullptr;
    }
};

}  // namespace

// "STATUS" at 1 and "status" at 9 are the same name apart from case, and the later one wins.
// "updatelife" at 10 does not replace "update_life" at 5, so the underscore counts.
TEST_F(BindTest, InitPERecordsTheSystemFunctionsLaterOnesWinning) {
    load(kHeadDummy);
    functions({{"helper", 0}, {"STATUS", 0}, {"erase", 0}, {"splash", 0}, {"Scheduler", 0}, {"update_life", 0},
               {"trackstop", 0}, {"wakeup", 0}, {"follower", 0}, {"status", 0}, {"updatelife", 0}});
    EXPECT_EQ(Sysfunc_status, 9);
    EXPECT_EQ(Sysfunc_erase, 2);
    EXPECT_EQ(Sysfunc_splash, 3);
    EXPECT_EQ(Sysfunc_scheduler, 4);
    EXPECT_EQ(Sysfunc_updatelife, 5);
    EXPECT_EQ(Sysfunc_trackstop, 6);
    EXPECT_EQ(Sysfunc_wakeup, 7);
    EXPECT_EQ(Sysfunc_follower, 8);
}

// The rows show the order of the checks: trackstop, update_life, erase, wakeup. An empty list
// stops at the first of them.
TEST_F(BindTest, MissingVitalSystemFunctionsStopInTheirOrder) {
    load(kHeadDummy);
    struct Case {
        std::vector<const char*> present;
        const char* message;
    } cases[] = {
        {{}, "Could not find system function 'trackstop' in the VRM list!"},
        {{"trackstop"}, "Could not find system function 'update_life'!"},
        {{"trackstop", "update_life", "wakeup"}, "Could not find system function 'erase'!"},
        {{"trackstop", "update_life", "erase"}, "Could not find system function 'wakeup'!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Init_PE() sets an index only for a function it meets, so without this reset the value
        // from the previous row would hide the missing function.
        Sysfunc_trackstop = Sysfunc_updatelife = Sysfunc_erase = Sysfunc_wakeup = -1;
        std::vector<Fn> fns;
        for (const char* n : c.present) fns.push_back({n, 0});
        functions(fns);
        // The stop is caught and returned as a value, so the loop can go on to the next row.
        Stop s = stop_of([] { Init_Funcs(); });
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.detail, "(null)");
        vash_reset_for_tests();  // the next panic is a first one again
        ilog_start((dir + "/bootlog.txt").c_str(), (dir + "/bootlog.prv").c_str());
    }
}

// The list has the vital four and "status", which leaves three optional functions missing.
// Init_Funcs() must return normally and log them in the order scheduler, follower, splash.
TEST_F(BindTest, MissingOptionalSystemFunctionsAreOnlyLogged) {
    load(kHeadDummy);
    std::vector<Fn> fns = vital();
    fns.push_back({"status", 0});
    functions(fns);
    Init_Funcs();
    std::string log = bootlog();
    size_t a = log.find("Did not find system function 'scheduler', continuing anyway\n");
    size_t b = log.find("Did not find system function 'follower', continuing anyway\n");
    size_t c = log.find("Did not find system function 'splash', continuing anyway\n");
    EXPECT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // npos is the largest size_t, so a missing last message would still pass the comparison above
    // and needs its own check.
    EXPECT_NE(c, std::string::npos);
    EXPECT_EQ(log.find("'status'"), std::string::npos);
    EXPECT_EQ(out().find("Did not find system function"), std::string::npos);  // not on the console
}

// The vital four take 0 to 3, so open_door is 4, trap 5, ouch 6, wieldit 7, setup 8, bite 9,
// scream 10 and the local secret 11. The expected cache values are these positions, or -1 for a
// name that is empty, unknown or local.
TEST_F(BindTest, TemplatesAreBoundAndUnknownNamesReported) {
    load(std::string(kHead) +
         "SECTION: characters\n"
         "name door\n"
         "IfUsed open_door\nIfLooked nosuch\nIfTriggered trap\nIfKilled\nIfHurt Ouch\n"
         "IfWield wieldit\nInit setup\nAttack bite\nIfHorrified scream\nuser1 open_door\n"
         "name plate\n"
         "IfTriggered\n"
         "name pit\n"
         "IfTriggered missing_trap\n"
         "name cellar\n"
         "IfUsed secret\n");
    std::vector<Fn> fns = vital();
    for (const char* n : {"open_door", "trap", "ouch", "wieldit", "setup", "bite", "scream"}) fns.push_back({n, 0});
    fns.push_back({"secret", 1});
    functions(fns);
    Init_Funcs();

    FUNCS* f = tpl("door")->funcs;
    EXPECT_EQ(f->ucache, 4);
    EXPECT_EQ(f->lcache, -1);
    EXPECT_EQ(f->scache, 5);
    EXPECT_EQ(f->kcache, -1);
    EXPECT_EQ(f->hcache, 6);  // names ignore case
    EXPECT_EQ(f->wcache, 7);
    EXPECT_EQ(f->icache, 8);
    EXPECT_EQ(f->acache, 9);
    EXPECT_EQ(f->horcache, 10);
    EXPECT_EQ(f->tcache, -1);  // conversations, resurrection and user slots are not bound
    // A template keeps the unknown name as text although its cache is -1. Placed objects are
    // treated differently, as the next test shows.
    EXPECT_STREQ(f->look, "nosuch");
    // The flag goes with a bound IfTriggered function. The plate, with an empty name, and the pit,
    // with an unknown one, must not have it.
    EXPECT_TRUE(tpl("door")->flags & IS_TRIGGER);

    EXPECT_FALSE(tpl("plate")->flags & IS_TRIGGER);  // triggered by nothing
    EXPECT_EQ(tpl("plate")->funcs->scache, -1);
    EXPECT_FALSE(tpl("pit")->flags & IS_TRIGGER);
    EXPECT_EQ(tpl("cellar")->funcs->ucache, -1);  // a file-local function cannot be bound

    std::string log = bootlog();
    EXPECT_NE(log.find("BUG: look: Did not find function 'nosuch'.  Ignoring\n"), std::string::npos);
    EXPECT_NE(log.find("BUG: stand: Did not find function 'missing_trap'.  Ignoring\n"), std::string::npos);
    EXPECT_NE(log.find("BUG: PE script 'secret' is local.. can't call it directly\n"), std::string::npos);
    // A local function is reported twice: once as local, then as not found for the slot that asked
    // for it.
    EXPECT_NE(log.find("BUG: use: Did not find function 'secret'.  Ignoring\n"), std::string::npos);
    EXPECT_EQ(log.find("kill: Did not find"), std::string::npos);  // an empty name is no fault
    EXPECT_EQ(buggy, 1);
}

// Three names of a placed object are changed to cover the three outcomes: unknown with a name in
// the template, known, and unknown with nothing in the template. After the vital four, open_door
// is 4, look_door 5 and knock 6.
TEST_F(BindTest, PlacedObjectsFallBackToTheirTemplate) {
    load(std::string(kHead) +
         "SECTION: characters\n"
         "name door\nup hero_n\ndown hero_s\nleft hero_w\nright hero_e\n"
         "IfUsed open_door\nIfLooked look_door\n");
    std::vector<Fn> fns = vital();
    fns.push_back({"open_door", 0});
    fns.push_back({"look_door", 0});
    fns.push_back({"knock", 0});
    functions(fns);
    Init_Funcs();

    OBJECT* o = OB_Alloc();
    ASSERT_EQ(OB_Init(o, "door"), 1);
    // The names are written straight into the object's own buffers, so the caches do not match
    // them until InitFuncsFor() runs.
    strcpy(o->funcs->use, "gone_away");
    strcpy(o->funcs->look, "knock");
    strcpy(o->funcs->kill, "vanished");
    InitFuncsFor(o, 1);
    EXPECT_STREQ(o->funcs->use, "open_door");  // restored with its cache
    EXPECT_EQ(o->funcs->ucache, 4);
    // 6 is knock; falling back to the template here would give look_door, 5.
    EXPECT_EQ(o->funcs->lcache, 6);  // its own, known name stays
    EXPECT_STREQ(o->funcs->look, "knock");
    EXPECT_STREQ(o->funcs->kill, "");  // the template has none
    EXPECT_EQ(o->funcs->kcache, -1);
    // The pointer must lead to this object's own buffer, not to the template's, so the addresses
    // are compared and not the text.
    EXPECT_EQ(o->funcs->puse, o->funcs->use);
    std::string log = bootlog();
    EXPECT_NE(log.find("BUG: use: Did not find function 'gone_away'.  Ignoring\n"), std::string::npos);
    EXPECT_NE(log.find("BUG: kill: Did not find function 'vanished'.  Ignoring\n"), std::string::npos);

    // An object whose template is unknown keeps its names unbound.
    OBJECT* stray = OB_Alloc();
    ASSERT_EQ(OB_Init(stray, "door"), 1);
    char strayname[] = "nobody";
    // The template is looked up by the object's name, so a name that no template has leaves
    // nothing to restore from.
    stray->name = strayname;
    strcpy(stray->funcs->use, "gone_away");
    InitFuncsFor(stray, 1);
    // Without a template the unknown name is neither replaced nor emptied; only the cache shows
    // that it is unbound.
    EXPECT_STREQ(stray->funcs->use, "gone_away");
    EXPECT_EQ(stray->funcs->ucache, -1);
    EXPECT_NE(bootlog().find("BUG: InitFuncsFor: no template 'nobody' to restore functions from\n"),
              std::string::npos);
}
