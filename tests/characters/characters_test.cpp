// The characters section: every keyword family, the defaults of a template and every error, loaded
// through the real resource reader.
#include <cstring>
#include <functional>
#include <string>

#include "editor/editor.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/sections/fixture.h"
#include "world/object.h"

namespace {

// Builds small resource texts in memory, loads them and checks either the template records that
// come out or the message, detail and line of the error that stopped the load. The fixture puts a
// fixed head and the section line before a test's body, so a test writes only the lines it is
// about. A successful load is followed by a lookup by name, and the checks then read the record
// through its stats, maxstats, funcs, labels and user blocks. A failing load is compared with a
// line index that the fixture works out from the same head. Many tests are tables of cases that
// load a fresh text on each turn, so the record is looked up again after each load.
class CharTest : public SectionTest {
protected:
    // Loads the head and a characters section with body.
    void chars(const std::string& body) { load(std::string(kHead) + "SECTION: characters\n" + body); }
    // Puts the same text before body as chars does, which is what lets body_line give the right
    // index for a failing load too. The result carries the status, message and detail of the stop.
    Stop chars_fail(const std::string& body) { return fail(std::string(kHead) + "SECTION: characters\n" + body); }
    // The line index of the n-th line (from 0) of the characters section's body.
    long body_line(int n) const {
        long lines = 0;
        for (const char* p = kHead; *p; p++) lines += *p == '\n';
        return lines + 1 + n;
    }
    // Finds a template by name and returns a pointer into CHlist, or null after recording a
    // failure.
    OBJECT* tpl(const char* name) {
        int n = getnum4char(name);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so can't
        // be used in a function that returns a pointer. The test goes on after the failure, so a
        // caller that wants to stop cleanly must check for null.
        EXPECT_GE(n, 0) << name;
        return n >= 0 ? &CHlist[n] : nullptr;
    }
};

}  // namespace

// Two bare names are enough for two templates. The second contains a space, which shows that a
// name is taken from the whole rest of the line and not from its first word.
TEST_F(CharTest, ATemplateWithoutAttributesHasItsDefaults) {
    chars("name barrel\n"
          "name Big Crate\n");
    ASSERT_EQ(CHtot, 2);
    EXPECT_STREQ(CHlist[1].name, "Big Crate");
    OBJECT* o = tpl("barrel");
    // A null here must end the test, as the lines below read through the pointer.
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->desc, "No description");
    EXPECT_STREQ(o->shortdesc, "No description");
    EXPECT_STREQ(o->personalname, "-");
    // Without a resurrect keyword the slot holds the template's own name; the keyword no_resurrect
    // puts a dash there instead.
    EXPECT_STREQ(o->funcs->resurrect, "barrel");
    EXPECT_EQ(o->activity, -1);
    FUNCS* f = o->funcs;
    // These caches start at -1, unlike acache below, which starts at 0; a change that fills them
    // all with one value fails here.
    for (int32_t c : {f->ucache, f->tcache, f->kcache, f->lcache, f->scache, f->hcache, f->icache, f->wcache,
                      f->horcache})
        EXPECT_EQ(c, -1);
    EXPECT_EQ(f->acache, 0);  // bound later
    // Compares addresses, not text: each of these pointers must lead to the name buffer inside the
    // same FUNCS block. A pointer left on another record's buffer would fail even if both texts
    // were equal.
    EXPECT_EQ(f->puse, f->use);
    EXPECT_EQ(f->phorror, f->horror);
    EXPECT_EQ(f->presurrect, f->resurrect);
    EXPECT_STREQ(o->labels->rank, "");
    EXPECT_STREQ(o->labels->race, "");
    EXPECT_STREQ(o->labels->party, "");
    ASSERT_NE(o->maxstats, nullptr);
    ASSERT_NE(o->user, nullptr);
    EXPECT_EQ(o->flags, 0u);
    EXPECT_EQ(o->solid_h.w, 0);
    EXPECT_EQ(o->user->decor_state, 0);
    // With CHtot at 2 the valid indexes are 0 and 1, so index 2 is one past the last template and
    // must have a null name.
    EXPECT_EQ(CHlist[2].name, nullptr);  // the spare record
    // The text is matched only up to the word before the amount, so the test doesn't depend on how
    // much memory the records take.
    EXPECT_NE(out().find("    Creating 2 characters using "), std::string::npos);
    EXPECT_NE(out().find("    Setting up characters"), std::string::npos);
}

