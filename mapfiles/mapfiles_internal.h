// Shared helpers of the map-file readers and writers.
#pragma once

#include <cstdio>
#include <cstddef>
#include <csignal>

#include "support/support.h"

// A file of the map written under a temporary name beside its final one (final + suffix). The
// first failure is kept (file.error, an errno value); later writes do nothing.
struct MF_Writer {
    IWFILE file;
    char path[1100];   // the final name
    char temp[1100];   // where it is written
};

// Where a saver writes `name`: the file the loaders would open next time. The loaders open the
// project's copy (ifile_prefix + name) first and the name as given second, so an existing file
// is rewritten where it is. A file that exists in neither place goes under the project directory
// when the map was loaded from there (for a new map: when the project's resource script is
// there), otherwise relative to the current directory. Absolute names are used as given.
// mf_savebase answers the directory part ("" or ifile_prefix), mf_savepath the whole path.
const char* mf_savebase(const char* name);
void mf_savepath(const char* name, char* out, size_t size);

// Where load_map read the map file: -1 nowhere yet (or a new map), 0 relative to the current
// directory, 1 under the project directory.
extern int mf_map_base;

// The contents of the four files, written to an open writer.
void mf_put_map(MF_Writer* w);
void mf_put_z1(MF_Writer* w);
void mf_put_layer(MF_Writer* w, const char* cookie, const unsigned char* grid);

// Opens final + suffix for writing. 0, or the reason it could not be created.
int mf_begin(MF_Writer* w, const char* path, const char* suffix);
void mf_write(MF_Writer* w, const void* data, size_t size);
// Syncs and closes the temporary file: 0 when all of it is on the disk; otherwise the reason of
// the first failure, and the temporary file is removed.
int mf_finish(MF_Writer* w);
// mf_finish, then the temporary file renamed over the final one: 1 when the new file is in place;
// 0 when it is not (the old file is then as it was and the temporary file is gone).
int mf_commit(MF_Writer* w);
void mf_abort(MF_Writer* w);

// While one lives, a file that grows past the process's size limit fails its write (EFBIG)
// instead of the size-limit signal ending the editor.
class MF_SizeLimitGuard {
public:
    MF_SizeLimitGuard();
    ~MF_SizeLimitGuard();
private:
    struct sigaction old_;
};

// Console output of the loaders' questions (through mapfiles_console).
void mf_say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program with status 1 (the user refused to go on, or a layer file is not one): log line,
// display back to text mode, exit.
[[noreturn]] void mf_quit(const char* message, const char* detail);

// Asks "Could not find file ..." / "Hit Y to create ..." and returns when the answer is y or Y;
// any other key ends the program with status 1.
void mf_ask_create(const char* name);
