// The sprites and sequences sections.
#include <allegro.h>

#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/resources/fixture.h"

using Sprites = ResTest;

// The file name is the whole rest of the line, so it may contain a space. It is stored as written,
// yet the picture is found under its lower-case name on disk.
TEST_F(Sprites, NamesFilesAndPictures) {
    cel("hero s1.cel", 8, 4);
    load("SECTION: sprites\n"
         "hero_s1 Hero S1.CEL\n"
         "lonely\n"               // a single word is ignored
         "door   door.cel  \n"
         "SECTION: sequences\nquickname q door\n");
    // The ignored single word takes no slot, so "door" follows directly at index 1.
    ASSERT_EQ(SPtot, 2);
    EXPECT_STREQ(SPlist[0].name, "hero_s1");
    EXPECT_STREQ(SPlist[0].fname, "Hero S1.CEL");
    EXPECT_STREQ(SPlist[1].name, "door");
    EXPECT_STREQ(SPlist[1].fname, "door.cel");
    ASSERT_NE(SPlist[0].image, nullptr);
    EXPECT_EQ(SPlist[0].w, 8);
    EXPECT_EQ(SPlist[0].h, 4);
    EXPECT_EQ(SPlist[0].area, 32);
    EXPECT_EQ(SPlist[1].w, 40);
    EXPECT_EQ(SPlist[1].h, 70);
    EXPECT_EQ(SPlist[1].area, 2800);
    EXPECT_NE(SPlist[0].corner, makecol(255, 0, 255));  // the pictures are opaque
    EXPECT_NE(SPlist[0].corner, SPlist[1].corner);
    std::string o = out();
    EXPECT_NE(o.find("    Creating 2 sprite entries using "), std::string::npos);
    EXPECT_NE(o.find("    Load sprites.."), std::string::npos);
    // The logged total is the sum of the images' own size fields, so it is taken from the loaded
    // pictures and not worked out from the area.
    long bytes = SPlist[0].image->size + SPlist[1].image->size;
    EXPECT_NE(o.find("\n    Done.  " + std::to_string(bytes) + " bytes of image data allocated\n"), std::string::npos)
        << o;
}

TEST_F(Sprites, MissingImageStops) {
    Exit e = fail("SECTION: sprites\nghost ghost.cel\nSECTION: sequences\nquickname g ghost\n");
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "Could not load image: (file not found)");
    EXPECT_EQ(e.detail, "ghost.cel");
}

