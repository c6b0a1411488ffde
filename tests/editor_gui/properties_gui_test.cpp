// The property screens of the real editor on objects of the demo map: statistics, behaviour,
// schedule and owner of a guard, and an object created inside a chest, each saved by F2 and
// checked in the object file.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class PropertiesGui : public EditorGui {
protected:
    void objects_mode() { ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel"; }
    // A property screen (or the main screen again) replaces the middle of the screen.
    bool screen_changes(std::function<void()> act) { return changes(act, 300, 250, 300, 150); }

    // Captain Rolf's behaviour, page 2, and its speech file chooser: the kit's file selector,
    // 400 x 300 and centred, its field at (136, 116), an entry of its list every 10 pixels from
    // y = 138 ("../", the folders, the files), OK at (408, 136).
    void open_speech_chooser() {
        objects_mode();
        ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
        key("Home");
        answer("Return");
        ASSERT_TRUE(screen_changes([&] { click_at(468 + 20, 368 + 6); })) << "no Behaviour";
        ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 344 + 6); })) << "no page 2";
        ASSERT_TRUE(click_opens_dialog(224 + 20, 344 + 6)) << "no file chooser";
    }
    // Clicks entry i of the chooser's list (its path goes to the field), then OK.
    void choose_entry(int i) {
        ASSERT_TRUE(changes([&] { click_at(150, 140 + 10 * i); }, 136, 116, 368, 12)) << "entry " << i;
        click_at(408 + 40, 136 + 6);
        wait_screen_still();
    }
};

TEST_F(PropertiesGui, StatisticsBehaviourScheduleAndOwnerOfAGuard) {
    std::string mz1 = slurp(demo + "0001.mz1");
    std::string rolf = object_with(mz1, "\t\tname Captain Rolf\n");
    ASSERT_NE(rolf.find("\t\tschedule 6 0 guard_post 5\n\t\tschedule 20 30 wander 0\n"), std::string::npos);
    ASSERT_EQ(rolf.find("stats->owner"), std::string::npos);
    start_editor();
    objects_mode();
    // Captain Rolf is tag 1, the first entry of the tag list.
    ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
    key("Home");
    answer("Return");

    // Statistics: Health becomes 77.
    ASSERT_TRUE(screen_changes([&] { click_at(372 + 20, 368 + 6); })) << "no Statistics";
    ASSERT_TRUE(click_opens_dialog(128 + 20, 152 + 6)) << "no number for Health";
    type("77");
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 352 + 6); })) << "Finish";

    // Behaviour: "When used:" gets the first ordinary function, CART_USE (second in the list).
    ASSERT_TRUE(screen_changes([&] { click_at(468 + 20, 368 + 6); })) << "no Behaviour";
    ASSERT_TRUE(click_opens_dialog(224 + 20, 184 + 6)) << "no function chooser";
    key("Down");
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 152 + 6); })) << "Finish";

    // Schedule: the empty third entry gets 07:45 and the activity WANDER (after "-" and
    // GUARD_POST).
    ASSERT_TRUE(screen_changes([&] { click_at(564 + 20, 336 + 6); })) << "no Schedule";
    changes([&] { click_at(200, 88 + 12 * 2 + 6); }, 100, 88 + 12 * 2, 200, 12);  // the row marked
    ASSERT_TRUE(click_opens_dialog(376 + 20, 208 + 6)) << "no time question";
    type("07:45");
    answer("Return");
    ASSERT_TRUE(click_opens_dialog(376 + 20, 248 + 6)) << "no activity chooser";
    key("Down");
    key("Down");
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(384 + 16, 112 + 6); })) << "Finish";

    // Owner from the list (a right click on the owner field): "-", then ARIA.
    ASSERT_TRUE(click_opens_dialog(32 + 20, 400 + 6, 3)) << "no owner list";
    key("Down");
    answer("Return");

    save();
    std::string saved = slurp(demo + "0001.mz1");
    std::string guard = object_with(saved, "\t\tname Captain Rolf\n");
    ASSERT_NE(guard, "") << saved;
    EXPECT_NE(guard.find("\t\tstats->hp 77\n"), std::string::npos) << guard;
    EXPECT_NE(guard.find("\t\tfuncs->use cart_use\n"), std::string::npos) << guard;
    EXPECT_NE(guard.find("\t\tschedule 6 0 guard_post 5\n\t\tschedule 20 30 wander 0\n\t\tschedule 7 45 wander 0\n"),
              std::string::npos) << guard;
    int aria = object_number(object_with(saved, "\t\tname Aria\n"));
    ASSERT_GT(aria, 0) << saved;
    EXPECT_NE(guard.find("\t\tstats->owner " + std::to_string(aria) + "\n"), std::string::npos) << guard;
    // Nothing else of the map changed: the functions keep the script's spelling, also after the
    // function chooser listed them in upper case.
    EXPECT_EQ(object_with(saved, "\t\tname Mira\n"), object_with(mz1, "\t\tname Mira\n"));

    // Loaded again and saved at the exit, the object file stays as it was.
    quit("Escape");
    start_editor();
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.mz1"), saved);
}

