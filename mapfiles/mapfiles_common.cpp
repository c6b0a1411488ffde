// Helpers shared by the map-file readers and writers: atomic writing, the save path, and the
// console questions of the loaders.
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

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// True when a file that exists nowhere yet belongs under the project directory.
bool new_file_in_project() {
    if (!is_directory(ifile_prefix)) return false;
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

int mf_begin(MF_Writer* w, const char* path) {
    w->file = nullptr;
    w->ok = 0;
    if (snprintf(w->path, sizeof w->path, "%s", path) >= (int)sizeof w->path) return 0;
    if (snprintf(w->temp, sizeof w->temp, "%s.tmp", path) >= (int)sizeof w->temp) return 0;
    w->file = fopen(w->temp, "wb");
    if (!w->file) return 0;
    w->ok = 1;
    return 1;
}

void mf_write(MF_Writer* w, const void* data, size_t size) {
    if (!w->ok || size == 0) return;
    if (fwrite(data, 1, size, w->file) != size) w->ok = 0;
}

void mf_abort(MF_Writer* w) {
    if (w->file) fclose(w->file);
    w->file = nullptr;
    remove(w->temp);
    w->ok = 0;
}

int mf_commit(MF_Writer* w) {
    if (!w->file) return 0;
    int ok = w->ok;
    if (fflush(w->file) != 0 || ferror(w->file)) ok = 0;
    if (ok && fsync(fileno(w->file)) != 0 && errno != EINVAL) ok = 0;
    if (fclose(w->file) != 0) ok = 0;
    w->file = nullptr;
    if (ok && rename(w->temp, w->path) != 0) ok = 0;
    if (!ok) remove(w->temp);
    w->ok = ok;
    return ok;
}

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
    vash_userexitfunction();
    vash_exit(1, message, detail);
}

void mf_ask_create(const char* name) {
    mapfiles_console.cls();
    mf_say("Could not find file '%s'\n", name);
    mf_say("Hit Y to create a new file, or any other key to exit.\n");
    int key = mapfiles_console.waitkey();
    if (key == 'y' || key == 'Y') return;
    mf_quit("User chose not to create the file", name);
}
