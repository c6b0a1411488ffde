// The Objects mode of the real editor at the map's edge and the truth of its panel: an object typed
// onto the last column and row, a large object picked on its picture there (its active area lies
// beside the picture), the panel emptied once it is deleted; and a screenshot that cannot be
// written is reported.
#include <sys/mount.h>

#include <filesystem>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }

class ObjectsEdgeGui : public EditorGui {
protected:
    // Asks a number through the input button at (bx, by) and answers it.
    void ask(int bx, int by, const char* value) {
        ASSERT_TRUE(click_opens_dialog(bx + 20, by + 10)) << "no number dialog at " << bx << "," << by;
        type(value);
        answer("Return");
    }
    void view_at(const char* vx, const char* vy) {
        ASSERT_NO_FATAL_FAILURE(ask(24, 40, vx));
        ASSERT_NO_FATAL_FAILURE(ask(112, 40, vy));
    }
    // The panel beside and below the view: the object's fields, tabs and names.
    std::vector<int> panel() {
        std::vector<int> a = sample(290, 250, 350, 220), b = sample(0, 336, 290, 144);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(ObjectsEdgeGui, TheLastSquareIsReachableAndTheLargeObjectPickedThereOnItsPicture) {
    start_editor();
    ASSERT_TRUE(changes([&] { key("3"); }, 290, 250, 350, 220)) << "no Objects mode";
    ASSERT_NO_FATAL_FAILURE(view_at("56", "56"));
    std::vector<int> empty = panel();

    // The cart (2 x 2 squares at (33, 33), facing east: its active area is the row below its
    // picture) picked on its own square, then typed onto the map's last column and row.
    ASSERT_NO_FATAL_FAILURE(view_at("28", "28"));
    ASSERT_TRUE(changes([&] { click_at(cell_x(5), cell_y(5)); }, 290, 250, 350, 220)) << "cart not picked";
    ASSERT_NO_FATAL_FAILURE(ask(324, 296, "63"));
    ASSERT_NO_FATAL_FAILURE(ask(424, 296, "63"));
    save();
    std::string cart = object_with(slurp(demo + "0001.mz1"), "\t\ttype cart\n");
    EXPECT_NE(cart.find("\t\tat 63 63\n"), std::string::npos) << cart;

    // A click on an empty square deselects: the panel shows nothing. At the corner only the
    // picture's first square is on the map: a click there picks the cart, and after Del the panel
    // shows nothing again.
    ASSERT_NO_FATAL_FAILURE(view_at("56", "56"));
    click_at(cell_x(0), cell_y(0));
    wait_until([&] { return panel() == empty; });
    EXPECT_EQ(panel(), empty) << "the panel kept the cart after it was deselected";
    ASSERT_TRUE(changes([&] { click_at(cell_x(7), cell_y(7)); }, 290, 250, 350, 220)) << "not picked";
    ASSERT_TRUE(changes([&] { key("Delete"); }, 32, 72, 256, 256)) << "not deleted";
    EXPECT_EQ(panel(), empty) << "the panel still shows the deleted cart";
    save();
    EXPECT_EQ(object_with(slurp(demo + "0001.mz1"), "\t\ttype cart\n"), "");
    quit("Escape");
}

TEST_F(ObjectsEdgeGui, ThePanelIsEmptiedByADeselectAndByADelete) {
    start_editor();
    ASSERT_TRUE(changes([&] { key("3"); }, 290, 250, 350, 220)) << "no Objects mode";
    ASSERT_NO_FATAL_FAILURE(view_at("12", "16"));
    std::vector<int> empty = panel();
    // The guard "Captain Rolf" stands on (15, 20): view cell (3, 4); (0, 0) is an empty square.
    ASSERT_TRUE(changes([&] { click_at(cell_x(3), cell_y(4)); }, 290, 250, 350, 220)) << "not picked";
    ASSERT_TRUE(changes([&] { click_at(cell_x(0), cell_y(0)); }, 290, 250, 350, 220)) << "deselect: panel kept";
    EXPECT_EQ(panel(), empty);
    ASSERT_TRUE(changes([&] { click_at(cell_x(3), cell_y(4)); }, 290, 250, 350, 220)) << "not picked";
    ASSERT_TRUE(changes([&] { key("Delete"); }, 290, 250, 350, 220)) << "delete: panel kept";
    EXPECT_EQ(panel(), empty);
    quit("Escape");
}

// A read-only bind mount of the work directory over itself, undone (lazily, while the editor may
// still have it as its current directory) when the test ends.
struct ReadOnly {
    std::string dir;
    bool ok = false;
    explicit ReadOnly(const std::string& d) : dir(d) {
        ok = mount(d.c_str(), d.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (ok && mount(nullptr, d.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            umount2(d.c_str(), MNT_DETACH);
            ok = false;
        }
    }
    ~ReadOnly() {
        if (ok) umount2(dir.c_str(), MNT_DETACH);
    }
};

TEST_F(ObjectsEdgeGui, AScreenshotThatCannotBeWrittenIsReported) {
    ReadOnly ro(work);
    if (!ro.ok) GTEST_SKIP() << "no read-only bind mount here (needs root)";
    start_editor();
    ASSERT_TRUE(key_opens_dialog("F10")) << "F10 failed silently";
    answer("Return");
    EXPECT_FALSE(std::filesystem::exists(work + "/kob00000.bmp"));
    // The editor goes on: the next screenshot is reported again.
    ASSERT_TRUE(key_opens_dialog("F10"));
    answer("Return");
    quit("Escape");
}

}  // namespace
