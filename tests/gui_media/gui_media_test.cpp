// The media layer in a real X display: window at every depth, console colours, clock, key ring,
// screenshots, the Esc break and the mode dialog.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;
using edh::Rgb;

namespace {

const std::string kProbe = PROBE_BINARY;

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The colour the screen shows for makecol(c) at a depth: at 8 bits every colour is the grey of its
// mean brightness (palette entry i holds i / 4 in 6-bit components).
Rgb shown(int depth, Rgb c) {
    if (depth != 8) return c;
    int index = (c.r / 8 + c.g / 8 + c.b / 8) * 8 / 3;
    int v = (index / 4) * 255 / 63;
    return {v, v, v};
}

// The probe's own result lines ("= ..."), without the start-up messages around them.
std::string results(const std::string& out) {
    std::string r;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("= ", 0) == 0) r += line.substr(2) + "\n";
    return r;
}

class MediaProbe : public edh::GuiTest {};

struct DepthCase {
    std::vector<std::string> args;
    std::vector<int> depths;  // accepted values of kob_bpp
};

void PrintTo(const DepthCase& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << a << " ";
}

class ConsoleDepth : public edh::GuiTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(ConsoleDepth, WindowOpensAndConsoleLinesKeepTheirColours) {
    std::vector<std::string> args = {"console"};
    for (const std::string& a : GetParam().args) args.push_back(a);
    start(kProbe, args);
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_stdout("= READY")) << out();
    int depth = 0;
    sscanf(results(out()).c_str(), "depth %d", &depth);
    bool accepted = false;
    for (int d : GetParam().depths) accepted |= d == depth;
    ASSERT_TRUE(accepted) << "depth " << depth;

    // The console fills the screen from the bottom: the current (empty) line is row 59, so the
    // three coloured lines are rows 56, 57 and 58 (the picture is read once the last is drawn).
    edh::Image img;
    wait_shown([&](const edh::Image& now) {
        img = now;
        return now.count(win_x, win_y + 58 * 8, 23 * 8, 8, shown(depth, {0, 200, 0}), 12) > 60;
    });
    ASSERT_TRUE(img.ok());
    struct Row {
        int row;
        Rgb colour;
        int chars;
    } rows[] = {{56, {255, 255, 255}, 23}, {57, {200, 0, 0}, 23}, {58, {0, 200, 0}, 23}};
    for (const Row& r : rows) {
        Rgb want = shown(depth, r.colour);
        int x0 = win_x, y0 = win_y + r.row * 8;
        int lit = img.count(x0, y0, r.chars * 8, 8, want, 12);
        int black = img.count(x0, y0, r.chars * 8, 8, {0, 0, 0}, 12);
        EXPECT_GT(lit, 60) << "row " << r.row << " at depth " << depth;
        EXPECT_EQ(lit + black, r.chars * 8 * 8) << "stray colours on row " << r.row;
    }
    // The log line written just before: white, on the row above.
    EXPECT_GT(img.count(win_x, win_y + 55 * 8, 21 * 8, 8, shown(depth, {255, 255, 255}), 12), 60);

    key("q");
    EXPECT_EQ(wait_exit(), 0);
    EXPECT_NE(results(out()).find("key 113\n"), std::string::npos) << out();
    std::string log = boot_log();
    for (const char* line : {"Starting up:\n", "  Keyboard: OK\n", "  Video:\n", "  Palette\n",
                             "  RGBtab\n", "  Light tab\n", "  Video Bitmap\n", "  Start console\n",
                             "Create console 640,480 at 0,0\n", "Media INIT successful\n",
                             "Shut down Media:\n", "Media shutdown completed\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ConsoleDepth,
    ::testing::Values(DepthCase{{"-VideoMode", "8"}, {8}}, DepthCase{{"-VideoMode", "15"}, {15}},
                      DepthCase{{"-VideoMode", "16"}, {16}}, DepthCase{{"-VideoMode", "24"}, {24}},
                      DepthCase{{"-VideoMode", "32"}, {32}}, DepthCase{{"-vx"}, {24, 32}}),
    [](const auto& info) {
        std::string n = info.param.args.size() > 1 ? "bpp" + info.param.args[1] : "desktop";
        return n;
    });

TEST_F(MediaProbe, KeyRingKeepsFourKeysInOrderAndDropsTheRest) {
    start(kProbe, {"keyring", "-VideoMode", "16"});
    EXPECT_EQ(wait_exit(), 0) << err();
    // a b c d stored, e and f dropped; afterwards a new key (q, scan code 17) comes through.
    EXPECT_EQ(results(out()), "abcd..|q 17 1\n");
}

// The input queue holds 512 events: keys typed past that are dropped, the oldest kept in order.
TEST_F(MediaProbe, AFullInputQueueKeepsTheOldestEvents) {
    start(kProbe, {"fullqueue", "-VideoMode", "16"});
    EXPECT_EQ(wait_exit(), 0) << err();
    EXPECT_EQ(results(out()), "read 512 in order 1\n");
}

// Keys read from between mouse buttons leave the presses and releases in their order, and a key
// typed with Shift held is read with Shift.
TEST_F(MediaProbe, KeysTakenFromBetweenClicksLeaveTheClicksInOrder) {
    start(kProbe, {"queue", "-VideoMode", "16"});
    ASSERT_TRUE(wait_window()) << err();
    ASSERT_TRUE(wait_stdout("= READY")) << out();
    mouse_move(320, 240);
    key("a");
    click();
    key("shift+b");
    click();
    EXPECT_EQ(wait_exit(), 0) << err();
    EXPECT_EQ(results(out()), "READY\nkeys a:0 B:1 events PRPR\n");
}

TEST_F(MediaProbe, TwoScreenshotsNeverOverwrite) {
    struct Case {
        std::vector<std::string> existing;
        std::vector<std::string> made;
    } cases[] = {{{}, {"kob00000.bmp", "kob00001.bmp"}},
                 {{"kob00000.bmp", "kob00002.bmp"}, {"kob00001.bmp", "kob00003.bmp"}}};
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(work))
            if (e.path().extension() == ".bmp") fs::remove(e.path());
        for (const std::string& name : c.existing) write_file(name, "keep me");
        start(kProbe, {"shots", "-VideoMode", "32"});
        ASSERT_EQ(wait_exit(), 0) << err();
        for (const std::string& name : c.existing) EXPECT_EQ(read_file(work + "/" + name), "keep me");
        for (const std::string& name : c.made) {
            std::string bmp = read_file(work + "/" + name);
            ASSERT_GT(bmp.size(), 54u) << name;
            EXPECT_EQ(bmp.substr(0, 2), "BM");
            int w = (unsigned char)bmp[18] | (unsigned char)bmp[19] << 8;
            int h = (unsigned char)bmp[22] | (unsigned char)bmp[23] << 8;
            EXPECT_EQ(w, 640);
            EXPECT_EQ(h, 480);
        }
        int count = 0;
        for (const auto& e : fs::directory_iterator(work)) count += e.path().extension() == ".bmp";
        EXPECT_EQ(count, (int)(c.existing.size() + c.made.size()));
    }
}

