// The text-file reader and the resource script's frame: purifying, sections, passes, error report.
#include <cstring>

#include "resources/object_record.h"
#include "resources/resources.h"
#include "support/support.h"
#include "support/textfile.h"
#include "tests/resources/fixture.h"

using TextFile = ResTest;
using Reader = ResTest;

// The two files hold the same four lines. Unix: 5 + 1 + 10 + 1 + 1 + 4 = 22 bytes; the three
// carriage returns make the other 25. So length counts the bytes as they stand in the file, while
// the line strings must come out without the carriage return.
TEST_F(TextFile, LinesOfUnixAndWindowsFilesAreTheSame) {
    write("unix.txt", "alpha\nbeta gamma\n\nlast");
    write("dos.txt", "alpha\r\nbeta gamma\r\n\r\nlast");
    write("end.txt", "one\n");
    TEXTFILE u, d, e;
    TF_init(&u);
    TF_init(&d);
    TF_init(&e);
    TF_load(&u, "unix.txt");
    TF_load(&d, "DOS.TXT");  // names are looked for in lower case
    TF_load(&e, "end.txt");
    ASSERT_EQ(u.lines, 4);
    ASSERT_EQ(d.lines, 4);
    EXPECT_EQ(u.length, 22);
    EXPECT_EQ(d.length, 25);
    for (int i = 0; i < 4; i++) EXPECT_STREQ(u.line[i], d.line[i]) << i;
    EXPECT_STREQ(u.line[1], "beta gamma");
    EXPECT_STREQ(u.line[2], "");
    EXPECT_EQ(e.lines, 2);  // a final line feed leaves an empty last line
    EXPECT_STREQ(e.line[1], "");
    // The word tables do not exist after loading; they stay null until TF_splitwords is called.
    EXPECT_EQ(u.linewords, nullptr);
    // TF_term resets the fields as well as releasing the text, so a terminated TEXTFILE reads as
    // an empty one.
    TF_term(&u);
    EXPECT_EQ(u.text, nullptr);
    EXPECT_EQ(u.lines, 0);
    TF_term(&d);
    TF_term(&e);
}

// The fatal stop arrives here as an Exit exception, so FAIL is reached only if TF_load returns.
// The detail must show the name as the caller wrote it, although the search itself uses lower
// case.
TEST_F(TextFile, MissingFileStops) {
    TEXTFILE t;
    TF_init(&t);
    try {
        TF_load(&t, "Nowhere.txt");
        FAIL();
    } catch (const Exit& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, "Could not open text file:");
        EXPECT_EQ(e.detail, "Nowhere.txt");
    }
}

// Each line of the file is one case: a quoted text, a comment after words, blanks only, more than
// 16 words, a tab, and a comment alone. Quotes stay part of the word, and the spaces between them
// do not split it.
TEST_F(TextFile, SplitWordsKeepsQuotedTextsAndPadsWithNull) {
    write("w.txt",
          "say \"hello  there\"\n"
          "a \"b  c\" d ; comment \"x y\"\n"
          "   \n"
          "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n"
          "tab\there  spaced\n"
          "; all comment");
    TEXTFILE t;
    TF_init(&t);
    TF_load(&t, "w.txt");
    TF_splitwords(&t, ';');
    ASSERT_NE(t.linewords, nullptr);

    EXPECT_EQ(t.linewords[0], 2);
    EXPECT_STREQ(t.linewordlist[0][0], "say");
    EXPECT_STREQ(t.linewordlist[0][1], "\"hello  there\"");
    // The slots after the last word are null up to index 15, so a parser may look at a missing
    // argument of a short line without checking the word count first.
    for (int i = 2; i < 16; i++) EXPECT_EQ(t.linewordlist[0][i], nullptr);

    // The semicolon ends the line for the splitter, so the quoted text behind it adds no word and
    // the count stays at 3.
    EXPECT_EQ(t.linewords[1], 3);
    EXPECT_STREQ(t.linewordlist[1][1], "\"b  c\"");
    EXPECT_STREQ(t.linewordlist[1][2], "d");
    EXPECT_EQ(t.linewordlist[1][3], nullptr);

    // A line without words has no list at all, not an empty one: linewordlist[2] itself is null,
    // so the count or the pointer must be tested before indexing.
    EXPECT_EQ(t.linewords[2], 0);
    EXPECT_EQ(t.linewordlist[2], nullptr);

    // Twenty words go past the 16 padded slots. None may be dropped, and a null must still follow
    // the last one.
    EXPECT_EQ(t.linewords[3], 20);
    EXPECT_STREQ(t.linewordlist[3][19], "20");
    EXPECT_EQ(t.linewordlist[3][20], nullptr);

    // Only the space separates words here.
    EXPECT_EQ(t.linewords[4], 2);
    EXPECT_STREQ(t.linewordlist[4][0], "tab\there");
    EXPECT_STREQ(t.linewordlist[4][1], "spaced");

    EXPECT_EQ(t.linewordlist[5], nullptr);

    // The same pointer afterwards shows that the second call built no new tables, which would have
    // lost the first ones.
    int* before = t.linewords;
    TF_splitwords(&t, ';');  // already split: nothing happens
    EXPECT_EQ(t.linewords, before);
    // A null file must be accepted quietly; the check is simply that the call returns.
    TF_splitwords(nullptr, ';');
    TF_term(&t);
}

