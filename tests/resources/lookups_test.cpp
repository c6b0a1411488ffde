// Name lookups, object sizes and the script run time's stand-ins.
#include <cstring>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/resources/fixture.h"
#include "world/object.h"

using Lookups = ResTest;

// Two lookups are held side by side here: getnum4sequence, which may answer with either of two
// equal names, and getnum4sequence_slow, which must answer with the first.
TEST_F(Lookups, SequencesByNameIgnoringCase) {
    std::string seqs = "SECTION: sequences\n";
    // Enough names, out of order, for the binary search to take several steps.
    for (const char* n : {"walk", "zeta", "alpha", "Walk", "mid", "beta", "omega", "kappa", "gamma", "delta"})
        seqs += std::string("quickname ") + n + " hero\n";
    load(std::string(kSprites) + seqs);
    ASSERT_EQ(SQtot, 10);
    const char* names[] = {"walk", "zeta", "alpha", "Walk", "mid", "beta", "omega", "kappa", "gamma", "delta"};
    for (int i = 0; i < 10; i++) {
        // "Walk" equals entry 0 when case is ignored, so asking for it need not give 3; the
        // duplicate pair is checked on its own below.
        if (i == 3) continue;
        EXPECT_EQ(getnum4sequence(names[i]), i) << names[i];
        EXPECT_EQ(getnum4sequence_slow(names[i]), i) << names[i];
    }
    int w = getnum4sequence("WALK");
    EXPECT_TRUE(w == 0 || w == 3) << w;
    EXPECT_EQ(getnum4sequence_slow("WALK"), 0);
    // "walkers" begins with a name in the table: only the whole name counts, and an empty or null
    // name is answered with -1 as well.
    EXPECT_EQ(getnum4sequence("walkers"), -1);
    EXPECT_EQ(getnum4sequence(""), -1);
    EXPECT_EQ(getnum4sequence(nullptr), -1);
    EXPECT_EQ(getnum4sequence_slow("nothing"), -1);
    EXPECT_NE(bootlog().find("Init lookups\n"), std::string::npos);

    EXPECT_EQ(find_spr("DOOR"), &SPlist[1]);
    EXPECT_EQ(find_spr("doors"), nullptr);
}

