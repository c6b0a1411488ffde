/*
 * Builds a small project on disk for each map-file test, loads its resources and stands in for the
 * user at the loaders' console. SetUp enters the scratch directory, resets the globals, writes the
 * pictures and script, loads them and then adds the script functions. While a test runs, the
 * console callbacks take answers from two queues and append what is printed to one text, all
 * reached through MapTest's accessors. TearDown releases the world and resources before it leaves
 * the directory.
 */
#include "tests/mapfiles/fixture.h"

#include <cstdio>
#include <cstring>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/capture.h"
#include "tests/common/resources.h"
#include "world/object.h"
#include "world/world.h"

// Tests depend on there being exactly two tiles: numbers 0 and 1 are valid and 2 is the first
// unknown one. Adding a tile here would change what the tile check is expected to repair.
const char* kResources =
    "SECTION: sprites\n"
    "hero hero.cel\n"
    "big big.cel\n"
    "SECTION: sequences\n"
    "quickname hero_s hero\n"
    "quickname hero_n hero\n"
    "quickname hero_w hero\n"
    "quickname hero_e hero\n"
    "SECTION: tiles\n"
    "name grass\n"
    "sequence hero_s\n"
    "name wall\n"
    "sequence hero_s\n"
    "SECTION: characters\n"
    "name chest\n"
    "down hero_s\n"
    "up hero_n\n"
    "left hero_w\n"
    "right hero_e\n"
    "container\n"
    "name bag\n"
    "container\n"
    "name coin\n"
    "hp 3\n"
    "name guard\n"
    "hp 10\n"
    "speed 4\n"
    "person\n"
    "name bush\n"
    "decorative\n"
    "name sign\n"
    "system\n";

namespace {

// Kept at file level because the console takes plain function pointers, which cannot reach the
// MapTest object. SetUp empties all three, so answers left over from one test do not leak into the
// next.
std::string console_text;
std::deque<int> key_script;
std::deque<std::string> line_script;

void con_cls() { console_text += "<cls>"; }
void con_print(const char* text) { console_text += text; }
int con_waitkey() {
    // An unexpected question ends in a Stop carrying the console text so far, instead of waiting
    // for a key.
    if (key_script.empty()) throw Stop{-1, "test: no key left to answer", console_text};
    int k = key_script.front();
    key_script.pop_front();
    return k;
}
int con_getinput(char* buffer, int size) {
    if (line_script.empty()) throw Stop{-1, "test: no line left to answer", console_text};
    std::string l = line_script.front();
    line_script.pop_front();
    // The answer is echoed in angle brackets, so "20" appears as "<20>" and a test can check
    // questions and answers in one string.
    console_text += "<" + l + ">\n";
    // Esc returns 0 and leaves the buffer untouched; an ordinary line returns 1 and is cut to fit
    // size.
    if (l == "\x1b") return 0;
    snprintf(buffer, size, "%s", l.c_str());
    return 1;
}

char prefix[] = "tst/";

// Three script functions, as the scripts section would list them.
PEFUNC* functions = nullptr;
// The table comes from M_get, while its strings are static and must not be freed. Init_Lookups
// runs last because the entries have to be filled in by then.
void add_functions() {
    static const char* names[] = {"wander", "sleep", "guard_post"};
    PEtot = 3;
    PElist = functions = (PEFUNC*)M_get(PEtot, sizeof(PEFUNC));
    for (int i = 0; i < PEtot; i++) {
        PElist[i].name = (char*)names[i];
        PElist[i].file = (char*)"TEST.PE";
    }
    Init_Lookups();
}

}  // namespace

void MapTest::SetUp() {
    edtest::allegro_start();
    edtest::use_depth(16);

    ASSERT_TRUE(scratch.enter("ed_maptest", "tst"));
    dir = scratch.path;

    strcpy(projectname, "tst");
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    edtest::throw_stops("(null)");
    ilog_start("bootlog.txt", "bootlog.prv");
    console_text.clear();
    key_script.clear();
    line_script.clear();
    edtest::start_capture();
    mapfiles_console = MapfilesConsole{con_cls, con_print, con_waitkey, con_getinput};

    world_reset_for_tests();
    edtest::forget_resources();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    in_editor = 1;
    skip_unk = 0;
    editarea[0] = 0;
    buggy = 0;
    map_W = map_H = 512;
    mapx = mapy = 0;
    MZ1_SavingGame = 0;
    mf_map_base = -1;  // no map loaded yet

    // Pictures and the resource script of the project.
    write("tst/hero.cel", edtest::cel_picture(32, 32, 1, 3));
    write("tst/big.cel", edtest::cel_picture(70, 40, 1, 3));
    write("tst/resource.txt", kResources);
    // A fatal failure inside a helper only returns from that helper, so it is checked here to stop
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(edtest::load_resources("resource.txt"));
    add_functions();
    // Drops what loading the resources left behind, so tests see only the flag and output of their
    // own map calls.
    buggy = 0;
    edtest::clear_captured();
}

void MapTest::TearDown() {
    world_reset_for_tests();
    // Frees the table only if PElist still points to the one made here; a table put in its place
    // is not this fixture's to free.
    if (PElist == functions) M_free(functions);  // add_functions'
    edtest::forget_resources();
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    scratch.leave();
}

void MapTest::write(const std::string& name, const std::string& bytes) { edtest::write_file(name, bytes); }

std::string MapTest::read(const std::string& name) const { return edtest::read_file(name); }

bool MapTest::exists(const std::string& name) const { return edtest::file_exists(name); }

void MapTest::recover() {
    vash_reset_for_tests();
    ilog_start("bootlog.txt", "bootlog.prv");
    edtest::resume_capture();
}

void MapTest::fresh_world() { world_reset_for_tests(); }

// Frees the grids of the previous map before replacing them, but keeps an existing anchor. For a 3
// x 2 map ytab becomes 0, 3, so square (2, 1) is index 2 + 3 = 5.
void MapTest::make_map(int w, int h) {
    for (void* grid : {(void*)curmap->tiles, (void*)curmap->objects, (void*)curmap->roof,
                       (void*)curmap->light, (void*)curmap->lightst})
        if (grid) M_free(grid);
    curmap->width = w;
    curmap->height = h;
    curmap->version = MAP_VERSION;
    curmap->tiles = (uint16_t*)M_get((long)w * h, 2);
    curmap->objects = (OBJECT**)M_get((long)w * h, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get((long)w * h, 1);
    curmap->light = (unsigned char*)M_get((long)w * h, 1);
    curmap->lightst = (unsigned char*)M_get((long)w * h, 1);
    if (!curmap->anchor) curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    for (int y = 0; y < h && y < YTAB_ROWS; y++) ytab[y] = y * w;
}

OBJECT* MapTest::put(const char* type, int x, int y) {
    OBJECT* o = OB_Alloc();
    // EXPECT is used because ASSERT returns without a value and cannot be used in a function that
    // returns a pointer.
    EXPECT_EQ(OB_Init(o, type), 1) << type;
    EXPECT_EQ(MoveToMap(x, y, o), 1);
    return o;
}

OBJECT* MapTest::put_in(const char* type, OBJECT* container) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(OB_Init(o, type), 1) << type;
    MoveToPocketEnd(o, container);
    return o;
}

std::deque<int>& MapTest::keys() { return key_script; }
std::deque<std::string>& MapTest::lines() { return line_script; }
std::string MapTest::said() const { return console_text; }
std::string MapTest::out() const { return edtest::captured(); }

std::string MapTest::bootlog() const { return read(dir + "/bootlog.txt"); }
