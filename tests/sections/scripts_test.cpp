// The scripts section: every script file compiled into the function list, the missing-end report,
// the function listing, and behaviours of templates bound to the compiled functions.
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/sections/fixture.h"
#include "world/object.h"

namespace {

// Gives list indexes 0 to 2: status, then helper, which is file-local because it stands between
// local and endlocal, then Wander, whose activity line gives it kind 'A'. The function erase in
// kTwo follows at index 3.
const char* kOne =
    "# the first file\n"
    "integer counter = 3\n"
    "function status\n"
    "  let counter = counter + 1\n"
    "end\n"
    "local\n"
    "function helper\n"
    "end\n"
    "endlocal\n"
    "function Wander\n"
    "  activity\n"
    "end\n";
const char* kTwo =
    "function erase\n"
    "end\n";

class ScriptTest : public SectionTest {
protected:
    void SetUp() override {
        SectionTest::SetUp();
        write("scripts/one.pe", kOne);
        write("scripts/two.pe", kTwo);
    }
    // The scripts section holds a blank line, a path whose case differs from the file on disk, and
    // words after a path, so each load also covers these. The section takes four lines, which puts
    // the characters heading after thirteen others.
    std::string script(const std::string& characters = "name dummy\n") {
        return std::string(kHead) + "SECTION: scripts\nscripts/one.pe\n\nScripts/Two.pe the rest is ignored\n" +
               "SECTION: characters\n" + characters;
    }
    // Counts the line breaks before the given line, which is its number counted from zero. The
    // resource reader's reports count the same way, so adding k gives the k-th line below a
    // heading. The line has to be present in text; callers pass headings that script() puts there.
    long line_of(const std::string& text, const std::string& line) {
        long n = 0;
        size_t at = text.find(line + "\n");
        for (size_t i = 0; i < at; i++) n += text[i] == '\n';
        return n;
    }
};

}  // namespace

TEST_F(ScriptTest, EveryFunctionOfEveryFileInOrder) {
    load(script());
    ASSERT_EQ(pe_filetot, 2);
    EXPECT_STREQ(pe_files[0], "SCRIPTS/ONE.PE");
    EXPECT_STREQ(pe_files[1], "SCRIPTS/TWO.PE");
    ASSERT_EQ(PEtot, 4);
    const char* names[] = {"status", "helper", "Wander", "erase"};
    // The file names are expected in upper case however the resource script spells them. The local
    // mark belongs to helper alone, so endlocal must have ended it before Wander.
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(PElist[i].name, names[i]);
        EXPECT_STREQ(PElist[i].file, i < 3 ? "SCRIPTS/ONE.PE" : "SCRIPTS/TWO.PE");
        EXPECT_GT(PElist[i].size, 0);
        EXPECT_LE(PElist[i].codeend, PElist[i].size);
        ASSERT_NE(PElist[i].code, nullptr);
        EXPECT_EQ(PElist[i].local, i == 1);
        EXPECT_EQ(PElist[i].kind, i == 2 ? 'A' : 0);
    }
    // status adds one to counter: let (opcode 10) comes first, end (0) last.
    EXPECT_EQ(PElist[0].code[0], 10);
    EXPECT_EQ(PElist[0].code[PElist[0].size - 4], 0);
    // System functions are bound by name to their place in the list. No script declares wakeup, so
    // that one keeps the -1 set by the fixture.
    EXPECT_EQ(Sysfunc_status, 0);
    EXPECT_EQ(Sysfunc_erase, 3);
    EXPECT_EQ(Sysfunc_wakeup, -1);
    // Lookup ignores case, so WANDER finds Wander at index 2.
    EXPECT_EQ(getnum4PE("WANDER"), 2);
    EXPECT_EQ(getnum4PE("helper"), -1);  // file-local
    EXPECT_NE(out().find("    Game scripts..."), std::string::npos);
}

