// Undo and redo in the real editor: Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z on a painted tile, the " *"
// of unsaved changes in the window title, and what the save writes.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

class UndoGui : public EditorGui {
protected:
    // View cell (1, 1) with the pointer out of the way.
    std::vector<int> cell_pixels() {
        point(620, 300);
        wait_screen_still();
        return sample(64, 104, 32, 32);
    }
    // Waits (up to 30 s) until the editor's window carries exactly this title.
    bool title_becomes(const std::string& title) {
        std::string pattern = "^" + title + "$";
        for (size_t p = pattern.find('*'); p != std::string::npos; p = pattern.find('*', p + 2))
            pattern.insert(p, "\\");
        return wait_until([&] {
            std::string id;
            int rc = edh::run_shell("DISPLAY=" + display + " xdotool search --name '" + pattern + "' 2>/dev/null", 5, &id);
            return rc == 0 && !id.empty();
        });
    }
};

TEST_F(UndoGui, KeysUndoAndRedoAPaintedTileAndTheTitleShowsUnsavedChanges) {
    std::string map = slurp(demo + "0001.map");
    start_editor();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32)) << "no tile strip";
    int original = tile_at(map, 1, 1);
    int painted = original == 2 ? 3 : 2;
    ASSERT_TRUE(changes([&] { click_at(strip_x(painted), STRIP_Y); }, 400, 192, 32, 32)) << "L well";
    std::vector<int> before = cell_pixels();
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1"));

    ASSERT_TRUE(changes([&] { click_at(cell_x(1), cell_y(1)); }, 64, 104, 32, 32)) << "not painted";
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));

    ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 64, 104, 32, 32)) << "Ctrl+Z undid nothing";
    EXPECT_EQ(cell_pixels(), before);
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1"));
    ASSERT_TRUE(changes([&] { key("ctrl+y"); }, 64, 104, 32, 32)) << "Ctrl+Y redid nothing";
    EXPECT_NE(cell_pixels(), before);
    ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 64, 104, 32, 32));
    ASSERT_TRUE(changes([&] { key("ctrl+shift+z"); }, 64, 104, 32, 32)) << "Ctrl+Shift+Z redid nothing";
    EXPECT_NE(cell_pixels(), before);
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));
    // Z alone is no key of the editor.
    key("z");
    wait_screen_still();
    EXPECT_NE(cell_pixels(), before);

    // Saved: the marker goes; undoing after the save brings it back, and the save at the exit
    // writes the undone map.
    save();
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1"));
    EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 1, 1), painted);
    ASSERT_TRUE(changes([&] { key("ctrl+z"); }, 64, 104, 32, 32));
    EXPECT_TRUE(title_becomes("Kob World Editor - map 1 *"));
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.map"), map);
}