// Each keyword is loaded twice: with -5, which must arrive unchanged and so shows that negative
// numbers are accepted, and with a word, which must stop the load.
TEST_F(CharTest, NumbersGoToTheirStatsAndRefuseWords) {
    struct Case {
        const char* keyword;
        // A function instead of a member offset, because the fields lie in two separate blocks,
        // stats and maxstats. Note that speed is read from maxstats although its keyword has no
        // max_ prefix.
        std::function<int32_t(OBJECT*)> field;
        const char* message;
    } cases[] = {
        {"hp", [](OBJECT* o) { return o->stats->hp; }, "The character's health must be a number."},
        {"max_hp", [](OBJECT* o) { return o->maxstats->hp; }, "The character's maximum health must be a number."},
        {"dexterity", [](OBJECT* o) { return o->stats->dex; }, "The character's dexterity must be a number."},
        {"max_dexterity", [](OBJECT* o) { return o->maxstats->dex; },
         "The character's maximum dexterity must be a number."},
        {"strength", [](OBJECT* o) { return o->stats->str; }, "The character's strength must be a number."},
        {"max_strength", [](OBJECT* o) { return o->maxstats->str; },
         "The character's maximum strength must be a number."},
        {"intelligence", [](OBJECT* o) { return o->stats->intel; }, "The character's intelligence must be a number."},
        {"max_intelligence", [](OBJECT* o) { return o->maxstats->intel; },
         "The character's maximum intelligence must be a number."},
        {"weight", [](OBJECT* o) { return o->stats->weight; }, "The character's weight must be a number."},
        {"damage", [](OBJECT* o) { return o->stats->damage; }, "The damage it causes must be a number."},
        {"armour", [](OBJECT* o) { return o->stats->armour; }, "The armour value must be a number."},
        {"ARMOR", [](OBJECT* o) { return o->stats->armour; }, "The armour value must be a number."},
        {"max_damage", [](OBJECT* o) { return o->maxstats->damage; }, "The maximum damage it causes must be a number."},
        {"max_armour", [](OBJECT* o) { return o->maxstats->armour; }, "The armour value must be a number."},
        {"max_armor", [](OBJECT* o) { return o->maxstats->armour; }, "The armour value must be a number."},
        {"karma", [](OBJECT* o) { return o->stats->karma; }, "The karma it adds/subtracts must be a number."},
        {"bulk", [](OBJECT* o) { return o->stats->bulk; }, "The object's bulk must be a number."},
        {"max_bulk", [](OBJECT* o) { return o->maxstats->bulk; }, "The object's bulk capacity must be a number."},
        {"range", [](OBJECT* o) { return o->stats->range; }, "The weapon's range must be a number."},
        {"max_range", [](OBJECT* o) { return o->maxstats->range; }, "The weapon's range must be a number."},
        {"speed", [](OBJECT* o) { return o->maxstats->speed; }, "The object's speed must be a number."},
        {"level", [](OBJECT* o) { return o->stats->level; }, "The object's level must be a number."},
        {"radius", [](OBJECT* o) { return o->stats->radius; }, "The object's radius must be a number."},
    };
    for (const Case& c : cases) {
        // Adds the keyword to any failure message, since the checks below are the same lines for
        // each case.
        SCOPED_TRACE(c.keyword);
        chars(std::string("name thing\n") + c.keyword + " -5\n");
        OBJECT* o = tpl("thing");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(c.field(o), -5);
        Stop s = chars_fail(std::string("name thing\n") + c.keyword + " ten\n");
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(error_line(), body_line(1));
    }
}