// The nine lines plus the empty one after the final line feed give the "10 lines" of the log.
// Three headers count as sections, among them "code", which nobody asks for. "SECTION:sprites"
// lacks the space after the colon, so it is read as a sprite line of a single word and ignored,
// leaving two sprites.
TEST_F(Reader, LogsEachStageAndFindsSectionsIgnoringCase) {
    load(std::string("; lines before the first header are ignored\n") +
         "section: Sprites\n"
         "hero hero.cel\n"
         "SECTION:sprites\n"    // not a header: part of the sprites section
         "door door.cel\n"
         "SECTION: code\n"      // never looked up
         "name nothing\n"
         "Section: SEQUENCES\n"
         "quickname h hero\n");
    EXPECT_EQ(SPtot, 2);
    EXPECT_STREQ(SPlist[1].name, "door");
    EXPECT_EQ(SQtot, 1);
    std::string o = out();
    // Position 0 means that nothing may be printed before these stages, and that they come in
    // exactly this order.
    EXPECT_EQ(o.find("Reading game resource file..\n  Loading.. done.  10 lines\n"
                     "  Purifying.. done.\n  Searching sections.. done.  3 sections\n  Parsing.. \n"),
              0u)
        << o;
    EXPECT_NE(o.find("    Creating 2 sprite entries using "), std::string::npos);
    // The closing message is 24 characters long with its line feed, so this compares the very end
    // of the output.
    EXPECT_EQ(o.substr(o.size() - 24), "  Compilation finished.\n");
    // A section that is absent is only noted in the boot log; here the load still succeeds without
    // "tilelink".
    EXPECT_NE(bootlog().find("PreScan didn't find 'tilelink'\n"), std::string::npos);
    EXPECT_EQ(bootlog().find("PreScan didn't find 'sprites'"), std::string::npos);
}

// A second load frees the first one's tables; FreeResources empties the loader's tables and the
// name indexes (a lookup then finds nothing) and leaves a table set up by hand alone.
TEST_F(Reader, ASecondLoadAndFreeResourcesLeaveNothingOfTheFirst) {
    // The first script fills sprites, sequences and tiles. The second has one sprite, one sequence
    // and no tiles, so an entry that survived would show up as a wrong count, index or name.
    load(std::string(kSprites) + "SECTION: sequences\nquickname walk hero\nquickname shut door\n"
                                 "SECTION: tiles\nname grass\nsequence walk\n");
    load("SECTION: sprites\ndoor door.cel\nSECTION: sequences\nquickname open door\n");
    ASSERT_EQ(SPtot, 1);
    EXPECT_STREQ(SPlist[0].name, "door");
    EXPECT_EQ(SPlist[0].w, 40);
    EXPECT_EQ(getnum4sequence("open"), 0);
    EXPECT_EQ(getnum4sequence("walk"), -1);
    EXPECT_EQ(TItot, 0);
    OBJECT* own = CHlist;  // the fixture's template, not the loader's
    FreeResources();
    EXPECT_EQ(SPlist, nullptr);
    EXPECT_EQ(SPtot, 0);
    EXPECT_EQ(SQlist, nullptr);
    EXPECT_EQ(SQtot, 0);
    EXPECT_EQ(getnum4sequence("open"), -1);
    // The template is still in CHlist, but its name can no longer be found, because the index is
    // emptied separately from the table.
    EXPECT_EQ(getnum4char("dummy"), -1);
    EXPECT_EQ(CHlist, own);
    EXPECT_EQ(CHtot, 1);
}

