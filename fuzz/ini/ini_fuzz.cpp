// The INI reader and the option parser: the input is an INI file. Everything an input sets is
// reset afterwards (options, project name, data files, console fonts), so that every input
// starts from the defaults and frees what it allocated.
#include <cctype>
#include <cstring>

#include "editor/editor.h"
#include "fuzz/common/fuzz_common.h"
#include "media/console.h"
#include "support/support.h"

namespace {

// Whether the input holds the word "-L" or "--L" (any case): the licence is shown through a pager
// that runs as a program of its own, which would only slow the run down.
bool names_the_licence(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) {
        if (data[i] != '-' || (i > 0 && data[i - 1] > ' ' && data[i - 1] != '-')) continue;
        size_t j = i + 1;
        if (j < size && data[j] == '-') j++;
        if (j < size && tolower(data[j]) == 'l' && (j + 1 == size || data[j + 1] <= ' ')) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        edfuzz::start("ini", false);
        started = true;
    }
    if (names_the_licence(data, size)) return 0;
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
    edfuzz::end_input();
    return 0;
}
