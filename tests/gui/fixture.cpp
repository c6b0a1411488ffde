/*
 * Feeds a queue of scripted keys to Allegro's keyboard hooks and keeps the shared back buffer, so
 * dialogs run without a display. type() fills the queue; a blocking read first calls on_read, then
 * takes one key. Once the queue is empty, reads yield Esc and are counted, so a waiting dialog can
 * end and TearDown reports it. The state is at file level because the hooks are plain functions,
 * and SetUp ties it to the running test.
 */
#include "tests/gui/fixture.h"

#include <deque>

#include "media/gui/igui.h"
#include "media/media.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"

namespace gt {

namespace {
std::deque<int> script;
bool script_pending = false;
std::function<void()>* reader = nullptr;

int hook_keypressed() { return script_pending && !script.empty(); }
int hook_readkey() {
    if (reader && *reader) (*reader)();
    if (script.empty()) {
        Gui::overrun++;
        return kEsc;
    }
    int k = script.front();
    script.pop_front();
    return k;
}
}  // namespace

int Gui::overrun = 0;

int ch(char c) {
    int sc = 0;
    if (c >= 'a' && c <= 'z') sc = KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') sc = KEY_A + (c - 'A');
    if (c >= '0' && c <= '9') sc = KEY_0 + (c - '0');
    if (c == ' ') sc = KEY_SPACE;
    if (c == '-') sc = KEY_MINUS;
    // Scancode above, character in the low byte, as readkey returns them; characters not handled
    // above get scancode 0.
    return (sc << 8) | (unsigned char)c;
}
int scan(int scancode) { return scancode << 8; }
const int kEnter = (KEY_ENTER << 8) | 13;
const int kEsc = (KEY_ESC << 8) | 27;
const int kBackspace = (KEY_BACKSPACE << 8) | 8;
const int kTab = (KEY_TAB << 8) | 9;

void Gui::SetUp() {
    ASSERT_TRUE(edtest::allegro_start());
    edtest::use_depth(16);
    static bool hooked = false;
    // The hooks outlive a test, so they are installed once.
    if (!hooked) install_keyboard_hooks(hook_keypressed, hook_readkey);
    hooked = true;
    if (!swapscreen) swapscreen = create_bitmap(640, 480);
    clear_to_color(swapscreen, makecol(10, 20, 30));
    script.clear();
    script_pending = false;
    reader = &on_read;
    overrun = 0;
    mouse(0, 0, 0);
    IG_Init(128);
}

void Gui::TearDown() {
    IG_Term();
    reader = nullptr;
    script.clear();
    mouse(0, 0, 0);
    vash_reset_for_tests();
    EXPECT_EQ(overrun, 0) << "the code read more keys than were typed";
}

void Gui::type(const std::vector<int>& keys, bool pending) {
    script.assign(keys.begin(), keys.end());
    script_pending = pending;
}

int Gui::count(BITMAP* b, int x0, int y0, int w, int h, int c) {
    int n = 0;
    for (int j = y0; j < y0 + h; j++)
        for (int i = x0; i < x0 + w; i++) n += getpixel(b, i, j) == c;
    return n;
}

}  // namespace gt
