// The control table, hit testing and the dispatch step of the GUI toolkit.
#include <string>

#include "media/gui/igui.h"
#include "media/media.h"
#include "platform/bgui/bgui.h"
#include "tests/common/stops.h"
#include "tests/gui/fixture.h"

namespace {

// Log of the callbacks that ran, in order. The toolkit takes plain function pointers, so they can
// report only through a variable outside the tests. Each entry ends in a space, which the expected
// strings include.
std::string calls;
void a_left() { calls += "A.left "; }
void b_right() { calls += "B.right "; }
void b_both() { calls += "B.both "; }
void key_fn() { calls += "key "; }
void other_key() { calls += "other "; }
// A callback that removes the controls, its own included, while the dispatch step is still
// handling the click. The blue fill shows up whatever the toolkit draws afterwards.
void rebuild() {
    calls += "rebuild ";
    IG_KillAll();
    clear_to_color(swapscreen, makecol(0, 0, 255));
}

class Toolkit : public gt::Gui {
protected:
    void SetUp() override {
        Gui::SetUp();
        // The log outlives a test, so it is emptied before each one.
        calls.clear();
    }
    // A click with the library's mouse at (cx, cy): the toolkit's position is the library's, the
    // pixel under the pointer's tip.
    void click_at(int cx, int cy, int buttons) {
        // Nothing lets the button go after the step: it counts as held until the next call of
        // mouse.
        mouse(cx, cy, buttons);
        IG_Dispatch();
    }
};

TEST_F(Toolkit, ConstructorsFillTheFirstFreeSlotWithTheirGeometry) {
    int toggle = 0;
    struct Case {
        int index;
        signed char kind;
        unsigned char state;
        int w, h;
        bool repeat;
    } cases[] = {
        {IG_TextButton(594, 4, "Quit", a_left, nullptr, nullptr), IG_TEXT, IG_NORMAL, 40, 24, false},
        {IG_Tab(4, 4, "World view", a_left, nullptr, nullptr), IG_TAB, IG_TABUP, 88, 24, false},
        {IG_InputButton(24, 40, "X:    12", nullptr, nullptr, nullptr), IG_INPUT, IG_NORMAL, 72, 24, false},
        {IG_ToggleButton(8, 80, "Off", a_left, nullptr, nullptr, &toggle), IG_TOGGLE, IG_NONE, 32, 24, false},
        {IG_Region(16, 64, 256, 256, a_left, nullptr, nullptr), IG_REGION, IG_NONE, 256, 256, true},
    };
    for (int i = 0; i < 5; i++) {
        const Case& c = cases[i];
        ASSERT_EQ(c.index, i);
        IG_BUTTON* b = IG_Control(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kind, c.kind) << i;
        EXPECT_EQ(b->state, c.state) << i;
        EXPECT_EQ(b->w, c.w) << i;
        EXPECT_EQ(b->h, c.h) << i;
        // The far edges are x + w and y + h and belong to the control, so a width of 40 covers 41
        // columns. The hit tests and the pixel counts further down rely on this.
        EXPECT_EQ(b->x2, b->x + c.w) << i;
        EXPECT_EQ(b->y2, b->y + c.h) << i;
        EXPECT_EQ((b->flags & IG_REPEAT) != 0, c.repeat) << i;
    }
    EXPECT_STREQ(IG_Control(1)->alt, "World view");
    EXPECT_EQ(IG_Control(3)->toggle, &toggle);
    // Callback order of the constructors: left, both, right.
    int r = IG_TextButton(0, 0, "x", a_left, b_both, b_right);
    // The three callbacks share one type, so swapping two of them would compile without complaint;
    // they are compared one by one here.
    EXPECT_EQ(IG_Control(r)->left, &a_left);
    EXPECT_EQ(IG_Control(r)->both, &b_both);
    EXPECT_EQ(IG_Control(r)->right, &b_right);
}

TEST_F(Toolkit, AFullTableRefusesControlsAndKillAllEmptiesIt) {
    for (int i = 0; i < 128; i++) ASSERT_EQ(IG_TextButton(0, 0, "b", a_left, nullptr, nullptr), i);
    // The last slot is kept to show that a refused control does not overwrite it.
    IG_BUTTON before = *IG_Control(127);
    EXPECT_EQ(IG_TextButton(300, 300, "the 129th", a_left, nullptr, nullptr), -1);
    EXPECT_EQ(IG_Region(300, 300, 5, 5, a_left, nullptr, nullptr), -1);
    EXPECT_EQ(memcmp(&before, IG_Control(127), sizeof before), 0);

    IG_AddKey(KEY_A, key_fn);
    // Cleared by hand, so that the 1 found below comes from IG_KillAll.
    didkill = 0;
    IG_KillAll();
    EXPECT_EQ(didkill, 1);
    EXPECT_EQ(IG_Control(0), nullptr);
    EXPECT_EQ(IG_Tab(1, 1, "t", a_left, nullptr, nullptr), 0);
    // The key is marked as pending because the dispatch step must see it waiting; the binding made
    // above would otherwise have had no chance to run.
    type({gt::ch('a')}, true);
    IG_Dispatch();
    EXPECT_EQ(calls, "") << "key bindings go with the controls";
}

// The search goes through the table in order and passes over a control that has no callback for
// the buttons held. With both controls under the pointer, left reaches A, while right and both
// fall through to B.
TEST_F(Toolkit, ClicksGoToTheFirstControlWithACallbackForTheButtons) {
    // A: a text button 40 x 24 at (100, 100) with only a left callback; B: a region behind it.
    struct Case {
        int x, y, buttons;
        const char* want;
    } cases[] = {
        {100, 100, 1, "A.left "},  // top-left corner
        {140, 124, 1, "A.left "},  // bottom-right corner, inclusive
        {141, 124, 1, ""},         // just outside A, inside B which has no left callback
        {120, 110, 2, "B.right "}, // A has no right callback: falls through to B
        {120, 110, 3, "B.both "},
        {120, 110, 4, ""},         // middle button: no control has a callback for it
        {195, 110, 2, "B.right "},
        {196, 110, 2, ""},         // outside both
    };
    for (const Case& c : cases) {
        // The controls are made anew for each case, because a region stays selected after its
        // click and would spoil the next check.
        IG_KillAll();
        calls.clear();
        int a = IG_TextButton(100, 100, "AAAA", a_left, nullptr, nullptr);
        // B spans 90 to 195 across, edge included: a click at 195 still hits it and one at 196
        // does not.
        int b = IG_Region(90, 90, 105, 100, nullptr, b_both, b_right);
        click_at(c.x, c.y, c.buttons);
        EXPECT_EQ(calls, c.want) << c.x << "," << c.y << " buttons " << c.buttons;
        EXPECT_EQ(IG_Control(a)->state, IG_NORMAL);
        // A region keeps IG_SELECTED once its callback has run, whereas the text button is back to
        // IG_NORMAL after the step.
        EXPECT_EQ(IG_Control(b)->state, std::string(c.want) == "B.right " || std::string(c.want) == "B.both " ? IG_SELECTED : IG_NONE);
        EXPECT_EQ(z, c.buttons) << "the mouse is read again after the click";
    }
}

TEST_F(Toolkit, ATabStaysSunkAfterItsClickATextButtonRisesAgain) {
    int tab = IG_Tab(4, 4, "Background", a_left, nullptr, nullptr);
    int button = IG_TextButton(200, 4, "Quit", a_left, nullptr, nullptr);
    // Raised boxes are light at the top-left corner, sunk ones dark.
    EXPECT_EQ(pixel(4, 4), bgui_light);
    click_at(10, 10, 1);
    EXPECT_EQ(IG_Control(tab)->state, IG_SELECTED);
    EXPECT_EQ(pixel(4, 4), bgui_dark);
    click_at(210, 10, 1);
    EXPECT_EQ(IG_Control(button)->state, IG_NORMAL);
    EXPECT_EQ(pixel(200, 4), bgui_light);
    EXPECT_EQ(calls, "A.left A.left ");
    // These two calls change the look without a click: the tab is drawn raised again and the text
    // button sunk.
    IG_ResetFocus(tab);
    EXPECT_EQ(pixel(4, 4), bgui_light);
    IG_SetFocus(button);
    EXPECT_EQ(pixel(200, 4), bgui_dark);
}

// Buttons a control has no callback for leave it as it was: a tab is not drawn sunk (two tabs
// would look selected), a toggle does not flip, and nothing is drawn.
TEST_F(Toolkit, ButtonsWithoutACallbackLeaveTheControlUntouched) {
    struct Case {
        int buttons;
        const char* what;
    } cases[] = {{4, "middle"}, {5, "left and middle"}, {2, "right"}, {3, "both"}};
    int value = 0;   // the toggle's, outliving the loop: the last controls stay in the table
    for (const Case& c : cases) {
        IG_KillAll();
        clear_to_color(swapscreen, makecol(0, 0, 255));
        // The controls are new in each round but the variable is not, so it is reset before the
        // toggle is drawn from it.
        value = 0;
        int tab = IG_Tab(4, 4, "Background", a_left, nullptr, nullptr);
        int toggle = IG_ToggleButton(4, 100, "Normal View", a_left, nullptr, nullptr, &value);
        int button = IG_TextButton(4, 200, "Quit", a_left, nullptr, nullptr);
        // Taken after the three controls have drawn themselves, so that a later difference can
        // come only from the clicks.
        BITMAP* before = create_bitmap(swapscreen->w, swapscreen->h);
        blit(swapscreen, before, 0, 0, 0, 0, swapscreen->w, swapscreen->h);
        // The rows hit one control each: the tab covers 4 to 28, the toggle 100 to 124 and the
        // text button 200 to 224.
        for (int cy : {10, 110, 210}) click_at(10, cy, c.buttons);
        EXPECT_EQ(calls, "") << c.what;
        EXPECT_EQ(IG_Control(tab)->state, IG_TABUP) << c.what;
        EXPECT_EQ(value, 0) << c.what;
        EXPECT_EQ(IG_Control(toggle)->state, IG_NONE) << c.what;
        EXPECT_EQ(IG_Control(button)->state, IG_NORMAL) << c.what;
        int differ = 0;
        for (int py = 0; py < swapscreen->h; py++)
            for (int px = 0; px < swapscreen->w; px++) differ += getpixel(before, px, py) != pixel(px, py);
        EXPECT_EQ(differ, 0) << c.what << ": pixels drawn";
        destroy_bitmap(before);
    }
    // The left button still works on all three.
    for (int cy : {10, 110, 210}) click_at(10, cy, 1);
    // The controls of the last round are still in the table, and its toggle goes from 0 to 1.
    EXPECT_EQ(calls, "A.left A.left A.left ");
    EXPECT_EQ(value, 1);
}

TEST_F(Toolkit, AKeyBindingTakesTheStepAndDropsTheClick) {
    IG_TextButton(100, 100, "AAAA", a_left, nullptr, nullptr);
    IG_AddKey(KEY_F2, nullptr);   // a binding without a function is passed over
    // The first binding that has a function wins: key_fn runs, and other_key, bound to the same
    // key later, does not. The click made in the same step is lost.
    IG_AddKey(KEY_F2, key_fn);
    IG_AddKey(KEY_F2, other_key);
    type({gt::scan(KEY_F2)}, true);
    click_at(110, 110, 1);
    EXPECT_EQ(calls, "key ");
    // A key nobody bound is read and forgotten; the click of the step goes ahead.
    calls.clear();
    type({gt::ch('q')}, true);
    click_at(110, 110, 1);
    EXPECT_EQ(calls, "A.left ");
}

TEST_F(Toolkit, AFullKeyTableRefusesFurtherBindings) {
    // Fills the 128 places of the key table; the same key may be bound repeatedly. The binding of
    // B that follows finds no room, so pressing b calls nothing.
    for (int i = 0; i < 128; i++) IG_AddKey(KEY_A, key_fn);
    IG_AddKey(KEY_B, other_key);
    type({gt::ch('b')}, true);
    IG_Dispatch();
    EXPECT_EQ(calls, "");
}

TEST_F(Toolkit, ACallbackThatRebuildsTheScreenIsNotFollowedByARedraw) {
    int blue = makecol(0, 0, 255);
    IG_TextButton(100, 100, "AAAA", rebuild, nullptr, nullptr);
    click_at(110, 110, 1);
    EXPECT_EQ(calls, "rebuild ");
    // The button covered 41 x 25 pixels with its edges included. All of them must still be blue:
    // raising the button after the callback would draw a control that has been removed.
    EXPECT_EQ(count(swapscreen, 100, 100, 41, 25, blue), 41 * 25);
    EXPECT_EQ(IG_Control(0), nullptr);
}

TEST_F(Toolkit, NoClickIsTakenOnceRunningIsCleared) {
    IG_TextButton(100, 100, "AAAA", a_left, nullptr, nullptr);
    running = 0;
    // The counter goes down by one in each step even when running is 0: 2 becomes 1, the next step
    // makes it 0, and the last one must not take it below that.
    dragflag = 2;
    click_at(110, 110, 1);
    EXPECT_EQ(calls, "");
    EXPECT_EQ(dragflag, 1);
    IG_Dispatch();
    IG_Dispatch();
    EXPECT_EQ(dragflag, 0);
}

TEST_F(Toolkit, ToggleButtonsFlipTheirValueAndShowTheMatchingText) {
    int white = makecol(255, 255, 255);
    // Whatever is not zero counts as on: 7 shows the second text and flips to 0, and the next
    // click makes it 1, not 7 again.
    int value = 7;
    int t = IG_ToggleButton(100, 100, "IIII", a_left, nullptr, nullptr, &value);
    // The new text is drawn at once, which is why the count taken before the first click can serve
    // as the measure for "MMMM".
    IG_SetInText(t, "MMMMMMMM");  // cut to the label's 4 characters
    EXPECT_STREQ(IG_Control(t)->alt, "MMMM");
    // The text begins 4 pixels to the right of the corner and 8 below it; four characters of 8 x 8
    // make the rectangle 32 x 8.
    int lit_alt = count(swapscreen, 104, 108, 32, 8, white);
    click_at(110, 110, 1);
    EXPECT_EQ(value, 0);
    int lit_label = count(swapscreen, 104, 108, 32, 8, white);
    EXPECT_LT(lit_label, lit_alt);  // "IIII" has fewer pixels than "MMMM"
    click_at(110, 110, 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(count(swapscreen, 104, 108, 32, 8, white), lit_alt);
    EXPECT_EQ(calls, "A.left A.left ");
}

TEST_F(Toolkit, AToggleButtonWithoutItsValueIsAProgrammingFault) {
    edtest::throw_stops();
    // The constructor draws the button straight away and needs the value to choose a text, so the
    // fault is raised on creation and not at the first click. The label is passed along as the
    // detail, to tell which button it was.
    edtest::Stop s = edtest::stop_of(
        [] { IG_ToggleButton(0, 0, "Lights", a_left, nullptr, nullptr, nullptr); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.message, "draw_button: Toggle Button has a NULL toggle pointer!");
    EXPECT_EQ(s.detail, "Lights");
}

TEST_F(Toolkit, TextsAreCutToTheCreationLengthAndBadIndexesIgnored) {
    int b = IG_TextButton(10, 10, "ABC", a_left, nullptr, nullptr);
    // The length given at creation is the limit: "ABCDEF" is cut to "ABC", while a shorter text is
    // taken as it is.
    IG_UpdateText(b, "ABCDEF");
    EXPECT_STREQ(IG_Control(b)->label, "ABC");
    IG_UpdateText(b, "Z");
    EXPECT_STREQ(IG_Control(b)->label, "Z");
    // One index below the table, one free slot, the first index past the end and one far beyond.
    // The calls must return without effect.
    for (int bad : {-1, 5, 128, 1000}) {
        IG_UpdateText(bad, "x");
        IG_SetInText(bad, "x");
        IG_SetFocus(bad);
        IG_ResetFocus(bad);
    }
    EXPECT_EQ(IG_Control(5), nullptr);
    // A label is cut to 255 characters on creation, and len holds the cut length.
    std::string longer(300, 'L');
    int l = IG_TextButton(0, 40, longer.c_str(), a_left, nullptr, nullptr);
    EXPECT_EQ(IG_Control(l)->len, 255);
    EXPECT_EQ(std::string(IG_Control(l)->label), std::string(255, 'L'));
}

TEST_F(Toolkit, InputButtonsWithoutCallbacksAreGreyReadOuts) {
    int white = makecol(255, 255, 255), grey = makecol(128, 128, 128);
    // The two differ in having a callback or not, and that decides the text colour: white for a
    // button that can be clicked, grey for one that merely shows a value.
    IG_InputButton(10, 10, "X:    12", a_left, nullptr, nullptr);
    IG_InputButton(10, 50, "Y:    34", nullptr, nullptr, nullptr);
    EXPECT_GT(count(swapscreen, 14, 18, 64, 8, white), 20);
    EXPECT_EQ(count(swapscreen, 14, 18, 64, 8, grey), 0);
    EXPECT_GT(count(swapscreen, 14, 58, 64, 8, grey), 20);
    EXPECT_EQ(count(swapscreen, 14, 58, 64, 8, white), 0);
}

TEST_F(Toolkit, AButtonHeldTooLongTimesOutAndTheClickStillCounts) {
    IG_TextButton(100, 100, "AAAA", a_left, nullptr, nullptr);
    testing::internal::CaptureStderr();
    // The step waits for the release, gives up with a message on the error stream and still runs
    // the callback. The message is compared in full, so a change of its wording fails here.
    click_at(110, 110, 1);  // no mouse driver: the button stays held
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Kob GUI: Timed out waiting for mouse to respond (gui/igui line 564)\n"
              "Mouse says 1\n");
    EXPECT_EQ(calls, "A.left ");
    // A region repeats: no waiting at all.
    IG_KillAll();
    // Regions carry IG_REPEAT, so a held button is meant to act again in the next step. Waiting
    // for its release would prevent that.
    IG_Region(0, 0, 50, 50, a_left, nullptr, nullptr);
    testing::internal::CaptureStderr();
    click_at(10, 10, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Toolkit, InitSetsTheStartingState) {
    // The values are read right after the fixture's set-up, before a control exists or a step has
    // run.
    EXPECT_EQ(running, 1);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(getcolor(), VHG_BLACK);
    EXPECT_EQ(IG_Size(), 128);
    EXPECT_EQ(VHG_DARKRED, makecol(160, 0, 0));
    EXPECT_EQ(bgui_face, makecol(160, 160, 160));
    IG_Term();
    EXPECT_EQ(running, 0);
    EXPECT_EQ(IG_Size(), 0);
    // Started again with the same size, so that the test ends with the toolkit running as it was
    // at the beginning.
    IG_Init(128);
}

TEST_F(Toolkit, CMPSortsNamesInByteOrder) {
    const char* names[] = {"banana", "APPLE", "Cherry", "apple"};
    // qsort hands CMP pointers to the array's elements, that is, pointers to the string pointers.
    // Capitals come before small letters in byte order: A is 65, C 67, a 97 and b 98.
    qsort(names, 4, sizeof names[0], CMP);
    EXPECT_STREQ(names[0], "APPLE");
    EXPECT_STREQ(names[1], "Cherry");
    EXPECT_STREQ(names[2], "apple");
    EXPECT_STREQ(names[3], "banana");
}

}  // namespace