// Four sequences cover the keywords and their defaults: one with nearly everything, a quickname,
// one with nothing but a frame, and one using the alternative spellings and the upper translucency
// limit.
TEST_F(Sprites, SequencesWithEveryKeyword) {
    load(std::string(kSprites) +
         "SECTION: sequences\n"
         "name hero walk\n"        // the name is the whole rest of the line
         "  pingpong\n"            // before framelist: the look-ahead already knows 2 frames
         "looped\n"
         "stepped\n"
         "random\n"
         "chimney\n"
         "on_top\n"
         "wall\n"
         "x -3\n"
         "y 7\n"
         "speed 300\n"
         "overlay door\n"
         "jump_to later\n"         // defined further down
         "translucency 0\n"
         "framelist:\n"
         "hero\n"
         "\n"
         "door\n"
         "end\n"
         "quickname later door\n"
         "name plain\n"
         "framelist:\n"
         "hero\n"
         "end\n"
         "name flags\n"
         "loop\nloops\nonroof\npost_overlay\ntranslucency 255\n"
         "framelist:\nhero\nend\n");
    ASSERT_EQ(SQtot, 4);
    const SEQUENCE& a = SQlist[0];
    EXPECT_STREQ(a.name, "hero walk");
    // The blank line between the two frames is not a frame, and a null entry follows the last one.
    ASSERT_EQ(a.frames, 2);
    EXPECT_EQ(a.frame[0], &SPlist[0]);
    EXPECT_EQ(a.frame[1], &SPlist[1]);
    EXPECT_EQ(a.frame[2], nullptr);
    // "looped" gives the same flag as "loop" and "loops" below. Between them "chimney" and
    // "on_top" set the pair that "onroof" and "post_overlay" set in the last sequence. "jump_to"
    // sets a flag as well as the pointer.
    EXPECT_EQ(a.flags, SEQ_PINGPONG | SEQ_LOOP | SEQ_STEPPED | SEQ_RANDOM | SEQ_ONROOF | SEQ_POSTOVERLAY | SEQ_WALL |
                           SEQ_JUMPTO);
    EXPECT_EQ(a.x, -3);
    EXPECT_EQ(a.y, 7);
    // The speed is kept modulo 256 without an error: 300 - 256 = 44.
    EXPECT_EQ(a.speed, 44);
    EXPECT_EQ(a.overlay, &SPlist[1]);
    EXPECT_EQ(a.translucency, 0);
    // The target stands further down in the script, so the jump can be bound only because the
    // names of later sequences are already known.
    EXPECT_EQ(a.jumpto, &SQlist[1]);

    const SEQUENCE& q = SQlist[1];
    EXPECT_STREQ(q.name, "later");
    EXPECT_EQ(q.frames, 1);
    EXPECT_EQ(q.frame[0], &SPlist[1]);
    EXPECT_EQ(q.frame[1], nullptr);
    // 128 is the translucency of a sequence that does not set one, for the quickname form too. An
    // explicit 0, as in the first sequence, must not be mistaken for "not set".
    EXPECT_EQ(q.translucency, 128);

    const SEQUENCE& p = SQlist[2];
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.translucency, 128);
    EXPECT_EQ(p.overlay, nullptr);
    EXPECT_EQ(p.jumpto, nullptr);

    EXPECT_EQ(SQlist[3].flags, SEQ_LOOP | SEQ_ONROOF | SEQ_POSTOVERLAY);
    EXPECT_EQ(SQlist[3].translucency, 255);

    std::string o = out();
    EXPECT_NE(o.find("    Creating 4 animation entries using "), std::string::npos);
    EXPECT_NE(o.find("    Animation sequences"), std::string::npos);
    EXPECT_NE(o.find("\n      Aftertouches...\n"), std::string::npos);
}

// Keywords are also recognised on the lines inside a frame list. The line "wall" therefore counts
// twice: as frame 0 and as the attribute that sets SEQ_WALL.
TEST_F(Sprites, AFrameNamedLikeAKeywordSetsItToo) {
    cel("wall.cel", 4, 4);
    load("SECTION: sprites\nwall wall.cel\nhero hero.cel\n"
         "SECTION: sequences\nname w\nframelist:\nwall\nend\n");
    EXPECT_EQ(SQlist[0].flags, SEQ_WALL);
    EXPECT_EQ(SQlist[0].frame[0], &SPlist[0]);
}

// A "quickname" between a sequence's "name" and its "end" gives that entry a frame list again: the
// one it replaces is freed at once, not left behind (the leak checker would report it), also when
// the section then stops.
TEST_F(Sprites, AFrameListGivenAgainLeavesNothingBehind) {
    Exit e = fail(std::string(kSprites) + "SECTION: sequences\nname a\nquickname b hero\nframelist:\nhero\nend\n");
    EXPECT_EQ(e.message, "FL: This sequence has no FRAMELIST: entry!");
    // The stop leaves half-built tables, so they are released first; a replaced frame list that
    // had been lost would then show in the count of strays.
    FreeResources();
    EXPECT_EQ(res_strays, 0);
}

// A quickname completes its entry on its own line, so the attributes below it belong to no
// sequence. They are dropped without a stop: even the unknown jump target raises no error here,
// while a stray "end" in that place does.
TEST_F(Sprites, AttributesAfterTheLastSequenceChangeNoSequence) {
    load(std::string(kSprites) +
         "SECTION: sequences\n"
         "name a\nframelist:\nhero\nend\n"
         "quickname b door\n"
         "loop\nx 3\noverlay door\njump_to nowhere\n");
    ASSERT_EQ(SQtot, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(SQlist[i].flags, 0) << i;
        EXPECT_EQ(SQlist[i].x, 0) << i;
        EXPECT_EQ(SQlist[i].overlay, nullptr) << i;
    }
}

