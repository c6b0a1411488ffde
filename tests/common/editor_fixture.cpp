/*
 * Drives the real editor from gtest without a display. SetUp installs the keyboard hooks and
 * clears the scripts; a test then makes a project with make_project or copy_demo, loads it with
 * load_at, load_map or reload_with, and steps the toolkit through IG_Dispatch. Keys, alert answers
 * and dialog answers wait in queues at file or class scope, because the hooks and dialog functions
 * that take from them are plain functions with no fixture at hand. TearDown frees the world, puts
 * HOME and the console back, and only then fails the test for script entries left over or missing.
 */
#include "tests/common/editor_fixture.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "compiler/compiler.h"
#include "editor/background.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "editor/properties.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/capture.h"
#include "tests/common/resources.h"
#include "tests/common/stops.h"
#include "world/object.h"
#include "world/world.h"

namespace edtest {

// Static so that the scripted_* functions, installed as plain function pointers, can reach them.
// SetUp empties them, so nothing carries over from one test to the next.
std::deque<int> EditorTest::confirms;
std::deque<std::string> EditorTest::picks;
std::deque<std::string> EditorTest::files;
std::vector<std::string> EditorTest::asked;

namespace {

constexpr int kControls = 256;  // the toolkit's table

// ---------------------------------------------------------------- the keyboard hooks

std::deque<int> script;           // keys typed for readkey
int waiting_scan = 0;             // a key the next dispatch step finds waiting
int overrun = 0;                  // keys read after the script ran out
const bool* show_typed = nullptr; // whether keypressed() tells of typed keys (the fixture's choice)
bool releasing = false;           // a let-go click: the buttons go up once the step has read them

// During a let-go click the poll itself is what releases the buttons: the first call clears
// mouse_b, so a loop that polls here while it waits for the release comes to an end. It reports no
// key then, even if some are typed.
int hook_keypressed() {
    if (releasing) {
        mouse_b = 0;
        return 0;
    }
    // A key set by key() is reported in any case, typed ones only while the fixture's flag is on.
    // show_typed is null outside a test, hence the check before it is followed.
    return waiting_scan != 0 || (show_typed && *show_typed && !script.empty());
}

// A waiting scan code goes before the typed keys and is given once, with 0 as its character: scan
// code 5 reads as 5 << 8 = 1280. With nothing left it gives Esc rather than blocking, and counts
// the read in overrun for TearDown to judge.
int hook_readkey() {
    if (waiting_scan) {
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

// ---------------------------------------------------------------- alert boxes

std::vector<Alert> shown;
std::deque<bool> answers;
int unanswered = 0;

// ---------------------------------------------------------------- the property screens' dialogs

std::string joined(int last, const char* const* names) {
    std::string s;
    // last is the index of the final name, not a count: 2 joins three names as "a,b,c", and -1
    // gives an empty string.
    for (int i = 0; i <= last; i++) s += (i ? "," : "") + std::string(names[i]);
    return s;
}

// The question is recorded before the script is looked at, so asked also holds an unexpected one.
// ADD_FAILURE doesn't stop the test; the editor simply carries on with 0, a "no".
int scripted_confirm(int, int, const char* l1, const char* l2) {
    EditorTest::asked.push_back(std::string("confirm: ") + (l1 ? l1 : "") + " / " + (l2 ? l2 : ""));
    if (EditorTest::confirms.empty()) {
        ADD_FAILURE() << "unexpected confirmation: " << (l1 ? l1 : "");
        return 0;
    }
    int r = EditorTest::confirms.front();
    EditorTest::confirms.pop_front();
    return r;
}

void scripted_notify(int, int, const char* l1, const char* l2) {
    EditorTest::asked.push_back(std::string("notify: ") + (l1 ? l1 : "") + " / " + (l2 ? l2 : ""));
}

// name works both ways: its text on entry is recorded as the start value, then the scripted choice
// replaces it. An empty name is a cancel, which is also what an unexpected list gets. The
// expectations pin the layout the callers ask for: five lines and no preview.
void scripted_pick(int, int, const char* prompt, int last, const char* const* names, int shown_lines,
                   char* name, int pw, int ph, InputPreviewFn preview) {
    EXPECT_EQ(shown_lines, 5);
    EXPECT_EQ(pw, 0);
    EXPECT_EQ(ph, 0);
    EXPECT_EQ(preview, nullptr);
    EditorTest::asked.push_back(std::string("pick: ") + prompt + " [" + name + "] " + joined(last, names));
    if (EditorTest::picks.empty()) {
        ADD_FAILURE() << "unexpected list: " << prompt;
        name[0] = 0;
        return;
    }
    std::string a = EditorTest::picks.front();
    EditorTest::picks.pop_front();
    strcpy(name, a.c_str());
}

void scripted_file(int, int, const char* prompt, int size, char* name) {
    EditorTest::asked.push_back(std::string("file: ") + prompt + " [" + name + "]");
    EXPECT_GT(size, 128);  // room for a longer name than the slot keeps: it is refused, not cut
    if (EditorTest::files.empty()) {
        ADD_FAILURE() << "unexpected file selector";
        name[0] = 0;
        return;
    }
    snprintf(name, size, "%s", EditorTest::files.front().c_str());
    EditorTest::files.pop_front();
}

// ---------------------------------------------------------------- the world and the canvases

// Frees the world and the resource tables of a test (its objects, map and tables).
void free_editor_world() {
    world_reset_for_tests();
    forget_resources();
}

// Frees the world and every resource table of the previous load, and registers the object lists
// again, as in the editor.
void reset_editor_world() {
    free_editor_world();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    in_editor = 1;
}

// The view canvases and the back buffer as memory bitmaps at the current depth, contents unset:
// gamewin and lightsmap 256 x 256, darkmap 256 x 256 of 8 bits, swapscreen 640 x 480, eyesore
// and warning 32 x 32.
void make_view_bitmaps() {
    gamewin = create_bitmap(256, 256);
    lightsmap = create_bitmap(256, 256);
    darkmap = create_bitmap_ex(8, 256, 256);
    swapscreen = create_bitmap(640, 480);
    eyesore = create_bitmap(32, 32);
    warning = create_bitmap(32, 32);
}
// Runs before each new set is made and again in TearDown. Setting the pointers to null makes a
// repeated call, or one before anything was made, harmless.
void free_view_bitmaps() {
    for (BITMAP** b : {&gamewin, &lightsmap, &darkmap, &swapscreen, &eyesore, &warning}) {
        if (*b) destroy_bitmap(*b);
        *b = nullptr;
    }
}

// A w x h current map: tile 0, no objects, roofs or lights everywhere, and ytab for its width.
// The grids of a map made before are freed (its objects stay listed, on no square).
void make_map(int w, int h) {
    // curmap must already point at a map here; only its grids are replaced.
    for (void* grid : {(void*)curmap->tiles, (void*)curmap->objects, (void*)curmap->roof,
                       (void*)curmap->light, (void*)curmap->lightst})
        if (grid) M_free(grid);
    curmap->width = w;
    curmap->height = h;
    curmap->tiles = (uint16_t*)M_get((long)w * h, 2);
    curmap->objects = (OBJECT**)M_get((long)w * h, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get((long)w * h, 1);
    curmap->light = (unsigned char*)M_get((long)w * h, 1);
    curmap->lightst = (unsigned char*)M_get((long)w * h, 1);
    // The anchor is kept when the map already has one; unlike the grids it does not depend on the
    // size.
    if (!curmap->anchor) curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    // ytab holds the index of the first square of a row: with w = 20, ytab[3] is 60, so square (5,
    // 3) is entry 65, the index tile() works out as well. It has to follow any change of width.
    for (int yy = 0; yy < h; yy++) ytab[yy] = yy * w;
}

// ---------------------------------------------------------------- the rest of the run

int no_question() { throw Stop{-1, "the map asked a question", ""}; }

// SetUp saves the console here and TearDown puts it back, since load_map replaces its waitkey.
MapfilesConsole console_before;
PALETTE palette332;
RGB_MAP rgb332;

}  // namespace

// The dialog kit's alert box, replaced at link time in the programs that link ed_test_alerts:
// recorded and answered from the list.
extern "C" int __wrap__Z10bgui_alertPKcS0_S0_S0_S0_ii(const char* title, const char* line1,
                                                     const char* line2, const char*,
                                                     const char* b2, int, int) {
    // The name of this function is bgui_alert's mangled name behind the linker's __wrap_ prefix.
    // The mangled name encodes the parameter types, so if those change, this name must change too.
    // Null texts are kept as empty strings, which lets a shown box compare equal to confirm() or
    // notice() with the second line left out.
    shown.push_back({title ? title : "", line1 ? line1 : "", line2 ? line2 : ""});
    if (answers.empty()) {
        unanswered++;
        // The last button: 2 when there is a second one, else 1. The count makes TearDown fail the
        // test.
        return b2 ? 2 : 1;
    }
    bool yes = answers.front();
    answers.pop_front();
    return yes ? 1 : 2;
}

// The scan code goes in the high byte and the character in the low one, so 'b' and 'B' share KEY_A
// + 1 and differ only in 98 and 66. The sums rely on Allegro numbering letters and digits
// consecutively. A character not covered gets scan code 0: '.' gives just 46. key_shifts is left
// alone.
int key_of(char c) {
    if (c == '\n') return kEnter;
    if (c == '\b') return (KEY_BACKSPACE << 8) | 8;
    int sc = 0;
    if (c >= 'a' && c <= 'z') sc = KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') sc = KEY_A + (c - 'A');
    if (c >= '0' && c <= '9') sc = KEY_0 + (c - '0');
    if (c == ' ') sc = KEY_SPACE;
    if (c == ':') sc = KEY_COLON;
    if (c == '-' || c == '_') sc = KEY_MINUS;
    return (sc << 8) | (unsigned char)c;
}

// gtest prints an Alert through this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Alert& a) {
    return os << a.title << " [" << a.line1 << "] [" << a.line2 << "]";
}

Alert confirm(const char* line1, const char* line2) { return {"Confirm:", line1, line2}; }
Alert notice(const char* line1, const char* line2) { return {"Alert:", line1, line2}; }

std::string template_text(const char* name, const char* sequence, const char* extra) {
    std::string s = sequence;
    return std::string("name ") + name + "\ndown " + s + "\nup " + s + "\nleft " + s + "\nright " + s + "\n" + extra;
}

// The search for the next heading starts behind the section line, so that line isn't taken for its
// own end. With "SECTION: A\n1\nSECTION: B\n" and extra "2\n" for "SECTION: A", the 2 lands
// between the 1 and "SECTION: B". extra must end with a newline, or the next heading is glued to
// it. Without the section the text comes back unchanged.
std::string add_to_section(std::string text, const std::string& section, const std::string& extra) {
    size_t at = text.find(section);
    if (at == std::string::npos) return text;
    size_t next = text.find("SECTION:", at + section.size());
    if (next == std::string::npos) next = text.size();
    return text.insert(next, extra);
}

// ---------------------------------------------------------------- set-up

void EditorTest::SetUp() {
    // When this fails gtest skips the test body but still runs TearDown.
    ASSERT_TRUE(allegro_start());
    install_keyboard_hooks(hook_keypressed, hook_readkey);
    script.clear();
    waiting_scan = 0;
    overrun = 0;
    // A pointer to the member rather than a copy, so a test may switch the flag halfway. TearDown
    // clears it before the fixture goes away.
    show_typed = &keys_show_as_pressed;
    releasing = false;
    shown.clear();
    answers.clear();
    unanswered = 0;
    confirms.clear();
    picks.clear();
    files.clear();
    asked.clear();
    console_before = mapfiles_console;

    mouse_x = mouse_y = mouse_b = 0;
    key_shifts = 0;
    VSW = VSH = 8;
    undo_budget_mb = 1024;
    mapnumber = 1;
    L_bgtile = 0;
    // A fixed seed gives each test the same rand() sequence, whatever ran before it.
    srand(1);

    generate_332_palette(palette332);
    // Entry 0 becomes black before the lookup table is built, so that palette and table describe
    // the same colours.
    palette332[0].r = palette332[0].g = palette332[0].b = 0;
    create_rgb_table(&rgb332, palette332, nullptr);
}

void EditorTest::TearDown() {
    // The history stops first, while the world it watches still exists.
    if (watching_) UN_Stop();
    watching_ = false;
    IG_Term();
    mouse_x = mouse_y = mouse_b = 0;
    key_shifts = 0;
    free_view_bitmaps();
    objsel = schsel = nullptr;
    properties_reset_for_tests();
    free_editor_world();
    memset(&limbo, 0, sizeof limbo);
    color_map = nullptr;
    rgb_map = nullptr;
    mapfiles_console = console_before;
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    if (entered_) {
        // A HOME that was unset and one that was empty both leave home_ empty; had_home_ tells
        // them apart, so the variable is restored or removed accordingly.
        if (had_home_)
            setenv("HOME", home_.c_str(), 1);
        else
            unsetenv("HOME");
    }
    entered_ = false;
    scratch.leave();
    show_typed = nullptr;

    // The checks come after the clean-up and use EXPECT, so all of them are reported and a failing
    // test leaves nothing behind for the next one.
    EXPECT_TRUE(script.empty()) << "keys typed but never read";
    if (!reading_past_keys_allowed) {
        EXPECT_EQ(overrun, 0) << "more keys were read than were typed";
    }
    EXPECT_TRUE(answers.empty()) << "alerts expected but never shown";
    EXPECT_EQ(unanswered, 0) << "an alert nobody expected";
    EXPECT_TRUE(confirms.empty() && picks.empty() && files.empty()) << "dialog answers left unused";
    script.clear();
    answers.clear();
    confirms.clear();
    picks.clear();
    files.clear();
}

void EditorTest::enter(const char* prefix, const char* project) {
    // Static because ifile_prefix goes on pointing at it after this returns. It is one byte longer
    // than projectname to make room for the slash.
    static char file_prefix[sizeof projectname + 1];
    const char* home = getenv("HOME");
    had_home_ = home != nullptr;
    home_ = home ? home : "";
    ASSERT_TRUE(scratch.enter(prefix, project));
    // Set only once the directory is entered, so that after a failure above TearDown leaves HOME
    // as it is.
    entered_ = true;
    setenv("HOME", scratch.path.c_str(), 1);
    snprintf(projectname, sizeof projectname, "%s", project);
    snprintf(file_prefix, sizeof file_prefix, "%s/", project);
    ifile_prefix = file_prefix;
    imgcachedir[0] = 0;
    throw_stops("(null)");
    ilog_start("bootlog.txt", "bootlog.prv");
    // Must follow ilog_start, which points ilog_printf back at ilog_text.
    start_capture();
}

void EditorTest::make_project(const char* prefix, const char* project, const std::string& resources,
                              const std::vector<std::pair<std::string, std::string>>& files_in_project) {
    // An ASSERT that fails inside enter() returns from enter() only; this wrapper makes the
    // failure end make_project as well, before any file is written.
    ASSERT_NO_FATAL_FAILURE(enter(prefix, project));
    // Kept as the base that reload_with starts from.
    resources_ = resources;
    write_resources(resources);
    for (const auto& [name, bytes] : files_in_project) write_file(std::string(project) + "/" + name, bytes);
}

void EditorTest::copy_demo(const char* prefix) {
    ASSERT_NO_FATAL_FAILURE(enter(prefix, "demo"));
    // The "/." copies what is inside the demo folder, rather than the folder itself, into the
    // project folder.
    std::string copy = std::string("cp -r '") + ED_SOURCE_DIR + "/demo/.' demo/";
    ASSERT_EQ(system(copy.c_str()), 0) << copy;
    resources_ = read_file("demo/resource.txt");
}

// resources_ stays as it was, so a later reload_with starts from the original script and drops
// what was written here.
void EditorTest::write_resources(const std::string& text) {
    write_file(std::string(projectname) + "/resource.txt", text);
}

// The world, the resource tables and the modes' state as at start-up; the view at 0, 0.
void EditorTest::forget_world() {
    reset_editor_world();
    mapx = mapy = 0;
    mapview_reset_for_tests();
    objects_reset_for_tests();
    properties_reset_for_tests();
    bg_reset_for_tests();
    // Looked at on each load, so a test that wants scripted dialogs must set scripted_dialogs
    // before loading.
    if (scripted_dialogs) prop_dialogs = {scripted_confirm, scripted_notify, scripted_pick, scripted_file};
}

// The colour depth of the pictures made from now on, with its palette at 8 bits.
void EditorTest::use_depth_of_run(int bpp) {
    use_depth(bpp);
    // At 8 bits Allegro converts colours through the selected palette, so this has to happen
    // before a picture is loaded or a colour made. The other branch undoes it, which lets one test
    // load at 8 bits and then deeper.
    if (bpp == 8) {
        select_palette(palette332);
        rgb_map = &rgb332;
    } else {
        unselect_palette();
        rgb_map = nullptr;
    }
    kob_black = bpp == 8 ? makecol8(0, 0, 0) : makecol(0, 0, 0);
    color_map = nullptr;
}

// The view canvases, the markers and the back buffer at the current depth, the darkening routine;
// the cut-and-paste bag empty; the toolkit started again with no mode on screen and its pointer
// at 0, 0.
void EditorTest::start_screen(int bpp) {
    // The old bitmaps may have another depth, so they are replaced, not reused. The colours below
    // come from makecol and are valid only for the depth set before, hence use_depth_of_run runs
    // first.
    free_view_bitmaps();
    make_view_bitmaps();
    panel_colour = makecol(160, 160, 160);
    clear_to_color(swapscreen, panel_colour);
    eyesore_colour = makecol(255, 255, 0);
    warning_colour = makecol(255, 128, 0);
    clear_to_color(eyesore, eyesore_colour);
    clear_to_color(warning, warning_colour);
    darken_init(bpp);

    // The bag is one object used by all tests, so it is wiped on each start to lose what an
    // earlier load put in it.
    memset(&limbo, 0, sizeof limbo);
    limbo.flags = IS_ON;
    cutbag = &limbo;

    IG_Term();
    IG_Init(kControls);
    focus = FOCUS_NONE;
    EdUpdateFunc = nullptr;
    dragflag = 0;
    ::x = ::y = 0;
}

void EditorTest::load_at(int bpp, int w, int h) {
    // The depth comes first, as the pictures are made at it during the load. The map is made after
    // forget_world, which would throw it away, and the output is emptied last so that out() starts
    // with what the test itself does.
    use_depth_of_run(bpp);
    forget_world();
    ASSERT_NO_FATAL_FAILURE(load_resources("resource.txt"));
    make_map(w, h);
    start_screen(bpp);
    kob_animflag = 0;
    clear_captured();
}

void EditorTest::load_map(int number) {
    use_depth_of_run(16);
    forget_world();
    // A question throws a Stop, which unwinds out of LoadMap to the catch below, so the test fails
    // instead of waiting for a key.
    mapfiles_console.waitkey = no_question;
    try {
        LoadResources("resource.txt");
        Init_Funcs();
        LoadMap(number);
    } catch (const Stop& s) {
        // FAIL returns from here, so the screen isn't started; the captured output goes into the
        // message because it usually tells how far the load came.
        FAIL() << s.message << " / " << s.detail << "\n" << captured();
    }
    start_screen(16);
    clear_captured();
}

void EditorTest::reload_with(const std::vector<std::pair<std::string, std::string>>& extra, int w, int h) {
    // Each call starts from the script as it was made, so additions of an earlier call don't pile
    // up. Within a call, two pairs for the same section are added in their order.
    std::string text = resources_;
    for (const auto& [section, lines] : extra) text = add_to_section(text, section, lines);
    write_resources(text);
    ASSERT_NO_FATAL_FAILURE(load_at(16, w, h));
}

void EditorTest::watch_undo() {
    UN_Start();
    watching_ = true;
}

// ---------------------------------------------------------------- input

void EditorTest::click(int px, int py, int buttons, int shifts) {
    // Looked up before the step to learn whether the control repeats: one that does keeps the
    // buttons down for the whole step, while for any other, or none, hook_keypressed lets them go.
    IG_BUTTON* b = taker(px, py, buttons);
    mouse_x = px;
    mouse_y = py;
    mouse_b = buttons;
    key_shifts = shifts;
    waiting_scan = 0;
    releasing = !b || !(b->flags & IG_REPEAT);
    IG_Dispatch();
    releasing = false;
    mouse_b = 0;
    key_shifts = 0;
}

void EditorTest::press(const std::string& label, int buttons, int n) {
    int i = control(label, n);
    ASSERT_GE(i, 0) << "no control \"" << label << "\"";
    IG_BUTTON* b = IG_Control(i);
    // Two pixels inside the corner. The click still goes by position, so a control earlier in the
    // table that covers this point would take it.
    click(b->x + 2, b->y + 2, buttons);
}

void EditorTest::key(int scancode, int shifts) {
    mouse_b = 0;
    key_shifts = shifts;
    waiting_scan = scancode;
    IG_Dispatch();
    // Dropped if the step did not read it. Unlike a key given to type(), an unread one does not
    // fail the test.
    waiting_scan = 0;
    key_shifts = 0;
}

void EditorTest::hover(int px, int py) {
    mouse_x = px;
    mouse_y = py;
    mouse_b = 0;
    IG_Dispatch();
}

// The first match in table order wins. The edges belong to the control: with x = 10 and x2 = 20 it
// takes 10 and 20 but not 21. One without a callback for these buttons is passed over, so a later
// control at the same place can take the click.
IG_BUTTON* EditorTest::taker(int px, int py, int buttons) const {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (!b || !(b->flags & IG_INUSE)) continue;
        if (px < b->x || px > b->x2 || py < b->y || py > b->y2) continue;
        if (buttons == 1 ? b->left : buttons == 2 ? b->right : b->both) return b;
    }
    return nullptr;
}

// The callback finds the pointer and button in the toolkit's globals, which are set by hand here
// as no dispatch step does it. z is cleared afterwards; the pointer stays where it was put.
bool EditorTest::call_at(int px, int py, int button) {
    IG_BUTTON* b = taker(px, py, button);
    if (!b) return false;
    ::x = px, ::y = py, z = button;
    (button == 1 ? b->left : button == 2 ? b->right : b->both)();
    z = 0;
    return true;
}

// Five pixels inside the cell, whose corner is at 32 + 32 * c, 72 + 32 * r: cell (2, 1) gives 101,
// 109.
void EditorTest::point_at(int c, int r) {
    ::x = 32 + 32 * c + 5;
    ::y = 72 + 32 * r + 5;
}

// Replaces keys not read yet, whereas type_text adds to them.
void EditorTest::type(const std::vector<int>& keys) { script.assign(keys.begin(), keys.end()); }

void EditorTest::type_text(const std::string& text) {
    for (char c : text) script.push_back(key_of(c));
}

int EditorTest::keys_left() const { return (int)script.size(); }

// The live queue, not a copy: changes to it change what readkey gives.
std::deque<int>& EditorTest::typed_keys() { return script; }

// Replaces answers not used yet.
void EditorTest::answer(const std::vector<bool>& yes) { answers.assign(yes.begin(), yes.end()); }

std::vector<Alert> EditorTest::alerts() {
    std::vector<Alert> a = shown;
    shown.clear();
    return a;
}

// ---------------------------------------------------------------- the toolkit and the screen

int EditorTest::control(const std::string& label, int n) const {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        if (!b || !(b->flags & IG_INUSE) || b->kind == IG_REGION) continue;
        const char* text = b->kind == IG_TOGGLE && b->toggle && *b->toggle ? b->alt : b->label;
        // n goes down only on a match, as && skips it otherwise: with n = 1 the first match is
        // passed over and the second returned.
        if (label == text && n-- == 0) return i;
    }
    return -1;
}

std::string EditorTest::label_at(int px, int py) const {
    for (int i = 0; i < IG_Size(); i++) {
        IG_BUTTON* b = IG_Control(i);
        // Gives the plain label even for a toggle that is on, where control() goes by the
        // alternate text.
        if (b && (b->flags & IG_INUSE) && b->x == px && b->y == py) return b->label;
    }
    return "?";
}

int EditorTest::back(int px, int py) const { return getpixel(swapscreen, px, py); }

// getpixel gives -1 outside the bitmap, so the parts of a rectangle beyond the edge add nothing
// for a real colour.
int EditorTest::count(int x0, int y0, int w, int h, int c) const {
    int n = 0;
    for (int j = y0; j < y0 + h; j++)
        for (int i = x0; i < x0 + w; i++) n += getpixel(swapscreen, i, j) == c;
    return n;
}

int EditorTest::at(int px, int py) const { return getpixel(gamewin, px, py); }

namespace {
// The top-left pixel of a picture drawn on the transparent colour.
int first_pixel(RLE_SPRITE* image, int w, int h) {
    BITMAP* b = create_bitmap(w, h);
    // RLE drawing skips transparent pixels, so a picture with a transparent corner yields
    // kob_transparent instead of leftover memory.
    clear_to_color(b, kob_transparent);
    draw_rle_sprite(b, image, 0, 0);
    int c = getpixel(b, 0, 0);
    destroy_bitmap(b);
    return c;
}
}  // namespace

int EditorTest::sprite_colour(const char* sprite) const {
    SPRITE* s = find_spr(sprite);
    if (!s || !s->image) {
        ADD_FAILURE() << "no picture for " << sprite;
        return -1;
    }
    return first_pixel(s->image, s->w, s->h);
}

int EditorTest::roof_colour() const {
    // Tile 1 is the second entry, so the table needs at least two.
    if (RTtot < 2 || !RTlist[1].image) {
        ADD_FAILURE() << "no roof tile 1";
        return -1;
    }
    return first_pixel(RTlist[1].image, 32, 32);
}

// ---------------------------------------------------------------- the map and the world

int EditorTest::tile(int x, int y) const { return curmap->tiles[x + y * curmap->width]; }

void EditorTest::set_tile(int x, int y, int t) { curmap->tiles[x + y * curmap->width] = (uint16_t)t; }

void EditorTest::fill_map(int t) {
    for (int i = 0; i < curmap->width * curmap->height; i++) curmap->tiles[i] = (uint16_t)t;
}

int EditorTest::tile_number(const char* name) const { return getnum4tile(name); }

// The checks don't end the test, so the object is returned even when one fails. It belongs to the
// world, which frees it at the next load or in TearDown.
OBJECT* EditorTest::put(const char* type, int x, int y) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(OB_Init(o, type), 1) << type;
    EXPECT_EQ(MoveToMap(x, y, o), 1);
    return o;
}

OBJECT* EditorTest::put_in(const char* type, OBJECT* container) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(OB_Init(o, type), 1) << type;
    MoveToPocket(o, container);
    return o;
}

// The pointers are borrowed and last only until the next load or TearDown.
std::vector<OBJECT*> EditorTest::chain(int x, int y) const {
    std::vector<OBJECT*> v;
    for (OBJECT* o = curmap->objects[x + y * curmap->width]; o; o = o->next) v.push_back(o);
    return v;
}

std::vector<OBJECT*> EditorTest::pocket(const OBJECT* container) const {
    std::vector<OBJECT*> v;
    for (OBJECT* o = container->pocket; o; o = o->next) v.push_back(o);
    return v;
}

int EditorTest::live_objects() const {
    int n = 0;
    // A list entry may hold no object, hence the test of ptr before its flags.
    for (OBJLIST* l = MasterList; l; l = l->next) n += l->ptr && (l->ptr->flags & IS_ON);
    return n;
}

std::string EditorTest::out() const { return captured(); }

std::string EditorTest::boot_log() const { return read_file(scratch.path + "/bootlog.txt"); }

}  // namespace edtest