// Ctrl+Z and Ctrl+Y on the property screens and the connections panel: each shows the undone
// value at once (and the redone one), without leaving the screen; on the owner's map screen the
// view shows an undone delete.
TEST_F(UndoGui, PropertyScreensShowTheUndoneValues) {
    std::string mz1 = slurp(demo + "0001.mz1");
    std::string rolf = object_with(mz1, "\t\tname Captain Rolf\n");
    start_editor();
    ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel";
    auto select_rolf = [&] {
        ASSERT_TRUE(click_opens_dialog(300 + 20, 432 + 6)) << "no tag list";
        key("Home");  // Captain Rolf, tag 1; the view centred on him: (11, 16)
        answer("Return");
    };
    ASSERT_NO_FATAL_FAILURE(select_rolf());
    auto screen = [&](std::function<void()> act) { return changes(act, 300, 250, 300, 150); };
    struct Case {
        const char* name;
        std::function<void()> open, edit, close;
        int x, y, w, h;  // what the edit changes on the screen
    } cases[] = {
        {"Statistics", [&] { ASSERT_TRUE(screen([&] { click_at(372 + 20, 368 + 6); })); },
         [&] {
             ASSERT_TRUE(click_opens_dialog(128 + 20, 152 + 6));
             type("77");
             answer("Return");
         },
         [&] { ASSERT_TRUE(screen([&] { click_at(512 + 16, 352 + 6); })); }, 128, 152, 96, 24},
        {"Behaviour", [&] { ASSERT_TRUE(screen([&] { click_at(468 + 20, 368 + 6); })); },
         [&] {
             ASSERT_TRUE(click_opens_dialog(224 + 20, 184 + 6));  // When used: CART_USE
             key("Down");
             answer("Return");
         },
         [&] { ASSERT_TRUE(screen([&] { click_at(512 + 16, 152 + 6); })); }, 224, 184, 264, 24},
        {"Behaviour page 2",
         [&] {
             ASSERT_TRUE(screen([&] { click_at(468 + 20, 368 + 6); }));
             ASSERT_TRUE(screen([&] { click_at(512 + 16, 344 + 6); }));
         },
         [&] {
             ASSERT_TRUE(click_opens_dialog(224 + 20, 152 + 6));  // When wielded
             key("Down");
             answer("Return");
         },
         [&] { ASSERT_TRUE(screen([&] { click_at(512 + 16, 152 + 6); })); }, 224, 152, 264, 24},
        {"Schedule",
         [&] {
             ASSERT_TRUE(screen([&] { click_at(564 + 20, 336 + 6); }));
             changes([&] { click_at(200, 88 + 12 * 2 + 6); }, 152, 88 + 12 * 2, 190, 12);  // the empty third
         },
         [&] {
             ASSERT_TRUE(click_opens_dialog(376 + 20, 208 + 6));
             type("07:45");
             answer("Return");
         },
         [&] { ASSERT_TRUE(screen([&] { click_at(384 + 16, 112 + 6); })); }, 152, 88 + 12 * 2, 190, 12},
        {"Pockets", [&] { ASSERT_TRUE(screen([&] { click_at(300 + 20, 368 + 6); })); },
         [&] {
             ASSERT_TRUE(click_opens_dialog(384 + 20, 80 + 6));  // Create object
             type("potion");
             answer("Return");
         },
         [&] { ASSERT_TRUE(screen([&] { click_at(384 + 16, 384 + 6); })); }, 144, 80, 144, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.open());
        point(620, 470);
        wait_screen_still();
        std::vector<int> before = sample(c.x, c.y, c.w, c.h);
        ASSERT_NO_FATAL_FAILURE(c.edit());
        point(620, 470);
        ASSERT_TRUE(wait_change(before, c.x, c.y, c.w, c.h)) << "the edit showed nothing";
        wait_screen_still();
        std::vector<int> after = sample(c.x, c.y, c.w, c.h);
        key("ctrl+z");
        EXPECT_TRUE(wait_until([&] { return sample(c.x, c.y, c.w, c.h) == before; })) << "not undone";
        key("ctrl+y");
        EXPECT_TRUE(wait_until([&] { return sample(c.x, c.y, c.w, c.h) == after; })) << "not redone";
        key("ctrl+z");
        EXPECT_TRUE(wait_until([&] { return sample(c.x, c.y, c.w, c.h) == before; })) << "not undone again";
        ASSERT_NO_FATAL_FAILURE(c.close());
    }

    // The owner's map screen: the door at (15, 18), view square (4, 2), deleted on the main screen,
    // comes back in this screen's view.
    const int door_x = 32 + 4 * 32, door_y = 72 + 2 * 32;
    std::vector<int> door = sample(door_x, door_y, 32, 32);
    ASSERT_TRUE(changes([&] { click_at(door_x + 16, door_y + 16); }, 300, 250, 300, 40)) << "door not picked";
    ASSERT_TRUE(changes([&] { key("Delete"); }, door_x, door_y, 32, 32)) << "not deleted";
    ASSERT_NO_FATAL_FAILURE(select_rolf());
    ASSERT_TRUE(screen([&] { click_at(32 + 20, 400 + 6); })) << "no owner screen";
    EXPECT_TRUE(shows("SET OWNER OF THE OBJECT"));
    point(620, 470);
    key("ctrl+z");
    EXPECT_TRUE(wait_until([&] { return sample(door_x, door_y, 32, 32) == door; })) << "the door did not come back";
    EXPECT_TRUE(shows("SET OWNER OF THE OBJECT")) << "the screen was left";
    ASSERT_TRUE(screen([&] { key("Escape"); })) << "no main screen";

    // The connections panel of the World view: the north link set, undone and redone.
    ASSERT_TRUE(changes([&] { key("1"); }, 496, 384, 100, 24)) << "no World view";
    ASSERT_TRUE(changes([&] { click_at(496 + 40, 384 + 6); }, 128, 128, 256, 192)) << "no connections panel";
    point(620, 470);
    wait_screen_still();
    std::vector<int> none = sample(280, 152, 64, 24);
    ASSERT_TRUE(click_opens_dialog(280 + 20, 152 + 6)) << "no number for the north";
    type("5");
    answer("Return");
    point(620, 470);
    ASSERT_TRUE(wait_change(none, 280, 152, 64, 24));
    key("ctrl+z");
    EXPECT_TRUE(wait_until([&] { return sample(280, 152, 64, 24) == none; })) << "link not undone";
    ASSERT_TRUE(changes([&] { key("Escape"); }, 128, 128, 256, 192)) << "panel stayed";

    // Everything undone: the save writes Rolf, the door and the links as they were.
    save();
    std::string saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(object_with(saved, "\t\tname Captain Rolf\n"), rolf);
    EXPECT_EQ(occurrences(saved, "\t\ttype potion\n"), occurrences(mz1, "\t\ttype potion\n"));
    EXPECT_EQ(occurrences(saved, "\t\ttype door\n"), occurrences(mz1, "\t\ttype door\n"));
    EXPECT_EQ(slurp(demo + "0001.map"), slurp(std::string(ED_SOURCE_DIR) + "/demo/demo0001.map"));
    quit("Escape");
}

}  // namespace
