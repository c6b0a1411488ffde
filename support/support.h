// Support library: boot log and panic, memory and strings, the file layer and file names.
// Every other subsystem includes this header.
#pragma once

#include <cstdio>
#include <cstdint>
#include <ctime>

// ---------------------------------------------------------------- boot log, panic, bugs

// Progress output: ilog_text (which panics until ilog_start has run); the start-up console points
// it at its own printer while it is up.
typedef void (*ilog_fn)(const char* format, ...) __attribute__((format(printf, 1, 2)));
extern ilog_fn ilog_printf;

extern int buggy;       // set by Bug
extern int ilog_break;  // while set, holding Esc during console printing aborts (1 at load)
extern int vash_devmode;

char* ilog_start(const char* current, const char* previous);
void ilog_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ilog_quiet(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void vash_panic(const char* message, const char* detail);
[[noreturn]] void vash_safepanic(const char* message, const char* detail);
void vash_superpanic();
void vash_userexitfunction();
void KillGFX();
void Bug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every fatal path of the program (panics, the resource and script error reports, the user's Esc
// break, "Too many datafiles") ends in vash_exit. It calls vash_exit_hook, if set, with the exit
// status and the message and detail (detail may be null); when the hook returns, or none is set,
// the process exits with the status. Tests install a hook that throws, so that error paths of
// readers and parsers run inside the test process.
typedef void (*vash_exit_fn)(int status, const char* message, const char* detail);
extern vash_exit_fn vash_exit_hook;
[[noreturn]] void vash_exit(int status, const char* message, const char* detail);
// While set, a stop that would end the program (vash_panic, and the map loaders' refusals through
// vash_stopping) calls it first, before the display is given up: the editor, opening another map
// from its running session, turns the stop into a refusal to open that map (the hook does not
// return then).
extern void (*vash_stop_hook)(const char* message, const char* detail);
void vash_stopping(const char* message, const char* detail);

// Links to the media layer, which the support library does not link against. Each is optional.
extern void (*vash_gfx_text_hook)();               // switch the display to text mode (KillGFX)
extern void (*vash_console_detach_hook)();         // console: go inactive, free its background
extern void (*vash_bug_console_hook)(const char* text);  // show "BUG: " + text on the console in red
extern void (*vash_sound_term_hook)();             // S_Term

// 1 once allegro_init has succeeded. Without a display allegro_init fails, and no Allegro call may
// be made after that: the media layer checks this before it touches the display.
extern int allegro_up;

// ---------------------------------------------------------------- faults (the project check)

// The project check (ed -check) collects faults as lines instead of letting the program ask or
// stop on the console. While fault_hook is set nobody is asked anything: Bug hands it every
// survivable fault; vash_panic, vash_safepanic, the resource script's and the compiler's error
// reports and the map loaders hand it the fault they stop on (fatal 1) and then end through
// vash_exit as always, without their frames and listings on standard output; the map loaders
// report a missing file instead of asking, and go on as after an answer that writes nothing.
// `file` and `line` (counted from 1, 0 for none) say where the fault lies. Null for file means
// the place last given to fault_where.
typedef void (*fault_fn)(const char* file, long line, const char* message, const char* detail, int fatal);
extern fault_fn fault_hook;
// Where the program is reading now: a file (copied) and a line counted from 1, 0 for the file as a
// whole; a null file forgets the place. Readers call it as they go.
void fault_where(const char* file, long line);
// The place of the last fault_where ("" and 0 when none).
const char* fault_where_file();
long fault_where_line();
// Hands a fault to fault_hook (nothing happens without one); a null file means fault_where's place.
void Fault(const char* file, long line, const char* message, const char* detail, int fatal);
// The project check ends the stage that a fatal fault stopped by throwing FaultStop from its
// vash_exit hook. While fault_keep_going is set too, the readers that can go on after an error
// (the resource script's sections and the script compiler) catch it around each record - a line,
// an entry, a function - and go on with the next one: the error has been reported. Without the
// check nothing is thrown and an error ends the program as always.
struct FaultStop {};
extern int fault_keep_going;

// Forget the log path and the one-shot flags (panicking, user exit done, graphics killed), so a
// test can start again after a caught panic.
void vash_reset_for_tests();

// ---------------------------------------------------------------- memory and strings

// Start-up of the memory layer: removes the memory debugger's old report "fortify.out" from the
// current directory (the editor's start-up; the project check never calls it).
void M_init();
void* M_get(long count, long size);   // zeroed, count + 1 elements, never null
// One zeroed record of size bytes without the spare element, never null (the same stops as M_get
// for a size of 0 or less and when memory runs out). For the records of which there are very many
// (objects and their sub-records, list nodes). Freed with M_free.
void* M_get_one(long size);
void M_free(void* block);

extern char* NOTHING;

char* strfirst(const char* s);
char* strrest(char* s);
const char* strrest(const char* s);
int strcount(const char* s);
char* strgetword(const char* s, int n);
void strstrip(char* s);
char* hardfirst(char* s);
int istricmp(const char* a, const char* b);
int istricmp_fuzzy(const char* a, const char* b);
int isxspace(int c);
long strgetnumber(const char* s);
int strisnumber(const char* s);
void strslash(char* s);
void strdeck(char* s, int c);
char* strLocalBuf();
// text into out (a buffer of size bytes), at most width characters: a longer text keeps its
// beginning and its end with "~" between them ("GUARDSMAN NUMBE~01 OF THE KING"), so that names that
// differ in the middle or at the end still look different. Returns out.
char* strmiddle(char* out, size_t size, const char* text, int width);
char* itoa(int value, char* buf, int radix);

// ---------------------------------------------------------------- file layer

struct IFILE {
    int32_t length;  // size at open for reading, 0 for files opened for writing
    char* name;      // the path as the caller gave it
    FILE* stream;
};

extern char* ifile_prefix;  // project name + "/", or null/empty until set

// Opening an input (every reader of a file that it did not write itself goes through these): the
// open never waits (a FIFO without a writer, a device), and only a regular file of at most
// INPUT_MAX_BYTES is taken, so a FIFO, a device, a socket or a folder in a file's place is refused
// instead of holding the program up or being read for ever. iopen_input answers INPUT_OK with the
// descriptor in *fd, or why not (INPUT_CANNOT_OPEN with errno set: a missing file, no
// permission). ifopen_input is the same as a stdio stream (null when refused, why in *why).
enum { INPUT_OK = 0, INPUT_CANNOT_OPEN = 1, INPUT_NOT_REGULAR = 2, INPUT_TOO_LARGE = 3 };
#define INPUT_MAX_BYTES 0x7fffffffL  // the IFILE length is 32 bits
int iopen_input(const char* path, int* fd);
FILE* ifopen_input(const char* path, int* why);
// The reason of a refusal as text for messages, e.g. "demo/a.cel is not a regular file" (one
// static buffer).
const char* input_refusal(const char* path, int why);

IFILE* iopen(const char* path);
IFILE* iopen_readfile(const char* path);
IFILE* iopen_write(const char* path);
void iclose(IFILE* h);
int iread(void* buf, int count, IFILE* h);
int iwrite(const void* buf, int count, IFILE* h);
int igetc(IFILE* h);
unsigned short igetsh_native(IFILE* h);
int32_t igetl_native(IFILE* h);
int32_t igetl_reverse(IFILE* h);
void iputl_native(int32_t value, IFILE* h);
void iputl_reverse(int32_t value, IFILE* h);
long itell(IFILE* h);
long ifilelength(IFILE* h);
int iseek(IFILE* h, long offset, int whence);
int iexist(const char* path);
// The path that iopen opens for `path` (under the project directory first), for messages that name
// a file as the designer finds it; written into out (size bytes), which is returned.
const char* ifile_where(const char* path, char* out, size_t size);
int ifile_is_dir(const char* path);   // whether iopen would open a directory
int path_is_dir(const char* path);    // whether the path as given names a directory
time_t igettime(const char* path);
long filelength(int fd);
// The per-user folder "$HOME/.kob/" (ending in "/") into dst, made when it is missing, with HOME
// itself and the folders above it: 0, or -1 (errno set) when it could not be made. While
// ihome_fixed is set (the project check, which makes nothing outside that folder) it is given
// instead and nothing is made; an empty one means there is none (-1).
int ihome(char* dst);
extern const char* ihome_fixed;

// ---------------------------------------------------------------- writing files that must not be lost

// The savers write through these instead of iopen_write: nothing here ends the program, every
// function answers 0 on success or the reason of the failure (an errno value, for strerror).

// Test hook: when set, every operation below calls it first with its name ("create", "write",
// "sync", "close", "rename", "link", "remove", "syncdir", "read") and the path it works on; a
// non-zero answer makes the operation fail with that reason without touching the disk.
typedef int (*ifile_fault_fn)(const char* op, const char* path);
extern ifile_fault_fn ifile_fault_hook;

// A file being written: created (or truncated) by iw_create, written by iw_write or through a
// stdio stream (iw_stream), then synced and closed by iw_close. `error` keeps the first failure;
// later writes do nothing once it is set.
struct IWFILE {
    int fd;
    int error;
    FILE* stream;     // iw_stream's stream, flushed and released by iw_close
    char path[1100];
};

int iw_create(IWFILE* w, const char* path);
// The same for a file that must be new: made only when nothing (not even a symbolic link) has the
// name, so that nothing is ever written through a link someone left there.
int iw_create_new(IWFILE* w, const char* path);
int iw_write(IWFILE* w, const void* data, long size);
FILE* iw_stream(IWFILE* w);   // null (and `error` set) when no stream could be made
// Flushes the stream, syncs the file to the disk and closes it; the first failure of the file's
// whole life is the answer.
int iw_close(IWFILE* w);
// Closes without syncing (if still open) and removes the file.
void iw_discard(IWFILE* w);

int isafe_rename(const char* from, const char* to);
int isafe_link(const char* from, const char* to);
int isafe_remove(const char* path);       // a file that does not exist counts as removed
// Syncs the directory that holds `path`, so that names created, renamed or removed there are on
// the disk (file systems that cannot sync a directory count as done).
int isafe_syncdir(const char* path);
// Copies `from` to a new file `to` (created, written, synced, closed); a failure removes `to`.
int isafe_copy(const char* from, const char* to);

// ---------------------------------------------------------------- file names and paths

extern char projectname[52];

char* loadfile(const char* name, char* out);
int fileexists(const char* path);
char* makemapname(int map, int slot, const char* ext);
char* getsavegamedir(int slot);
void makepath(const char* filepath);
void cpfile(const char* dstdir, const char* srcdir, const char* name);
void clean_path(char* path);
// The project name as one directory name, for places named after the project inside a per-user
// directory: every character other than a letter, digit, "-", "_" or "." becomes "_", and a name
// that had to change (or was empty or only dots) gets "~" and eight hex digits of the original
// name's hash, so two projects never share a directory. At most size - 1 characters.
void project_dir_name(const char* project, char* out, size_t size);
void adddatafile(const char* name);
extern int datafiles;
extern char* datafile[32];