TEST_F(CharTest, ProximityTakesTheEggDistance) {
    // Set before the load, because the keyword has no number of its own and the radius is taken
    // from this global.
    EggDistance = 7;
    chars("name egg\nproximity\n");
    EXPECT_EQ(tpl("egg")->stats->radius, 7);
}

// One name is written in capitals and still has to give the same number as its lower-case form, so
// sequence names are matched without regard to case.
TEST_F(CharTest, DirectionSequencesAndUnknownOnes) {
    chars("name hero\nup hero_n\ndown HERO_S\nleft hero_w\nright big_s\n");
    OBJECT* o = tpl("hero");
    EXPECT_EQ(o->dir[NORTH], getnum4sequence("hero_n"));
    EXPECT_EQ(o->dir[SOUTH], getnum4sequence("hero_s"));
    EXPECT_EQ(o->dir[WEST], getnum4sequence("hero_w"));
    EXPECT_EQ(o->dir[EAST], getnum4sequence("big_s"));
    // If the lookup gave one and the same number for any name, the four checks above would still
    // pass; this one would not.
    EXPECT_NE(o->dir[NORTH], o->dir[SOUTH]);

    Stop s = chars_fail("name hero\nup nowhere\n");
    EXPECT_EQ(s.message, "Could not find sequence:");
    EXPECT_EQ(s.detail, "nowhere");
    EXPECT_EQ(error_line(), body_line(1));
}

// The description has inner quotes, a double space and a comment after it: the quotes and both
// spaces must survive and the comment must go. The rank has no quotes and is taken as it stands,
// while a lone quote gives an empty party.
TEST_F(CharTest, TextsAndLabels) {
    chars("name elf\n"
          "description \"A tall  \"elf\" of the wood\" # comment\n"
          "short \"elf\"\n"
          "race \"Wood Elf\"\n"
          "rank captain of the guard\n"
          "party \"\n");
    OBJECT* o = tpl("elf");
    EXPECT_STREQ(o->desc, "A tall  \"elf\" of the wood");  // between the first and the last quote
    EXPECT_STREQ(o->shortdesc, "elf");
    EXPECT_STREQ(o->labels->race, "Wood Elf");
    EXPECT_STREQ(o->labels->rank, "captain of the guard");
    EXPECT_STREQ(o->labels->party, "");

    // Unlike race and rank, the short description must be quoted; the bare word is refused and
    // given as the detail.
    Stop s = chars_fail("name elf\nshort elf\n");
    EXPECT_EQ(s.message, "Invalid string");
    EXPECT_EQ(s.detail, "elf");
}

// A text keyword given twice keeps the last text, and the first one is freed at once: when the
// tables are freed, every block is one a table still refers to (none is left behind for the
// leak checker, which the sanitizer run would report).
TEST_F(CharTest, ATextGivenTwiceKeepsTheLastAndLeavesNothingBehind) {
    // Calls load directly, because the tiles section has to stand before the characters section
    // and chars has no place for it.
    load(std::string(kHead) +
         "SECTION: tiles\nname sand\nsequence hero_s\ndescription \"old sand\"\ndescription \"sand\"\n"
         "SECTION: characters\nname elf\n"
         "description \"first\"\ndescription \"second\"\nshort \"a\"\nshort \"b\"\n"
         "race one\nrace \"two\"\nrank x\nrank y\nparty p\nparty q\n");
    OBJECT* o = tpl("elf");
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->desc, "second");
    EXPECT_STREQ(o->shortdesc, "b");
    EXPECT_STREQ(o->labels->race, "two");
    EXPECT_STREQ(o->labels->rank, "y");
    EXPECT_STREQ(o->labels->party, "q");
    ASSERT_EQ(TItot, 1);
    EXPECT_STREQ(TIlist[0].desc, "sand");
    // The records are gone after this call, so the checks that read them stand above it; the stray
    // count means something only once the tables have been freed.
    FreeResources();
    EXPECT_EQ(res_strays, 0);
}

