#include "tests/sections/fixture.h"

#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "compiler/compiler.h"
#include "compiler/pe_internal.h"
#include "editor/editor.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

const char* kHead =
    "SECTION: sprites\n"
    "hero hero.cel\n"
    "big big.cel\n"
    "SECTION: sequences\n"
    "quickname hero_s hero\n"
    "quickname hero_n hero\n"
    "quickname hero_w hero\n"
    "quickname hero_e hero\n"
    "quickname big_s big\n";

const char* kHeadDummy =
    "SECTION: sprites\n"
    "hero hero.cel\n"
    "big big.cel\n"
    "SECTION: sequences\n"
    "quickname hero_s hero\n"
    "quickname hero_n hero\n"
    "quickname hero_w hero\n"
    "quickname hero_e hero\n"
    "quickname big_s big\n"
    "SECTION: characters\n"
    "name dummy\n";

namespace {

std::string captured;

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

bool allegro_ready = false;

}  // namespace

void SectionTest::SetUp() {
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
    dir = "/tmp/ed_sectest_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    ifile_prefix = nullptr;
    imgcachedir[0] = 0;
    vash_exit_hook = throwing_exit;
    ilog_start((dir + "/bootlog.txt").c_str(), (dir + "/bootlog.prv").c_str());
    captured.clear();
    ilog_printf = capture;

    // Tables of an earlier test are abandoned, not freed: their names point into its script.
    SPlist = nullptr, SPtot = 0;
    SQlist = nullptr, SQtot = 0;
    TIlist = nullptr, TItot = 0;
    TLlist = nullptr, TLtot = 0;
    PElist = nullptr, PEtot = 0;
    CHlist = nullptr, CHtot = 0;
    wavtab = nullptr, Waves = 0;
    mustab = nullptr, Songs = 0;
    RTlist = nullptr, RTtot = 0;
    LTlist = nullptr, LTtot = 0;
    DTlist = nullptr, DTtot = 0;
    pe_files = nullptr, pe_filetot = 0;
    Sysfunc_status = Sysfunc_erase = Sysfunc_splash = Sysfunc_scheduler = -1;
    Sysfunc_updatelife = Sysfunc_trackstop = Sysfunc_wakeup = Sysfunc_follower = -1;
    world_reset_for_tests();
    in_editor = 1;
    skip_unk = 0;
    kob_showfuncs = 0;
    EggDistance = 11;
    editarea[0] = 0;
    buggy = 0;

    cel("hero.cel", 32, 32);
    cel("big.cel", 70, 40, 2);
}

void SectionTest::TearDown() {
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    if (chdir(oldcwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldcwd;
    if (system(("rm -rf " + dir).c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

void SectionTest::write(const std::string& name, const std::string& text) {
    std::string d = name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/'));
    if (!d.empty() && system(("mkdir -p " + d).c_str()) != 0) ADD_FAILURE() << "mkdir " << d;
    std::ofstream f(name, std::ios::binary);
    f << text;
}

void SectionTest::cel(const std::string& name, int w, int h, int index) {
    std::string d(800 + w * h, '\0');
    d[0] = 0x19;
    d[1] = (char)0x91;
    d[2] = (char)(w & 255);
    d[3] = (char)(w >> 8);
    d[4] = (char)(h & 255);
    d[5] = (char)(h >> 8);
    for (int i = 0; i < 256; i++) d[32 + 3 * i] = d[33 + 3 * i] = d[34 + 3 * i] = (char)(i / 4);
    for (int i = 0; i < w * h; i++) d[800 + i] = (char)(index + i % 3);
    write(name, d);
}

void SectionTest::load(const std::string& script) {
    write("resource.txt", script);
    compiler_reset_for_tests();  // a compile stopped earlier leaves its state behind
    try {
        LoadResources("resource.txt");
    } catch (const Stop& e) {
        FAIL() << "loading stopped: " << e.message << " / " << e.detail << "\n" << captured;
    }
}

Stop SectionTest::fail(const std::string& script) {
    write("resource.txt", script);
    compiler_reset_for_tests();
    return stop_of([] { LoadResources("resource.txt"); });
}

long SectionTest::error_line() const {
    const std::string tag = "Error in resource.txt at line ";
    size_t p = captured.rfind(tag);
    if (p == std::string::npos) return -1;
    return strtol(captured.c_str() + p + tag.size(), nullptr, 10);
}

std::string SectionTest::out() const { return captured; }

std::string SectionTest::bootlog() const {
    std::ifstream f(dir + "/bootlog.txt", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
