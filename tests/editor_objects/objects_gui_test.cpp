// The real editor on the demo map in Xvfb: the Objects mode places an object through the type
// chooser, the save writes it to the object file, and a picked object is deleted again.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

class ObjectsGui : public edh::GuiTest {
protected:
    std::string demo;

    void SetUp() override {
        edh::GuiTest::SetUp();
        make_project("demo");
        fs::copy(std::string(ED_SOURCE_DIR) + "/demo", work + "/demo",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        demo = work + "/demo/demo";
    }

    void start_editor() {
        start_ed({"-vx"});
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        wait_screen_still();
    }

    std::vector<int> sample(int x0, int y0, int w, int h) {
        edh::Image img = screenshot();
        std::vector<int> px;
        for (int yy = y0; yy < y0 + h; yy += 4)
            for (int xx = x0; xx < x0 + w; xx += 4) {
                edh::Rgb c = pixel(img, xx, yy);
                px.push_back(c.r << 16 | c.g << 8 | c.b);
            }
        return px;
    }
    void wait_screen_still() {
        std::vector<int> prev = sample(0, 0, 640, 480);
        for (int i = 0; i < 50; i++) {
            usleep(100000);
            std::vector<int> now = sample(0, 0, 640, 480);
            if (now == prev) return;
            prev = now;
        }
    }
    // Does `act`, then waits until the rectangle no longer looks as it did before.
    bool changes(std::function<void()> act, int x0, int y0, int w, int h) {
        std::vector<int> before = sample(x0, y0, w, h);
        act();
        for (int i = 0; i < 100; i++) {
            if (sample(x0, y0, w, h) != before) {
                wait_screen_still();
                return true;
            }
            usleep(100000);
        }
        return false;
    }
    // The editor's pointer is 4 pixels in from the pointer's tip.
    void point(int px, int py) {
        mouse_move(px + 4, py + 4);
        usleep(100000);
    }
    void save() {
        ASSERT_TRUE(changes([&] { key("F2"); }, 160, 200, 320, 80)) << "no save question";
        key("Return");
        ASSERT_TRUE(wait_log("Saving map 1\n")) << boot_log();
        wait_screen_still();
    }
};

TEST_F(ObjectsGui, InsertThroughTheChooserSaveAndDelete) {
    std::string before = slurp(demo + "0001.mz1");
    int barrels = occurrences(before, "type barrel\n");
    start_editor();
    ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel";

    // Insert with no current type: a new object at the view's centre and the type chooser.
    point(32 + 16, 72 + 16);
    ASSERT_TRUE(changes([&] { key("Insert"); }, 160, 140, 320, 200)) << "no type chooser";
    for (const char* k : {"b", "a", "r", "r", "e", "l"}) key(k);
    ASSERT_TRUE(changes([&] { key("Return"); }, 160, 140, 320, 200)) << "the chooser stayed";
    save();
    std::string saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(slurp(demo + "0001.bak"), before);
    EXPECT_EQ(occurrences(saved, "type BARREL\n"), barrels + 1) << saved;
    EXPECT_NE(saved.find("type BARREL\n\t\tat 4 4\n"), std::string::npos) << saved;

    // Insert again places the current type under the pointer without asking.
    point(32 + 32 + 16, 72 + 16);
    key("Insert");
    wait_screen_still();
    // Pick the one at the centre and delete it.
    point(32 + 4 * 32 + 16, 72 + 4 * 32 + 16);
    click(1);
    wait_screen_still();
    key("Delete");
    wait_screen_still();
    save();
    saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(saved.find("at 4 4\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("type BARREL\n\t\tat 1 0\n"), std::string::npos) << saved;
    EXPECT_NE(boot_log().find("(Type: BARREL)\n"), std::string::npos) << boot_log();

    key("Escape");
    wait_screen_still();
    key("y");
    wait_screen_still();
    key("Escape");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
}

}  // namespace
