#include "tests/editor_properties/fixture.h"

#include <cstring>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/properties.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/capture.h"
#include "tests/common/editor_project.h"
#include "tests/common/resources.h"
#include "world/object.h"
#include "world/world.h"

std::deque<int> PropertiesTest::confirms;
std::deque<std::string> PropertiesTest::picks;
std::deque<std::string> PropertiesTest::files;
std::vector<std::string> PropertiesTest::asked;

namespace {

const char* kResources =
    "SECTION: sprites\n"
    "grass grass.cel\n"
    "box box.cel\n"
    "SECTION: sequences\n"
    "quickname grass_s grass\n"
    "quickname box_s box\n"
    "SECTION: tiles\n"
    "name grass\n"
    "sequence grass_s\n"
    "SECTION: scripts\n"
    "scripts/a.pe\n"
    "SECTION: characters\n"
    "name chest\ndown box_s\nup box_s\nleft box_s\nright box_s\n"
    "name guard\ndown box_s\nup box_s\nleft box_s\nright box_s\n"
    "name coin\ndown box_s\nup box_s\nleft box_s\nright box_s\n"
    "name rock\ndown box_s\nup box_s\nleft box_s\nright box_s\nhp 12\nIfUsed opendoor\ndecorative\n";

// Functions in file order: wander (activity), opendoor, secret (private), Sleep (activity), greet.
const char* kScript =
    "function wander\n  activity\nend\n"
    "function opendoor\nend\n"
    "function secret\n  private\nend\n"
    "function Sleep\n  activity\nend\n"
    "function greet\nend\n";

std::deque<int> keys;
int overrun = 0;
int hook_keypressed() { return 0; }
int hook_readkey() {
    if (keys.empty()) {
        overrun++;
        return (KEY_ESC << 8) | 27;
    }
    int k = keys.front();
    keys.pop_front();
    return k;
}

int key_of(char c) {
    int sc = 0;
    if (c >= 'a' && c <= 'z') sc = KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') sc = KEY_A + (c - 'A');
    if (c >= '0' && c <= '9') sc = KEY_0 + (c - '0');
    if (c == ' ') sc = KEY_SPACE;
    if (c == ':') sc = KEY_COLON;
    if (c == '\n') return (KEY_ENTER << 8) | 13;
    if (c == '\b') return (KEY_BACKSPACE << 8) | 8;
    if (c == '-') sc = KEY_MINUS;
    return (sc << 8) | (unsigned char)c;
}

std::string joined(int last, const char* const* names) {
    std::string s;
    for (int i = 0; i <= last; i++) s += (i ? "," : "") + std::string(names[i]);
    return s;
}

int fake_confirm(int, int, const char* l1, const char* l2) {
    PropertiesTest::asked.push_back(std::string("confirm: ") + (l1 ? l1 : "") + " / " + (l2 ? l2 : ""));
    if (PropertiesTest::confirms.empty()) {
        ADD_FAILURE() << "unexpected confirmation: " << (l1 ? l1 : "");
        return 0;
    }
    int r = PropertiesTest::confirms.front();
    PropertiesTest::confirms.pop_front();
    return r;
}
void fake_notify(int, int, const char* l1, const char* l2) {
    PropertiesTest::asked.push_back(std::string("notify: ") + (l1 ? l1 : "") + " / " + (l2 ? l2 : ""));
}
void fake_pick(int, int, const char* prompt, int last, const char* const* names, int shown, char* name, int pw,
               int ph, InputPreviewFn preview) {
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(pw, 0);
    EXPECT_EQ(ph, 0);
    EXPECT_EQ(preview, nullptr);
    PropertiesTest::asked.push_back(std::string("pick: ") + prompt + " [" + name + "] " + joined(last, names));
    if (PropertiesTest::picks.empty()) {
        ADD_FAILURE() << "unexpected list: " << prompt;
        name[0] = 0;
        return;
    }
    std::string a = PropertiesTest::picks.front();
    PropertiesTest::picks.pop_front();
    strcpy(name, a.c_str());
}
void fake_file(int, int, const char* prompt, int size, char* name) {
    PropertiesTest::asked.push_back(std::string("file: ") + prompt + " [" + name + "]");
    EXPECT_GT(size, 128);  // room for a longer name than the slot keeps: it is refused, not cut
    if (PropertiesTest::files.empty()) {
        ADD_FAILURE() << "unexpected file selector";
        name[0] = 0;
        return;
    }
    snprintf(name, size, "%s", PropertiesTest::files.front().c_str());
    PropertiesTest::files.pop_front();
}

}  // namespace

