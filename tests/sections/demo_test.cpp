// The demo project's whole resource script loads without a display, and every name in it binds.
#include <allegro.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/pe_internal.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/sections/fixture.h"
#include "world/object.h"

namespace {

class DemoTest : public SectionTest {
protected:
    void SetUp() override {
        SectionTest::SetUp();
        ASSERT_EQ(chdir(ED_SOURCE_DIR "/demo"), 0);
        compiler_reset_for_tests();
    }
    OBJECT* tpl(const char* name) {
        int n = getnum4char(name);
        EXPECT_GE(n, 0) << name;
        return n >= 0 ? &CHlist[n] : nullptr;
    }
};

// The functions a script file declares, in order.
std::vector<std::string> declared(const std::string& file) {
    std::ifstream f(file);
    std::vector<std::string> names;
    for (std::string line; std::getline(f, line);) {
        std::istringstream s(line);
        std::string word, name;
        if (s >> word >> name && word == "function") names.push_back(name);
    }
    return names;
}

}  // namespace

TEST_F(DemoTest, TheWholeResourceScriptLoadsAndBinds) {
    try {
        LoadResources("resource.txt");  // the demo's own script, read in place
        Init_Funcs();
    } catch (const Stop& s) {
        FAIL() << s.message << " / " << s.detail << "\n" << out();
    }
    EXPECT_NE(out().find("  Compilation finished.\n"), std::string::npos);

    // Every function of every file, in file order.
    std::vector<std::string> names;
    for (const char* f : {"scripts/system.pe", "scripts/people.pe", "scripts/items.pe"})
        for (const std::string& n : declared(f)) names.push_back(n);
    ASSERT_EQ(PEtot, (int)names.size());
    for (int i = 0; i < PEtot; i++) EXPECT_EQ(PElist[i].name, names[i]) << i;
    for (int* sys : {&Sysfunc_status, &Sysfunc_erase, &Sysfunc_splash, &Sysfunc_scheduler, &Sysfunc_updatelife,
                     &Sysfunc_trackstop, &Sysfunc_wakeup, &Sysfunc_follower})
        EXPECT_GE(*sys, 0);

    // Every behaviour name of every template was found.
    std::string log = bootlog();
    EXPECT_EQ(log.find("BUG:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Did not find system function"), std::string::npos);

    EXPECT_EQ(Waves, 2);
    EXPECT_EQ(Songs, 2);
    EXPECT_STREQ(mustab[0].fname, "music/theme.mod");
    EXPECT_EQ(RTtot, 4);
    EXPECT_EQ(RTlist[2].flags, 3);
    EXPECT_EQ(RTlist[3].flags, 0);
    EXPECT_EQ(LTtot, 4);
    EXPECT_EQ(LTlist[3].image->w, 64);
    ASSERT_EQ(DTtot, 2);
    EXPECT_STREQ(DTlist[0].list[0].key, "apple");
    EXPECT_STREQ(DTlist[0].list[1].key, "Banana");
    EXPECT_EQ(DTlist[1].list[0].ikey, 1);

    // People, monsters, items, containers, a large object, a system object and decorations.
    EXPECT_TRUE(tpl("player")->flags & IS_PERSON);
    EXPECT_EQ(tpl("guard")->activity, getnum4PE("guard_post"));
    EXPECT_EQ(tpl("villager")->activity, getnum4PE("wander"));
    EXPECT_EQ(tpl("chest")->funcs->contents_count, 3);
    EXPECT_TRUE(tpl("chest")->flags & IS_CONTAINER);
    EXPECT_TRUE(tpl("fire_trap")->flags & IS_SYSTEM);
    EXPECT_TRUE(tpl("fire_trap")->flags & IS_TRIGGER);
    EXPECT_EQ(tpl("boulder")->user->decor_state, 1);
    EXPECT_EQ(tpl("coins")->stats->quantity, 25);
    OBJECT* cart = tpl("cart");
    EXPECT_EQ(cart->solid_h.w, 2);
    EXPECT_EQ(cart->solid_h.h, 2);
    EXPECT_EQ(cart->active_v.x, 2);

    // Objects made from the templates: the cart is larger than one square.
    OBJECT* o = OB_Alloc();
    ASSERT_EQ(OB_Init(o, "cart"), 1);
    EXPECT_TRUE(o->flags & IS_LARGE);
    EXPECT_EQ(o->mw, 2);  // its picture is 64 x 64
    EXPECT_EQ(o->mh, 2);
    EXPECT_EQ(o->solid_v.w, 2);
    InitFuncsFor(o, 1);
    EXPECT_EQ(o->funcs->ucache, getnum4PE("cart_use"));
}