// "-" for a behaviour the guard's template gives is saved as none and stays none when the map is
// loaded again (no fault in the boot log); the maximum statistics and the user strings, which the
// object file does not keep, say so on their screens.
TEST_F(PropertiesGui, NoneStaysNoneAndWhatIsNotSavedSaysSo) {
    start_editor();
    objects_mode();
    ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
    key("Home");  // Captain Rolf, tag 1
    answer("Return");

    ASSERT_TRUE(screen_changes([&] { click_at(372 + 20, 368 + 6); })) << "no Statistics";
    EXPECT_TRUE(shows("Max values are not saved: they always come from the template."));
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 352 + 6); })) << "Finish";

    // Initial behaviour and Attack script: "-", the first entry of the chooser.
    ASSERT_TRUE(screen_changes([&] { click_at(468 + 20, 368 + 6); })) << "no Behaviour";
    ASSERT_TRUE(click_opens_dialog(224 + 20, 152 + 6)) << "no activity chooser";
    key("Home");
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 344 + 6); })) << "no page 2";
    EXPECT_TRUE(shows("User strings are not saved: they always come from the template."));
    ASSERT_TRUE(click_opens_dialog(224 + 20, 184 + 6)) << "no function chooser";
    key("Home");
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 152 + 6); })) << "Finish";

    save();
    std::string saved = slurp(demo + "0001.mz1");
    std::string guard = object_with(saved, "\t\tname Captain Rolf\n");
    EXPECT_NE(guard.find("\t\tactivity -\n"), std::string::npos) << guard;
    EXPECT_NE(guard.find("\t\tfuncs->attack \n"), std::string::npos) << guard;
    quit("Escape");

    // Loaded again: no fault, and saved at the exit, the file stays as it was.
    start_editor();
    EXPECT_EQ(boot_log().find("BUG:"), std::string::npos) << boot_log();
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.mz1"), saved);
}

TEST_F(PropertiesGui, CreateObjectInsideAChest) {
    std::string mz1 = slurp(demo + "0001.mz1");
    int chest = object_number(object_with(mz1, "\t\tat 12 12\n"));
    ASSERT_EQ(chest, 5);
    start_editor();
    objects_mode();
    // The view's corner onto the chest's square (12, 12) through the two read-outs.
    ASSERT_TRUE(click_opens_dialog(24 + 20, 40 + 6)) << "no X question";
    type("12");
    answer("Return");
    ASSERT_TRUE(click_opens_dialog(112 + 20, 40 + 6)) << "no Y question";
    type("12");
    answer("Return");
    changes([&] { click_at(32 + 16, 72 + 16); }, 290, 250, 350, 220);  // picked: the panel shows it

    ASSERT_TRUE(screen_changes([&] { click_at(300 + 20, 368 + 6); })) << "no Pockets";
    ASSERT_TRUE(click_opens_dialog(384 + 20, 80 + 6)) << "no type chooser";
    type("potion");
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(384 + 16, 384 + 6); })) << "Finish";
    save();

    std::string saved = slurp(demo + "0001.mz1");
    chest = object_number(object_with(saved, "\t\tat 12 12\n"));
    ASSERT_GT(chest, 0) << saved;
    std::string potion = object_with(saved, "\t\ttype potion\n");
    ASSERT_NE(potion, "") << saved;
    EXPECT_EQ(occurrences(saved, "\t\ttype potion\n"), occurrences(mz1, "\t\ttype potion\n") + 1) << saved;
    EXPECT_NE(potion.find("\t\tinside " + std::to_string(chest) + "\n"), std::string::npos) << potion;
    EXPECT_EQ(occurrences(saved, "\tobject "), occurrences(mz1, "\tobject ") + 1) << saved;
    quit("Escape");
}

// The project's folder holds "../", lights/, roofs/, scripts/, sprites/, talk/ (entry 5), tiles/.
// Started from inside the project, as the demo command does, the chooser opens that folder too,
// and the chosen file is stored relative to the project.
TEST_F(PropertiesGui, TheSpeechFileChooserOpensTheProjectFolderFromInsideIt) {
    write_file("demo/talk/villager.txt", "Hello.\n");
    work += "/demo";
    start_editor();
    open_speech_chooser();
    choose_entry(5);  // talk/
    choose_entry(1);  // villager.txt, after "../"
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 152 + 6); })) << "Finish";
    save();
    std::string rolf = object_with(slurp(demo + "0001.mz1"), "\t\tname Captain Rolf\n");
    EXPECT_NE(rolf.find("\t\tfuncs->talk talk/villager.txt\n"), std::string::npos) << rolf;
    quit("Escape");
}

// A file the game would not find under its name (capitals) is refused with a message, and the
// object keeps what it had.
TEST_F(PropertiesGui, ASpeechFileWithCapitalsIsRefusedNotReplaced) {
    write_file("demo/talk/Villager.TXT", "Hello.\n");
    start_editor();
    open_speech_chooser();
    choose_entry(5);  // talk/
    choose_entry(1);  // Villager.TXT
    EXPECT_TRUE(comes_up("talk/Villager.TXT cannot be stored:")) << "no message";
    EXPECT_TRUE(shows("the game reads names in lower case: rename the file."));
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 152 + 6); })) << "Finish";
    save();
    std::string rolf = object_with(slurp(demo + "0001.mz1"), "\t\tname Captain Rolf\n");
    EXPECT_NE(rolf, "");
    EXPECT_EQ(rolf.find("funcs->talk"), std::string::npos) << rolf;
    quit("Escape");
}

}  // namespace
