// The sounds, music, rooftiles, lightmaps and tables sections, loaded through the real resource
// reader.
#include <allegro.h>

#include <string>
#include <vector>

#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/common/resources.h"
#include "tests/sections/fixture.h"
#include "world/object.h"

namespace {

// Puts the sections under test behind a head with sprites, sequences and one template, so that a
// stop can come only from what the test adds.
std::string with_head(const std::string& sections) { return std::string(kHeadDummy) + sections; }

}  // namespace

// A line needs a name and a file to count. "lonely" and the blank line take no entry, so "door" is
// sound 1.
TEST_F(SectionTest, SoundsAndMusicDeclareEveryLineWithAFile) {
    load(with_head("SECTION: sounds\n"
                   "thunder sfx/thunder.wav nodrift\n"
                   "lonely\n"
                   "\n"
                   "door sfx/Door.WAV\n"
                   "SECTION: music\n"
                   "Theme Music/Theme.MOD loop\n"
                   "Battle music/battle.xm NoLoop\n"));
    ASSERT_EQ(Waves, 2);
    EXPECT_STREQ(wavtab[0].name, "thunder");
    EXPECT_STREQ(wavtab[0].fname, "sfx/thunder.wav");
    EXPECT_EQ(wavtab[0].nodrift, 1);
    EXPECT_STREQ(wavtab[1].name, "door");
    EXPECT_STREQ(wavtab[1].fname, "sfx/Door.WAV");  // sound files keep their case
    EXPECT_EQ(wavtab[1].nodrift, 0);
    EXPECT_EQ(wavtab[2].name, nullptr);             // the spare entry

    ASSERT_EQ(Songs, 2);
    EXPECT_STREQ(mustab[0].name, "Theme");
    // Unlike sound files, music files are stored in lower case; the song's name keeps its
    // capitals.
    EXPECT_STREQ(mustab[0].fname, "music/theme.mod");
    EXPECT_EQ(mustab[0].loop, 1);
    EXPECT_EQ(mustab[1].loop, 0);

    // The logged size covers the two declared sounds only, although the table has a spare entry
    // behind them.
    EXPECT_NE(out().find("    Creating 2 sound entries " + std::to_string(2 * sizeof(SOUNDSAMPLE)) +
                         " bytes allocated\n"),
              std::string::npos);
    EXPECT_NE(out().find("    Creating 2 music entries using " + std::to_string(2 * sizeof(SONG)) +
                         " bytes\n"),
              std::string::npos);
}

TEST_F(SectionTest, RoofTilesAreNumberedFromOneWithTheirFlags) {
    cel("roofs/r1.cel", 32, 32);
    cel("roofs/r2.cel", 64, 32);
    cel("roofs/r3.cel", 32, 48);
    load(with_head("SECTION: rooftiles\n"
                   "roofs/r1.cel dark\n"
                   "\n"
                   "ROOFS/R2.CEL Stand_Under\n"
                   "roofs/r3.cel\n"));
    // Entry 0 is kept without a picture, so three tiles give a total of 4 and the blank line uses
    // up no number.
    ASSERT_EQ(RTtot, 4);
    EXPECT_EQ(RTlist[0].image, nullptr);
    // A tile without a keyword has flags 1. "dark" adds 2, which makes 3, and "Stand_Under" takes
    // the 1 away, which leaves 0. The keyword's case does not matter.
    EXPECT_EQ(RTlist[1].flags, 3);
    EXPECT_EQ(RTlist[2].flags, 0);
    EXPECT_EQ(RTlist[3].flags, 1);
    // The name is stored as written, while the picture is loaded from the lower-case path.
    EXPECT_STREQ(RTlist[2].fname, "ROOFS/R2.CEL");
    ASSERT_NE(RTlist[2].image, nullptr);
    EXPECT_EQ(RTlist[2].w, 64);
    EXPECT_EQ(RTlist[2].h, 32);
    EXPECT_EQ(RTlist[3].area, 32 * 48);
    EXPECT_NE(out().find("    Rooftops.."), std::string::npos);
    EXPECT_NE(bootlog().find("Finished\n"), std::string::npos);
}

TEST_F(SectionTest, LightMapsLoadTheirLevelsAndAMissingOneStops) {
    cel("lights/glow.cel", 48, 16, 7);
    load(with_head("SECTION: lightmaps\n"
                   "Lights/Glow.cel\n"));
    // As with the roof tiles, entry 0 is not a picture, so the first lightmap has number 1.
    ASSERT_EQ(LTtot, 2);
    ASSERT_NE(LTlist[1].image, nullptr);
    EXPECT_EQ(LTlist[1].image->w, 48);
    EXPECT_EQ(LTlist[1].image->h, 16);
    EXPECT_EQ(getpixel(LTlist[1].image, 0, 0), 7);  // raw level, palette ignored
    EXPECT_EQ(getpixel(LTlist[1].image, 1, 0), 8);

    // The second script is loaded over the first within the same test. A missing lightmap is
    // fatal; it is not skipped.
    Stop s = fail(with_head("SECTION: lightmaps\n"
                            "lights/none.cel\n"));
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.message, "Could not load lightmap image: (file not found)");
    EXPECT_EQ(s.detail, "lights/none.cel");
}

