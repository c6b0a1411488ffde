// The real editor keeps what the designer did, and does only that: edits of decorations of the demo
// map, decorations others refer to, cancelled creations, an Edit Item that keeps the type or would
// destroy contents, quick insert after selecting another type, and the pocket list's first line;
// each checked in the object file F2 writes.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class KeepWorkGui : public EditorGui {
protected:
    void objects_mode() { ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel"; }
    // A property screen (or the main screen again) replaces the middle of the screen.
    bool screen_changes(std::function<void()> act) { return changes(act, 300, 250, 300, 150); }
    // A left click on view cell (c, r): picks its top object.
    void pick(int c, int r) {
        click_at(32 + 32 * c + 16, 72 + 32 * r + 16);
        wait_screen_still();
    }
    void set_tag(int tag) {
        ASSERT_TRUE(click_opens_dialog(420 + 20, 432 + 6)) << "no tag question";
        type(std::to_string(tag));
        answer("Return");
    }
    // The object block that holds both lines, or "".
    static std::string block(const std::string& mz1, const std::string& type, const std::string& at) {
        return object_with(mz1, type + at);
    }
    std::string original;
    void SetUp() override {
        EditorGui::SetUp();
        original = slurp(demo + "0001.mz1");
    }
};

const std::string kBoulder = "\t\ttype boulder\n";

// Edited decorations are saved as blocks with the edits, the others stay one line each; each undo
// takes an edit back, the conversion with the first; a saved block loads and saves unchanged.
TEST_F(KeepWorkGui, EditedDecorationsKeepTheirEditsAndUndoBack) {
    ASSERT_NE(original.find("\tdecorative boulder at 53 5\n"), std::string::npos);
    start_editor();
    objects_mode();
    view_at(50, 2);
    pick(3, 3);  // the boulder on (53, 5)
    set_tag(42);
    ASSERT_TRUE(screen_changes([&] { click_at(372 + 20, 368 + 6); })) << "no Statistics";
    ASSERT_TRUE(click_opens_dialog(128 + 20, 152 + 6)) << "no number for Health";
    type("55");
    answer("Return");
    ASSERT_TRUE(screen_changes([&] { click_at(512 + 16, 352 + 6); })) << "Finish";
    save();

    std::string saved = slurp(demo + "0001.mz1");
    std::string rock = block(saved, kBoulder, "\t\tat 53 5\n");
    // Filled from its template: only the two edits differ from it.
    EXPECT_EQ(rock.substr(rock.find(kBoulder)), kBoulder + "\t\tat 53 5\n\t\tcurdir 0\n\t\ttag 42\n\t\tstats->hp 55\n")
        << saved;
    EXPECT_EQ(saved.find("\tdecorative boulder at 53 5\n"), std::string::npos);
    EXPECT_EQ(occurrences(saved, "\tdecorative "), occurrences(original, "\tdecorative ") - 1) << saved;
    EXPECT_NE(saved.find("\tdecorative boulder at 53 14\n"), std::string::npos);

    // Undo: Health first, then the tag together with the conversion.
    key("ctrl+z");
    wait_screen_still();
    save();
    rock = block(slurp(demo + "0001.mz1"), kBoulder, "\t\tat 53 5\n");
    EXPECT_EQ(rock.substr(rock.find(kBoulder)), kBoulder + "\t\tat 53 5\n\t\tcurdir 0\n\t\ttag 42\n");
    key("ctrl+z");
    wait_screen_still();
    save();
    EXPECT_EQ(slurp(demo + "0001.mz1"), original);
    quit("Escape");

    // The block read back is an ordinary object: saved again as it was.
    spit(demo + "0001.mz1", saved);
    start_editor();
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.mz1"), saved);
}

