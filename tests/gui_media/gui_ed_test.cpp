// The real editor in Xvfb: its window at every colour depth with the start-up console, the mode
// dialog, -notimer.
#include <signal.h>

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
    // The picture once the console shows the lines (logged a moment before they are drawn).
    edh::Image img;
    auto matched = [&](const edh::Image& now) {
        img = now;
        for (int depth : GetParam().depths) {
            int white = img.count(win_x, win_y, 640, 480, shown(depth, {255, 255, 255}), 12);
            int green = img.count(win_x, win_y, 640, 480, shown(depth, {0, 200, 0}), 12);
            int grey = img.count(win_x, win_y, 640, 480, shown(depth, {200, 200, 200}), 12);
            // At 8 bits green is the grey of its brightness; elsewhere it is green.
            if (white > 500 && green > 100 && grey > 50) return true;
        }
        return false;
    };
    EXPECT_TRUE(wait_shown(matched));
    ASSERT_TRUE(img.ok());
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

// Without a video option (VideoMode keeps its default) and with -v0 the user chooses the mode.
TEST_F(EdStartup, ModeDialogCancelEndsWithStatus1AndOkGoesOn) {
    struct Case {
        std::vector<std::string> args;
        const char* key;
    } cases[] = {{{"-v0"}, "Escape"}, {{}, "Escape"}, {{}, "Return"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.args.empty() ? " without option" : " with -v0"));
        window.clear();
        start_ed(c.args);
        ASSERT_TRUE(wait_window()) << out() << err();
        // The dialog is drawn black on white in the 320 x 200 safe mode (it clears the keys typed
        // before it is up).
        EXPECT_TRUE(wait_shown([&](const edh::Image& img) {
            return img.count(win_x, win_y, 320, 200, {255, 255, 255}, 8) > 10000;
        })) << "no mode dialog";
        EXPECT_NE(out().find("  Video:\n"), std::string::npos);
        key(c.key);
        if (std::string(c.key) == "Escape") {
            EXPECT_EQ(wait_exit(), 1);
            std::string log = boot_log();
            EXPECT_NE(log.find("  Video:\n"), std::string::npos);
            EXPECT_EQ(log.find("  Palette\n"), std::string::npos);
            EXPECT_EQ(log.find("Load Resources"), std::string::npos);
        } else {
            // OK on the preselected entries (Autodetect at the desktop's depth) opens the display
            // and start-up goes on to the resources.
            ASSERT_TRUE(wait_log("Press a key to exit")) << boot_log();
            EXPECT_NE(boot_log().find("Media INIT successful\n"), std::string::npos);
            window.clear();
            ASSERT_TRUE(wait_window());
            key("space");
            EXPECT_EQ(wait_exit(), 1);
        }
    }
}

// A resource script long enough that its sprites take a few seconds to load while the progress
// dots are printed, each of them a moment at which the console looks at the Esc key.
std::string long_resource_script() {
    std::string text = "SECTION: sprites\n";
    for (int i = 0; i < 200000; i++) text += "s" + std::to_string(i) + " eyesore.cel\n";
    return text + "SECTION: sequences\nquickname s0 s0\nSECTION: characters\nname villager\n"
                  "bogusword 1\nEND\n";
}

TEST_F(EdStartup, HoldingEscWhileStartupPrintsEndsWithStatus1) {
    write_file("demo/resource.txt", long_resource_script());
    start_ed({"-VideoMode", "16"});
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_log("    Load sprites..")) << boot_log();
    key_down("Escape");
    int status = wait_exit(20);
    key_up("Escape");
    EXPECT_EQ(status, 1);
    std::string log = boot_log();
    EXPECT_NE(log.find("iUser Exit\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Kill GFX:\n"), std::string::npos);
    // The break came while the sprites loaded, before the script error was reached.
    EXPECT_EQ(log.find("Press a key to exit"), std::string::npos);
}

// SIGTERM ends the editor at once by that signal, in the middle of loading (console printing,
// memory being allocated) as well as at the key wait, without the heap corruption or the hang
// that a teardown inside the signal handler brought.
TEST_F(EdStartup, TerminateSignalEndsAtOnceAndCleanly) {
    struct Case {
        const char* wait_for;
        bool long_script;
    } cases[] = {{"    Load sprites..", true}, {"Press a key to exit", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait_for);
        write_file("demo/resource.txt",
                   c.long_script ? long_resource_script()
                                 : "SECTION: sprites\neye eyesore.cel\nSECTION: sequences\n"
                                   "quickname eye eye\nSECTION: characters\nname villager\n"
                                   "bogusword 1\nEND\n");
        for (const char* mode : {"-vx", "16"}) {
            std::vector<std::string> args = {mode};
            if (std::string(mode) != "-vx") args = {"-VideoMode", mode};
            start_ed(args);
            ASSERT_TRUE(wait_window()) << out() << err();
            ASSERT_TRUE(wait_log(c.wait_for)) << boot_log();
            send_signal(SIGTERM);
            EXPECT_EQ(wait_exit(10), 128 + SIGTERM) << mode;
            EXPECT_EQ(err(), "") << mode;
            window.clear();
        }
    }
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
