/*
 * Drives the real toolkit one dispatch at a time from faked input held in file-level state: a
 * waiting key, a queue of dialog keys and the mouse words. The tests set these through the
 * fixture's methods, and the two keyboard hooks hand the keys on when the library asks. Setup
 * clears the state for each test, and teardown fails a test that leaves queued keys unread.
 */
#include "tests/editor_roof/modes_fixture.h"

#include <deque>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "tests/common/files.h"

namespace {

std::deque<int> script;
int waiting_scan = 0;   // a key IG_Dispatch finds waiting

int hook_keypressed() { return waiting_scan != 0; }
int hook_readkey() {
    // The waiting key goes first and is used up by one read, so a dialog it opens reads on from
    // the script. Its low byte is 0: only the scan code is passed.
    if (waiting_scan) {
        int k = waiting_scan << 8;
        waiting_scan = 0;
        return k;
    }
    // An exhausted script answers Escape, so a dialog that reads too often gets a key instead of
    // blocking.
    if (script.empty()) return kEscKey;
    int k = script.front();
    script.pop_front();
    return k;
}

// Inserts `extra` just before the line that starts the next section after `section`.
std::string add_to(std::string text, const std::string& section, const std::string& extra) {
    size_t at = text.find(section);
    if (at == std::string::npos) return text;
    size_t next = text.find("SECTION:", at + section.size());
    // The last section has no successor, so the text is added at the very end.
    if (next == std::string::npos) next = text.size();
    return text.insert(next, extra);
}

}  // namespace

const int kEnterKey = (KEY_ENTER << 8) | 13;
const int kEscKey = (KEY_ESC << 8) | 27;

// Takes digits and lower-case letters only: 'c' gives scan code KEY_A + 2 with 99 in the low byte.
int key_of(char c) {
    int sc = c >= '0' && c <= '9' ? KEY_0 + (c - '0') : KEY_A + (c - 'a');
    return (sc << 8) | (unsigned char)c;
}

void ModeTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(MapViewTest::SetUp());
    static bool hooked = false;
    if (!hooked) install_keyboard_hooks(hook_keypressed, hook_readkey);
    hooked = true;
    script.clear();
    waiting_scan = 0;
    mouse_x = mouse_y = mouse_b = 0;
    IG_Init(128);
    focus = FOCUS_NONE;
    EdUpdateFunc = nullptr;
    L_bgtile = 0;
    mapnumber = 1;
}

void ModeTest::TearDown() {
    IG_Term();
    mouse_x = mouse_y = mouse_b = 0;
    EXPECT_TRUE(script.empty()) << "keys typed but never read";
    script.clear();
    MapViewTest::TearDown();
}

void ModeTest::reload(const std::string& rooftiles, const std::string& lightmaps, const std::string& characters,
                      int w, int h) {
    std::string text = kViewResources;
    text = add_to(text, "SECTION: rooftiles\n", rooftiles);
    text = add_to(text, "SECTION: lightmaps\n", lightmaps);
    text += characters;
    edtest::write_file("tst/resource.txt", text);
    ASSERT_NO_FATAL_FAILURE(load_at(16, w, h));
    // Restarting the toolkit drops the old controls, so a test must open its mode again after a
    // reload.
    IG_Term();
    IG_Init(128);
    focus = FOCUS_NONE;
}

int ModeTest::control(const std::string& label, int n) {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (!b || !(b->flags & IG_INUSE) || b->kind == IG_REGION) continue;
        const char* shown = b->kind == IG_TOGGLE && b->toggle && *b->toggle ? b->alt : b->label;
        // n counts down only on a matching label, so n = 1 skips the first match and returns the
        // second.
        if (label == shown && n-- == 0) return i;
    }
    return -1;
}

void ModeTest::click(int px, int py, int buttons) {
    // The controls under the pointer repeat for this step: no wait for a release.
    std::vector<int> made;
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (b && (b->flags & IG_INUSE) && !(b->flags & IG_REPEAT) && px >= b->x && px <= b->x2 && py >= b->y &&
            py <= b->y2) {
            b->flags |= IG_REPEAT;
            made.push_back(i);
        }
    }
    mouse_x = px + 4;
    mouse_y = py + 4;
    mouse_b = buttons;
    IG_Dispatch();
    mouse_b = 0;
    // Only flags set here are cleared, and each control is looked up again because the click may
    // have removed it.
    for (int i : made) {
        IG_BUTTON* b = IG_Control(i);
        if (b && (b->flags & IG_INUSE)) b->flags &= ~IG_REPEAT;
    }
}

void ModeTest::press(const std::string& label, int buttons, int n) {
    int i = control(label, n);
    ASSERT_GE(i, 0) << "no control \"" << label << "\"";
    IG_BUTTON* b = IG_Control(i);
    click(b->x + 2, b->y + 2, buttons);
}

void ModeTest::key(int scancode) {
    mouse_b = 0;
    waiting_scan = scancode;
    IG_Dispatch();
    // Drops a key the dispatch left unread, so it can't leak into the next step.
    waiting_scan = 0;
}

void ModeTest::type(const std::vector<int>& keys) { script.assign(keys.begin(), keys.end()); }

int ModeTest::keys_left() const { return (int)script.size(); }
