// The INI reader and the option parser: the input is an INI file.
#include "editor/editor.h"
#include "fuzz/common/fuzz_common.h"
#include "support/support.h"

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
    return 0;
}
