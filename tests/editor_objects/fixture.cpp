/*
 * Gives each test a freshly loaded small project, a 20 x 20 map and scripted keyboard input, then
 * offers helpers that read or alter the editor's global state directly. Keys pass from the test
 * into one file-wide queue, which the keyboard hooks drain whenever a dialog asks for a key.
 * Because that queue and the editor's globals outlive a test object, setup resets them before
 * every test and teardown releases what was built.
 */
#include "tests/editor_objects/fixture.h"

#include <cstring>
#include <deque>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/capture.h"
#include "tests/common/editor_project.h"
#include "tests/common/resources.h"
#include "tests/common/stops.h"
#include "world/object.h"
#include "world/world.h"

namespace {

std::deque<int> script;
int overrun = 0;
int hook_keypressed() { return 0; }
// An empty queue answers Esc instead of waiting, so a dialog that wants more keys than expected
// gets a cancel key rather than hanging; the overrun count makes the test fail in teardown.
int hook_readkey() {
    if (script.empty()) {
        overrun++;
        return ObjectsTest::kEsc;
    }
    int k = script.front();
    script.pop_front();
    return k;
}

// All four directions share one sequence. Lines in extra must each end with a newline, since the
// next template is appended straight after them.
std::string tmpl(const char* name, const char* seq, const char* extra = "") {
    std::string s = seq;
    return std::string("name ") + name + "\ndown " + s + "\nup " + s + "\nleft " + s + "\nright " + s +
           "\n" + extra;
}

std::string resources_text() {
    std::string t =
        "SECTION: sprites\n"
        "grass grass.cel\n"
        "box box.cel\n"
        "boxn boxn.cel\n"
        "big big.cel\n"
        "SECTION: sequences\n"
        "quickname grass_s grass\n"
        "quickname box_s box\n"
        "quickname boxn_s boxn\n"
        "quickname big_s big\n"
        "SECTION: tiles\n"
        "name grass\n"
        "sequence grass_s\n"
        "SECTION: characters\n";
    // Written out by hand because its up direction uses a different picture from the other three,
    // which tmpl cannot express.
    t += "name barrel\ndown box_s\nup boxn_s\nleft box_s\nright box_s\nhp 7\n";
    t += tmpl("box", "box_s") + tmpl("chest", "box_s", "container\ncontains box\ncontains barrel\n") +
         tmpl("coin", "box_s", "quantity 5\n") + tmpl("big", "big_s") + tmpl("rock", "box_s", "solid\n") +
         tmpl("marker", "box_s", "system\n") + tmpl("vase", "box_s", "decorative\n");
    return t;
}

}  // namespace

const int ObjectsTest::kEnter = (KEY_ENTER << 8) | 13;
const int ObjectsTest::kEsc = (KEY_ESC << 8) | 27;

// Packs the scan code above the character byte, as Allegro's readkey does. Both cases of a letter
// share a scan code, and characters not handled here get scan code 0.
int ObjectsTest::key(char c) {
    int sc = 0;
    if (c >= 'a' && c <= 'z') sc = KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') sc = KEY_A + (c - 'A');
    if (c >= '0' && c <= '9') sc = KEY_0 + (c - '0');
    if (c == '-') sc = KEY_MINUS;
    return (sc << 8) | (unsigned char)c;
}

void ObjectsTest::SetUp() {
    ASSERT_TRUE(edtest::allegro_start());
    edtest::use_depth(16);
    // The hooks stay installed for the whole process, so only the first test installs them.
    static bool hooked = false;
    if (!hooked) install_keyboard_hooks(hook_keypressed, hook_readkey);
    hooked = true;
    script.clear();
    overrun = 0;

    ASSERT_TRUE(edtest::enter_project(scratch, "ed_objects", "obj"));

    edtest::write_file("obj/resource.txt", resources_text());
    edtest::write_file("obj/grass.cel", edtest::cel_picture(32, 32, 20));
    edtest::write_file("obj/box.cel", edtest::cel_picture(32, 32, 60));
    edtest::write_file("obj/boxn.cel", edtest::cel_picture(32, 32, 90));
    // At 70 x 40 pixels this picture needs three 32-pixel cells across and two down.
    edtest::write_file("obj/big.cel", edtest::cel_picture(70, 40, 120));

    edtest::reset_editor_world();
    mapx = mapy = 0;
    VSW = VSH = 8;
    mapview_reset_for_tests();
    objects_reset_for_tests();
    ASSERT_NO_FATAL_FAILURE(edtest::load_resources("resource.txt"));

    edtest::make_view_bitmaps();
    clear_to_color(swapscreen, makecol(160, 160, 160));
    darken_init(16);
    IG_Init(256);

    edtest::make_map(20, 20);
    memset(&limbo, 0, sizeof limbo);
    limbo.flags = IS_ON;
    cutbag = &limbo;
    focus = FOCUS_NONE;
    dragflag = 0;
    ::x = ::y = 0;
    edtest::clear_captured();
}

void ObjectsTest::TearDown() {
    IG_Term();
    edtest::free_view_bitmaps();
    edtest::free_editor_world();
    script.clear();
    // Only reading too many keys fails here; typed keys left unread are dropped silently.
    EXPECT_EQ(overrun, 0) << "the code read more keys than were typed";
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    scratch.leave();
}

OBJECT* ObjectsTest::put(const char* type, int x, int y) { return edtest::put(type, x, y); }

OBJECT* ObjectsTest::put_in(const char* type, OBJECT* container) { return edtest::put_in(type, container); }

std::vector<OBJECT*> ObjectsTest::chain(int x, int y) const {
    std::vector<OBJECT*> v;
    for (OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next) v.push_back(o);
    return v;
}

std::vector<OBJECT*> ObjectsTest::pocket(const OBJECT* container) const {
    std::vector<OBJECT*> v;
    for (OBJECT* o = container->pocket; o; o = o->next) v.push_back(o);
    return v;
}

int ObjectsTest::live_objects() const {
    int n = 0;
    for (OBJLIST* l = MasterList; l; l = l->next) n += l->ptr && (l->ptr->flags & IS_ON);
    return n;
}

void ObjectsTest::set_tile(int x, int y, int t) { curmap->tiles[x + ytab[y]] = (uint16_t)t; }
int ObjectsTest::tile(int x, int y) const { return curmap->tiles[x + ytab[y]]; }

// Replaces keys still waiting rather than adding to them.
void ObjectsTest::type(const std::vector<int>& keys) { script.assign(keys.begin(), keys.end()); }

// Aims 5 pixels inside the cell's top left corner: cell (2, 3) gives x = 32 + 64 + 5 = 101 and y =
// 72 + 96 + 5 = 173.
void ObjectsTest::point_at(int c, int r) {
    ::x = 32 + 32 * c + 5;
    ::y = 72 + 32 * r + 5;
}

std::string ObjectsTest::log() const { return edtest::read_file(scratch.path + "/bootlog.txt"); }
