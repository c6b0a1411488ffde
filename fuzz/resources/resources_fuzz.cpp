// The resource script reader and every section handler: the input is a resource script of the
// demo project (its pictures, sounds and script files are there to be named), loaded and bound,
// then freed.
#include <cstring>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static char prefix[] = "demo/";
    if (!started) {
        edfuzz::start("res", true);
        strcpy(projectname, "demo");
        // Pictures decoded once, then read back from the cache: the cache reader runs every time.
        char cwd[900];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        snprintf(imgcachedir, sizeof imgcachedir, "%s/cache/", cwd);
        started = true;
    }
    ifile_prefix = prefix;
    edfuzz::put_file("demo/fuzz.txt", data, size);
    try {
        LoadResources("fuzz.txt");
        Init_Funcs();
    } catch (const edtest::Stop& s) {
        edfuzz::caught(s);
    }
    // Everything the input made is freed before the next one (a block no table refers to any
    // more is left to the leak checker).
    edfuzz::clear_resources();
    edfuzz::end_input();
    return 0;
}
