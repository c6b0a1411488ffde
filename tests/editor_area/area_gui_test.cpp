// The real `ed -area <template>` run in Xvfb on the demo project: the designer switches to the
// vertical rectangles, edits one through its number dialog, flips the picture, edits a second
// template, is asked before Esc quits and finds the resource-script lines of both templates on
// standard output; the run ends with status 1 after shutting the media down and writes no map file.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

class AreaGui : public edh::GuiTest {
protected:
    void copy_demo() {
        make_project("demo");
        fs::copy(std::string(ED_SOURCE_DIR) + "/demo", work + "/demo",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    static std::string slurp(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Pixels near VHG_RED (200, 0, 0) in the rectangle of the editor's picture (each of them a
    // square of scale x scale pixels of the window).
    int reds(const edh::Image& img, int x0, int y0, int w, int h) {
        return img.count(win_x + x0 * scale, win_y + y0 * scale, w * scale, h * scale, {200, 0, 0}, 12) /
               (scale * scale);
    }
    // Waits until pred holds for a screenshot (up to timeout_s).
    template <class P> bool wait_screen(P pred, double timeout_s = 30) {
        for (int i = 0; i < timeout_s * 10; i++) {
            if (!running()) return false;
            if (pred(screenshot())) return true;
            usleep(100000);
        }
        return false;
    }
    // Pixels of the screen's middle (where every dialog opens) that differ from before.
    int changed_middle(const edh::Image& img, const edh::Image& before) {
        int changed = 0;
        for (int yy = 200; yy < 280; yy += 4)
            for (int xx = 200; xx < 440; xx += 4) {
                edh::Rgb a = pixel(img, xx, yy), b = pixel(before, xx, yy);
                changed += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        return changed;
    }
    // Waits (up to 5 s) until two screenshots a moment apart agree.
    void wait_still() {
        edh::Image prev = screenshot();
        for (int i = 0; i < 50; i++) {
            usleep(100000);
            edh::Image now = screenshot();
            if (now.rgb == prev.rgb) return;
            prev = now;
        }
    }
    // A left click on the control whose top-left corner is (cx, cy) in the editor's coordinates,
    // once the editor has drawn its pointer there (it has then read where the mouse is).
    void click_control(int cx, int cy) {
        edh::Image before = screenshot();
        mouse_move(cx + 12, cy + 12);
        auto box = [&](const edh::Image& img) {
            std::vector<int> px;
            for (int yy = cy + 4; yy < cy + 32; yy++)
                for (int xx = cx + 4; xx < cx + 32; xx++) {
                    edh::Rgb c = pixel(img, xx, yy);
                    px.push_back(c.r << 16 | c.g << 8 | c.b);
                }
            return px;
        };
        std::vector<int> old = box(before);
        wait_screen([&](const edh::Image& img) { return box(img) != old; }, 5);
        click();
    }
};

// At scale 1, and in a window enlarged twice where every click lands on the same control.
class AreaGuiScale : public AreaGui, public ::testing::WithParamInterface<int> {};

TEST_P(AreaGuiScale, TheCartsAreasAreEditedAndPrinted) {
    if (GetParam() > 1) restart_xvfb("1400x1100x24");
    scale = GetParam();
    copy_demo();
    std::string mz1 = slurp(work + "/demo/demo0001.mz1");
    start_ed({"-vx", "-area", "cart", "-scale", std::to_string(scale)});
    ASSERT_TRUE(wait_window(60)) << boot_log() << out() << err();
    // The preview: the 2 x 2 cart on the blue canvas at (64, 112); H shows the active rectangle
    // (0, 2, 2, 1) in red below the picture, from canvas row 65.
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) {
        edh::Rgb c = pixel(img, 64 + 200, 112 + 200);
        return c.b > 150 && c.r < 40 && c.g < 40 && reds(img, 64 + 10, 112 + 65, 40, 1) > 30;
    })) << boot_log() << out() << err();

    // Vertical: the active rectangle (2, 0, 1, 2) right of the picture, its left edge at column 65.
    click_control(152, 48);
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) {
        return reds(img, 64 + 65, 112 + 10, 1, 40) > 30 && reds(img, 64 + 10, 112 + 65, 40, 1) < 5;
    })) << "no V rectangle";

    // ACTIVE X offset: the number dialog opens over the middle of the screen; 1 and Enter.
    edh::Image before = screenshot();
    click_control(524, 216);
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "no number dialog" << err();
    key("1");
    key("Return");
    // The active rectangle now starts at column 33.
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) {
        return reds(img, 64 + 33, 112 + 10, 1, 40) > 30 && reds(img, 64 + 65, 112 + 10, 1, 40) < 5;
    })) << "the rectangle did not move";

    key("space");   // flip to north: nothing the lines show changes

    // "New Object": the door, whose SOLID Width becomes 3.
    before = screenshot();
    click_control(368, 352);
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "no type chooser";
    for (const char* k : {"D", "O", "O", "R"}) key(k);
    before = screenshot();
    key("Return");
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "the chooser stayed";
    wait_still();
    before = screenshot();
    click_control(524, 152);
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "no number dialog";
    key("3");
    before = screenshot();
    key("Return");
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "the number dialog stayed";
    wait_still();

    // A rectangle changed: Esc asks first; "No" goes on editing, "Yes" ends the run.
    before = screenshot();
    key("Escape");
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "Esc quit without asking";
    before = screenshot();
    key("n");
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "the question stayed";
    wait_still();
    ASSERT_TRUE(running()) << "\"No\" quit";
    before = screenshot();
    key("Escape");
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }));
    key("y");
    EXPECT_EQ(wait_exit(20), 1) << boot_log() << out() << err();
    // The lines of both templates, in the order they were changed.
    size_t cart = out().find("Areas of cart:\n"
                             "setsolid      H 0 0 2 2\n"
                             "setsolid      V 0 0 2 2\n"
                             "setactivearea H 0 2 2 1\n"
                             "setactivearea V 1 0 1 2\n");
    size_t door = out().find("Areas of door:\nsetsolid      H 0 0 3 ");
    EXPECT_NE(cart, std::string::npos) << out();
    EXPECT_NE(door, std::string::npos) << out();
    EXPECT_LT(cart, door) << out();
    EXPECT_EQ(boot_log().find("PANIC"), std::string::npos) << boot_log();
    // The media are shut down before the lines are printed and the process ends.
    std::string log = boot_log();
    size_t shut = log.find("Media shutdown completed\n"), areas = log.find("Areas of cart:\n");
    ASSERT_NE(shut, std::string::npos) << log;
    ASSERT_NE(areas, std::string::npos) << log;
    EXPECT_LT(shut, areas) << log;
    // Nothing is written: the map is not even loaded.
    EXPECT_EQ(boot_log().find("Opening map"), std::string::npos) << boot_log();
    EXPECT_EQ(slurp(work + "/demo/demo0001.mz1"), mz1);
    EXPECT_FALSE(fs::exists(work + "/demo/demo0001.bak"));
}

