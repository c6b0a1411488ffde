// The demo project's map 1, loaded with the demo's real resources and scripts, is the world it
// describes and saves back to the same four files byte for byte.
#include <allegro.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/files.h"
#include "tests/mapfiles/fixture.h"
#include "world/world.h"

namespace {

// Takes the place of ilog_printf, so progress text from loading and saving is dropped.
void no_output(const char*, ...) {}

// Installed as the console's waitkey: a question raised while loading throws a Stop, which the
// test reports as a failure instead of waiting for a key.
int fail_key() { throw Stop{-1, "the demo map asked a question", ""}; }

}  // namespace

TEST(DemoMap, LoadsAndSavesBackByteForByte) {
    edtest::allegro_start();
    edtest::use_depth(16);
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The process id keeps test processes running at the same time in separate directories.
    // Working on a copy keeps the files saved below out of the source tree.
    std::string dir = "/tmp/ed_demomap_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + " && cp -r " + ED_SOURCE_DIR + "/demo " + dir).c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    strcpy(projectname, "demo");
    // Static storage keeps ifile_prefix pointing at valid memory even when a failed assertion
    // returns before the reset at the end.
    static char prefix[] = "demo/";
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    edtest::throw_stops("(null)");
    ilog_printf = no_output;
    mapfiles_console.waitkey = fail_key;
    world_reset_for_tests();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    in_editor = 1;
    try {
        LoadResources("resource.txt");
        Init_Funcs();
        // Cleared after the resources and scripts are loaded, so the check below sees only what
        // loading the map sets.
        buggy = 0;
        LoadMap(1);
    } catch (const Stop& s) {
        FAIL() << s.message << " / " << s.detail;
    }
    EXPECT_EQ(buggy, 0);
    EXPECT_EQ(curmap->width, 64);
    EXPECT_EQ(curmap->height, 64);
    EXPECT_EQ(curmap->east, 2);

    // The chest holds a strongbox holding coins owned by Mira; the guard's references.
    OBJECT* chest = GetRawObjectBase(12, 12);
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(chest->pocket, nullptr);
    EXPECT_STREQ(chest->pocket->personalname, "Strongbox");
    ASSERT_NE(chest->pocket->pocket, nullptr);
    EXPECT_STREQ(chest->pocket->pocket->name, "coins");
    OBJECT* mira = GetRawObjectBase(25, 35);
    ASSERT_NE(mira, nullptr);
    // Compares pointers: the owner must be the very object standing at (25, 35), not one that
    // merely has the same name.
    EXPECT_EQ(chest->pocket->pocket->stats->owner, mira);
    OBJECT* rolf = GetRawObjectBase(15, 20);
    ASSERT_NE(rolf, nullptr);
    EXPECT_EQ(rolf->target, mira);
    EXPECT_EQ(rolf->schedule[0].target, chest);
    EXPECT_EQ(rolf->activity, getnum4PE("guard_post"));
    EXPECT_EQ(GetRawObjectBase(53, 5)->user->decor_state, 2);
    // Grids are indexed x + ytab[y], where ytab[y] is y times the map width: here 12 + 12 * 64 =
    // 780.
    EXPECT_NE(curmap->roof[12 + ytab[12]], 0);
    EXPECT_NE(curmap->light[12 + ytab[12]], 0);

    // Saving under number 9 leaves map 1's files untouched, to compare against.
    ASSERT_EQ(SaveMapFiles(9), 1);
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
        std::string a = edtest::read_file(std::string("demo/demo0001") + ext);
        // Two empty strings would compare equal, so the original must have content for the
        // comparison to mean anything.
        EXPECT_FALSE(a.empty()) << ext;
        EXPECT_EQ(edtest::read_file(std::string("demo/demo0009") + ext), a) << ext;
    }
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    // Leaves the scratch directory before it is deleted; later relative paths start from the
    // original directory again.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

// tools/demomap, run on a copy of the demo, writes the twelve map files of maps 1, 2 and 3 as they
// are committed, byte for byte (so the committed maps are what the tool makes of the demo's
// resources), and says so for each map.
TEST(DemoMap, TheToolWritesTheCommittedMapsByteForByte) {
    const std::string dir = "/tmp/ed_demomap_tool_" + std::to_string(getpid());
    const std::string source = std::string(ED_SOURCE_DIR) + "/demo/";
    // The target demo does not exist yet, so cp makes it the copy itself instead of nesting a
    // second demo inside it.
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + " && cp -r " + source + " " + dir + "/demo").c_str()), 0);
    // With the copied maps gone, a tool that writes nothing cannot pass on the committed files.
    for (int m = 1; m <= 3; m++)
        for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) ::remove((dir + "/demo/demo000" + std::to_string(m) + ext).c_str());
    const std::string demomap = std::string(ED_BINARY_DIR) + "/tools/demomap/demomap";
    // The cd happens in the child shell, so the test's own working directory stays as it was.
    ASSERT_EQ(system(("cd " + dir + " && '" + demomap + "' demo > out 2> err").c_str()), 0)
        << edtest::read_file(dir + "/err");
    EXPECT_EQ(edtest::read_file(dir + "/out"),
              "demomap: wrote demo/demo0001.map, .mz1, .mz2, .mz3\n"
              "demomap: wrote demo/demo0002.map, .mz1, .mz2, .mz3\n"
              "demomap: wrote demo/demo0003.map, .mz1, .mz2, .mz3\n");
    for (int m = 1; m <= 3; m++)
        for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
            const std::string name = "demo000" + std::to_string(m) + ext;
            const std::string made = edtest::read_file(dir + "/demo/" + name);
            EXPECT_FALSE(made.empty()) << name << " was not written";
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both files.
            EXPECT_TRUE(made == edtest::read_file(source + name)) << name << " differs from the committed file";
        }
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}