// Every lookup that answers with the first equal name, on tables holding each name twice in
// different letter cases: the earlier entry wins, whichever case is asked.
TEST_F(Lookups, FirstEqualNameWinsInTheLinearLookups) {
    // The first two lines carry on the sprite section of kSprites, so "Door" and "HERO" become
    // entries 2 and 3 behind hero (0) and door (1).
    load(std::string(kSprites) +
         "Door hero.cel\nHERO door.cel\n"
         "SECTION: sequences\nquickname walk DOOR\nquickname Walk hero\nquickname WALK2 Door\n"
         "SECTION: tiles\nname grass\nsequence walk\nname Grass\nsequence walk\nname mud\nsequence walk\n"
         "SECTION: tilelink\nname mud\nname Grass\nname MUD\n"
         "SECTION: tables\nname prices\nkey=integer\ndata=integer\nlist:\n1 2\nend\n"
         "name PRICES\nkey=integer\ndata=integer\nlist:\n3 4\nend\n"
         "SECTION: characters\nname guard\nname Barrel\nname GUARD\n");
    ASSERT_EQ(SPtot, 4);
    EXPECT_EQ(SQlist[0].frame[0], &SPlist[1]);  // sequence parsing found "DOOR" as door, not Door
    EXPECT_EQ(SQlist[2].frame[0], &SPlist[1]);

    struct Case {
        const char* lookup;
        int (*find)(const char*);
        const char* name;
        int expected;
    };
    // Turns the pointer find_spr gives into an index, with -1 for null, so that it fits the same
    // table as the int lookups. It captures nothing, which lets it convert to the plain function
    // pointer in Case.
    auto spr = [](const char* n) -> int { SPRITE* s = find_spr(n); return s ? (int)(s - SPlist) : -1; };
    const Case cases[] = {
        {"find_spr", spr, "hero", 0},        {"find_spr", spr, "HERO", 0},
        {"find_spr", spr, "dOOr", 1},        {"find_spr", spr, "doors", -1},
        {"find_spr", spr, "", -1},           {"find_spr", spr, nullptr, -1},
        {"getnum4sequence_slow", getnum4sequence_slow, "WALK", 0},
        {"getnum4sequence_slow", getnum4sequence_slow, "walk2", 2},
        {"getnum4tile", getnum4tile, "GRASS", 0},
        {"getnum4tile", getnum4tile, "Mud", 2},
        {"getnum4tile", getnum4tile, "gras", -1},
        {"getnum4tilelink", getnum4tilelink, "Mud", 1},
        {"getnum4tilelink", getnum4tilelink, "grass", 2},
        {"getnum4tilelink", getnum4tilelink, "", -1},  // entry 0 has no name and never matches
        {"getnum4table_slow", getnum4table_slow, "Prices", 0},
        {"getnum4char_slow", getnum4char_slow, "Guard", 0},
        {"getnum4char_slow", getnum4char_slow, "BARREL", 1},
        {"getnum4char_slow", getnum4char_slow, nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.find(c.name), c.expected) << c.lookup << " " << (c.name ? c.name : "null");

    // Names changed in place: a hit that no longer holds is found again; after Lookups_Changed
    // new names are found too.
    static char gate[] = "gate";
    // Lookups_Changed is not called for this rename: "door" has to pass over entry 1, now "gate",
    // and reach "Door" at 2. The texts are static because the table keeps pointers to them after
    // the test body ends.
    SPlist[1].name = gate;
    EXPECT_EQ(find_spr("door"), &SPlist[2]);
    EXPECT_EQ(find_spr("GATE"), &SPlist[1]);
    static char grass[] = "GRASS";
    // The only "mud" becomes a third spelling of grass: "mud" is then gone (-1), while "grass"
    // still gives entry 0, the first of the three.
    TIlist[2].name = grass;
    Lookups_Changed();
    EXPECT_EQ(getnum4tile("mud"), -1);
    EXPECT_EQ(getnum4tile("grass"), 0);
    // With entry 0 renamed too, the first grass left is "Grass" at 1, ahead of "GRASS" at 2.
    TIlist[0].name = gate;
    Lookups_Changed();
    EXPECT_EQ(getnum4tile("grass"), 1);

    // Another table of the same size is searched, not the index of the old one.
    static SPRITE other[4];
    static char n0[] = "a", n1[] = "door", n2[] = "A", n3[] = "DOOR";
    char* names[] = {n0, n1, n2, n3};
    for (int i = 0; i < 4; i++) other[i].name = names[i];
    SPRITE* loaded = SPlist;
    // SPtot stays 4, so the table's address is all that tells the two apart. "hero" is only in the
    // loaded table and must not be found through it.
    SPlist = other;
    EXPECT_EQ(find_spr("A"), &other[0]);
    EXPECT_EQ(find_spr("Door"), &other[1]);
    EXPECT_EQ(find_spr("hero"), nullptr);
    SPlist = loaded;  // the loader's table, which the fixture frees
    EXPECT_EQ(find_spr("HERO"), &SPlist[0]);

    // A table of exactly 16 names (the index's smallest size): a name that is not there is not
    // found, and the lookup ends.
    static SPRITE sixteen[16];
    static char texts[16][8];
    for (int i = 0; i < 16; i++) {
        snprintf(texts[i], sizeof texts[i], "s%d", i);
        sixteen[i].name = texts[i];
    }
    int count = SPtot;
    SPlist = sixteen;
    SPtot = 16;
    EXPECT_EQ(find_spr("S15"), &sixteen[15]);
    EXPECT_EQ(find_spr("missing"), nullptr);
    // Pointer and count go back together: a count of 16 over the loader's four sprites would reach
    // past their end.
    SPlist = loaded;
    SPtot = count;
}

// Sequences are checked before characters: the first script has neither and stops for the
// sequences, so the second supplies one to get as far as the characters.
TEST_F(Lookups, EmptyTablesStopTheIndexes) {
    Exit e = fail("SECTION: sprites\nhero hero.cel\n");
    EXPECT_EQ(e.message, "No sequences");
    EXPECT_EQ(e.detail, "Init_Lookups: resource.txt has no \"SECTION: sequences\" line");
    // Loading a script without a characters section leaves CHtot as it was, so it has to be
    // emptied by hand to bring about the second stop.
    CHtot = 0;
    e = fail(std::string(kSprites) + "SECTION: sequences\nquickname h hero\n");
    EXPECT_EQ(e.message, "No characters");
    EXPECT_EQ(e.detail, "Init_Lookups: resource.txt has no \"SECTION: characters\" line");
}

TEST_F(Lookups, CharactersAndFunctions) {
    static OBJECT templates[4];
    static char n0[] = "Guard", n1[] = "barrel", n2[] = "apple";
    memset(templates, 0, sizeof templates);
    templates[0].name = n0;
    templates[1].name = n1;
    templates[2].name = n2;
    // The tables must be in place before load: that is when the lookups are set up, and with CHtot
    // at 0 it would stop with "No characters".
    CHlist = templates;
    CHtot = 3;
    static PEFUNC funcs[4];
    static char f0[] = "status", f1[] = "helper", f2[] = "Erase";
    memset(funcs, 0, sizeof funcs);
    funcs[0].name = f0;
    funcs[1].name = f1;
    // A local function is in the table but may not be called by name: the lookup gives -1 as for a
    // missing one, and also sets buggy and writes to the boot log.
    funcs[1].local = 1;
    funcs[2].name = f2;
    PElist = funcs;
    PEtot = 3;
    load(std::string(kSprites) + "SECTION: sequences\nquickname h hero\n");

    EXPECT_EQ(getnum4char("guard"), 0);
    EXPECT_EQ(getnum4char("APPLE"), 2);
    EXPECT_EQ(getnum4char("pear"), -1);
    EXPECT_EQ(getnum4char_slow("Barrel"), 1);
    EXPECT_EQ(getnum4char_slow(nullptr), -1);

    EXPECT_EQ(getnum4PE("erase"), 2);
    EXPECT_EQ(getnum4PE("STATUS"), 0);
    EXPECT_EQ(getnum4PE("missing"), -1);
    // A name that is merely missing does not count as a bug; only the local one below raises
    // buggy.
    EXPECT_EQ(buggy, 0);
    EXPECT_EQ(getnum4PE("helper"), -1);
    EXPECT_EQ(buggy, 1);
    EXPECT_NE(bootlog().find("BUG: PE script 'helper' is local.. can't call it directly\n"), std::string::npos);

    // While editarea holds a name, an unknown function gives 0 instead of -1.
    strcpy(editarea, "Guard");  // the area editor binds nothing
    EXPECT_EQ(getnum4PE("missing"), 0);
    // editarea is global: text left in it could turn the -1 of a later lookup into 0.
    editarea[0] = 0;
}

// Unlike sequences and characters, these tables may be empty: loading goes through and each lookup
// answers -1.
TEST_F(Lookups, NoFunctionsAtAll) {
    load(std::string(kSprites) + "SECTION: sequences\nquickname h hero\n");
    EXPECT_EQ(getnum4PE("status"), -1);
    EXPECT_EQ(getnum4tile("grass"), -1);
    EXPECT_EQ(getnum4tilelink("grass"), -1);
}

// ---------------------------------------------------------------- object sizes

namespace {

// Holds the pictures for the size tests without loading a script, and points the global SQlist at
// its own arrays. It must therefore outlive every size call that uses them, must not be copied,
// and has room for three sizes at most.
struct Pictures {
    SPRITE sprites[3];
    SPRITE* frames[3][2];
    SEQUENCE seqs[3];

    // Sequence n shows one sprite of w x h pixels.
    Pictures(std::initializer_list<std::pair<int, int>> sizes) {
        memset(sprites, 0, sizeof sprites);
        memset(frames, 0, sizeof frames);
        memset(seqs, 0, sizeof seqs);
        int i = 0;
        for (auto s : sizes) {
            sprites[i].w = s.first;
            sprites[i].h = s.second;
            frames[i][0] = &sprites[i];
            seqs[i].frame = frames[i];
            seqs[i].frames = 1;
            i++;
        }
        // An object's dir entries are indexes into this list, so the order of the sizes given is
        // the sequence number used in facing().
        SQlist = seqs;
        SQtot = i;
    }
};

// An object with everything zero but its sequences: `down` serves north and south, `right` east
// and west. Zero areas count as not set, which Init_Areas relies on to fill them.
OBJECT facing(int down, int right) {
    OBJECT o;
    memset(&o, 0, sizeof o);
    o.dir[NORTH] = (int16_t)down;
    o.dir[SOUTH] = (int16_t)down;
    o.dir[WEST] = (int16_t)right;
    o.dir[EAST] = (int16_t)right;
    return o;
}

}  // namespace

using Sizes = ResTest;

TEST_F(Sizes, AreasFromThePictures) {
    Pictures p({{40, 70}, {32, 32}, {1, 1}});

    OBJECT big = facing(1, 0);  // 32 x 32 facing south, 40 x 70 facing east
    // Only the sides left at 0 are filled in: the width 3 and x 1 stay, while solid_h.h becomes 3
    // from the picture.
    big.solid_h.w = 3;          // as set by "setsolid H 0 0 3 0"
    big.solid_h.x = 1;
    Init_Areas(&big);
    EXPECT_TRUE(big.flags & IS_LARGE);
    EXPECT_EQ(big.w, 40);
    EXPECT_EQ(big.h, 70);
    // Pixels are rounded up to squares of 32: 40 takes 2 and 70 takes 3. The _h areas come from
    // this east picture, the _v areas from the 32 x 32 south one, which is 1 x 1.
    EXPECT_EQ(big.mw, 2);
    EXPECT_EQ(big.mh, 3);
    EXPECT_EQ(big.active_v.w, 1);
    EXPECT_EQ(big.active_v.h, 1);
    EXPECT_EQ(big.solid_v.w, 1);
    EXPECT_EQ(big.active_h.w, 2);
    EXPECT_EQ(big.active_h.h, 3);
    EXPECT_EQ(big.solid_h.w, 3);
    EXPECT_EQ(big.solid_h.x, 1);
    EXPECT_EQ(big.solid_h.h, 3);

    OBJECT small = facing(1, 2);
    // IS_LARGE is set beforehand to show that Init_Areas also takes it away when no picture
    // exceeds one square, leaving the other flags alone.
    small.flags = IS_LARGE | IS_SOLID;
    Init_Areas(&small);
    EXPECT_EQ(small.flags, IS_SOLID);
    EXPECT_EQ(small.w, 1);
    EXPECT_EQ(small.mw, 1);
    EXPECT_EQ(small.mh, 1);

    OBJECT tall = facing(0, 1);  // large only facing south
    Init_Areas(&tall);
    EXPECT_TRUE(tall.flags & IS_LARGE);
    // The plain size follows the east picture, 32 x 32 here, even though the south one makes the
    // object large; the 2 x 3 squares appear only in active_v.
    EXPECT_EQ(tall.mw, 1);
    EXPECT_EQ(tall.active_v.w, 2);
    EXPECT_EQ(tall.active_v.h, 3);
}

TEST_F(Sizes, CalcSizeFollowsTheCurrentDirection) {
    Pictures p({{40, 70}, {96, 33}});
    OBJECT o = facing(0, 1);
    Init_Areas(&o);
    ASSERT_TRUE(o.flags & IS_LARGE);
    o.curdir = SOUTH;
    CalcSize(&o);
    EXPECT_EQ(o.mw, 2);
    EXPECT_EQ(o.mh, 3);
    o.curdir = EAST;
    CalcSize(&o);
    EXPECT_EQ(o.w, 96);
    // 96 is exactly 3 squares and gets no extra one, while a height of 33 is one pixel over and
    // takes 2.
    EXPECT_EQ(o.mw, 3);
    EXPECT_EQ(o.mh, 2);

    OBJECT s = facing(0, 1);  // not large: left alone
    s.curdir = SOUTH;
    // Init_Areas was not run on this object, so IS_LARGE is unset and w stays 0 although its south
    // picture is 40 wide.
    CalcSize(&s);
    EXPECT_EQ(s.w, 0);
}

TEST(RunTime, StandIns) {
    EXPECT_EQ(getYN("Really delete everything?"), 1);
    CallVMnum(3);
    // Only the addresses of these objects are used, so they are left unfilled.
    OBJECT a, b, c, d;
    player = &a;
    current_object = &b;
    person = &c;
    victim = &d;
    VMREGS save;
    VM_SaveRegs(&save);
    EXPECT_EQ(save.player, &a);
    EXPECT_EQ(save.current_object, &b);
    EXPECT_EQ(save.person, &c);
    EXPECT_EQ(save.victim, &d);
    // Cleared between saving and restoring, so that the values checked below can only have come
    // from `save`.
    player = current_object = person = victim = nullptr;
    VM_RestoreRegs(&save);
    EXPECT_EQ(player, &a);
    EXPECT_EQ(current_object, &b);
    EXPECT_EQ(person, &c);
    EXPECT_EQ(victim, &d);
    // The objects are locals of this test; the globals must not keep pointing at them once it
    // ends.
    player = current_object = person = victim = nullptr;
}