// Sections of the same name are not joined: only the last "tiles" section is read, so "first"
// never becomes a tile and the total is 2, not 3.
TEST_F(Reader, TheLastOfSeveralSectionsWins) {
    load(std::string(kSprites) +
         "SECTION: sequences\nquickname h hero\n"
         "SECTION: tiles\nname first\nsequence h\n"
         "SECTION: tiles\nname second\nsequence h\nname third\nsequence h\n");
    ASSERT_EQ(TItot, 2);
    EXPECT_STREQ(TIlist[0].name, "second");
    EXPECT_STREQ(TIlist[1].name, "third");
}

TEST_F(Reader, NoSectionsAtAll) {
    Exit e = fail("just text\nand more\n");
    EXPECT_EQ(e.message, "No sprites");
    EXPECT_EQ(e.detail, "Init_Lookups: resource.txt has no \"SECTION: sprites\" line");
    std::string log = bootlog();
    // Each search starts where the previous name was found, so the test checks the order of the
    // log lines as well as their presence.
    size_t at = 0;
    for (const char* name : {"sprites", "sequences", "characters", "tables", "tilelink"}) {
        std::string line = std::string("PreScan didn't find '") + name + "'\n";
        size_t p = log.find(line, at);
        EXPECT_NE(p, std::string::npos) << line;
        at = p;
    }
    EXPECT_NE(out().find("done.  0 sections\n"), std::string::npos);
}

TEST_F(Reader, PurifyingStripsCommentsAndBlanks) {
    load(std::string(kSprites) +
         "SECTION: sequences\r\n"
         "\tquickname\th   hero\t# one frame\r\n"
         "SECTION: tiles\n"
         "  name   grass  # the usual\n"
         "sequence h\n"
         "description \"a # is no comment\"\n");
    ASSERT_EQ(TItot, 1);
    EXPECT_STREQ(TIlist[0].name, "grass");
    EXPECT_STREQ(ResourceFile()->line[6], "name   grass");
    EXPECT_STREQ(ResourceFile()->line[4], "quickname h   hero");
    EXPECT_STREQ(TIlist[0].desc, "");  // the comment starts inside the quotes
    EXPECT_EQ(TIlist[0].form, &SQlist[0]);
}

TEST_F(Reader, ErrorReportListsTheLineAndTheFourAfterIt) {
    std::string script(kSprites);
    script += "SECTION: sequences\nquickname h hero\nSECTION: tiles\n";
    for (int i = 6; i < 41; i++) script += "name t" + std::to_string(i) + "\n";
    script += "bogus word\nname a\nname b\nname c\nname d\nname e\n";
    Exit e = fail(script);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "Unknown keyword:");
    EXPECT_EQ(e.detail, "bogus");
    const std::string report =
        "\n\nError in resource.txt at line 41: Unknown keyword:\r\n"
        "    41: bogus word\r\n    42: name a\r\n    43: name b\r\n"
        "    44: name c\r\n    45: name d\r\n"
        "\r\nbogus\r\n\nPress a key to exit\n";
    std::string o = out();
    ASSERT_GE(o.size(), report.size());
    // Comparing the tail shows that the report is the last thing written before the stop.
    EXPECT_EQ(o.substr(o.size() - report.size()), report);
}

TEST_F(Reader, ErrorReportStopsAtTheEndOfTheFile) {
    Exit e = fail(std::string(kSprites) + "SECTION: sequences\nquickname h hero\nSECTION: tiles\nname x\nflying");
    EXPECT_EQ(e.message, "Unknown keyword:");
    std::string o = out();
    EXPECT_NE(o.find("Error in resource.txt at line 7: Unknown keyword:\r\n     7: flying\r\n\r\nflying\r\n\n"
                     "Press a key to exit\n"),
              std::string::npos)
        << o;
}

TEST_F(Reader, TooManySectionsAndOverlongLinesAreRefused) {
    std::string script(kSprites);
    for (int i = 0; i < 63; i++) script += "SECTION: s" + std::to_string(i) + "\n";
    Exit e = fail(script);
    EXPECT_EQ(e.message, "Too many sections (at most 63)");
    EXPECT_NE(out().find("at line 65:"), std::string::npos);

    // A second failing load in the same test also shows that the reader can start afresh after a
    // stop.
    e = fail(std::string(kSprites) + "name " + std::string(5000, 'x') + "\n");
    EXPECT_EQ(e.message, "This line is too long (more than 4095 characters)");
    EXPECT_NE(out().find("at line 3:"), std::string::npos);
}