INSTANTIATE_TEST_SUITE_P(Scales, AreaGuiScale, ::testing::Values(1, 2),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });

TEST_F(AreaGui, WithNothingChangedEscEndsAtOnce) {
    copy_demo();
    start_ed({"-vx", "-area", "cart"});
    ASSERT_TRUE(wait_window(60)) << boot_log() << out() << err();
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return reds(img, 64 + 10, 112 + 65, 40, 1) > 30; }));
    key("Escape");
    EXPECT_EQ(wait_exit(20), 1) << boot_log() << out() << err();
    EXPECT_NE(out().find("Areas of cart:\nsetsolid      H 0 0 2 2\n"), std::string::npos) << out();
}

// The run's only result is the printed lines: SIGTERM and SIGHUP print those of the changed
// templates (on standard output and in the boot log) before the run ends.
TEST_F(AreaGui, TermAndHangupPrintTheLinesFirst) {
    copy_demo();
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        start_ed({"-vx", "-area", "cart"});
        ASSERT_TRUE(wait_window(60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return reds(img, 64 + 10, 112 + 65, 40, 1) > 30; }));
        // ACTIVE X offset of H: 1.
        edh::Image before = screenshot();
        click_control(524, 216);
        ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
            << "no number dialog";
        key("1");
        key("Return");
        ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return reds(img, 64 + 2, 112 + 65, 10, 1) < 3; }))
            << "the rectangle did not move";
        send_signal(sig);
        EXPECT_EQ(wait_exit(20), 128 + sig) << out() << err();
        const std::string lines = "Areas of cart:\n"
                                  "setsolid      H 0 0 2 2\n"
                                  "setsolid      V 0 0 2 2\n"
                                  "setactivearea H 1 2 2 1\n"
                                  "setactivearea V 2 0 1 2\n";
        EXPECT_NE(out().find(lines), std::string::npos) << out();
        EXPECT_NE(boot_log().find(lines), std::string::npos) << boot_log();
    }
}

// The window's close button asks as Esc does once something changed ("No" goes on), and ends the
// run at once when nothing did.
TEST_F(AreaGui, TheCloseButtonAsksAsEscDoes) {
    copy_demo();
    auto close_window = [&] { edh::run_shell("DISPLAY=" + display + " " + CLOSEWIN_BINARY + " " + window, 5); };
    start_ed({"-vx", "-area", "cart"});
    ASSERT_TRUE(wait_window(60)) << boot_log() << out() << err();
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return reds(img, 64 + 10, 112 + 65, 40, 1) > 30; }));
    close_window();
    EXPECT_EQ(wait_exit(20), 1) << "nothing changed: the close button ends the run";
    EXPECT_NE(out().find("Areas of cart:\n"), std::string::npos) << out();

    start_ed({"-vx", "-area", "cart"});
    ASSERT_TRUE(wait_window(60)) << boot_log() << out() << err();
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return reds(img, 64 + 10, 112 + 65, 40, 1) > 30; }));
    edh::Image before = screenshot();
    click_control(524, 216);
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }));
    key("1");
    key("Return");
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return reds(img, 64 + 2, 112 + 65, 10, 1) < 3; }));
    wait_still();
    before = screenshot();
    close_window();
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }))
        << "the close button did not ask";
    before = screenshot();
    key("n");
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }));
    wait_still();
    ASSERT_TRUE(running()) << "\"No\" ended the run";
    before = screenshot();
    close_window();
    ASSERT_TRUE(wait_screen([&](const edh::Image& img) { return changed_middle(img, before) > 20; }));
    key("y");
    EXPECT_EQ(wait_exit(20), 1) << boot_log() << out() << err();
    EXPECT_NE(out().find("setactivearea H 1 2 2 1\n"), std::string::npos) << out();
}

TEST_F(AreaGui, AnUnknownTemplateEndsStartUp) {
    copy_demo();
    start_ed({"-vx", "-area", "wheelbarrow"});
    EXPECT_EQ(wait_exit(60), 1) << boot_log() << out() << err();
    std::string all = out() + boot_log();
    EXPECT_NE(all.find("Cannot find object called"), std::string::npos) << all;
    EXPECT_NE(all.find("wheelbarrow"), std::string::npos) << all;
}

}  // namespace
