// Shared helpers of the map-file readers and writers.
#pragma once

#include <cstdio>
#include <cstddef>

// A file written under "<path>.tmp" and renamed over <path> once complete.
struct MF_Writer {
    FILE* file;
    char path[1100];
    char temp[1100];
    int ok;           // cleared by the first failed write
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

// save_z1 to exactly this path.
int mf_save_z1_at(const char* path);

// Opens the temporary file beside `path` (path already final, see mf_savepath). 0 on failure.
int mf_begin(MF_Writer* w, const char* path);
void mf_write(MF_Writer* w, const void* data, size_t size);
// Flushes, syncs, closes and renames; 1 when the new file is in place. On failure the temporary
// file is removed and the old file is left as it was.
int mf_commit(MF_Writer* w);
void mf_abort(MF_Writer* w);

// Console output of the loaders' questions (through mapfiles_console).
void mf_say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program with status 1 (the user refused to go on, or a layer file is not one): log line,
// display back to text mode, exit.
[[noreturn]] void mf_quit(const char* message, const char* detail);

// Asks "Could not find file ..." / "Hit Y to create ..." and returns when the answer is y or Y;
// any other key ends the program with status 1.
void mf_ask_create(const char* name);