TEST_F(MediaProbe, ClockTicksAt35Hz) {
    start(kProbe, {"clock", "-VideoMode", "16"});
    ASSERT_EQ(wait_exit(), 0) << err();
    int ticks = -1, anim = -1, mouse = -1;
    ASSERT_EQ(sscanf(results(out()).c_str(), "ticks %d anim %d mouse %d", &ticks, &anim, &mouse), 3) << out();
    EXPECT_GE(ticks, 30);
    EXPECT_LE(ticks, 40);
    EXPECT_GE(anim, 25);
    EXPECT_LE(anim, ticks);
    EXPECT_EQ(mouse, 1);
    EXPECT_NE(boot_log().find("  Clock: Ok\n"), std::string::npos);
}

TEST_F(MediaProbe, NoTimerMeansNoClockAndNoMouse) {
    start(kProbe, {"clock", "-VideoMode", "16", "-notimer"});
    ASSERT_EQ(wait_exit(), 0) << err();
    EXPECT_EQ(results(out()), "ticks 0 anim 0 mouse 0\n");
    std::string log = boot_log();
    EXPECT_NE(log.find("TIMERS DISABLED BY USER\n"), std::string::npos);
    EXPECT_EQ(log.find("Timer:"), std::string::npos);
    EXPECT_EQ(log.find("Mouse:"), std::string::npos);
    EXPECT_EQ(log.find("  Clock: "), std::string::npos);
    EXPECT_NE(log.find("Media INIT successful"), std::string::npos);
}

TEST_F(MediaProbe, HoldingEscWhileMessagesScrollEndsWithStatus1) {
    start(kProbe, {"scroll", "-VideoMode", "16"});
    ASSERT_TRUE(wait_window());
    ASSERT_TRUE(wait_stdout("= READY"));
    key_down("Escape");
    int status = wait_exit(10);
    key_up("Escape");
    EXPECT_EQ(status, 1);
    std::string log = boot_log();
    EXPECT_NE(log.find("Loading item 0\n"), std::string::npos);
    EXPECT_NE(log.find("iUser Exit\n"), std::string::npos);
    EXPECT_NE(log.find("Kill GFX:\n"), std::string::npos);
}

