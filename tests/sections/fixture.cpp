/*
 * Gives each section test its own project directory, known global state and two small pictures,
 * then runs resource scripts through the loader. SetUp enters the scratch directory first, because
 * the boot log path is built from it and the pictures and resource.txt are written by relative
 * name. load and fail both write the script and reset the compiler; load expects a finished run,
 * while fail hands back the stop. Afterwards error_line and out search the captured output, and
 * bootlog reads the log file.
 */
#include "tests/sections/fixture.h"

#include <cstdlib>

#include "compiler/compiler.h"
#include "compiler/pe_internal.h"
#include "editor/editor.h"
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

#define HEAD                     \
    "SECTION: sprites\n"         \
    "hero hero.cel\n"            \
    "big big.cel\n"              \
    "SECTION: sequences\n"       \
    "quickname hero_s hero\n"    \
    "quickname hero_n hero\n"    \
    "quickname hero_w hero\n"    \
    "quickname hero_e hero\n"    \
    "quickname big_s big\n"

const char* kHead = HEAD;
// HEAD is a macro so that the compiler can join its literal with the extra section, which leaves
// both heads with the same first nine lines.
const char* kHeadDummy = HEAD
    "SECTION: characters\n"
    "name dummy\n";

#undef HEAD

void SectionTest::SetUp() {
    edtest::allegro_start();
    edtest::use_depth(16);

    ASSERT_TRUE(scratch.enter("ed_sectest"));
    dir = scratch.path;

    ifile_prefix = nullptr;
    imgcachedir[0] = 0;
    edtest::throw_stops("(null)");
    ilog_start((dir + "/bootlog.txt").c_str(), (dir + "/bootlog.prv").c_str());
    edtest::start_capture();

    world_reset_for_tests();
    edtest::forget_resources();
    // -1 means that no script function is bound. A test can then tell a system function found at
    // index 0 from one that no script declares.
    Sysfunc_status = Sysfunc_erase = Sysfunc_splash = Sysfunc_scheduler = -1;
    Sysfunc_updatelife = Sysfunc_trackstop = Sysfunc_wakeup = Sysfunc_follower = -1;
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
    world_reset_for_tests();
    edtest::forget_resources();
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    scratch.leave();
}

void SectionTest::write(const std::string& name, const std::string& text) { edtest::write_file(name, text); }

void SectionTest::cel(const std::string& name, int w, int h, int index) {
    write(name, edtest::cel_picture(w, h, index, 3));
}

void SectionTest::load(const std::string& script) {
    write("resource.txt", script);
    compiler_reset_for_tests();  // a compile stopped earlier leaves its state behind
    edtest::load_resources("resource.txt");
}

Stop SectionTest::fail(const std::string& script) {
    write("resource.txt", script);
    compiler_reset_for_tests();
    return edtest::resources_stop("resource.txt");
}

long SectionTest::error_line() const {
    const std::string tag = "Error in resource.txt at line ";
    const std::string& captured = edtest::captured();
    // The search runs from the end, so after several loads in one test the newest report counts.
    // strtol stops at the first character that is not a digit.
    size_t p = captured.rfind(tag);
    if (p == std::string::npos) return -1;
    return strtol(captured.c_str() + p + tag.size(), nullptr, 10);
}

std::string SectionTest::out() const { return edtest::captured(); }

std::string SectionTest::bootlog() const { return edtest::read_file(dir + "/bootlog.txt"); }
