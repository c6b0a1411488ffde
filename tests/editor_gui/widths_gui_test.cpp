// Lists and fields of the real editor show every entry distinctly: names longer than the old
// widths (owners "Guardsman number NNN of the king", 31-character locations and type names, a
// 10-digit tag, a statistic at the end of its range) are shown whole, or cut in their middle with
// "~" so that both ends show; and the schedule keeps its entry selected after a target is picked.
#include <fstream>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

const std::string kLocA = "the old mill beyond the river a", kLocB = "the old mill beyond the river b";
const std::string kKob = "barrel_of_the_old_miller_of_kob", kBob = "barrel_of_the_old_miller_of_bob";

class WidthsGui : public EditorGui {
protected:
    void SetUp() override {
        EditorGui::SetUp();
        ASSERT_EQ(kLocA.size(), 31u);
        ASSERT_EQ(kKob.size(), 31u);
        // Two templates whose names differ only at the end.
        std::ofstream res(work + "/demo/resource.txt", std::ios::app);
        for (const std::string& name : {kKob, kBob})
            res << "\nname " << name << "\n    up barrel\n    down barrel\n    left barrel\n    right barrel\n"
                << "    description \"A barrel with a long name\"\n";
        // Three guards whose names differ in the middle, a barrel of each long type beside Captain
        // Rolf (15, 20), and long locations: the chest that Rolf's first schedule entry targets
        // has one, a villager the other.
        std::string mz1 = slurp(demo + "0001.mz1");
        std::string chest = "\ttype chest\n\t\tat 12 12\n\t\tcurdir 1\n";
        size_t p = mz1.find(chest);
        ASSERT_NE(p, std::string::npos);
        mz1.insert(p + chest.size(), "\t\tlabels->location " + kLocA + "\n");
        for (int i = 0; i < 3; i++)
            mz1 += "\n\tobject " + std::to_string(17 + i) + "\n\t\ttype guard\n\t\tat " + std::to_string(20 + i) +
                   " 30\n\t\tcurdir 1\n\t\tname Guardsman number " + std::to_string(101 + i) + " of the king\n";
        mz1 += "\n\tobject 20\n\t\ttype " + kKob + "\n\t\tat 15 21\n\t\tcurdir 1\n";
        mz1 += "\n\tobject 21\n\t\ttype " + kBob + "\n\t\tat 16 21\n\t\tcurdir 1\n";
        mz1 += "\n\tobject 22\n\t\ttype villager\n\t\tat 25 36\n\t\tcurdir 1\n\t\tlabels->location " + kLocB + "\n";
        spit(demo + "0001.mz1", mz1);
    }
    void objects_mode() { ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel"; }
    bool screen_changes(std::function<void()> act) { return changes(act, 300, 250, 300, 150); }
    // Captain Rolf (tag 1, the first of the tag list) selected, the view centred on him: (11, 16).
    void select_rolf() {
        ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
        key("Home");
        answer("Return");
    }
};

TEST_F(WidthsGui, ListsShowLongNamesWhole) {
    start_editor();
    ASSERT_EQ(boot_log().find("BUG:"), std::string::npos) << boot_log();
    objects_mode();
    select_rolf();

    // The owner list: every guard's number shows (it grows to the 31 characters of the names).
    ASSERT_TRUE(click_opens_dialog(32 + 20, 400 + 6, 3)) << "no owner list";
    for (const char* n : {"101", "102", "103"})
        EXPECT_TRUE(shows(std::string("GUARDSMAN NUMBER ") + n + " OF THE KIN")) << n;
    // "-", ARIA, CAPTAIN ROLF, then the guards: the one chosen is the one owning.
    key("Home");
    for (int i = 0; i < 4; i++) key("Down");
    answer("Return");
    point(620, 470);  // the pointer off the fields
    EXPECT_TRUE(comes_up("Guardsman number 102 of the kin")) << "the owner field";

    // The location list: both long locations whole. Cancelled, nothing changes.
    ASSERT_TRUE(click_opens_dialog(32 + 20, 440 + 6)) << "no location list";
    EXPECT_TRUE(shows(kLocA));
    EXPECT_TRUE(shows(kLocB));
    answer("Escape");

    // The type field of each long barrel: both ends of the name.
    ASSERT_TRUE(changes([&] { click_at(32 + 4 * 32 + 16, 72 + 5 * 32 + 16); }, 400, 256, 200, 24)) << "not picked";
    EXPECT_TRUE(comes_up("barrel_of_t~ller_of_kob"));
    ASSERT_TRUE(changes([&] { click_at(32 + 5 * 32 + 16, 72 + 5 * 32 + 16); }, 400, 256, 200, 24)) << "not picked";
    EXPECT_TRUE(comes_up("barrel_of_t~ller_of_bob"));
    // The type chooser's list cuts them in the middle too.
    ASSERT_TRUE(click_opens_dialog(300 + 30, 400 + 10)) << "no type chooser";
    type("barrel_");
    EXPECT_TRUE(comes_up("BARREL_OF_THE~ILLER_OF_BOB"));
    EXPECT_TRUE(shows("BARREL_OF_THE~ILLER_OF_KOB"));
    answer("Escape");

    save();
    std::string rolf = object_with(slurp(demo + "0001.mz1"), "\t\tname Captain Rolf\n");
    int guard = object_number(object_with(slurp(demo + "0001.mz1"), "\t\tname Guardsman number 102 of the kin\n"));
    ASSERT_GT(guard, 0);
    EXPECT_NE(rolf.find("\t\tstats->owner " + std::to_string(guard) + "\n"), std::string::npos) << rolf;
    quit("Escape");
}

TEST_F(WidthsGui, FieldsHoldTheirValuesAndTheScheduleKeepsItsEntry) {
    start_editor();
    objects_mode();
    select_rolf();

    // A tag of ten digits shows whole.
    ASSERT_TRUE(click_opens_dialog(420 + 20, 432 + 6)) << "no tag question";
    type("2100000000");
    answer("Return");
    point(620, 470);  // the pointer off the fields
    EXPECT_TRUE(comes_up("2100000000"));

    // Damage at the end of its range: typed whole, shown whole.
    ASSERT_TRUE(screen_changes([&] { click_at(372 + 20, 368 + 6); })) << "no Statistics";
    ASSERT_TRUE(click_opens_dialog(320 + 20, 184 + 6)) << "no number for Damage";
    key("minus");
    type("2147483647");
    answer("Return");
    point(620, 470);
    EXPECT_TRUE(comes_up("-2147483647"));
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 352 + 6); })) << "Finish";

    // The schedule's first entry targets the chest: its 31-character location shows whole.
    ASSERT_TRUE(screen_changes([&] { click_at(564 + 20, 336 + 6); })) << "no Schedule";
    ASSERT_TRUE(changes([&] { click_at(200, 88 + 6); }, 376, 248, 250, 100)) << "entry 0 not selected";
    point(620, 470);
    EXPECT_TRUE(comes_up(kLocA));
    // The target picked again on the map (the chest, at view square (4, 4) once the view is on
    // it): back on the schedule, the entry is still selected and nothing of the map screen stays.
    ASSERT_TRUE(screen_changes([&] { click_at(376 + 20, 288 + 6); })) << "no target screen";
    EXPECT_TRUE(shows("SET THE SCHEDULE ACTIVITY TARGET"));
    ASSERT_TRUE(screen_changes([&] { click_at(32 + 4 * 32 + 16, 72 + 4 * 32 + 16); })) << "no schedule again";
    point(620, 470);
    EXPECT_TRUE(comes_up(kLocA)) << "the entry is no longer selected";
    EXPECT_TRUE(shows("chest"));
    EXPECT_FALSE(shows("SET THE SCHEDULE ACTIVITY TARGET"));
    EXPECT_FALSE(shows("Click on the object they will focus on"));
    ASSERT_TRUE(screen_changes([&] { click_at(384 + 16, 112 + 6); })) << "Finish";

    save();
    std::string rolf = object_with(slurp(demo + "0001.mz1"), "\t\tname Captain Rolf\n");
    EXPECT_NE(rolf.find("\t\ttag 2100000000\n"), std::string::npos) << rolf;
    EXPECT_NE(rolf.find("\t\tstats->damage -2147483647\n"), std::string::npos) << rolf;
    EXPECT_NE(rolf.find("\t\tschedule 6 0 guard_post 5\n"), std::string::npos) << rolf;
    quit("Escape");
}

}  // namespace
