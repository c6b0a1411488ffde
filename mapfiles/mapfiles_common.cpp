// Helpers shared by the map-file readers and writers: writing a file under a temporary name, the
// save path, and the console questions of the loaders.
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "media/media.h"
#include "support/support.h"

namespace {

void console_cls() { kobcon_cls(); }
void console_print(const char* text) { kobcon_printf("%s", text); }
int console_waitkey() { return WaitForAscii(); }
int console_getinput(char* buffer, int size) { return kobcon_getinput(buffer, size); }

}  // namespace

MapfilesConsole mapfiles_console = {console_cls, console_print, console_waitkey, console_getinput};

int mf_map_base = -1;

namespace {

bool path_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// True when a file that exists nowhere yet belongs under the project directory.
bool new_file_in_project() {
    if (!path_is_dir(ifile_prefix)) return false;
    if (mf_map_base >= 0) return mf_map_base == 1;
    // A new map: where the project's resource script was read from.
    char script[1100];
    snprintf(script, sizeof script, "%sresource.txt", ifile_prefix);
    return path_exists(script);
}

}  // namespace

const char* mf_savebase(const char* name) {
    if (!ifile_prefix || !ifile_prefix[0] || !name || name[0] == '/') return "";
    char full[1100];
    snprintf(full, sizeof full, "%s%s", ifile_prefix, name);
    if (path_exists(full)) return ifile_prefix;
    if (path_exists(name)) return "";
    return new_file_in_project() ? ifile_prefix : "";
}

void mf_savepath(const char* name, char* out, size_t size) {
    snprintf(out, size, "%s%s", mf_savebase(name), name);
}

int mf_begin(MF_Writer* w, const char* path, const char* suffix) {
    w->file.fd = -1;
    w->file.stream = nullptr;
    w->file.path[0] = 0;
    if (snprintf(w->path, sizeof w->path, "%s", path) >= (int)sizeof w->path ||
        snprintf(w->temp, sizeof w->temp, "%s%s", path, suffix) >= (int)sizeof w->temp)
        return w->file.error = ENAMETOOLONG;
    return iw_create(&w->file, w->temp);
}

void mf_write(MF_Writer* w, const void* data, size_t size) { iw_write(&w->file, data, (long)size); }

void mf_abort(MF_Writer* w) {
    if (w->file.fd >= 0 || w->file.stream) iw_discard(&w->file);
}

int mf_finish(MF_Writer* w) {
    if (w->file.fd < 0) return w->file.error ? w->file.error : EBADF;
    int e = iw_close(&w->file);
    if (e) remove(w->temp);
    return e;
}

int mf_commit(MF_Writer* w) {
    if (mf_finish(w)) return 0;
    if (isafe_rename(w->temp, w->path) != 0) {
        remove(w->temp);
        return 0;
    }
    isafe_syncdir(w->path);
    return 1;
}

MF_SizeLimitGuard::MF_SizeLimitGuard() {
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &old_);
}

MF_SizeLimitGuard::~MF_SizeLimitGuard() { sigaction(SIGXFSZ, &old_, nullptr); }

void mf_say(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ilog_quiet("%s", text);  // the questions are kept in the boot log too
    mapfiles_console.print(text);
}

void mf_quit(const char* message, const char* detail) {
    ilog_quiet("%s %s\n", message, detail ? detail : "");
    vash_stopping(message, detail);
    Fault(detail, 0, message, nullptr, 1);
    vash_userexitfunction();
    vash_exit(1, message, detail);
}

void mf_ask_create(const char* name) {
    // Nobody to ask (the project check): the missing file is a fault, and loading goes on as after
    // a "y", which leaves the layer empty and writes nothing.
    if (fault_hook) {
        Fault(name, 0, "Could not find file (the editor offers to create it empty)", nullptr, 0);
        return;
    }
    mapfiles_console.cls();
    mf_say("Could not find file '%s'\n", name);
    mf_say("Hit Y to create a new file, or any other key to exit.\n");
    int key = mapfiles_console.waitkey();
    if (key == 'y' || key == 'Y') return;
    mf_quit("User chose not to create the file", name);
}
