// Input is kept in order until it is handled: two clicks a few milliseconds apart are two clicks,
// and keys typed before the dialog they open is drawn go to that dialog.
#include <filesystem>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class InputGui : public EditorGui {
protected:
    void xdotool(const std::string& args) {
        edh::run_shell("DISPLAY=" + display + " xdotool " + args, 10);
    }
    // The view's position read-out ("X:  n") with the pointer out of the way.
    std::vector<int> readout() {
        point(620, 300);
        wait_screen_still();
        return sample(24, 36, 80, 28);
    }
};

TEST_F(InputGui, TwoClicksMillisecondsApartAreTwoClicks) {
    start_editor();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background panel";
    std::vector<int> at0 = readout();
    // ">" twice, each press released at once and the second 20 ms after the first: the view
    // moves two squares to the right.
    point(432 + 8, 128 + 12);
    xdotool("click --repeat 2 --delay 20 1");
    std::vector<int> after = readout();
    ASSERT_NE(after, at0) << "the clicks moved nothing";
    // One "<" leaves it a square right of where it started, the second brings it back.
    click_at(400 + 8, 128 + 12);
    EXPECT_NE(readout(), at0) << "the two clicks moved the view one square only";
    click_at(400 + 8, 128 + 12);
    EXPECT_EQ(readout(), at0);
}

TEST_F(InputGui, KeysTypedRightAfterF2GoToTheNumberDialog) {
    start_editor();
    // F2, the new number and Enter at once, before the dialog can be drawn: the map is saved as
    // map 7.
    // (Through the X server's test extension, as a keyboard sends them: the window under the
    // pointer gets them.)
    point(320, 240);
    xdotool("key --delay 0 F2 7 Return");
    bool saved = false;
    for (int i = 0; i < 100 && !saved; i++) {
        saved = std::filesystem::exists(demo + "0007.map") && std::filesystem::exists(demo + "0007.mz1");
        if (!saved) usleep(100000);
    }
    EXPECT_TRUE(saved) << "no map 7 was saved";
    EXPECT_TRUE(running());
}

TEST_F(InputGui, KeysTypedAheadAnswerTheQuestionsInTurn) {
    start_editor();
    // F2 and Enter (map 1 saved), Esc, "y" to the quit question and Enter to the save question,
    // all at once: the keys after Esc wait while the map is written, and the editor ends.
    point(320, 240);
    xdotool("key --delay 0 F2 Return Escape y Return");
    EXPECT_EQ(wait_exit(20), 0) << boot_log();
    EXPECT_EQ(occurrences(boot_log(), "Saving map 1\n"), 2) << boot_log();
}

}  // namespace
