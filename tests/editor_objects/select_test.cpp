// The selection in the Sprites mode, through the real toolkit: Shift with a click takes an object
// in or out, Shift and a drag select the objects of a rectangle; Delete, Ctrl+X and Ctrl+V, and Alt
// with the arrows work on the selected objects, with their contents.
#include <allegro.h>

#include <vector>

#include "edit/clip.h"
#include "edit/edit.h"
#include "edit/select.h"
#include "edit/undo.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "editor/selview.h"
#include "media/gui/igui.h"
#include "tests/editor_objects/fixture.h"
#include "world/object.h"
#include "world/world.h"

namespace {

class ObjectSelection : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        sel_reset();
        cb_reset();
        watch_undo();
        OB_GoFocal();
        ASSERT_EQ(focus, FOCUS_OBJECTS);
    }
    void TearDown() override {
        sel_reset();
        cb_reset();
        ObjectsTest::TearDown();
    }
    void press_key(int scancode, int shifts = 0) { EditorTest::key(scancode, shifts); }
    // Shift and the left button on view cell (c0, r0), let go over (c1, r1).
    void shift_drag(int c0, int r0, int c1, int r1) {
        press_key(KEY_F12);
        click(cell_x(c0), cell_y(r0), 1, KB_SHIFT_FLAG);
        if (c1 != c0 || r1 != r0) click(cell_x(c1), cell_y(r1), 1, KB_SHIFT_FLAG);
        hover(cell_x(c1), cell_y(r1));
        DOC_Step();
    }
};

TEST_F(ObjectSelection, ShiftClicksAndDragsSelectObjectsThatTheKeysThenChange) {
    OBJECT* a = put("barrel", 1, 1);
    OBJECT* b = put("barrel", 2, 1);
    OBJECT* c = put("chest", 5, 5);
    OB_AddContents(c);
    ASSERT_EQ(pocket(c).size(), 2u);
    OBJECT* far = put("box", 7, 7);
    DOC_Step();
    // A drag over 1,1 .. 2,2 takes the two barrels; a Shift click adds the chest, another the box,
    // and a third takes the box out again.
    shift_drag(1, 1, 2, 2);
    EXPECT_EQ(SEL_Objects(), (std::vector<OBJECT*>{a, b}));
    shift_drag(5, 5, 5, 5);
    shift_drag(7, 7, 7, 7);
    shift_drag(7, 7, 7, 7);
    EXPECT_EQ(SEL_Objects(), (std::vector<OBJECT*>{a, b, c}));
    EXPECT_EQ(objsel, nullptr) << "selecting picked no object";
    // Alt and an arrow: each of them a square down, the view stays.
    press_key(KEY_DOWN, KB_ALT_FLAG);
    DOC_Step();
    EXPECT_EQ(mapy, 0);
    EXPECT_EQ(a->y, 2);
    EXPECT_EQ(c->y, 6);
    EXPECT_EQ(pocket(c)[0]->y, 6);
    EXPECT_EQ(far->y, 7);
    // Ctrl+X: copied, then deleted with their contents; Ctrl+V and a click put copies back.
    const int before = live_objects();
    press_key(KEY_X, KB_CTRL_FLAG);
    DOC_Step();
    EXPECT_EQ(live_objects(), before - 5);
    EXPECT_FALSE(a->flags & IS_ON);
    press_key(KEY_V, KB_CTRL_FLAG);
    ASSERT_TRUE(SV_Previewing());
    click(cell_x(0), cell_y(0));
    DOC_Step();
    EXPECT_EQ(live_objects(), before);
    EXPECT_EQ(chain(0, 0).size(), 1u);   // the barrel that was on 1,2
    ASSERT_EQ(chain(4, 4).size(), 1u);
    EXPECT_EQ(pocket(chain(4, 4)[0]).size(), 2u);
    // The pasted objects are the selection now: Delete takes them; undone, they are back.
    press_key(KEY_DEL);
    DOC_Step();
    EXPECT_EQ(live_objects(), before - 5);
    press_key(KEY_Z, KB_CTRL_FLAG);
    EXPECT_EQ(live_objects(), before);
    // Without a selection, Delete deletes the object shown, as it did.
    press_key(KEY_D, KB_CTRL_FLAG);
    click(cell_x(7), cell_y(7));
    ASSERT_EQ(objsel, far);
    press_key(KEY_F12);
    press_key(KEY_DEL);
    EXPECT_FALSE(far->flags & IS_ON);
}

}  // namespace
