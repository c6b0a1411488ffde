// What the screen shows after an undo, in the real editor: in every mode, Ctrl+Z after a save
// that was cancelled (F2, Esc: the screen is rebuilt, or in the Lights mode left as it is), after
// a dialog and after a change of mode shows the map as it was before the change, pixel for pixel.
#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

struct Area {
    int x, y, w, h;
};

class RedrawGui : public EditorGui {
protected:
    // The area with the pointer out of the way, once the screen stands still.
    std::vector<int> look(const Area& a) {
        point(620, 470);
        wait_screen_still();
        return sample(a.x, a.y, a.w, a.h, 2);
    }
    // Ctrl+Z, then the area once the screen stands still.
    std::vector<int> undone(const Area& a) {
        key("ctrl+z");
        return look(a);
    }
    // F2, then Esc: the save is cancelled.
    void cancelled_save() {
        ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
        answer("Escape");
    }
    // The view's X read-out asks a number; Esc leaves it as it was.
    void cancelled_dialog() {
        ASSERT_TRUE(click_opens_dialog(24 + 20, 40 + 6)) << "no number dialog";
        answer("Escape");
    }
};

struct ModeCase {
    const char* name;
    const char* key;                 // the mode's key
    std::function<void()> prepare;   // once the mode is on screen, before the first look
    std::function<void()> change;    // one change the view shows
    Area area;                       // where the view shows it
    bool read_outs;                  // the mode has the view's read-outs (a number dialog)
    const char* other;               // another mode (the undo is made there)
};

TEST_F(RedrawGui, AnUndoShowsTheMapAsBeforeInEveryModeAfterASaveADialogAndAModeChange) {
    const Area view = {32, 72, 256, 256};
    const ModeCase cases[] = {
        {"Lights", "5", [this] { click_at(strip_x(1), STRIP_Y); },
         [this] { click_at(cell_x(3), cell_y(3)); }, view, true, "0"},
        {"Background", "2", [this] { click_at(strip_x(2), STRIP_Y); },
         [this] { click_at(cell_x(1), cell_y(1)); }, view, true, "3"},
        {"Roof", "4", [this] { click_at(strip_x(2), STRIP_Y); },
         [this] { click_at(cell_x(2), cell_y(5)); }, view, true, "5"},
        // The view moved to 10,10 shows the chest at 12,12: picked, it is the type that Insert
        // puts on the square under the pointer (15,15, empty).
        {"Sprites", "3",
         [this] {
             for (int i = 0; i < 10; i++) key("Right");
             for (int i = 0; i < 10; i++) key("Down");
             click_at(cell_x(2), cell_y(2));
         },
         [this] {
             point(cell_x(5), cell_y(5));
             key("Insert");
         },
         Area{32 + 32 * 5, 72 + 32 * 5, 32, 32}, true, "2"},
        // The brush paints once "Can Edit" is on.
        {"World view", "1", [this] { click_at(500 + 30, 256 + 6); },
         [this] { click_at(64 + 20, 64 + 20); }, Area{64, 64, 64, 64}, false, "1"},
    };
    start_editor();
    for (const ModeCase& m : cases) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(changes([&] { key(m.key); }, 0, 32, 640, 448)) << "mode not shown";
        m.prepare();
        std::vector<int> before = look(m.area);
        // The other mode's picture of the same squares, as it was.
        key(m.other);
        std::vector<int> other_before = look(m.area);
        key(m.key);
        ASSERT_EQ(look(m.area), before);

        // After a cancelled save.
        ASSERT_TRUE(changes([&] { m.change(); }, m.area.x, m.area.y, m.area.w, m.area.h)) << "no change";
        cancelled_save();
        EXPECT_EQ(undone(m.area), before) << "after F2, Esc";
        // After a dialog that changed nothing.
        if (m.read_outs) {
            ASSERT_TRUE(changes([&] { m.change(); }, m.area.x, m.area.y, m.area.w, m.area.h));
            cancelled_dialog();
            EXPECT_EQ(undone(m.area), before) << "after a dialog";
        }
        // Undone in another mode, which then shows the map as it was, and so does this mode.
        ASSERT_TRUE(changes([&] { m.change(); }, m.area.x, m.area.y, m.area.w, m.area.h));
        key(m.other);
        EXPECT_EQ(undone(m.area), other_before) << "after a mode change";
        key(m.key);
        EXPECT_EQ(look(m.area), before) << "back in the mode";
    }
    quit("Escape");
}

}  // namespace
