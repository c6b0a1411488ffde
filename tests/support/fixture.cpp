/*
 * Puts each test in its own directory, used as HOME too, with the support library reset and its
 * exits throwing, then restores HOME and clears the hooks.
 */
#include "fixture.h"

#include <cstdlib>

#include "support/support.h"

void SupportTest::SetUp() {
    ASSERT_TRUE(scratch.enter("ed_support"));
    dir = scratch.path;
    if (const char* h = getenv("HOME")) {
        had_home = true;
        // Copied now, because the setenv below may invalidate the pointer that getenv returned.
        old_home = h;
    }
    setenv("HOME", dir.c_str(), 1);
    unsetenv("SUPERPANIC");
    vash_reset_for_tests();
    edtest::throw_stops();
    ifile_prefix = nullptr;
    projectname[0] = 0;
    buggy = 0;
}

void SupportTest::TearDown() {
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    vash_gfx_text_hook = nullptr;
    vash_console_detach_hook = nullptr;
    vash_bug_console_hook = nullptr;
    vash_sound_term_hook = nullptr;
    ifile_prefix = nullptr;
    projectname[0] = 0;
    if (had_home) setenv("HOME", old_home.c_str(), 1);
    else unsetenv("HOME");
    scratch.leave();
}