struct SeqCase {
    const char* body;     // the sequences section
    long line;            // expected line (the sprites section takes lines 0 to 2, the header line 3)
    const char* message;
    const char* detail;   // "(null)" for none
};

// Joins the script helpers of the fixture with one row of the table, so each row runs as its own
// test with its own set-up.
class SequenceErrors : public ResTest, public ::testing::WithParamInterface<SeqCase> {};

TEST_P(SequenceErrors, StopAtTheLine) {
    const SeqCase& c = GetParam();
    Exit e = fail(std::string(kSprites) + "SECTION: sequences\n" + c.body);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.detail, c.detail);
    // Joining the position and the message makes sure that the number belongs to this error and
    // not to another line of the output.
    std::string at = "Error in resource.txt at line " + std::to_string(c.line) + ": ";
    EXPECT_NE(out().find(at + c.message), std::string::npos) << out();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SequenceErrors,
    ::testing::Values(
        SeqCase{"name\nframelist:\nhero\nend\n", 4, "NA: This sequence has no name", "(null)"},
        SeqCase{"name a\nhero\nend\n", 4, "NA: This sequence has no FRAMELIST: entry!", "a"},
        SeqCase{"name a\nframelist:\nhero\nname b\nframelist:\nhero\nend\n", 4,
                "NA: This sequence has no END entry!", "a"},
        SeqCase{"name a\nframelist:\n\nend\n", 4, "NA: This sequence has no frames at all!", "a"},
        SeqCase{"name a\nframelist:\nhero\nend\nframelist:\n", 8, "FL: This sequence has no name", "(null)"},
        SeqCase{"framelist:\nhero\nend\nname a\nframelist:\nhero\nend\n", 4,
                "FL: This sequence has no FRAMELIST: entry!", "a"},
        SeqCase{"name a\nframelist:\nhero\nghost\nend\n", 5, "FL: Could not find this sprite", "ghost"},
        SeqCase{"quickname door_open\n", 4,
                "QN: QuickName sequences must be defined as:\r\n QUICKNAME sequence_name sprite_name", "(null)"},
        SeqCase{"quickname a ghost\n", 4, "QN: Could not find this sprite", "ghost"},
        SeqCase{"name a\nframelist:\nhero\nend\npingpong\nname b\nframelist:\nhero\nend\n", 8,
                "You must not have a pingpong sequence with only one frame!", "(null)"},
        SeqCase{"name a\npingpong\nframelist:\nhero\nend\n", 5,
                "You must not have a pingpong sequence with only one frame!", "(null)"},
        SeqCase{"name a\nx left\nframelist:\nhero\nend\n", 5, "The X offset should be a number.", "(null)"},
        SeqCase{"name a\ny\nframelist:\nhero\nend\n", 5, "The Y offset should be a number.", "(null)"},
        SeqCase{"name a\nspeed 3x\nframelist:\nhero\nend\n", 5, "The speed should be a number.", "(null)"},
        SeqCase{"name a\noverlay ghost\nframelist:\nhero\nend\n", 5, "OV: Could not find this sprite", "ghost"},
        SeqCase{"name a\ntranslucency 256\nframelist:\nhero\nend\n", 5,
                "The translucency should be a number between 0 and 255", "(null)"},
        SeqCase{"name a\ntranslucency -1\nframelist:\nhero\nend\n", 5,
                "The translucency should be a number between 0 and 255", "(null)"},
        SeqCase{"name a\njump_to nowhere\nframelist:\nhero\nend\n", 5, "SQJT: Could not find sequence:",
                "nowhere"},
        SeqCase{"quickname a hero\nend\n", 5, "This line comes after the last sequence", "(null)"},
        // A stray "end" pairs the later names with the wrong sequences.
        SeqCase{"end\nname a\nframelist:\nhero\nend\n", 5, "This line comes after the last sequence", "(null)"}));