// Several keywords share a slot, such as IfKilled and IfDead, so the table pairs each keyword with
// the byte offset of its name buffer and one check serves them all.
TEST_F(CharTest, FunctionNamesGoToTheirSlots) {
    struct Case {
        const char* keyword;
        size_t slot;
    } cases[] = {
        {"IfUsed", offsetof(FUNCS, use)},        {"IfTriggered", offsetof(FUNCS, stand)},
        {"IfKilled", offsetof(FUNCS, kill)},     {"IfDead", offsetof(FUNCS, kill)},
        {"IfLooked", offsetof(FUNCS, look)},     {"IfLookedAt", offsetof(FUNCS, look)},
        {"iflook", offsetof(FUNCS, look)},       {"IfHurt", offsetof(FUNCS, hurt)},
        {"IfDamaged", offsetof(FUNCS, hurt)},    {"Init", offsetof(FUNCS, init)},
        {"OnInit", offsetof(FUNCS, init)},       {"IfWield", offsetof(FUNCS, wield)},
        {"IfWielded", offsetof(FUNCS, wield)},   {"IfHorrified", offsetof(FUNCS, horror)},
        {"resurrect", offsetof(FUNCS, resurrect)}, {"resurrect_to", offsetof(FUNCS, resurrect)},
        {"resurrect_as", offsetof(FUNCS, resurrect)}, {"Attack", offsetof(FUNCS, attack)},
        {"user1", offsetof(FUNCS, user1)},       {"user2", offsetof(FUNCS, user2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        chars(std::string("name gadget\n") + c.keyword + " Do_It\n");
        OBJECT* o = tpl("gadget");
        EXPECT_STREQ(reinterpret_cast<char*>(o->funcs) + c.slot, "Do_It");
        // Compares two truths: the trigger flag must be set for the stand slot and must stay clear
        // for the other slots.
        EXPECT_EQ((o->flags & IS_TRIGGER) != 0, c.slot == offsetof(FUNCS, stand));
    }

    chars("name ghost\nno_resurrect\nConversation talks/ghost.txt\n");
    OBJECT* o = tpl("ghost");
    EXPECT_STREQ(o->funcs->resurrect, "-");
    EXPECT_STREQ(o->funcs->talk, "talks/ghost.txt");
    // A conversation moves this cache from its default of -1 to 1.
    EXPECT_EQ(o->funcs->tcache, 1);

    // Names longer than their slots are refused rather than cut.
    std::string n32(32, 'f');
    // 32 letters is one more than the slot takes, which leaves room for the terminating zero in 32
    // bytes.
    Stop s = chars_fail("name gadget\nIfUsed " + n32 + "\n");
    EXPECT_EQ(s.message, "This function name exceeds 31 letters");
    EXPECT_EQ(s.detail, n32);
    // Both names are exactly at their limits, 31 and 127 letters, and must load without an error.
    // Together with the refusals around it this pins each limit from both sides.
    chars("name gadget\nIfUsed " + n32.substr(1) + "\nConversation " + std::string(127, 'c') + "\n");
    s = chars_fail("name gadget\nConversation " + std::string(128, 'c') + "\n");
    EXPECT_EQ(s.message, "This conversation name exceeds 127 letters");
    s = chars_fail("name gadget\nresurrect_as " + n32 + "\n");  // a template's name, not a function's
    EXPECT_EQ(s.message, "This name exceeds 31 letters");
    EXPECT_EQ(s.detail, n32);
}

TEST_F(CharTest, LightQuantityDecorativeAndSchedule) {
    chars("name lamp\nlight 40\nquantity\nschedule 8:00 walk\ndecorative\n"
          "name coins\nquantity 12\n"
          "name arrows\nquantity lots\n");
    OBJECT* lamp = tpl("lamp");
    EXPECT_EQ(lamp->light, 40);
    // An exact comparison, so light, schedule and decorative must not set a flag of their own;
    // decorative shows only in decor_state.
    EXPECT_EQ(lamp->flags, IS_QUANTITY);
    EXPECT_EQ(lamp->stats->quantity, 1);
    EXPECT_EQ(lamp->user->decor_state, 1);
    EXPECT_EQ(tpl("coins")->stats->quantity, 12);
    // A quantity that is not a number counts as 1, like a missing one, and doesn't stop the load
    // as the plain number keywords do.
    EXPECT_EQ(tpl("arrows")->stats->quantity, 1);
}

TEST_F(CharTest, ContainsTakesEightItems) {
    std::string body = "name chest\ncontainer\n";
    for (int i = 1; i <= 8; i++) body += "contains item" + std::to_string(i) + "\n";
    chars(body);
    FUNCS* f = tpl("chest")->funcs;
    EXPECT_EQ(f->contents_count, 8);
    EXPECT_STREQ(f->contents[0], "item1");
    EXPECT_STREQ(f->contents[7], "item8");

    Stop s = chars_fail(body + "contains ninth\n");
    EXPECT_EQ(s.message, "This character has more than 8 initial items");
    EXPECT_EQ(s.detail, "ninth");
    EXPECT_EQ(error_line(), body_line(10));
}

// The polarity letter, in either case, chooses between the horizontal and the vertical rectangle.
// The different numbers show that no field lands in the wrong rectangle.
TEST_F(CharTest, SolidAndActiveRectanglesByPolarity) {
    chars("name cart\n"
          "setsolid H 0 16 32 16\n"
          "subsolid v 1 2 3 4\n"
          "setactivearea h 5 6 7 8\n"
          "SetActive V -1 0 2 300\n");
    OBJECT* o = tpl("cart");
    EXPECT_EQ(o->solid_h.x, 0);
    EXPECT_EQ(o->solid_h.y, 16);
    EXPECT_EQ(o->solid_h.w, 32);
    EXPECT_EQ(o->solid_h.h, 16);
    EXPECT_EQ(o->solid_v.x, 1);
    EXPECT_EQ(o->solid_v.h, 4);
    EXPECT_EQ(o->active_h.x, 5);
    EXPECT_EQ(o->active_h.h, 8);
    // Values out of range wrap instead of being refused: -1 becomes 255 and 300 becomes 300 - 256
    // = 44.
    EXPECT_EQ(o->active_v.x, 255);  // one byte each
    EXPECT_EQ(o->active_v.h, 300 - 256);

    const std::string solid =
        "\r\nPartly-solid objects must be declared with a polarity and four numbers:\r\n"
        "SETSOLID [H or V] <x offset> <y offset> <width> <height>";
    const std::string active =
        "\r\nObjects with Active Areas must be declared with a polarity and four numbers:\r\n"
        "SetActiveArea [H or V] <x offset> <y offset> <width> <height>";
    struct Case {
        const char* line;
        // A reference to one of the two strings above, which must therefore outlive the table.
        const std::string& message;
        // The first word that doesn't fit, or an empty text when the line ends too early: a bad
        // polarity gives X, a bad width gives wide, and three numbers instead of four give
        // nothing.
        const char* detail;
    } cases[] = {
        {"setsolid X 0 16 32 16", solid, "X"},
        {"setsolid", solid, ""},
        {"subsolid H 0 16 wide 16", solid, "wide"},
        {"setsolid V 0 16 32", solid, ""},
        {"setarea Q 1 1 1 1", active, "Q"},
        {"setactive H 1 1 1 x", active, "x"},
        {"setactivearea v 1", active, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Stop s = chars_fail(std::string("name cart\n") + c.line + "\n");
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.detail, c.detail);
        EXPECT_EQ(error_line(), body_line(1));
    }
}

// The flags are compared whole, so a keyword that sets an extra bit fails as well as one that
// misses its own. Some keywords set two bits, such as window.
TEST_F(CharTest, FlagKeywordsSetTheirBits) {
    struct Case {
        const char* keyword;
        uint32_t flags;
    } cases[] = {
        {"solid", IS_SOLID},
        {"will_open", CAN_OPEN},
        {"blocklight", DOES_BLOCKLIGHT},
        {"blockslight", DOES_BLOCKLIGHT},
        {"invisible", IS_INVISIBLE},
        {"system", 0x4000000},
        {"hidden", IS_SHADOW | IS_INVISIBLE},
        {"translucent", IS_TRANSLUCENT},
        {"window", IS_OVERLAY | DOES_BLOCKLIGHT},
        {"fixed", IS_FIXED},
        {"container", IS_CONTAINER},
        {"wielded", CAN_WIELD},
        {"TableTop", IS_TABLETOP | IS_SOLID},
        {"spikeproof", IS_SPIKEPROOF},
        {"person", IS_PERSON},
        {"boat", IS_BOAT},
        {"shadow", IS_SHADOW},
        {"horrific", IS_HORRIBLE},
        {"fragile", IS_FRAGILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        chars(std::string("name thing\n") + c.keyword + "\n");
        OBJECT* o = tpl("thing");
        EXPECT_EQ(o->flags, c.flags);
        // Keywords of the first flag word must leave the second one alone; the next test checks
        // the reverse.
        EXPECT_EQ(o->stats->npcflags, 0);
    }
}

// Keywords act in the order they are written, and male clears the bit that female sets. In the
// last case female, guard and is_hero give 0x1 + 0x100 + 0x4 = 0x105, and male then leaves 0x104.
TEST_F(CharTest, NpcFlagKeywordsSetTheSecondWord) {
    struct Case {
        const char* keywords;
        int32_t npcflags;
    } cases[] = {
        {"female", 0x1},
        {"female\nmale", 0},
        {"male\nfemale", 0x1},
        {"know_name", 0x2},
        {"is_hero", 0x4},
        {"cant_eat", 0x8},
        {"cant_drink", 0x8},
        {"wont_shut_doors", 0x20},
        {"wont_open_doors", 0x400},
        {"link_to_npc", 0x40},
        {"link_to_other_npc", 0x40},
        {"link_to_another_npc", 0x40},
        {"symlink", 0x40},
        {"biological", 0x80},
        {"guard", 0x100},
        {"spawned", 0x200},
        {"female\nguard\nis_hero\nmale", 0x104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        chars(std::string("name npc\n") + c.keywords + "\n");
        OBJECT* o = tpl("npc");
        EXPECT_EQ(o->stats->npcflags, c.npcflags);
        EXPECT_EQ(o->flags, 0u);
    }
}

TEST_F(CharTest, ErrorsOfTheSection) {
    struct Case {
        const char* body;
        const char* message;
        // A stop without a detail is compared as the text (null).
        const char* detail;
        int line;
    } cases[] = {
        {"hp 5\nname late\n", "NA: The character's name must come first", "(null)", 0},
        {"bogus\nname late\n", "Unknown keyword:", "bogus", 0},
        {"name a\nname\n", "NA: This character has no name", "(null)", 1},
        {"name a\nwings 2\n", "Unknown keyword:", "wings", 1},
        {"name a\n\npost_overlay\n", "Post Overlay is moved to Section: Sequences", "post_overlay", 2},
        {"name a\nonroof\n", "OnRoof/Chimney is moved to Section: Sequences", "onroof", 1},
        {"name a\nOn_Roof\n", "OnRoof/Chimney is moved to Section: Sequences", "On_Roof", 1},
        {"name a\nchimney\n", "OnRoof/Chimney is moved to Section: Sequences", "chimney", 1},
        {"name a\nname abcdefghijklmnopqrstuvwxyz 123456\n", "This name exceeds 31 letters",
         "abcdefghijklmnopqrstuvwxyz 123456", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Stop s = chars_fail(c.body);
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.detail, c.detail);
        EXPECT_EQ(error_line(), body_line(c.line));
    }
    EXPECT_NE(out().find("Error in resource.txt at line "), std::string::npos);
}

// With skipping on, an unknown keyword is passed over both before the first name and inside a
// template, and the known keyword after it still takes effect.
TEST_F(CharTest, UnknownKeywordsCanBeSkipped) {
    skip_unk = 1;
    chars("feathers\nname a\nwings 2\nhp 3\n");
    EXPECT_EQ(tpl("a")->stats->hp, 3);
    // A known keyword before the first template is still refused.
    Stop s = chars_fail("solid\nname a\n");
    EXPECT_EQ(s.message, "NA: The character's name must come first");
}
