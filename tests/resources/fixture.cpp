/*
 * Gives each resource test a scratch directory, a captured log and a known set of global tables,
 * then undoes this afterwards. SetUp prepares Allegro and the directory before it opens the log
 * and writes the pictures, because these use relative names. Both load and fail overwrite
 * resource.txt and run the loader on it, so one test can load several scripts in turn.
 */
#include "tests/resources/fixture.h"

#include <cstring>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/capture.h"
#include "tests/common/resources.h"
#include "world/object.h"

const char* kSprites =
    "SECTION: sprites\n"
    "hero hero.cel\n"
    "door door.cel\n";

namespace {

OBJECT dummy_template[2];
char dummy_name[] = "dummy";

}  // namespace

void ResTest::SetUp() {
    edtest::allegro_start();
    edtest::use_depth(16);

    ASSERT_TRUE(scratch.enter("ed_restest"));
    dir = scratch.path;

    ifile_prefix = nullptr;
    imgcachedir[0] = 0;
    edtest::throw_stops("(null)");
    ilog_start("bootlog.txt", "bootlog.prv");
    edtest::start_capture();

    edtest::forget_resources();
    // Wipes what an earlier test may have left in the template; the name is set again afterwards
    // because this clears it too.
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
    edtest::forget_resources();
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    scratch.leave();
}

void ResTest::write(const std::string& name, const std::string& text) { edtest::write_file(name, text); }

void ResTest::cel(const std::string& name, int w, int h, int index) {
    write(name, edtest::cel_picture(w, h, index));
}

void ResTest::load(const std::string& script) {
    write("resource.txt", script);
    edtest::load_resources("resource.txt");
}

Exit ResTest::fail(const std::string& script) {
    write("resource.txt", script);
    return edtest::resources_stop("resource.txt");
}

std::string ResTest::out() const { return edtest::captured(); }

std::string ResTest::bootlog() const { return edtest::read_file(dir + "/bootlog.txt"); }
