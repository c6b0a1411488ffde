// The tiles and tilelink sections.
#include <cstring>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/resources/fixture.h"
#include "world/object.h"

namespace {

// Sprites, then sequences "wall", "corner3", "long one" and "water" (lines 0 to 9); the tiles
// section's header is line 10, so its first line is 11.
const std::string kBase = std::string(kSprites) +
                          "SECTION: sequences\n"
                          "quickname wall hero\n"
                          "quickname corner3 door\n"
                          "name long one\nframelist:\nhero\nend\n"
                          "SECTION: tiles\n";

// Two entries in use plus a zeroed one as the end mark. The array has static storage because
// PElist keeps pointing at it after define_functions() returns.
PEFUNC functions[3];
// Writable arrays and not literals, because PEFUNC holds a plain char pointer.
char fn_rain[] = "rain";
char fn_secret[] = "secret";

// Sets up "rain" as function 0, which tiles can call, and "secret" as function 1, which is local
// and must be refused. It has to run before load() or fail(), since function lines are looked up
// in PElist while the section is read.
void define_functions() {
    memset(functions, 0, sizeof functions);
    functions[0].name = fn_rain;
    functions[1].name = fn_secret;
    functions[1].local = 1;
    PElist = functions;
    PEtot = 2;
}

}  // namespace

using Tiles = ResTest;

// The first tile uses nearly every keyword. The second checks the defaults and the other
// spellings, and that the first tile's values do not carry over.
TEST_F(Tiles, EveryKeyword) {
    define_functions();
    // 31 letters is the longest name accepted; the error table has one of 32.
    std::string name31(31, 'n');
    load(kBase +
         "name grass\n"
         "sequence wall\n"
         "description \"Soft \"green\" grass\"\n"
         "solid\nblocklight\nwater\n"
         "cost 3\n"
         "scroll 1 -2\n"
         "function RAIN\n"
         "blank LU corner3\n"
         "blank d long one\n"
         "name " + name31 + "\n"
         "blockslight\n"
         "sequence long one\n"
         "blank ul corner3\n");  // entries not set keep the form of the first "blank" line
    ASSERT_EQ(TItot, 2);
    const TILE& t = TIlist[0];
    EXPECT_STREQ(t.name, "grass");
    // The tile keeps both the pointer to its sequence and the sequence's name.
    EXPECT_EQ(t.form, &SQlist[0]);
    EXPECT_STREQ(t.seqname, "wall");
    EXPECT_EQ(t.sdir, 1);
    EXPECT_EQ(t.sptr, 0);
    // Only the outer pair of quotes is removed; the inner quotes belong to the text.
    EXPECT_STREQ(t.desc, "Soft \"green\" grass");
    EXPECT_EQ((uint32_t)t.flags, IS_SOLID | DOES_BLOCKLIGHT | IS_WATER);
    EXPECT_EQ(t.cost, 3);
    EXPECT_EQ(t.sdx, 1);
    EXPECT_EQ(t.sdy, -2);
    // "RAIN" finds "rain" at index 0, so function names ignore case. A tile without a function has
    // -1, because 0 is a valid index.
    EXPECT_EQ(t.func, 0);
    ASSERT_NE(t.blanks, nullptr);
    for (int i = 0; i < 16; i++) {
        // The index is a sum of direction bits. D alone is 8, R alone is 2 (see the next test),
        // and L with U gives 5. So "LU" sets entry 5 to corner3, "d" sets entry 8 to the sequence
        // "long one", and the other 14 hold the tile's own sequence, wall.
        const SEQUENCE* want = i == 5 ? &SQlist[1] : i == 8 ? &SQlist[2] : &SQlist[0];
        EXPECT_EQ(t.blanks[i], want) << i;
    }

    const TILE& u = TIlist[1];
    EXPECT_STREQ(u.name, name31.c_str());
    // "blockslight" sets the same flag as "blocklight". Cost is 1 when no cost line is given.
    EXPECT_EQ((uint32_t)u.flags, DOES_BLOCKLIGHT);
    EXPECT_EQ(u.cost, 1);
    EXPECT_EQ(u.func, -1);
    EXPECT_EQ(u.desc, nullptr);
    EXPECT_STREQ(u.seqname, "long one");
    ASSERT_NE(u.blanks, nullptr);
    // "ul" reaches the same entry 5 as "LU" above: neither the order nor the case of the letters
    // matters.
    EXPECT_EQ(u.blanks[5], &SQlist[1]);
    EXPECT_EQ(u.blanks[0], &SQlist[2]);

    std::string o = out();
    EXPECT_NE(o.find("    Creating 2 tiles using "), std::string::npos);
    EXPECT_NE(o.find(" bytes\n    Loading tiles.."), std::string::npos);
}

