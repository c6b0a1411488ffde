// The resource script reader and every section handler: the input is a resource script of the
// demo project (its pictures, sounds and script files are there to be named; the script files in
// outline), loaded and bound, then freed.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "resources/images.h"
#include "resources/img_internal.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"

namespace {

// The demo's script files cut down to their outline: the functions (with their names, "activity"
// and "private" lines and "local" regions) without their bodies. A resource script names and
// binds them as it does the whole files, and compiling them costs next to nothing; the compiler
// itself has its own target.
void outline_scripts() {
    for (const auto& e : std::filesystem::directory_iterator("demo/scripts")) {
        std::ifstream in(e.path());
        std::string line, out;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string first;
            words >> first;
            for (const char* keep : {"function", "end", "local", "endlocal", "activity", "private"})
                if (first == keep) out += line + "\n";
        }
        in.close();
        edfuzz::put_file(e.path().c_str(), (const uint8_t*)out.data(), out.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static char prefix[] = "demo/";
    if (!started) {
        edfuzz::start("res", true);
        outline_scripts();
        img_max_pixels = 256 * 256;  // (as in the images target; the demo's pictures are smaller)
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
    return 0;
}
