// The Objects mode of the real editor through its dialogs: the notices, choosing an object from
// the tag list, replacing a system object through the item editor, RESET, Uproot and the random
// fill, each checked in the object and map files that F2 writes.
#include <utility>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class ObjectsDialogsGui : public EditorGui {
protected:
    void objects_mode() { ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel"; }
    // "Show tags", then the list entry reached with `k` ("Home", "End") taken with OK.
    void choose_tagged(const std::string& k) {
        ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
        key(k);
        answer("Return");
    }
};

TEST_F(ObjectsDialogsGui, NoticesTagListSystemObjectAndReset) {
    std::string mz1 = slurp(demo + "0001.mz1");
    ASSERT_NE(mz1.find("\t\ttype fire_trap\n\t\tat 40 42\n"), std::string::npos);
    start_editor();
    objects_mode();

    // Notices: a left click on "Clear" explains itself; without a selection the TAG field says
    // that one is needed. Neither changes the map.
    ASSERT_TRUE(click_opens_dialog(444 + 16, 336 + 6)) << "no Clear notice";
    answer("Return");
    ASSERT_TRUE(click_opens_dialog(420 + 20, 432 + 6)) << "no TAG notice";
    answer("Return");
    save();
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1);

    // The last entry of the tag list is tag 9, the system trap at (40, 42); the item editor
    // offers to replace it, and the new object goes to the view's centre, which is the trap's
    // square now that the view is centred on it.
    choose_tagged("End");
    ASSERT_TRUE(click_opens_dialog(380 + 20, 400 + 6)) << "no question for the system object";
    ASSERT_TRUE(opens_dialog([&] { key("y"); })) << "no type chooser";
    type("barrel");
    answer("Return");
    save();
    std::string saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(saved.find("fire_trap"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\t\ttype barrel\n\t\tat 40 42\n"), std::string::npos) << saved;

    // The first entry is tag 1, Captain Rolf; RESET answered "No" keeps him, "Yes" gives him his
    // template's settings back: his individual name goes, his tag stays.
    ASSERT_NE(object_with(saved, "\t\tname Captain Rolf\n"), "");
    choose_tagged("Home");
    ASSERT_TRUE(click_opens_dialog(556 + 16, 368 + 6)) << "no RESET question";
    answer("n");
    save();
    EXPECT_EQ(slurp(demo + "0001.mz1"), saved);
    ASSERT_TRUE(click_opens_dialog(556 + 16, 368 + 6)) << "no RESET question";
    answer("y");
    save();
    saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(saved.find("Captain Rolf"), std::string::npos) << saved;
    std::string guard = object_with(saved, "\t\tat 15 20\n");
    EXPECT_NE(guard.find("\t\ttype guard\n"), std::string::npos) << saved;
    EXPECT_NE(guard.find("\t\ttag 1\n"), std::string::npos) << guard;
    quit("Escape");
}

TEST_F(ObjectsDialogsGui, UprootAndRandomFillThroughTheirButtons) {
    // Random tiles under the two barrels at (18, 12) and (18, 13), and on two empty squares.
    std::string map = slurp(demo + "0001.map");
    for (auto [xx, yy] : {std::pair{18, 12}, {18, 13}, {2, 2}, {5, 3}}) set_tile(map, xx, yy, 0xFFFF);
    spit(demo + "0001.map", map);
    std::string mz1 = slurp(demo + "0001.mz1");
    ASSERT_EQ(occurrences(mz1, "\t\ttype barrel\n"), 2);
    start_editor();
    objects_mode();

    // Uproot asks first; "No" keeps everything, "Yes" removes the barrels above random tiles.
    ASSERT_TRUE(click_opens_dialog(500 + 20, 336 + 6)) << "no Uproot question";
    answer("n");
    save();
    EXPECT_EQ(slurp(demo + "0001.mz1"), mz1);
    ASSERT_TRUE(click_opens_dialog(500 + 20, 336 + 6)) << "no Uproot question";
    answer("y");
    save();
    std::string saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(saved.find("barrel"), std::string::npos) << saved;
    EXPECT_EQ(occurrences(saved, "\tobject "), occurrences(mz1, "\tobject ") - 2) << saved;
    EXPECT_EQ(slurp(demo + "0001.map"), map);  // the tiles stay random

    // A barrel inserted through the chooser becomes the current type; "Random" at density 100
    // puts one on every random tile, which turns into tile 0.
    ASSERT_TRUE(opens_dialog([&] {
        point(32 + 16, 72 + 16);
        key("Insert");
    })) << "no type chooser";
    type("barrel");
    answer("Return");
    ASSERT_TRUE(click_opens_dialog(572 + 16, 400 + 6)) << "no Random question";
    ASSERT_TRUE(opens_dialog([&] { key("y"); })) << "no density question";
    type("100");
    answer("Return");
    save();
    saved = slurp(demo + "0001.mz1");
    std::vector<std::pair<int, int>> randoms;  // the demo's own and the four made above
    for (int yy = 0; yy < 64; yy++)
        for (int xx = 0; xx < 64; xx++)
            if (tile_at(map, xx, yy) == 0xFFFF) randoms.push_back({xx, yy});
    ASSERT_EQ(randoms.size(), 7u);
    EXPECT_NE(saved.find("\t\ttype barrel\n\t\tat 4 4\n"), std::string::npos) << saved;
    for (auto [xx, yy] : randoms)
        EXPECT_NE(saved.find("\t\ttype barrel\n\t\tat " + std::to_string(xx) + " " + std::to_string(yy) + "\n"),
                  std::string::npos) << xx << "," << yy << saved;
    EXPECT_EQ(occurrences(saved, "\t\ttype barrel\n"), 1 + (int)randoms.size()) << saved;
    std::string map_saved = slurp(demo + "0001.map");
    for (auto [xx, yy] : randoms) set_tile(map, xx, yy, 0);
    EXPECT_EQ(map_saved, map);
    quit("Escape");
}

}  // namespace