void PropertiesTest::SetUp() {
    ASSERT_TRUE(edtest::allegro_start());
    ASSERT_TRUE(edtest::enter_project(scratch, "ed_props", "tst"));
    edtest::use_depth(16);
    static bool hooked = false;
    if (!hooked) install_keyboard_hooks(hook_keypressed, hook_readkey);
    hooked = true;
    keys.clear();
    overrun = 0;

    edtest::write_file("tst/resource.txt", kResources);
    edtest::write_file("tst/scripts/a.pe", kScript);
    edtest::write_file("tst/grass.cel", edtest::cel_picture(32, 32, 60));
    edtest::write_file("tst/box.cel", edtest::cel_picture(32, 32, 100));

    edtest::reset_editor_world();
    mapx = mapy = 0;
    VSW = VSH = 8;
    mapview_reset_for_tests();
    properties_reset_for_tests();
    prop_dialogs = {fake_confirm, fake_notify, fake_pick, fake_file};
    confirms.clear();
    picks.clear();
    files.clear();
    asked.clear();
    ASSERT_NO_FATAL_FAILURE(edtest::load_resources("resource.txt"));
    ASSERT_EQ(PEtot, 5);

    edtest::free_view_bitmaps();
    edtest::make_view_bitmaps();
    clear_to_color(swapscreen, makecol(10, 20, 30));
    darken_init(16);

    edtest::make_map(20, 20);
    IG_Init(128);
    focus = FOCUS_OBJECTS;
    edtest::clear_captured();
}

void PropertiesTest::TearDown() {
    IG_Term();
    edtest::free_view_bitmaps();
    objsel = nullptr;
    schsel = nullptr;
    properties_reset_for_tests();
    edtest::free_editor_world();
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    scratch.leave();
    EXPECT_EQ(overrun, 0) << "the code read more keys than were typed";
    EXPECT_TRUE(keys.empty()) << "keys left unread";
    EXPECT_TRUE(confirms.empty() && picks.empty() && files.empty()) << "dialog answers left unused";
}

OBJECT* PropertiesTest::put(const char* type, int sx, int sy) { return edtest::put(type, sx, sy); }

OBJECT* PropertiesTest::put_in(const char* type, OBJECT* container) { return edtest::put_in(type, container); }

void PropertiesTest::type(const std::string& text) {
    for (char c : text) keys.push_back(key_of(c));
}

bool PropertiesTest::click(int px, int py, int button) {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (!b || !(b->flags & IG_INUSE)) continue;
        if (px < b->x || px > b->x2 || py < b->y || py > b->y2) continue;
        IG_Callback fn = button == 1 ? b->left : button == 2 ? b->right : b->both;
        if (!fn) continue;
        x = px, y = py, z = button;
        fn();
        z = 0;
        return true;
    }
    return false;
}

std::string PropertiesTest::label_at(int px, int py) {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (b && (b->flags & IG_INUSE) && b->x == px && b->y == py) return b->label;
    }
    return "?";
}

int PropertiesTest::count(int x0, int y0, int w, int h, int c) {
    int n = 0;
    for (int j = y0; j < y0 + h; j++)
        for (int i = x0; i < x0 + w; i++) n += getpixel(swapscreen, i, j) == c;
    return n;
}
