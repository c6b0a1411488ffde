// Saving in the real editor when a file of the map cannot be replaced: the message on screen and
// in the boot log names the file and the reason, and every file on disk stays as it was.
#include <allegro.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class SaveGui : public EditorGui {};

TEST_F(SaveGui, AFailedSaveSaysWhichFileAndWhyAndChangesNothing) {
    // The backup cannot be replaced: a folder has its name.
    ASSERT_EQ(mkdir((demo + "0001.bak").c_str(), 0755), 0);
    std::vector<std::string> before;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) before.push_back(slurp(demo + "0001" + ext));
    start_editor();
    point(600, 440);  // the pointer away from the messages

    ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
    key("Return");
    ASSERT_TRUE(wait_log("Map 1 was not saved (its files are as they were): cannot replace demo/demo0001.bak: "
                         "Is a directory\n"))
        << boot_log();
    EXPECT_TRUE(comes_up("Map 1 was not saved; its files are as they were.")) << "no message on screen";
    EXPECT_TRUE(shows("cannot replace demo/demo0001.bak: Is a directory")) << "the reason is not on screen";
    EXPECT_FALSE(shows("Map 1 saved.")) << "a failed save confirmed";

    // OK, then the save question comes again; cancelling it gives up.
    ASSERT_TRUE(opens_dialog([&] { key("Return"); })) << "no save question again";
    EXPECT_FALSE(shows("cannot replace demo/demo0001.bak: Is a directory"));
    ASSERT_TRUE(opens_dialog([&] { key("Escape"); })) << "the save question stayed";
    quit("Escape");

    int i = 0;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) EXPECT_EQ(slurp(demo + "0001" + ext), before[i++]) << ext;
    EXPECT_TRUE(std::filesystem::is_directory(demo + "0001.bak"));
    for (const auto& entry : std::filesystem::directory_iterator(work + "/demo")) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".new"), std::string::npos) << name;
        EXPECT_EQ(name.find(".prev"), std::string::npos) << name;
        EXPECT_EQ(name.find(".saving"), std::string::npos) << name;
    }
}

// F2 says that it saved, naming the map, and the notice goes by itself: no key, no click.
TEST_F(SaveGui, ASaveSaysItSavedAndTheNoticeGoesByItself) {
    start_editor();
    point(600, 440);
    std::vector<int> toolbar = sample(0, 0, 640, 32);
    ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
    type("3");  // under another number, so the notice has to name it
    key("Return");
    // (Map 3 exists: replacing its files is asked first.)
    ASSERT_TRUE(comes_up("Map 3 exists. Replace its four files?")) << "replacing map 3 not asked";
    key("y");
    EXPECT_TRUE(comes_up("Map 3 saved.")) << "no confirmation on screen";
    EXPECT_TRUE(wait_log("Saving map 3\n")) << boot_log();
    EXPECT_FALSE(shows("Map 1 saved."));
    // Gone again within a few seconds, leaving the toolbar as it was.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; i++) {
        gone = sample(0, 0, 640, 32) == toolbar;
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(gone) << "the notice stayed";
    EXPECT_FALSE(shows("Map 3 saved."));
    quit("Escape");
}

}  // namespace