TEST_F(MediaProbe, ConsoleLineInput) {
    struct Case {
        std::vector<std::string> keys;
        std::string result;
    } cases[] = {{{"c", "BackSpace", "x", "y", "Return"}, "result 1 text [abxy]\n"},
                 {{"z", "Escape"}, "result 0 text [ab]\n"}};
    for (const Case& c : cases) {
        start(kProbe, {"input", "-VideoMode", "16"});
        ASSERT_TRUE(wait_window());
        ASSERT_TRUE(wait_stdout("= READY"));
        for (const std::string& k : c.keys) key(k);
        EXPECT_EQ(wait_exit(), 0);
        EXPECT_EQ(results(out()), "READY\n" + c.result);
        window.clear();
    }
}

TEST_F(MediaProbe, ModeDialogCancelEndsWithStatus1AndOkSetsTheMode) {
    start(kProbe, {"console", "-v0"});
    ASSERT_TRUE(wait_window()) << err();
    // The mode dialog, black on white in the 320 x 200 safe mode, clears the keys typed before it.
    ASSERT_TRUE(wait_shown([&](const edh::Image& img) {
        return img.count(win_x, win_y, 320, 200, {255, 255, 255}, 8) > 10000;
    })) << "no mode dialog";
    key("Escape");
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_EQ(boot_log().find("Media INIT successful"), std::string::npos);

    // OK on the preselected entries: Autodetect at the desktop's depth, which the library reports
    // for the 24-bit Xvfb as 32 bits (a 24 would not be in the list and give its first entry, 8).
    window.clear();
    start(kProbe, {"console", "-v0"});
    ASSERT_TRUE(wait_window()) << err();
    // The mode dialog, black on white in the 320 x 200 safe mode, clears the keys typed before it.
    ASSERT_TRUE(wait_shown([&](const edh::Image& img) {
        return img.count(win_x, win_y, 320, 200, {255, 255, 255}, 8) > 10000;
    })) << "no mode dialog";
    key("Return");
    ASSERT_TRUE(wait_stdout("= READY")) << out();
    int depth = 0;
    sscanf(results(out()).c_str(), "depth %d", &depth);
    EXPECT_EQ(depth, 32) << out();
    window.clear();
    ASSERT_TRUE(wait_window());
    key("q");
    EXPECT_EQ(wait_exit(), 0);
}

}  // namespace

namespace {

// The window's scale from the options and the desktop's size, and the start-up console shown
// enlarged with it.
TEST_F(MediaProbe, WindowScaleFollowsTheOptionAndTheDesktop) {
    struct Case {
        const char* desktop;
        std::vector<std::string> args;
        int scale;
    } cases[] = {
        {"1400x1100x24", {"-vx"}, 2},  // a window takes the largest that fits, with its frame
        {"1024x768x24", {"-vx"}, 1},
        {"2700x2100x24", {"-vx"}, 4},
        {"1400x1100x24", {"-VideoMode", "32"}, 1},  // full screen keeps 640 x 480 unless asked
        {"1400x1100x24", {"-VideoMode", "32", "-scale", "0"}, 2},
        {"2000x1500x24", {"-vx", "-scale", "3"}, 3},
        {"1024x768x24", {"-vx", "-scale", "2"}, 2},  // asked for, larger than the desktop
        {"2700x2100x24", {"-VideoMode", "16", "-scale", "1"}, 1},
    };
    for (const Case& c : cases) {
        std::string name = c.desktop;
        for (const std::string& a : c.args) name += " " + a;
        SCOPED_TRACE(name);
        restart_xvfb(c.desktop);
        scale = c.scale;
        std::vector<std::string> args = {"console"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        start(kProbe, args);
        ASSERT_TRUE(wait_window()) << out() << err();
        ASSERT_TRUE(wait_stdout("= READY")) << out();
        int depth = 0;
        sscanf(results(out()).c_str(), "depth %d", &depth);
        int n = c.scale;
        std::string line = "  Window: " + std::to_string(640 * n) + " x " + std::to_string(480 * n) +
                           " (scale " + std::to_string(n) + ")\n";
        EXPECT_EQ(boot_log().find(line) != std::string::npos, n > 1) << boot_log();

        // The console's white line (row 56), every pixel an n x n square of the window.
        edh::Image img = screenshot();
        ASSERT_TRUE(img.ok());
        if (img.w >= win_x + 640 * n && img.h >= win_y + 480 * n) {
            Rgb white = shown(depth, {255, 255, 255});
            int lit = img.count(win_x, win_y + 56 * 8 * n, 23 * 8 * n, 8 * n, white, 12);
            int black = img.count(win_x, win_y + 56 * 8 * n, 23 * 8 * n, 8 * n, {0, 0, 0}, 12);
            EXPECT_GT(lit, 60 * n * n);
            EXPECT_EQ(lit + black, 23 * 8 * 8 * n * n);
            EXPECT_EQ(lit % (n * n), 0);
        }
        key("q");
        EXPECT_EQ(wait_exit(), 0);
    }
}

}  // namespace
