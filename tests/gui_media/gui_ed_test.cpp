// The real editor in Xvfb: its window at every colour depth with the start-up console, the mode
// dialog, -notimer.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;
using edh::Rgb;

namespace {

Rgb shown(int depth, Rgb c) {
    if (depth != 8) return c;
    int index = (c.r / 8 + c.g / 8 + c.b / 8) * 8 / 3;
    int v = (index / 4) * 255 / 63;
    return {v, v, v};
}

// A project that gets through the media start-up and the pictures and then stops at a resource
// script error, which waits for a key with its report on the console (green, grey and white).
class EdStartup : public edh::GuiTest {
protected:
    void SetUp() override {
        edh::GuiTest::SetUp();
        make_project("demo");
        for (const char* pic : {"eyesore.cel", "warning.cel"})
            fs::copy_file(std::string(ED_SOURCE_DIR) + "/demo/" + pic, work + "/demo/" + pic);
        write_file("demo/resource.txt",
                   "SECTION: sprites\neye eyesore.cel\nSECTION: sequences\nquickname eye eye\n"
                   "SECTION: characters\nname villager\nbogusword 1\nEND\n");
    }
};

struct Mode {
    std::vector<std::string> args;
    std::vector<int> depths;
};

void PrintTo(const Mode& m, std::ostream* os) {
    for (const std::string& a : m.args) *os << a << " ";
}

class EdDepth : public EdStartup, public ::testing::WithParamInterface<Mode> {};

TEST_P(EdDepth, ConsoleShowsStartupAndErrorInTheirColours) {
    start_ed(GetParam().args);
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_log("Press a key to exit")) << boot_log();
    edh::Image img = screenshot();
    ASSERT_TRUE(img.ok());
    bool matched = false;
    for (int depth : GetParam().depths) {
        int white = img.count(win_x, win_y, 640, 480, shown(depth, {255, 255, 255}), 12);
        int green = img.count(win_x, win_y, 640, 480, shown(depth, {0, 200, 0}), 12);
        int grey = img.count(win_x, win_y, 640, 480, shown(depth, {200, 200, 200}), 12);
        // At 8 bits green is the grey of its brightness; elsewhere it is green.
        if (white > 500 && green > 100 && grey > 50) matched = true;
    }
    EXPECT_TRUE(matched);
    // Nothing of the console is drawn outside the 640 x 480 screen.
    EXPECT_EQ(img.count(0, 0, img.w, win_y, {0, 0, 0}, 0), img.w * win_y);
    key("space");
    EXPECT_EQ(wait_exit(), 1);
    std::string log = boot_log();
    EXPECT_NE(log.find("Media INIT successful\n"), std::string::npos);
    EXPECT_NE(log.find("Unknown keyword:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Depths, EdDepth,
                         ::testing::Values(Mode{{"-VideoMode", "8"}, {8}}, Mode{{"-VideoMode", "15"}, {15}},
                                           Mode{{"-VideoMode", "16"}, {16}}, Mode{{"-VideoMode", "24"}, {24}},
                                           Mode{{"-VideoMode", "32"}, {32}}, Mode{{"-vx"}, {24, 32}}),
                         [](const auto& info) {
                             return info.param.args.size() > 1 ? "bpp" + info.param.args[1]
                                                               : std::string("desktop");
                         });

TEST_F(EdStartup, CancellingTheModeDialogEndsWithStatus1) {
    start_ed({"-v0"});
    ASSERT_TRUE(wait_window()) << out() << err();
    edh::Image img = screenshot();
    // The dialog is drawn black on white in the 320 x 200 safe mode.
    EXPECT_GT(img.count(win_x, win_y, 320, 200, {255, 255, 255}, 8), 10000);
    key("Escape");
    EXPECT_EQ(wait_exit(), 1);
    std::string log = boot_log();
    EXPECT_NE(log.find("  Video:\n"), std::string::npos);
    EXPECT_EQ(log.find("  Palette\n"), std::string::npos);
    EXPECT_EQ(log.find("Load Resources"), std::string::npos);
}

TEST_F(EdStartup, NoTimerRunsWithoutMouseAndClock) {
    start_ed({"-VideoMode", "16", "-notimer"});
    ASSERT_TRUE(wait_window());
    ASSERT_TRUE(wait_log("Press a key to exit"));
    key("space");
    EXPECT_EQ(wait_exit(), 1);
    std::string log = boot_log();
    EXPECT_NE(log.find("TIMERS DISABLED BY USER\n"), std::string::npos);
    for (const char* absent : {"  Timer: ", "  Mouse: ", "  Clock: "})
        EXPECT_EQ(log.find(absent), std::string::npos) << absent;
}

}  // namespace
