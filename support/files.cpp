// The file layer: opening with the project directory first, both byte orders, the home directory.
#include "support/support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Finds, reads and writes files, looking for paths both under ifile_prefix and as given.
// iopen_readfile goes through ifopen_input and iopen_input, which refuse unsuitable files, and
// wraps the stream in an IFILE that the read and seek functions take until iclose frees it.
// iopen_readfile and iopen_write end in vash_panic on failure, so their callers get no null
// handle, while the two lower openers report a reason. ifile_prefix has to be set before project
// files can be found by their short names.
char* ifile_prefix = nullptr;

namespace {
const size_t kPath = 1024;

// out must hold kPath bytes. With the prefix "demo/" the path "a.cel" becomes "demo/a.cel";
// without a prefix out is left unwritten and must not be read.
bool prefixed(char* out, const char* path) {
    if (!ifile_prefix || !ifile_prefix[0]) return false;
    snprintf(out, kPath, "%s%s", ifile_prefix, path);
    return true;
}

bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

char* copy_string(const char* s) {
    size_t n = strlen(s);
    // M_get returns zeroed memory, so copying n bytes without the terminator still gives a closed
    // string.
    char* c = static_cast<char*>(M_get((long)n + 1, 1));
    memcpy(c, s, n);
    return c;
}
}  // namespace

int iopen_input(const char* path, int* fd) {
    *fd = -1;
    if (!path || !path[0]) {
        errno = ENOENT;
        return INPUT_CANNOT_OPEN;
    }
    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait; it is refused below.
    int d = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (d < 0) return INPUT_CANNOT_OPEN;
    struct stat st;
    // The tests look at the open descriptor, not at the path again, so the file that was tested is
    // the one that will be read.
    if (fstat(d, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(d);
        return INPUT_NOT_REGULAR;
    }
    // A file of exactly 2147483647 bytes still passes, and its size just fits the 32-bit length of
    // an IFILE.
    if (st.st_size > INPUT_MAX_BYTES) {
        close(d);
        return INPUT_TOO_LARGE;
    }
    int flags = fcntl(d, F_GETFL);
    if (flags >= 0) fcntl(d, F_SETFL, flags & ~O_NONBLOCK);
    *fd = d;
    return INPUT_OK;
}

FILE* ifopen_input(const char* path, int* why) {
    int fd;
    int r = iopen_input(path, &fd);
    if (why) *why = r;
    if (r != INPUT_OK) return nullptr;
    FILE* f = fdopen(fd, "rb");
    // fdopen takes the descriptor over only when it succeeds, so on failure it has to be closed
    // here.
    if (!f) {
        close(fd);
        if (why) *why = INPUT_CANNOT_OPEN;
    }
    return f;
}

const char* input_refusal(const char* path, int why) {
    static char text[kPath + 64];
    if (why == INPUT_NOT_REGULAR)
        snprintf(text, sizeof text, "%s is not a regular file", path ? path : "(null)");
    else if (why == INPUT_TOO_LARGE)
        snprintf(text, sizeof text, "%s is too large (more than %ld bytes)", path ? path : "(null)",
                 (long)INPUT_MAX_BYTES);
    else
        snprintf(text, sizeof text, "%s", path ? path : "(null)");
    return text;
}

IFILE* iopen_readfile(const char* path) {
    if (!path) vash_panic("iopen_readfile: fopen failed on file", "(null)");
    char full[kPath];
    FILE* f = nullptr;
    int why = INPUT_CANNOT_OPEN;
    const char* opened = path;
    if (prefixed(full, path)) {
        f = ifopen_input(full, &why);
        opened = full;
    }
    // Only a file that is not under the project directory at all is looked for as given.
    if (!f && why == INPUT_CANNOT_OPEN) {
        f = ifopen_input(path, &why);
        opened = path;
    }
    // A folder at demo/a.cel therefore stops the program even when a regular a.cel lies in the
    // current directory.
    if (!f && why != INPUT_CANNOT_OPEN) vash_panic("Could not read file:", input_refusal(opened, why));
    if (!f) vash_panic("iopen_readfile: fopen failed on file", path);
    IFILE* h = static_cast<IFILE*>(M_get(1, sizeof(IFILE)));
    h->stream = f;
    h->length = (int32_t)filelength(fileno(f));
    h->name = copy_string(path);
    return h;
}

IFILE* iopen(const char* path) { return iopen_readfile(path); }

IFILE* iopen_write(const char* path) {
    FILE* f = path ? fopen(path, "wb+") : nullptr;
    if (!f) vash_panic("iopen_write: cannot create file:", path ? path : "(null)");
    IFILE* h = static_cast<IFILE*>(M_get(1, sizeof(IFILE)));
    h->stream = f;
    h->length = 0;
    h->name = copy_string(path);
    return h;
}

void iclose(IFILE* h) {
    if (!h) return;
    if (h->stream) fclose(h->stream);
    if (h->name) M_free(h->name);
    M_free(h);
}

int iread(void* buf, int count, IFILE* h) {
    if (!h || count <= 0) return 0;
    return (int)fread(buf, 1, (size_t)count, h->stream);
}

int iwrite(const void* buf, int count, IFILE* h) {
    if (!h || count <= 0) return 0;
    return (int)fwrite(buf, 1, (size_t)count, h->stream);
}

// The mask turns the -1 of end of file into 255, the same as a real byte, so readers must know
// from the length or the format where to stop.
int igetc(IFILE* h) { return fgetc(h->stream) & 0xff; }

// The low byte comes first: 0x34 0x12 gives 0x1234. The reads are separate statements because the
// order of calls inside one expression is not fixed.
unsigned short igetsh_native(IFILE* h) {
    unsigned lo = (unsigned)igetc(h);
    unsigned hi = (unsigned)igetc(h);
    return (unsigned short)(lo | (hi << 8));
}

int32_t igetl_native(IFILE* h) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)igetc(h) << (8 * i);
    return (int32_t)v;
}

