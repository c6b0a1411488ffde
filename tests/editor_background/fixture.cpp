/*
 * Feeds the editor's toolkit with keys, clicks and alert answers from file-level queues and
 * records the alerts it shows. A test queues dialog keys and answers first and then makes one
 * dispatch step, because the dialogs the step opens read the queues before it returns. When a
 * queue runs dry the reply is a cancelling one and is counted, so a forgotten input shows up as a
 * failed check in TearDown. SetUp empties the queues, since they outlive the fixture object of a
 * single test.
 */
#include "tests/editor_background/fixture.h"

#include <deque>
#include <ostream>

#include "editor/background.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "tests/common/files.h"
#include "world/world.h"

namespace {

std::deque<int> script;
int waiting_scan = 0;  // a key IG_Dispatch finds waiting
int overrun = 0;       // keys read after the script ran out

// Queued script keys are not reported as pressed, so a dispatch step leaves them for the dialog it
// opens.
int hook_keypressed() { return waiting_scan != 0; }
int hook_readkey() {
    if (waiting_scan) {
        // The scan code goes into the high byte with no character below it: 5 is read as 0x500.
        // Clearing it delivers the key once.
        int k = waiting_scan << 8;
        waiting_scan = 0;
        return k;
    }
    if (script.empty()) {
        overrun++;
        return kEsc;
    }
    int k = script.front();
    script.pop_front();
    return k;
}

std::vector<Alert> shown;
std::deque<bool> answers;
int unanswered = 0;

}  // namespace

// The dialog kit's alert box, replaced at link time: recorded and answered from the list (an alert
// nobody expected is answered with its last button, as Esc would).
extern "C" int __wrap__Z10bgui_alertPKcS0_S0_S0_S0_ii(const char* title, const char* line1,
                                                     const char* line2, const char*,
                                                     const char* b2, int, int) {
    // Building a std::string from a null pointer is undefined, so absent texts are stored as
    // empty, which equals the default second line of confirm() and notice().
    shown.push_back({title ? title : "", line1 ? line1 : "", line2 ? line2 : ""});
    if (answers.empty()) {
        unanswered++;
        return b2 ? 2 : 1;
    }
    bool yes = answers.front();
    answers.pop_front();
    return yes ? 1 : 2;
}

const int kEnter = (KEY_ENTER << 8) | 13;
const int kEsc = (KEY_ESC << 8) | 27;

// Takes digits and lower-case letters only, and relies on consecutive scan codes: '7' gives KEY_0
// + 7 in the high byte and 55 in the low one.
int key_of(char c) {
    int sc = c >= '0' && c <= '9' ? KEY_0 + (c - '0') : KEY_A + (c - 'a');
    return (sc << 8) | (unsigned char)c;
}

std::ostream& operator<<(std::ostream& os, const Alert& a) {
    return os << a.title << " [" << a.line1 << "] [" << a.line2 << "]";
}

Alert confirm(const char* line1, const char* line2) { return {"Confirm:", line1, line2}; }
Alert notice(const char* line1, const char* line2) { return {"Alert:", line1, line2}; }

void BackgroundTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(MapViewTest::SetUp());
    static bool hooked = false;
    if (!hooked) install_keyboard_hooks(hook_keypressed, hook_readkey);
    hooked = true;
    script.clear();
    waiting_scan = 0;
    overrun = 0;
    shown.clear();
    answers.clear();
    unanswered = 0;
    mouse_x = mouse_y = mouse_b = 0;
    key_shifts = 0;
    IG_Init(128);
    focus = FOCUS_NONE;
    EdUpdateFunc = nullptr;
    mapnumber = 1;
    bg_reset_for_tests();
    srand(1);
}

void BackgroundTest::TearDown() {
    IG_Term();
    mouse_x = mouse_y = mouse_b = 0;
    key_shifts = 0;
    // These checks come before the queues are cleared and do not return on failure, so the base
    // TearDown still runs.
    EXPECT_TRUE(script.empty()) << "keys typed but never read";
    EXPECT_EQ(overrun, 0) << "a dialog read more keys than were typed";
    EXPECT_TRUE(answers.empty()) << "alerts expected but never shown";
    EXPECT_EQ(unanswered, 0) << "an alert nobody expected";
    script.clear();
    answers.clear();
    MapViewTest::TearDown();
}

void BackgroundTest::reload(int tiles, int w, int h) {
    std::string extra;
    for (int i = 3; i < tiles; i++) extra += "name t" + std::to_string(i) + "\nsequence sand_s\n";
    std::string text = kViewResources;
    // The extra tiles must land before the roof section to count as floor tiles: 30 tiles add t3
    // to t29. If the marker were not found, insert would throw.
    text.insert(text.find("SECTION: rooftiles"), extra);
    edtest::write_file("tst/resource.txt", text);
    ASSERT_NO_FATAL_FAILURE(load_at(16, w, h));
    ASSERT_EQ(TItot, tiles);
    IG_Term();
    IG_Init(128);
    focus = FOCUS_NONE;
}

int BackgroundTest::control(const std::string& label, int n) {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (!b || !(b->flags & IG_INUSE) || b->kind == IG_REGION) continue;
        // A toggle is found by the text it shows at the moment, so its label changes once its
        // variable is nonzero.
        const char* text = b->kind == IG_TOGGLE && b->toggle && *b->toggle ? b->alt : b->label;
        // The count drops only on a match: with n = 1 the first match is passed over and the
        // second returned.
        if (label == text && n-- == 0) return i;
    }
    return -1;
}

void BackgroundTest::click(int px, int py, int buttons, int shifts) {
    mouse_x = px + 4;
    mouse_y = py + 4;
    mouse_b = buttons;
    key_shifts = shifts;
    // The step reads the buttons first; the hook then lets them go, so that the control's wait
    // for the release and the dialogs the callback opens see them up.
    waiting_scan = 0;
    struct Release {
        static int keypressed() {
            mouse_b = 0;
            return 0;
        }
    };
    install_keyboard_hooks(Release::keypressed, hook_readkey);
    IG_Dispatch();
    // Without the usual hooks back in place, a later key() would have its scan code ignored.
    install_keyboard_hooks(hook_keypressed, hook_readkey);
    mouse_b = 0;
    key_shifts = 0;
}

void BackgroundTest::press(const std::string& label, int buttons, int n) {
    int i = control(label, n);
    ASSERT_GE(i, 0) << "no control \"" << label << "\"";
    IG_BUTTON* b = IG_Control(i);
    click(b->x + 2, b->y + 2, buttons);
}

void BackgroundTest::key(int scancode) {
    mouse_b = 0;
    waiting_scan = scancode;
    IG_Dispatch();
    waiting_scan = 0;
}

// Replaces what was queued, so keys left from an earlier call are dropped without failing
// TearDown.
void BackgroundTest::type(const std::vector<int>& keys) { script.assign(keys.begin(), keys.end()); }

void BackgroundTest::answer(const std::vector<bool>& yes) { answers.assign(yes.begin(), yes.end()); }

std::vector<Alert> BackgroundTest::alerts() {
    std::vector<Alert> a = shown;
    shown.clear();
    return a;
}

int BackgroundTest::tile(int x, int y) const { return curmap->tiles[x + y * curmap->width]; }

void BackgroundTest::fill_map(int t) {
    for (int i = 0; i < curmap->width * curmap->height; i++) curmap->tiles[i] = (uint16_t)t;
}