// The table is filled with the tile's form at the moment of the first blank line. With no sequence
// yet that is null, and the later sequence line sets form but does not go back to fill the table.
// Scripts that want a fallback must put sequence first.
TEST_F(Tiles, BlankBeforeSequenceKeepsNoForm) {
    load(kBase + "name t\nblank R corner3\nsequence wall\n");
    EXPECT_EQ(TIlist[0].blanks[2], &SQlist[1]);
    EXPECT_EQ(TIlist[0].blanks[0], nullptr);
    EXPECT_EQ(TIlist[0].form, &SQlist[0]);
}

// "blank LU" without a sequence name is a usage error in the table below. That it loads here shows
// the line is not even parsed when fixwalls is 0. The switch must be set before load().
TEST_F(Tiles, WithoutWallFixingBlankLinesAreIgnored) {
    fixwalls = 0;
    load(kBase + "name t\nsequence wall\nblank LU\n");
    EXPECT_EQ(TIlist[0].blanks, nullptr);
}

// The same "sparkle 3" stops the load in the error table. With skip_unk set only that line is
// passed over, and the sequence line after it still takes effect.
TEST_F(Tiles, SkippingUnknownKeywords) {
    skip_unk = 1;
    load(kBase + "name t\nsparkle 3\nsequence wall\n");
    EXPECT_EQ(TIlist[0].form, &SQlist[0]);
}

// One faulty tiles section and the report it must produce.
struct TileCase {
    const char* body;     // the tiles section (its first line is line 11)
    // Line expected in the report, counted from 0 over the whole script, so the second line of a
    // body is 12.
    long line;
    const char* message;
    // Second part of the report, usually the offending word; "(null)" when there is none.
    const char* detail;
};

class TileErrors : public ResTest, public ::testing::WithParamInterface<TileCase> {};

// The function list is needed for the two function rows: "drizzle" is not in it, and "secret" is
// in it but local. Both end with the same message.
TEST_P(TileErrors, StopAtTheLine) {
    define_functions();
    const TileCase& c = GetParam();
    Exit e = fail(kBase + c.body);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.detail, c.detail);
    std::string at = "Error in resource.txt at line " + std::to_string(c.line) + ": ";
    EXPECT_NE(out().find(at + c.message), std::string::npos) << out();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TileErrors,
    ::testing::Values(
        TileCase{"name\n", 11, "NA: This tile has no name", "(null)"},
        TileCase{"name abcdefghijklmnopqrstuvwxyz012345\n", 11, "This name exceeds 31 letters",
                 "abcdefghijklmnopqrstuvwxyz012345"},
        TileCase{"solid\nname t\n", 11, "NA: The tile's name must come first", "(null)"},
        TileCase{"name t\nsequence fog\n", 12, "Could not find sequence:", "fog"},
        TileCase{"name t\ndescription plain\n", 12, "Invalid string", "plain"},
        TileCase{"name t\ncost 3x\n", 12, "The movement cost must be a number.", "(null)"},
        TileCase{"name t\nscroll a 1\n", 12, "The scrolling X coordinate must be a number.", "(null)"},
        TileCase{"name t\nscroll 1\n", 12, "The scrolling Y coordinate must be a number.", "(null)"},
        TileCase{"name t\nfunction drizzle\n", 12, "Cannot find script function", "drizzle"},
        TileCase{"name t\nfunction secret\n", 12, "Cannot find script function", "secret"},
        TileCase{"name t\nblank LU\n", 12, "Usage: BLANK [directions that are blanked] [sequence name]",
                 "e.g. BLANK LU corner3"},
        TileCase{"name t\nblank LU long two\n", 12, "Could not find sequence:", "long two"},
        TileCase{"name t\nsparkle 3\n", 12, "Unknown keyword:", "sparkle"}));

