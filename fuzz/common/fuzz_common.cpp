#include "fuzz/common/fuzz_common.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "compiler/compiler.h"
#include "compiler/pe_internal.h"
#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/resources.h"
#include "world/object.h"
#include "world/world.h"

namespace edfuzz {

namespace {

void no_output(const char*, ...) {}

int answer = 'y';
// Keys handed out since the last answer_keys: after answer_keys('n') three waits return 'n', '1',
// '1'.
int answered = 0;
void con_cls() {}
void con_print(const char*) {}
// The first question gets the chosen key; later ones '1', which ends the invalid-tile question.
int con_waitkey() { return answered++ ? '1' : answer; }
int con_getinput(char*, int) { return 0; }

std::string workdir;
void remove_workdir() {
    std::error_code e;
    if (!workdir.empty() && chdir("/") == 0) std::filesystem::remove_all(workdir, e);
    if (e) fprintf(stderr, "cannot remove %s: %s\n", workdir.c_str(), e.message().c_str());
}

}  // namespace

std::string source_file(const char* rel) {
    std::string path = std::string(ED_SOURCE_DIR "/") + rel, out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        abort();
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

void start(const char* tag, bool with_demo) {
    // The readers' frames and progress on standard output only slow a run down.
    if (!getenv("ED_FUZZ_VERBOSE") && !freopen("/dev/null", "w", stdout)) abort();
    if (!edtest::allegro_start()) {
        fprintf(stderr, "install_allegro failed\n");
        abort();
    }
    edtest::use_depth(16);
    std::string dir = std::string("/dev/shm/ed_fuzz_") + tag + "_" + std::to_string(getpid());
    std::error_code e;
    std::filesystem::remove_all(dir, e);
    std::filesystem::create_directories(dir, e);
    if (!e && with_demo)
        std::filesystem::copy(ED_SOURCE_DIR "/demo", dir + "/demo", std::filesystem::copy_options::recursive, e);
    if (e || chdir(dir.c_str()) != 0) {
        fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), e.message().c_str());
        abort();
    }
    workdir = dir;
    atexit(remove_workdir);
    ifile_prefix = nullptr;
    imgcachedir[0] = 0;
    edtest::throw_stops("(null)");
    // No boot log: every line of it would be a file opened, appended to and closed (a damaged
    // object file gives a "BUG:" line for every fault). What the lines say is still formatted
    // where it matters (Bug formats its text first).
    ilog_printf = no_output;
    mapfiles_console = MapfilesConsole{con_cls, con_print, con_waitkey, con_getinput};
    in_editor = 1;
    // A block of the resource tables that no table refers to is a leak the leak checker reports.
    res_leave_strays = 1;
}

void put_file(const char* path, const uint8_t* data, size_t size) {
    // Mode "wb" truncates, so a shorter input keeps no tail of the previous one.
    FILE* f = fopen(path, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

void recover() {
    vash_reset_for_tests();
    ilog_printf = no_output;
    compiler_reset_for_tests();
}

void caught(const edtest::Stop& stop) {
    if (getenv("ED_FUZZ_VERBOSE"))
        fprintf(stderr, "stop %d: %s / %s\n", stop.status, stop.message.c_str(), stop.detail.c_str());
    recover();
}

void clear_resources() {
    world_reset_for_tests();
    edtest::forget_resources();
    Sysfunc_status = Sysfunc_erase = Sysfunc_splash = Sysfunc_scheduler = -1;
    Sysfunc_updatelife = Sysfunc_trackstop = Sysfunc_wakeup = Sysfunc_follower = -1;
    compiler_reset_for_tests();
    skip_unk = 0;
    kob_showfuncs = 0;
    EggDistance = 11;
    editarea[0] = 0;
    buggy = 0;
}

void answer_keys(int key) {
    answer = key;
    // Without this reset, the new key would be ignored once any question had been answered.
    answered = 0;
}

}  // namespace edfuzz
