// The INI reader and the option parser: the input is an INI file. Everything an input sets is
// reset afterwards (options, project name, data files, console fonts), so that every input
// starts from the defaults and frees what it allocated.
#include <dlfcn.h>

#include <cstring>

#include "editor/editor.h"
#include "fuzz/common/fuzz_common.h"
#include "media/console.h"
#include "support/support.h"

// The licence (-L) is shown through a pager, a program of its own started by system(): here that
// pager is not started (it "fails", as it would without the licence file), so that an input naming
// -L costs no more than any other. Every other command (libFuzzer's own, for -merge and -fork)
// runs as always.
extern "C" int system(const char* command) {
    if (command && strstr(command, "license.txt")) return -1;
    static int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "system");
    return real ? real(command) : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        edfuzz::start("ini", false);
        started = true;
    }
    edfuzz::put_file("fuzz.ini", data, size);
    options_reset_for_tests();
    try {
        INI_file("fuzz.ini");
    } catch (const edtest::Stop& s) {
        edfuzz::caught(s);
    }
    options_reset_for_tests();
    for (int i = 0; i < datafiles; i++) M_free(datafile[i]);
    datafiles = 0;
    kobcon_forget_fonts();
    return 0;
}