// A decoration picked as an object's owner is saved as a numbered block; the owner of the whole
// view makes the view's decoration its own object and never reaches the template; a name and a
// location are kept.
TEST_F(KeepWorkGui, DecorationsReferredToOrOwnedAreSavedAsBlocks) {
    ASSERT_NE(original.find("\tdecorative smoke_plume at 40 40\n"), std::string::npos);
    start_editor();
    objects_mode();
    // The fire imp on (40, 41) is owned by the smoke plume above it, picked on the map.
    view_at(36, 37);
    pick(4, 4);
    ASSERT_TRUE(screen_changes([&] { click_at(32 + 20, 400 + 6); })) << "no owner map";
    ASSERT_TRUE(click_opens_dialog(32 + 32 * 4 + 16, 72 + 32 * 3 + 16)) << "no question for a nameless owner";
    answer("y");
    // Nothing selected (an empty square), then every object of the view around (53, 23): Aria.
    view_at(50, 20);
    pick(0, 0);
    ASSERT_TRUE(click_opens_dialog(32 + 20, 400 + 6)) << "no question for the whole screen";
    key("y");
    wait_screen_still();
    key("Down");
    answer("Return");
    // Another boulder, out of that view, edited afterwards has no owner.
    view_at(50, 28);
    pick(3, 4);  // (53, 32)
    set_tag(7);
    // One more gets an individual name and a location.
    view_at(50, 38);
    pick(3, 3);  // (53, 41)
    ASSERT_TRUE(click_opens_dialog(32 + 20, 360 + 6)) << "no name question";
    type("Old Stone");
    answer("Return");
    ASSERT_TRUE(click_opens_dialog(32 + 20, 440 + 6)) << "no location list";
    key("Down");  // "-", then village
    answer("Return");
    save();

    std::string saved = slurp(demo + "0001.mz1");
    std::string smoke = block(saved, "\t\ttype smoke_plume\n", "\t\tat 40 40\n");
    ASSERT_NE(smoke, "") << saved;
    EXPECT_EQ(smoke.substr(smoke.find("\t\ttype")), "\t\ttype smoke_plume\n\t\tat 40 40\n\t\tcurdir 0\n");
    std::string imp = block(saved, "\t\ttype fire_imp\n", "\t\tat 40 41\n");
    EXPECT_NE(imp.find("\t\tstats->owner " + std::to_string(object_number(smoke)) + "\n"), std::string::npos) << imp;
    int aria = object_number(object_with(saved, "\t\tname Aria\n"));
    ASSERT_GT(aria, 0);
    std::string owned = block(saved, kBoulder, "\t\tat 53 23\n");
    EXPECT_NE(owned.find("\t\tstats->owner " + std::to_string(aria) + "\n"), std::string::npos) << saved;
    std::string tagged = block(saved, kBoulder, "\t\tat 53 32\n");
    EXPECT_EQ(tagged.substr(tagged.find(kBoulder)), kBoulder + "\t\tat 53 32\n\t\tcurdir 0\n\t\ttag 7\n");
    std::string named = block(saved, kBoulder, "\t\tat 53 41\n");
    EXPECT_EQ(named.substr(named.find(kBoulder)),
              kBoulder + "\t\tat 53 41\n\t\tcurdir 0\n\t\tname Old Stone\n\t\tlabels->location village\n");
    for (int y : {5, 14, 50})
        EXPECT_NE(saved.find("\tdecorative boulder at 53 " + std::to_string(y) + "\n"), std::string::npos) << y;

    // Loaded again, the references hold: the same file is saved.
    quit("Escape");
    start_editor();
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.mz1"), saved);
}

// Cancelled choosers create nothing, Edit Item with the same type changes nothing, another type
// asks before the contents go; quick insert after selecting another type copies nothing from it;
// a pocket list opens at its top after another was scrolled.
TEST_F(KeepWorkGui, CancelChangesNothingAndNothingIsDestroyedUnasked) {
    start_editor();
    objects_mode();
    ASSERT_TRUE(click_opens_dialog(300 + 20, 400 + 6)) << "no type chooser for New Item";
    answer("Escape");
    view_at(12, 12);
    pick(0, 0);  // the chest on (12, 12): a strongbox, a potion and a sword
    ASSERT_TRUE(screen_changes([&] { click_at(300 + 20, 368 + 6); })) << "no Pockets";
    ASSERT_TRUE(click_opens_dialog(384 + 20, 80 + 6)) << "no type chooser for Create object";
    answer("Escape");
    ASSERT_TRUE(screen_changes([&] { click_at(384 + 16, 384 + 6); })) << "Finish";
    // Edit Item and Enter: the chest's own type.
    ASSERT_TRUE(key_opens_dialog("Return")) << "no type chooser for Edit Item";
    answer("Return");
    // Another type: "No" to the question.
    ASSERT_TRUE(key_opens_dialog("Return"));
    type("barrel");
    answer("Return");
    answer("n");
    save();
    // (The type chooser lists the names in capitals; the types in the file keep their spelling.)
    EXPECT_EQ(slurp(demo + "0001.mz1"), original);

    // "Yes": a barrel without the contents.
    ASSERT_TRUE(key_opens_dialog("Return"));
    type("barrel");
    answer("Return");
    answer("y");
    save();
    std::string saved = slurp(demo + "0001.mz1");
    std::string barrel = block(saved, "\t\ttype barrel\n", "\t\tat 12 12\n");
    ASSERT_NE(barrel, "") << saved;
    EXPECT_EQ(saved.find("\t\tinside "), std::string::npos) << saved;

    // The barrel on (18, 12) is the current type; Captain Rolf (tag 1) the selection; Insert on
    // (12, 17), an empty square of the view that the tag list centres on him.
    pick(6, 0);
    ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
    key("Home");
    answer("Return");
    point(32 + 32 * 1 + 16, 72 + 32 * 1 + 16);
    key("Insert");
    wait_screen_still();
    save();
    saved = slurp(demo + "0001.mz1");
    std::string placed = block(saved, "\t\ttype barrel\n", "\t\tat 12 17\n");
    ASSERT_NE(placed, "") << saved;
    EXPECT_EQ(placed.substr(placed.find("\t\ttype")), "\t\ttype barrel\n\t\tat 12 17\n\t\tcurdir 1\n");

    // The empty pocket list of the barrel on (18, 12), before and after the list of the one on
    // (12, 12) was scrolled down three lines.
    view_at(12, 12);
    auto pocket_list = [&](int c, int r) {
        pick(c, r);
        EXPECT_TRUE(screen_changes([&] { click_at(300 + 20, 368 + 6); })) << "no Pockets";
    };
    auto finish = [&] { EXPECT_TRUE(screen_changes([&] { click_at(384 + 16, 384 + 6); })) << "Finish"; };
    pocket_list(6, 0);
    std::vector<int> fresh = sample(144, 80, 144, 40);
    finish();
    pocket_list(0, 0);
    for (int i = 0; i < 3; i++) {
        click_at(304 + 4, 344 + 6);
        wait_screen_still();
    }
    finish();
    pocket_list(6, 0);
    EXPECT_EQ(sample(144, 80, 144, 40), fresh) << "the list does not start at its top";
    finish();
    quit("Escape");
}

}  // namespace