// The error table covers the stop itself, so the result of fail() is not used. This test looks at
// the extra log line that tells a local function from an unknown one.
TEST_F(Tiles, LocalFunctionIsReportedAsABug) {
    define_functions();
    fail(kBase + "name t\nfunction secret\n");
    EXPECT_NE(bootlog().find("BUG: PE script 'secret' is local.. can't call it directly\n"), std::string::npos);
    EXPECT_EQ(buggy, 1);
}

// ---------------------------------------------------------------- tile links

namespace {

// Tiles "grass" (0) and "mud" (1); the tilelink section's header is line 15.
const std::string kLinkBase = kBase + "name grass\nsequence wall\nname mud\nsequence wall\nSECTION: tilelink\n";

// Copies the used part of one direction's list, links[dir] entries long, so that a comparison
// checks count, order and content together.
std::vector<int> list(int link, int dir) {
    return std::vector<int>(TLlist[link].link[dir], TLlist[link].link[dir] + TLlist[link].links[dir]);
}

}  // namespace

using TileLinks = ResTest;

// Links refer to names defined further down, in either case. Each link in this script has its
// opposite: A has B to the north and B has A to the south, A has C to the southeast and C has A to
// the northwest. Nothing needs adding, so every list checked keeps one entry and buggy stays 0.
TEST_F(TileLinks, ListsAndRepairs) {
    load(kLinkBase +
         "name A\n"
         "tile mud\n"
         "n B\n"        // B does not list A to the south: reported and repaired
         "S b\n"
         "se C\n"
         "NW c\n"
         "sparkle\n"    // unknown keywords are ignored here
         "name B\n"
         "tile grass\n"
         "N a\n"
         "s a\n"
         "name C\n"
         "nw a\n"
         "se A\n");
    // Entry 0 is an extra one without a name, so three links give a total of 4 and A, B and C get
    // the numbers 1, 2 and 3.
    ASSERT_EQ(TLtot, 4);
    EXPECT_EQ(TLlist[0].name, nullptr);
    EXPECT_STREQ(TLlist[1].name, "A");
    EXPECT_EQ(TLlist[1].tile, 1);
    EXPECT_EQ(TLlist[2].tile, 0);
    // C has no tile line and gets tile 0, the same value as B, which names grass.
    EXPECT_EQ(TLlist[3].tile, 0);
    EXPECT_EQ(list(1, TL_N), std::vector<int>({2}));
    EXPECT_EQ(list(1, TL_S), std::vector<int>({2}));
    EXPECT_EQ(list(1, TL_SE), std::vector<int>({3}));
    EXPECT_EQ(list(1, TL_NW), std::vector<int>({3}));
    EXPECT_EQ(list(2, TL_N), std::vector<int>({1}));
    EXPECT_EQ(list(2, TL_S), std::vector<int>({1}));
    EXPECT_EQ(list(3, TL_NW), std::vector<int>({1}));
    EXPECT_EQ(list(3, TL_SE), std::vector<int>({1}));
    EXPECT_EQ(buggy, 0);
    EXPECT_EQ(getnum4tilelink("c"), 3);
    // An unknown name gives -1; 0 is the index of the nameless entry.
    EXPECT_EQ(getnum4tilelink("nothing"), -1);
    EXPECT_NE(out().find("    Creating 4 tilelinks using "), std::string::npos);
}

