// Objects that the object file cannot place, in the real editor: the notice on screen once after
// the map is loaded, "Go to" on one of them, and the save that keeps every one of them.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class MovedGui : public EditorGui {
protected:
    // Two potions the demo's object file cannot place: one on a square east of the 64 x 64 map,
    // one inside an object the file does not hold.
    void break_demo() {
        std::string mz1 = slurp(demo + "0001.mz1");
        mz1 += "\tobject 500\n\t\ttype potion\n\t\tat 70 3\n\t\tcurdir 0\n\t\ttag 77\n\n"
               "\tobject 501\n\t\ttype potion\n\t\tinside 999\n\t\tcurdir 0\n\t\ttag 78\n\n";
        spit(demo + "0001.mz1", mz1);
    }
    static constexpr const char* kLine1 = "2 objects of map 1 could not be put where the object file says:";
};

TEST_F(MovedGui, TheDesignerIsToldOnceAndTheSaveKeepsThem) {
    break_demo();
    start_editor();
    point(600, 440);
    ASSERT_TRUE(comes_up(kLine1)) << "no notice on screen\n" << boot_log();
    EXPECT_TRUE(shows("potion [500] tag 77, at 70,3 (off the map): now on 63,3"));
    EXPECT_TRUE(shows("potion [501] tag 78, inside 999 (no such object): now on 0,0"));
    std::string log = boot_log();
    EXPECT_NE(log.find("BUG: load_mz1: object 500 at 70,3 is outside the map in file demo0001.mz1 at line "),
              std::string::npos) << log;
    EXPECT_NE(log.find("BUG: potion [501] has an identity crisis\nBUG:   (moved to square 0,0)\n"),
              std::string::npos) << log;

    answer("Return");
    EXPECT_FALSE(shows(kLine1));
    // Once: changing mode and saving do not bring it back.
    key("3");
    wait_screen_still();
    save();
    EXPECT_FALSE(shows(kLine1));
    EXPECT_EQ(occurrences(boot_log(), "Shown on screen: "), 1);
    std::string mz1 = slurp(demo + "0001.mz1");
    EXPECT_NE(object_with(mz1, "\t\ttag 77\n").find("\t\ttype potion\n\t\tat 63 3\n"), std::string::npos) << mz1;
    EXPECT_NE(object_with(mz1, "\t\ttag 78\n").find("\t\ttype potion\n\t\tat 0 0\n"), std::string::npos) << mz1;
    quit("Escape");

    // The saved file places both: the next start has nothing to say about them.
    start_editor();
    ASSERT_TRUE(wait_log("Init Random Number Generator\n"));
    wait_screen_still();
    EXPECT_FALSE(shows(kLine1));
    EXPECT_EQ(boot_log().find("BUG:"), std::string::npos) << boot_log();
    EXPECT_EQ(boot_log().find("Shown on screen: "), std::string::npos);
    quit("Escape");
}

TEST_F(MovedGui, GoToSelectsTheChosenObject) {
    break_demo();
    start_editor();
    point(600, 440);
    ASSERT_TRUE(comes_up(kLine1)) << boot_log();
    // The second entry of the list, then "Go to": the Objects mode with that object selected.
    click_at(40, 197);
    wait_screen_still();
    key("g");
    ASSERT_TRUE(wait_log("Went to potion [501] tag 78")) << boot_log();
    wait_screen_still();
    EXPECT_FALSE(shows(kLine1));
    // Delete removes the selected object, and only it.
    point(600, 440);
    key("Delete");
    wait_screen_still();
    save();
    std::string mz1 = slurp(demo + "0001.mz1");
    EXPECT_EQ(object_with(mz1, "\t\ttag 78\n"), "") << mz1;
    EXPECT_NE(object_with(mz1, "\t\ttag 77\n"), "") << mz1;
    quit("Escape");
}

}  // namespace
