// The editor in a window enlarged twice (-scale 2): the same clicks, drags and dialogs in the same
// places of the picture do the same as at scale 1, and the window shows the scale 1 picture with
// every pixel a 2 x 2 square.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

const int kRandomTile = 0xFFFF;

class ScaleGui : public EditorGui {
protected:
    ScaleGui() { xvfb_screen = "1400x1100x24"; }

    // The editor at scale n on a fresh copy of the demo, with the options given.
    void start_at(int n, const std::vector<std::string>& options) {
        fresh_demo();
        for (const auto& e : fs::directory_iterator(work))
            if (e.path().extension() == ".bmp") fs::remove(e.path());
        scale = n;
        start_ed(options);
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        wait_screen_still();
    }
    bool screen_changes(std::function<void()> act) { return changes(act, 0, 0, 640, 480); }

    // The map's files after the same editing at scale n: two tiles taken from the strip (left and
    // right button), "Make Random" confirmed and its notice closed with the mouse, a square
    // painted, a barrel inserted through the type chooser and dragged to another square, saved.
    void edit_at(int n, std::vector<std::string>* files) {
        // The scale from an INI line.
        write_file("editor.ini", "-project demo\n-scale " + std::to_string(n) + "\n");
        start_at(n, {"-vx"});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(screen_changes([&] { key("2"); })) << "no Background mode";
        // The strip's second and fourth tiles (tiles 1 and 3) for the left and the right button.
        ASSERT_TRUE(screen_changes([&] { click_at(49 + 34, 416); })) << "no left tile picked";
        ASSERT_TRUE(screen_changes([&] { click_at(49 + 3 * 34, 416, 3); })) << "no right tile picked";

        // Make Random asks (a centred alert 520 x 98: "Yes" at (232, 259), 80 x 20), then says
        // how many tiles it replaced (an alert 216 x 98: "OK" at (280, 259)).
        ASSERT_TRUE(click_opens_dialog(548, 312)) << "no question";
        ASSERT_TRUE(opens_dialog([&] { click_at(272, 269); })) << "Yes did not answer";
        ASSERT_TRUE(opens_dialog([&] { click_at(320, 269); })) << "OK did not close the notice";

        // Square (2, 3) of the view painted with the left tile.
        ASSERT_TRUE(changes([&] { click_at(32 + 2 * 32 + 16, 72 + 3 * 32 + 16); }, 32, 72, 256, 256))
            << "nothing painted";

        // Objects mode: a barrel at the view's centre, dragged from square (4, 4) to (1, 6).
        ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel";
        point(32 + 16, 72 + 16);
        ASSERT_TRUE(changes([&] { key("Insert"); }, 160, 140, 320, 200)) << "no type chooser";
        type("barrel");
        ASSERT_TRUE(changes([&] { key("Return"); }, 160, 140, 320, 200)) << "the chooser stayed";
        point(32 + 4 * 32 + 16, 72 + 4 * 32 + 16);
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown 1", 5);
        usleep(300000);  // the press held on the barrel, as a person holds it; the move is waited for
        bool dragged = changes([&] { point(32 + 1 * 32 + 16, 72 + 6 * 32 + 16); }, 32, 72, 256, 256);
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup 1", 5);
        ASSERT_TRUE(dragged) << "the barrel did not move";
        wait_screen_still();

        save();
        quit("Escape");
        for (const char* ext : {".map", ".mz1", ".mz2", ".mz3", ".bak"}) files->push_back(slurp(demo + "0001" + ext));
    }
};

TEST_F(ScaleGui, TheSameStepsSaveTheSameFilesAtScale1And2) {
    std::vector<std::string> one, two;
    edit_at(1, &one);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(one.size(), 5u);
    // What the steps did, at scale 1.
    const std::string& map = one[0];
    EXPECT_EQ(tile_at(map, 2, 3), 1);
    int randoms = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) randoms += tile_at(map, x, y) == kRandomTile;
    EXPECT_EQ(randoms, 3 + 166 + 64 + 192) << "tiles 1 to 3 were not all made RANDOM";
    EXPECT_NE(one[1].find("type barrel\n\t\tat 1 6\n"), std::string::npos) << one[1];
    EXPECT_EQ(one[1].find("at 4 4\n"), std::string::npos) << one[1];

    edit_at(2, &two);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(boot_log().find("  Window: 1280 x 960 (scale 2)\n"), std::string::npos) << boot_log();
    ASSERT_EQ(two.size(), 5u);
    const char* names[] = {".map", ".mz1", ".mz2", ".mz3", ".bak"};
    for (int i = 0; i < 5; i++) EXPECT_TRUE(one[i] == two[i]) << names[i] << " differs";
}

struct DepthCase {
    std::vector<std::string> args;
};
void PrintTo(const DepthCase& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << a << " ";
}

class ScaleShots : public ScaleGui, public ::testing::WithParamInterface<DepthCase> {
protected:
    // At scale n: the Objects mode's F10 screenshot file, and the window with the notice of
    // "Random" (nothing to copy yet) open and the pointer on the view. (The Background mode's strip
    // shows the demo's water, which is animated, so no two moments look the same there.)
    void shoot_at(int n, edh::Image* window, std::string* bmp) {
        std::vector<std::string> args = GetParam().args;
        args.push_back("-scale");
        args.push_back(std::to_string(n));
        start_at(n, args);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel";
        key("F10");
        ASSERT_TRUE(wait_until([&] { return fs::exists(work + "/kob00000.bmp"); })) << "no screenshot";
        ASSERT_TRUE(click_opens_dialog(600, 412)) << "no notice";
        point(100, 150);
        wait_screen_still();
        *window = window_shot();
        *bmp = slurp(work + "/kob00000.bmp");
        answer("Return");
        quit("Escape");
    }
};

TEST_P(ScaleShots, TheWindowAtScale2IsTheScale1PictureEnlarged) {
    edh::Image one, two;
    std::string bmp1, bmp2;
    shoot_at(1, &one, &bmp1);
    ASSERT_FALSE(HasFatalFailure());
    shoot_at(2, &two, &bmp2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_EQ(two.w, 1280);
    EXPECT_EQ(two.h, 960);
    // Pixel for pixel, the pointer and the dialog included.
    EXPECT_EQ(edh::first_difference(edh::enlarge(one, 2), two), "");
    // F10 writes the 640 x 480 picture at every scale.
    ASSERT_GT(bmp1.size(), 54u);
    EXPECT_EQ((unsigned char)bmp2[18] | (unsigned char)bmp2[19] << 8, 640);
    EXPECT_EQ((unsigned char)bmp2[22] | (unsigned char)bmp2[23] << 8, 480);
    EXPECT_TRUE(bmp1 == bmp2) << "the screenshots differ";
}

INSTANTIATE_TEST_SUITE_P(Depths, ScaleShots,
                         ::testing::Values(DepthCase{{"-vx"}}, DepthCase{{"-VideoMode", "16"}},
                                           DepthCase{{"-VideoMode", "8"}}),
                         [](const auto& info) {
                             return info.param.args.size() > 1 ? "bpp" + info.param.args[1] : std::string("desktop");
                         });

}  // namespace