// The items are listed out of order on purpose. Integer keys must sort by value, giving -2, 7, 30;
// sorted as text, "+7" would come before "-2". The type lines may stand in either order before
// "list:".
TEST_F(SectionTest, TablesAreSortedByKey) {
    load(with_head("SECTION: tables\n"
                   "name fruit colours\n"
                   "key=string\n"
                   "data=string\n"
                   "list:\n"
                   "zebra stripes\n"
                   "Apple red\n"
                   "\n"
                   "mango yellow\n"
                   "end\n"
                   "name prices\n"
                   "data=integer\n"
                   "key=integer\n"
                   "key=string\n"  // the first declaration wins
                   "list:\n"
                   "30 -4\n"
                   "+7 12\n"
                   "-2 x\n"
                   "end\n"));
    ASSERT_EQ(DTtot, 2);
    DATATABLE& t = DTlist[0];
    EXPECT_STREQ(t.name, "fruit colours");
    EXPECT_EQ(t.keytype, 's');
    EXPECT_EQ(t.datatype, 's');
    // The blank line inside the list is not an item.
    ASSERT_EQ(t.count, 3);
    EXPECT_STREQ(t.list[0].key, "Apple");
    EXPECT_STREQ(t.list[0].data, "red");
    EXPECT_STREQ(t.list[1].key, "mango");
    EXPECT_STREQ(t.list[2].key, "zebra");
    EXPECT_STREQ(t.list[2].data, "stripes");

    DATATABLE& p = DTlist[1];
    EXPECT_EQ(p.keytype, 'i');
    EXPECT_EQ(p.datatype, 'i');
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(p.list[0].ikey, -2);
    EXPECT_EQ(p.list[0].idata, 0);  // integer data is read unchecked
    EXPECT_EQ(p.list[1].ikey, 7);
    EXPECT_EQ(p.list[1].idata, 12);
    EXPECT_EQ(p.list[2].ikey, 30);
    EXPECT_EQ(p.list[2].idata, -4);
    // Table names are matched without regard to case, and the result is the index in DTlist.
    EXPECT_EQ(getnum4table_slow("PRICES"), 1);
    EXPECT_NE(out().find("    Creating 2 lookup tables using "), std::string::npos);
}

// A table that stops in the middle of its items (the count is set only at its "end") leaves no
// block behind that no table refers to: the items copied so far are the table's.
TEST_F(SectionTest, ATableStoppedInItsItemsLeavesNothingBehind) {
    // Two items are already copied when the line "c", which has a key but no data, stops the load
    // before "end" is reached.
    Stop s = fail(with_head("SECTION: tables\nname t\nkey=string\ndata=string\nlist:\na one\nb two\nc\nend\n"));
    EXPECT_EQ(s.message, "LI: No item.  Tables must be <key> <item>");
    FreeResources();
    EXPECT_EQ(res_strays, 0);
}

// Each row breaks one script in its own way. Faults found by looking ahead from "name" are
// reported at the name's line, so they expect 1, while a bad item expects its own line. In the
// "list:" and "name" row both lines are faulty, and the first one must be reported.
TEST_F(SectionTest, TableErrorsNameTheTableAndTheLine) {
    struct Case {
        const char* body;
        const char* message;
        const char* detail;
        long line;  // counted from the "SECTION: tables" line
    } cases[] = {
        {"name\nkey=string\ndata=string\nlist:\na b\nend\n", "NA: This table has no name", "(null)", 1},
        {"name t\nkey=string\ndata=string\na b\nend\n", "NA: This table has no LIST: entry!", "t", 1},
        {"name t\nkey=string\ndata=string\nlist:\na b\nname u\nend\n", "NA: This table has no END entry!", "t", 1},
        {"name t\ndata=string\nlist:\na b\nend\n", "NA: Key type not set for this list", "t", 1},
        {"name t\nkey=integer\nlist:\n1 b\nend\n", "NA: List type not set for this list", "t", 1},
        {"name t\nkey=string\ndata=string\nlist:\n\nend\n", "NA: This table has no items at all!", "t", 1},
        {"name t\nkey=string\ndata=string\nlist:\na b\nlonely\nend\n", "LI: No item.  Tables must be <key> <item>",
         "t", 6},
        {"list:\nname\n", "LI: This table has no name", "(null)", 1},
        {"name t\nkey=string\ndata=string\nlist:\na 1\nend\nlist:\nend\n", "LI: This table has no name", "(null)", 7},
    };
    std::string head = with_head("");
    // Error lines count from 0, so the number of line feeds in the head is the line of "SECTION:
    // tables" itself, and adding 1 gives the first line of the body.
    long base = 0;
    for (char c : head) base += c == '\n';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // All rows run in one test without a new set-up, so what the previous stopped load left
        // has to be dropped before the next one.
        edtest::forget_resources();
        Stop s = fail(head + "SECTION: tables\n" + c.body);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.detail, c.detail);
        EXPECT_EQ(error_line(), base + c.line);
    }
}
