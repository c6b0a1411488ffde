// File-name rules: normalisation, map names, save directories, default files, project-relative
// paths and the datafile list.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixture.h"
#include "support/support.h"

namespace {

// Checks how file names are built, cleaned and looked up, using real files in the fixture's
// directory. The functions read two globals, projectname and ifile_prefix, so SetUp sets both to
// the "demo" project before each test, and some tests change projectname or HOME along the way.
// The prefix is a member array because ifile_prefix keeps pointing at it while the test runs.
class Names : public SupportTest {
protected:
    char prefix[16] = "demo/";
    void SetUp() override {
        SupportTest::SetUp();
        strcpy(projectname, "demo");
        ifile_prefix = prefix;
    }
};

TEST_F(Names, LoadfileNormalisesThenLooksInBothPlaces) {
    char out[1024];
    // Null means not found, yet out still receives the lower-case name with forward slashes.
    EXPECT_EQ(loadfile("Tiles\\Grass.CEL", out), nullptr);
    EXPECT_STREQ(out, "tiles/grass.cel");
    write_file("demo/tiles/grass.cel", "g");
    EXPECT_EQ(loadfile("Tiles\\Grass.CEL", out), out);
    EXPECT_EQ(fileexists(out), 1);
    write_file("tiles/grass.cel", "g");
    // Both copies exist now. 2 stands for the path as given and takes precedence over 1, the copy
    // under the project prefix.
    EXPECT_EQ(fileexists("tiles/grass.cel"), 2);

    testing::internal::CaptureStdout();
    Exit e = expect_exit([] { fileexists(nullptr); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.message, "fileexists: NULL filename given");
    EXPECT_FALSE(e.has_detail);
}

TEST_F(Names, MapNamesAndSaveDirectories) {
    // The number is padded to four digits but never cut, so 12345 keeps all five. A second
    // argument of 0 means no save slot, and the name gets no directory.
    EXPECT_STREQ(makemapname(7, 0, ".map"), "demo0007.map");
    EXPECT_STREQ(makemapname(12, 0, ".mz1"), "demo0012.mz1");
    EXPECT_STREQ(makemapname(12345, 0, ".mz1"), "demo12345.mz1");
    setenv("HOME", "/home/ann", 1);
    EXPECT_STREQ(getsavegamedir(3), "/home/ann/.kobsaves/demo/slot03/");
    EXPECT_STREQ(makemapname(2, 3, ".mz3"), "/home/ann/.kobsaves/demo/slot03/demo0002.mz3");
    setenv("HOME", "C:\\ann", 1);
    EXPECT_STREQ(makemapname(2, 1, ".map"), "C:/ann/.kobsaves/demo/slot01/demo0002.map");
    unsetenv("HOME");
    // Save slots live under HOME, so without it there is no path to give and callers must expect
    // null. Slot 0 doesn't need HOME and still works below.
    EXPECT_EQ(getsavegamedir(3), nullptr);
    EXPECT_EQ(makemapname(2, 3, ".map"), nullptr);
    EXPECT_STREQ(makemapname(2, 0, ".map"), "demo0002.map");
    EXPECT_FALSE(exists(".kobsaves"));  // nothing is created
}

TEST_F(Names, MakepathCreatesEveryLevel) {
    // The last part is taken as a file name and is not created; only the directories before it
    // are.
    makepath("cache/demo.16/sprites/a.rle");
    EXPECT_TRUE(exists("cache/demo.16/sprites"));
    EXPECT_FALSE(exists("cache/demo.16/sprites/a.rle"));
    makepath("cache\\demo.16\\tiles\\b.rle");
    EXPECT_TRUE(exists("cache/demo.16/tiles"));
    makepath((dir + "/abs/x/f").c_str());
    EXPECT_TRUE(exists("abs/x"));
    makepath("plainfile");  // no directory part: nothing to do
}

TEST_F(Names, CpfileNeverOverwrites) {
    // The length of 16 is given because the text holds a zero byte, where a plain C string would
    // end. It shows that the copy is made byte for byte.
    write_file("src/editor.ini", std::string("-project demo\n\0\xff", 16));
    system("mkdir -p dst");
    cpfile("dst/", "src/", "editor.ini");
    EXPECT_EQ(read_file("dst/editor.ini"), std::string("-project demo\n\0\xff", 16));
    write_file("src/editor.ini", "changed");
    cpfile("dst/", "src/", "editor.ini");
    EXPECT_EQ(read_file("dst/editor.ini"), std::string("-project demo\n\0\xff", 16));
    // A missing source must not leave an empty file behind.
    cpfile("dst/", "src/", "missing.ini");
    EXPECT_FALSE(exists("dst/missing.ini"));
}

TEST_F(Names, CleanPathKeepsThePartInsideTheProject) {
    // The match ignores case and needs a whole directory name, so "demos" doesn't count. The first
    // match wins: /a/demo/b/demo/c becomes b/demo/c. With an empty project name the path stays as
    // it is, even though the double slash encloses an empty part that would equal it.
    struct Case { const char* project; const char* in; const char* out; } cases[] = {
        {"demo", "/home/ann/Demo/maps/Wall.pcx", "maps/Wall.pcx"},
        {"demo", "demo/maps/a.cel", "maps/a.cel"},
        {"demo", "/x/DEMO/y.pcx", "y.pcx"},
        {"demo", "C:\\games\\demo\\a.cel", "a.cel"},
        {"demo", "/x/demos/y.pcx", "/x/demos/y.pcx"},
        {"demo", "/a/demo/b/demo/c", "b/demo/c"},
        {"", "/x//y.pcx", "/x//y.pcx"},
    };
    for (const auto& c : cases) {
        strcpy(projectname, c.project);
        char path[1024];
        strcpy(path, c.in);
        clean_path(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

TEST_F(Names, ProjectDirNameIsOneDirectoryName) {
    char a[80], b[80];
    // Plain names stay as they are; anything that could climb out or nest is flattened, and the
    // original's hash keeps flattened names apart from plain ones.
    for (const char* plain : {"demo", "My-Game_2.v1"}) {
        project_dir_name(plain, a, sizeof a);
        EXPECT_STREQ(a, plain);
    }
    for (const char* odd : {"../../elsewhere", "..", ".", "", "a/b", "/etc", "x y", "a\\b"}) {
        project_dir_name(odd, a, sizeof a);
        SCOPED_TRACE(odd);
        EXPECT_EQ(strchr(a, '/'), nullptr);
        EXPECT_EQ(strchr(a, '\\'), nullptr);
        EXPECT_STRNE(a, "..");
        EXPECT_STRNE(a, ".");
        EXPECT_STRNE(a, "");
        EXPECT_NE(strchr(a, '~'), nullptr);
    }
    project_dir_name("../../elsewhere", a, sizeof a);
    // Each slash has become an underscore, and the tilde separates the readable part from the
    // hash.
    EXPECT_EQ(std::string(a).rfind(".._.._elsewhere~", 0), 0u) << a;
    // Flattening alone would turn both names into a_b, and two projects would share a directory.
    project_dir_name("a/b", a, sizeof a);
    project_dir_name("a_b", b, sizeof b);
    EXPECT_STRNE(a, b);
    // Cut to the room given, the hash kept.
    char small[12];
    project_dir_name("../../elsewhere", small, sizeof small);
    // Eleven characters fit beside the terminator: two of the name, the tilde at index 2 and eight
    // of hash.
    EXPECT_EQ(strlen(small), 11u);
    EXPECT_EQ(small[2], '~');
}

TEST_F(Names, DatafileListHoldsThirtyTwo) {
    datafiles = 0;
    // The temporary string is gone after each call, so the comparisons below also show that the
    // list holds its own copy.
    for (int i = 0; i < 32; i++) adddatafile(("f" + std::to_string(i) + ".rar").c_str());
    EXPECT_EQ(datafiles, 32);
    EXPECT_STREQ(datafile[0], "f0.rar");
    EXPECT_STREQ(datafile[31], "f31.rar");
    testing::internal::CaptureStdout();
    Exit e = expect_exit([] { adddatafile("one.too.many"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nToo many datafiles! (maximum 32)\n");
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(datafiles, 32);
    // The list is global: entries are freed and the count reset so that later tests start with an
    // empty one.
    for (int i = 0; i < 32; i++) M_free(datafile[i]);
    datafiles = 0;
}

}  // namespace