TEST_F(ScriptTest, AFunctionWithoutEndStopsNamingItsFile) {
    struct Case {
        const char* file;
        const char* contents;
        const char* detail;
    } cases[] = {
        {"scripts/one.pe", "function broken\n  print \"x\"\n", "broken in file SCRIPTS/ONE.PE"},
        {"scripts/two.pe", "function unfinished\n", "unfinished in file SCRIPTS/TWO.PE"},
    };
    // Both files are written anew in each round, so the broken function of the first case is gone
    // before the second. The broken function is appended to the good text, which makes it the last
    // one in its file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write("scripts/one.pe", kOne);
        write("scripts/two.pe", kTwo);
        write(c.file, std::string(c.file == std::string("scripts/one.pe") ? kOne : kTwo) + c.contents);
        std::string text = script();
        Stop s = fail(text);
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.message, "Function probably missing END statement");
        EXPECT_EQ(s.detail, c.detail);
        // Both cases expect the first line of the section, also when the faulty file is two.pe,
        // which is listed two lines further down. The head has nine lines, so the expected number
        // is 9 + 1 = 10.
        EXPECT_EQ(error_line(), line_of(text, "SECTION: scripts") + 1);
    }
}

TEST_F(ScriptTest, AScriptErrorStopsWithTheCompilersReport) {
    write("scripts/two.pe", "function erase\n  fly away\nend\n");
    Stop s = fail(script());
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.message, "Unknown command");
    EXPECT_EQ(s.detail, "fly");
    EXPECT_NE(out().find("Error in SCRIPTS/TWO.PE at line 2:\n"), std::string::npos) << out();
}

// The listing ends the run through the same stop as an error, with status 1, so fail() is used
// although nothing went wrong. The message goes to standard output and not to the captured log,
// hence the separate capture. The file-local helper is listed too.
TEST_F(ScriptTest, ShowfuncsWritesTheListAndStops) {
    kob_showfuncs = 1;
    testing::internal::CaptureStdout();
    Stop s = fail(script());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(printed.find("Function names written to funcs.txt as requested.\n"), std::string::npos);
    std::ifstream f("funcs.txt");
    std::stringstream list;
    list << f.rdbuf();
    EXPECT_EQ(list.str(), "status\nhelper\nWander\nerase\n");
}

// If the list cannot be opened, no stop follows: load() would fail the test on one, and all four
// functions must still be there.
TEST_F(ScriptTest, ShowfuncsGoesOnWhenTheListCannotBeWritten) {
    kob_showfuncs = 1;
    ASSERT_EQ(system("mkdir funcs.txt"), 0);  // a directory cannot be opened as the file
    load(script());
    EXPECT_EQ(PEtot, 4);
}

// A name in editarea makes the loader pass over the scripts section. The text put in one.pe would
// not compile, so a finished load shows that the file was never compiled.
TEST_F(ScriptTest, TheAreaEditorSkipsTheScripts) {
    strcpy(editarea, "dummy");
    write("scripts/one.pe", "this is not a script\n");
    load(script("name dummy\nbehave anything\n"));
    EXPECT_EQ(PEtot, 0);
    EXPECT_EQ(pe_filetot, 0);
    EXPECT_EQ(CHlist[0].activity, 0);  // every name binds to 0 without scripts
    EXPECT_EQ(out().find("Game scripts"), std::string::npos);
}

TEST_F(ScriptTest, BehavioursBindToCompiledFunctions) {
    load(script("name walker\nbehaviour wander\nname idler\n"));
    // The lower-case wander binds to Wander at index 2. A template with no behaviour line gets -1,
    // which differs from the 0 given when scripts are skipped.
    EXPECT_EQ(CHlist[0].activity, 2);
    EXPECT_EQ(CHlist[1].activity, -1);

    struct Case {
        const char* body;
        const char* message;
        const char* detail;
        int line;  // within the characters section
    } cases[] = {
        {"name walker\nbehave wander\nbehavior status\n", "Multiple initial behaviours not supported", "(null)", 3},
        {"name walker\nbehave sleepwalk\n", "Cannot find script function", "sleepwalk", 2},
        {"name walker\nbehave helper\n", "Cannot find script function", "helper", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string text = script(c.body);
        Stop s = fail(text);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.detail, c.detail);
        EXPECT_EQ(error_line(), line_of(text, "SECTION: characters") + c.line);
    }
    // Only the boot log tells a local function from a missing one, so it is checked apart from the
    // stop.
    EXPECT_NE(bootlog().find("BUG: PE script 'helper' is local.. can't call it directly\n"), std::string::npos);
}
