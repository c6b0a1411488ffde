#include "tests/mapfiles/fixture.h"

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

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

std::string captured;
std::string console_text;
std::deque<int> key_script;
std::deque<std::string> line_script;

void capture(const char* format, ...) {
    char text[16384];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    captured += text;
}

void throwing_exit(int status, const char* message, const char* detail) {
    throw Stop{status, message ? message : "", detail ? detail : "(null)"};
}

void con_cls() { console_text += "<cls>"; }
void con_print(const char* text) { console_text += text; }
int con_waitkey() {
    if (key_script.empty()) throw Stop{-1, "test: no key left to answer", console_text};
    int k = key_script.front();
    key_script.pop_front();
    return k;
}
int con_getinput(char* buffer, int size) {
    if (line_script.empty()) throw Stop{-1, "test: no line left to answer", console_text};
    std::string l = line_script.front();
    line_script.pop_front();
    console_text += "<" + l + ">\n";
    if (l == "\x1b") return 0;
    snprintf(buffer, size, "%s", l.c_str());
    return 1;
}

bool allegro_ready = false;
char prefix[] = "tst/";

// Two script functions, as the scripts section would list them.
void add_functions() {
    static const char* names[] = {"wander", "sleep", "guard_post"};
    PEtot = 3;
    PElist = (PEFUNC*)M_get(PEtot, sizeof(PEFUNC));
    for (int i = 0; i < PEtot; i++) {
        PElist[i].name = (char*)names[i];
        PElist[i].file = (char*)"TEST.PE";
    }
    Init_Lookups();
}

}  // namespace

void MapTest::SetUp() {
    if (!allegro_ready) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        set_color_depth(16);
        allegro_ready = true;
    }
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);

    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldcwd = cwd;
    static int serial = 0;
    dir = "/tmp/ed_maptest_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + "/tst").c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    strcpy(projectname, "tst");
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    vash_exit_hook = throwing_exit;
    ilog_start("bootlog.txt", "bootlog.prv");
    captured.clear();
    console_text.clear();
    key_script.clear();
    line_script.clear();
    ilog_printf = capture;
    mapfiles_console = MapfilesConsole{con_cls, con_print, con_waitkey, con_getinput};

    SPlist = nullptr, SPtot = 0;
    SQlist = nullptr, SQtot = 0;
    TIlist = nullptr, TItot = 0;
    TLlist = nullptr, TLtot = 0;
    PElist = nullptr, PEtot = 0;
    CHlist = nullptr, CHtot = 0;
    pe_files = nullptr, pe_filetot = 0;
    world_reset_for_tests();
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
    auto cel = [&](const std::string& name, int w, int h) {
        std::string d(800 + w * h, '\0');
        d[0] = 0x19;
        d[1] = (char)0x91;
        d[2] = (char)(w & 255);
        d[3] = (char)(w >> 8);
        d[4] = (char)(h & 255);
        d[5] = (char)(h >> 8);
        for (int i = 0; i < 256; i++) d[32 + 3 * i] = d[33 + 3 * i] = d[34 + 3 * i] = (char)(i / 4);
        for (int i = 0; i < w * h; i++) d[800 + i] = (char)(1 + i % 3);
        write(name, d);
    };
    cel("tst/hero.cel", 32, 32);
    cel("tst/big.cel", 70, 40);
    write("tst/resource.txt", kResources);
    try {
        LoadResources("resource.txt");
    } catch (const Stop& e) {
        FAIL() << "loading the resources stopped: " << e.message << " / " << e.detail << "\n" << captured;
    }
    add_functions();
    buggy = 0;
    captured.clear();
}

void MapTest::TearDown() {
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    if (chdir(oldcwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldcwd;
    if (system(("chmod -R u+w " + dir + " 2>/dev/null; rm -rf " + dir).c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << dir;
}

void MapTest::write(const std::string& name, const std::string& bytes) {
    std::string d = name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/'));
    if (!d.empty() && system(("mkdir -p " + d).c_str()) != 0) ADD_FAILURE() << "mkdir " << d;
    std::ofstream f(name, std::ios::binary);
    f << bytes;
}

std::string MapTest::read(const std::string& name) const {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool MapTest::exists(const std::string& name) const {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

void MapTest::recover() {
    vash_reset_for_tests();
    ilog_start("bootlog.txt", "bootlog.prv");
    ilog_printf = capture;
}

void MapTest::fresh_world() { world_reset_for_tests(); }

void MapTest::make_map(int w, int h) {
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
std::string MapTest::out() const { return captured; }

std::string MapTest::bootlog() const { return read(dir + "/bootlog.txt"); }