// A lists B in all eight directions while B lists nothing, so B must gain A in each. C is its own
// neighbour to the south and must gain itself to the north.
TEST_F(TileLinks, MissingReverseLinksAreReportedAndAdded) {
    load(kLinkBase +
         "name A\nn B\ne B\nne B\nnw B\nsw B\nse B\nw B\ns B\n"
         "name B\n"
         "name C\ns C\n");  // C south of itself: C must also be north of itself
    // The block is searched for as one string, which fixes the order too: by link, then north,
    // south, east, west and the diagonals, whatever the order in the script. The first message has
    // no full stop.
    const char* expected =
        "BUG: TileLink 'A' has 'B' to North, but not vice-versa\n"
        "BUG: TileLink 'A' has 'B' to South, but not vice-versa.\n"
        "BUG: TileLink 'A' has 'B' to East, but not vice-versa.\n"
        "BUG: TileLink 'A' has 'B' to West, but not vice-versa.\n"
        "BUG: TileLink 'A' has 'B' to NorthEast, but not vice-versa.\n"
        "BUG: TileLink 'A' has 'B' to NorthWest, but not vice-versa.\n"
        "BUG: TileLink 'A' has 'B' to SouthEast, but not vice-versa.\n"
        "BUG: TileLink 'A' has 'B' to SouthWest, but not vice-versa.\n"
        "BUG: TileLink 'C' has 'C' to South, but not vice-versa.\n";
    EXPECT_NE(bootlog().find(expected), std::string::npos) << bootlog();
    for (int d = 0; d < TL_DIRS; d++) EXPECT_EQ(list(2, d), std::vector<int>({1})) << d;
    EXPECT_EQ(list(3, TL_N), std::vector<int>({3}));
    // Nine messages were logged but buggy is 1: it is a flag, not a count.
    EXPECT_EQ(buggy, 1);
}

// Repeated lines are stored as separate entries, so ten lines give a count of 10 on both sides. As
// both directions are present, the check for missing opposites adds and reports nothing.
TEST_F(TileLinks, DuplicatesBeyondTheListRoomAreKept) {
    std::string body = "name A\n";
    for (int i = 0; i < 10; i++) body += "n B\n";
    body += "name B\n";
    for (int i = 0; i < 10; i++) body += "s A\n";
    load(kLinkBase + body);
    EXPECT_EQ(TLlist[1].links[TL_N], 10);
    EXPECT_EQ(TLlist[2].links[TL_S], 10);
    EXPECT_EQ(buggy, 0);
}

// One faulty tilelink section with the expected line, message and detail.
struct LinkCase {
    const char* body;  // the tilelink section (its first line is line 16)
    long line;
    const char* message;
    const char* detail;
};

class TileLinkErrors : public ResTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(TileLinkErrors, StopAtTheLine) {
    const LinkCase& c = GetParam();
    Exit e = fail(kLinkBase + c.body);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.detail, c.detail);
    std::string at = "Error in resource.txt at line " + std::to_string(c.line) + ": ";
    EXPECT_NE(out().find(at + c.message), std::string::npos) << out();
}

// An unknown tile is reported as such even before any name, while a direction before the name
// gives the "must come first" message. The direction keywords appear in both cases and lead to the
// same usage text, which shows the keyword in capitals.
INSTANTIATE_TEST_SUITE_P(
    Table, TileLinkErrors,
    ::testing::Values(
        LinkCase{"name\n", 16, "NA: This tilelink has no name", "(null)"},
        LinkCase{"n A\nname A\n", 16, "NA: The tilelink's name must come first", "(null)"},
        LinkCase{"tile rock\nname A\n", 16, "Could not find tile in section tiles:", "rock"},
        LinkCase{"name A\ntile\n", 17, "Usage: tile [tile name]", "e.g. tile mud03"},
        LinkCase{"name A\ntile rock\n", 17, "Could not find tile in section tiles:", "rock"},
        LinkCase{"name A\nN\n", 17, "Usage: N [north tile]", "e.g. n mud03"},
        LinkCase{"name A\ns\n", 17, "Usage: S [south tile]", "e.g. s mud03"},
        LinkCase{"name A\nE\n", 17, "Usage: E [east tile]", "e.g. e mud03"},
        LinkCase{"name A\nW\n", 17, "Usage: W [west tile]", "e.g. w mud03"},
        LinkCase{"name A\nnw\n", 17, "Usage: NW [northwest tile]", "e.g. nw mud03"},
        LinkCase{"name A\nNE\n", 17, "Usage: NE [northeast tile]", "e.g. ne mud03"},
        LinkCase{"name A\nSW\n", 17, "Usage: SW [southwest tile]", "e.g. sw mud03"},
        LinkCase{"name A\nSE\n", 17, "Usage: SE [southeast tile]", "e.g. se mud03"},
        LinkCase{"name A\nse Z\n", 17, "Could not find tilelink:", "Z"}));
