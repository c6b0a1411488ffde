#include "tests/resources/fixture.h"

#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/object.h"

const char* kSprites =
    "SECTION: sprites\n"
    "hero hero.cel\n"
    "door door.cel\n";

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
    throw Exit{status, message ? message : "", detail ? detail : "(null)"};
}

OBJECT dummy_template[2];
char dummy_name[] = "dummy";

bool allegro_ready = false;

}  // namespace

void ResTest::SetUp() {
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
    dir = "/tmp/ed_restest_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    ifile_prefix = nullptr;
    imgcachedir[0] = 0;
    vash_exit_hook = throwing_exit;
    ilog_start("bootlog.txt", "bootlog.prv");
    captured.clear();
    ilog_printf = capture;

    // Tables from an earlier test are abandoned, not freed: their lines belonged to that test.
    SPlist = nullptr;
    SPtot = 0;
    SQlist = nullptr;
    SQtot = 0;
    TIlist = nullptr;
    TItot = 0;
    TLlist = nullptr;
    TLtot = 0;
    PElist = nullptr;
    PEtot = 0;
    memset(dummy_template, 0, sizeof dummy_template);
    dummy_template[0].name = dummy_name;
    CHlist = dummy_template;  // the lookups insist on at least one character template
    CHtot = 1;
    fixwalls = 1;
    skip_unk = 0;
    editarea[0] = 0;
    buggy = 0;

    cel("hero.cel", 32, 32);
    cel("door.cel", 40, 70, 160);
}

void ResTest::TearDown() {
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    if (chdir(oldcwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldcwd;
    if (system(("rm -rf " + dir).c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

void ResTest::write(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary);
    f << text;
}

void ResTest::cel(const std::string& name, int w, int h, int index) {
    std::string d(800 + w * h, '\0');
    d[0] = 0x19;
    d[1] = (char)0x91;
    d[2] = (char)(w & 255);
    d[3] = (char)(w >> 8);
    d[4] = (char)(h & 255);
    d[5] = (char)(h >> 8);
    for (int i = 0; i < 256; i++) {  // a grey ramp, entry 0 black
        d[32 + 3 * i] = d[33 + 3 * i] = d[34 + 3 * i] = (char)(i / 4);
    }
    for (int i = 0; i < w * h; i++) d[800 + i] = (char)index;
    write(name, d);
}

void ResTest::load(const std::string& script) {
    write("resource.txt", script);
    try {
        LoadResources("resource.txt");
    } catch (const Exit& e) {
        FAIL() << "loading stopped: " << e.message << " / " << e.detail << "\n" << captured;
    }
}

Exit ResTest::fail(const std::string& script) {
    write("resource.txt", script);
    try {
        LoadResources("resource.txt");
    } catch (const Exit& e) {
        return e;
    }
    ADD_FAILURE() << "loading did not stop";
    return Exit{0, "", ""};
}

std::string ResTest::out() const { return captured; }

std::string ResTest::bootlog() const {
    std::ifstream f(dir + "/bootlog.txt", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