// Each byte pushes the earlier ones up, so 0x12 0x34 0x56 0x78 gives 0x12345678; igetl_native
// makes 0x78563412 of them.
int32_t igetl_reverse(IFILE* h) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | (uint32_t)igetc(h);
    return (int32_t)v;
}

void iputl_native(int32_t value, IFILE* h) {
    uint32_t v = (uint32_t)value;
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    iwrite(b, 4, h);
}

void iputl_reverse(int32_t value, IFILE* h) {
    uint32_t v = (uint32_t)value;
    unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                          (unsigned char)v};
    iwrite(b, 4, h);
}

long itell(IFILE* h) { return h ? ftell(h->stream) : -1; }

long ifilelength(IFILE* h) { return h ? h->length : 0; }

int iseek(IFILE* h, long offset, int whence) {
    if (!h) return -1;
    if (whence == 0) return fseek(h->stream, offset, SEEK_SET);
    // The end is the length noted at opening, so offset -4 in a file of 100 bytes goes to 96.
    if (whence == 2) return fseek(h->stream, (long)h->length + offset, SEEK_SET);
    return fseek(h->stream, offset, SEEK_CUR);
}

// The path as given is tried first, the reverse of iopen_readfile: when both files exist the
// answer is 2, though iopen opens the one under the project directory.
int iexist(const char* path) {
    if (!path) return 0;
    if (exists(path)) return 2;
    char full[kPath];
    if (prefixed(full, path) && exists(full)) return 1;
    return 0;
}

const char* ifile_where(const char* path, char* out, size_t size) {
    if (!out || size == 0) return "";
    if (!path) path = "";
    char full[kPath];
    snprintf(out, size, "%s", prefixed(full, path) && exists(full) ? full : path);
    return out;
}

int ifile_is_dir(const char* path) {
    if (!path) return 0;
    char where[kPath];
    return path_is_dir(ifile_where(path, where, sizeof where));
}

int path_is_dir(const char* path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

time_t igettime(const char* path) {
    if (!path) return 0;
    struct stat st;
    if (stat(path, &st) == 0) return st.st_mtime;
    char full[kPath];
    if (prefixed(full, path) && stat(full, &st) == 0) return st.st_mtime;
    return 0;
}

long filelength(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return (long)st.st_size;
}

const char* ihome_fixed = nullptr;

int ihome(char* dst) {
    if (ihome_fixed) {
        snprintf(dst, kPath, "%s", ihome_fixed);
        if (ihome_fixed[0]) return 0;
        errno = ENOENT;
        return -1;
    }
    const char* home = getenv("HOME");
    if (!home || !home[0]) home = ".";
    // One byte shorter than dst, so that the slash added below fits even when dir is full.
    char dir[kPath - 1];
    snprintf(dir, sizeof dir, "%s/.kob", home);
    snprintf(dst, kPath, "%s/", dir);
    if (path_is_dir(dir)) return 0;
    // A HOME that does not exist yet is made, with every folder above it that is missing.
    for (char* p = dir + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        // For "/home/u/.kob" this tests "/home" and then "/home/u". EEXIST is accepted because
        // another process may have made the folder since the test.
        if (!path_is_dir(dir) && mkdir(dir, 0777) != 0 && errno != EEXIST) return -1;
        *p = '/';
    }
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return -1;
    // EEXIST can also mean a plain file with that name, so the folder is tested again before
    // success is reported.
    if (path_is_dir(dir)) return 0;
    errno = ENOTDIR;
    return -1;
}
