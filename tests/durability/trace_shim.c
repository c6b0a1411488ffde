/* A preloaded library that records the calls a program makes on the files below one folder
 * (ED_TRACE_ROOT): opens, writes (with their bytes), syncs, renames, links, removals and
 * truncations, in the order they return, one line each, into ED_TRACE_LOG. The durability tests
 * read it to check the order of the syncs and to rebuild what a power cut could leave on disk.
 *
 * A line: "<microseconds> <call> <fields>", fields separated by single spaces:
 *   open FD FLAGS PATH          (also for folders opened to be synced)
 *   write FD OFFSET HEXBYTES    (OFFSET is where the bytes went)
 *   fsync FD | fdatasync FD | close FD
 *   ftruncate FD LENGTH | truncate PATH LENGTH
 *   rename FROM TO | link FROM TO | unlink PATH | mkdir PATH
 * Only calls that succeeded are recorded. Paths are absolute. With ED_TRACE_NO_LINK=1, link()
 * fails with EPERM below the root (a file system without second names). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define MAX_FD 4096

/* Held while traced[] changes and while a log line is written, so lines from different threads do
   not mix. It is not recursive: code running under it must not call a hooked function that takes
   it, such as close(). */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int log_fd = -1;
static char root[1024];
static size_t root_len;
static int no_link;
/* Each entry is a strdup() copy owned by this table, NULL when the descriptor is not traced;
   opened() and close() free it. */
static char* traced[MAX_FD]; /* path of each traced descriptor */

/* Called first by the hooks, as there is no other start-up; only the first call does the work.
   Unless both the root and the log are given, log_fd stays -1, below_root() is false for every
   path and the calls just pass through. */
static void setup(void) {
    static int done;
    if (done) return;
    done = 1;
    const char* r = getenv("ED_TRACE_ROOT");
    const char* l = getenv("ED_TRACE_LOG");
    const char* n = getenv("ED_TRACE_NO_LINK");
    no_link = n && strcmp(n, "1") == 0;
    if (!r || !l) return;
    snprintf(root, sizeof root, "%s", r);
    root_len = strlen(root);
    /* The raw system call goes past the openat() defined below, so opening the log is not itself
       traced. O_APPEND lets several processes add to one log, and O_CLOEXEC keeps the descriptor
       from leaking into programs started later. */
    log_fd = (int)syscall(SYS_openat, AT_FDCWD, l, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* The absolute form of a path ("" when it cannot be made). */
static void absolute(const char* path, char* out, size_t size) {
    out[0] = 0;
    if (!path) return;
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char cwd[1024];
    if (!getcwd(cwd, sizeof cwd)) return;
    /* In /w the paths ".", "./a" and "a" become "/w", "/w/a" and "/w/a". The work is on the text
       alone: links and ".." are not resolved, and the file need not exist. */
    if (strcmp(path, ".") == 0)
        snprintf(out, size, "%s", cwd);
    else
        snprintf(out, size, "%s/%s", cwd, strncmp(path, "./", 2) == 0 ? path + 2 : path);
}

static int below_root(const char* abs) {
    /* The character after the prefix must end the path or a component: with the root /t/a, /t/a
       and /t/a/x match but /t/ab does not. The root must therefore be given without a trailing
       slash. */
    return log_fd >= 0 && root_len && strncmp(abs, root, root_len) == 0 &&
           (abs[root_len] == '/' || abs[root_len] == 0);
}

static void emit(const char* text, size_t n) {
    while (n > 0) {
        /* Also a raw system call, to stay clear of the hooked write(). A short write is continued
           from where it stopped. */
        ssize_t w = syscall(SYS_write, log_fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= (size_t)w;
    }
}

static long long micros(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    /* 12 s and 345678901 ns give 12345678. The clock is monotonic, so the times serve to compare
       lines, not to tell the date. */
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

/* One line: the time, then the formatted text. Called with the lock held. */
static void record(const char* format, ...) {
    char line[4096];
    int n = snprintf(line, sizeof line, "%lld ", micros());
    va_list ap;
    va_start(ap, format);
    n += vsnprintf(line + n, sizeof line - (size_t)n, format, ap);
    va_end(ap);
    /* vsnprintf() returns the length the text would have had, so without this limit emit() could
       read past the buffer. */
    if (n >= (int)sizeof line) n = (int)sizeof line - 1;
    emit(line, (size_t)n);
}

/* Run after each open whose path can be made absolute. A failed open has a negative descriptor and
   returns at once, before anything here can change errno. */
static void opened(int fd, const char* path, int flags) {
    if (fd < 0 || fd >= MAX_FD) return;
    char abs[2048];
    absolute(path, abs, sizeof abs);
    pthread_mutex_lock(&lock);
    /* The number may have belonged to another file, so the old path goes first, even when the new
       one lies outside the root. */
    free(traced[fd]);
    traced[fd] = NULL;
    if (below_root(abs)) {
        traced[fd] = strdup(abs);
        record("open %d %d %s\n", fd, flags, abs);
    }
    pthread_mutex_unlock(&lock);
}

static int is_traced(int fd) { return fd >= 0 && fd < MAX_FD && traced[fd]; }

/* Writes one line in pieces, as the data can be far longer than the buffer of record(); the lock
   is held from the time to the line feed so that no other line gets in between. */
static void wrote(int fd, const void* data, ssize_t n, long long offset) {
    if (n <= 0) return;
    pthread_mutex_lock(&lock);
    if (is_traced(fd)) {
        char head[128];
        int h = snprintf(head, sizeof head, "%lld write %d %lld ", micros(), fd, offset);
        emit(head, (size_t)h);
        static const char digits[] = "0123456789abcdef";
        char buf[8192];
        size_t k = 0;
        const unsigned char* p = (const unsigned char*)data;
        for (ssize_t i = 0; i < n; i++) {
            /* The byte 75 becomes "4b", high digit first, which is the order read_log() expects. */
            buf[k++] = digits[p[i] >> 4];
            buf[k++] = digits[p[i] & 15];
            /* Digits come in pairs and the buffer size is even, so it fills exactly, after 4096
               bytes of data. Emptying it at once also leaves room for the line feed after the
               loop. */
            if (k == sizeof buf) {
                emit(buf, k);
                k = 0;
            }
        }
        buf[k++] = '\n';
        emit(buf, k);
    }
    pthread_mutex_unlock(&lock);
}

static void fd_call(const char* what, int fd) {
    pthread_mutex_lock(&lock);
    if (is_traced(fd)) record("%s %d\n", what, fd);
    pthread_mutex_unlock(&lock);
}

/* Used after the call has succeeded, when a renamed or removed source is already gone; that is
   fine because absolute() needs only the text. One end below the root is enough, so moves into and
   out of the folder are recorded too. b is NULL for calls with one path, and y is then never read. */
static void path_call(const char* what, const char* a, const char* b) {
    char x[2048], y[2048];
    absolute(a, x, sizeof x);
    if (b) absolute(b, y, sizeof y);
    pthread_mutex_lock(&lock);
    if (below_root(x) || (b && below_root(y))) {
        if (b)
            record("%s %s %s\n", what, x, y);
        else
            record("%s %s\n", what, x);
    }
    pthread_mutex_unlock(&lock);
}

/* Finds the next definition of the function after this library, normally the one in libc, and
   keeps it in a static of the calling block. Calling the plain name instead would enter the hook
   again. It expands to several statements, so it needs a block of its own under an if. */
#define REAL(name) \
    static __typeof__(&name) real_##name; \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static mode_t mode_arg(int flags, va_list ap) {
    /* Callers pass a mode only with these flags, and reading an argument that was not passed is
       undefined. O_TMPFILE consists of several bits, one shared with O_DIRECTORY, so the whole
       mask is compared. */
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    setup();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    REAL(open);
    int fd = real_open(path, flags, mode);
    opened(fd, path, flags);
    return fd;
}

int open64(const char* path, int flags, ...) {
    setup();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    REAL(open64);
    int fd = real_open64(path, flags, mode);
    opened(fd, path, flags);
    return fd;
}

/* glibc's fortified headers can turn a two-argument open() into these calls, which would otherwise
   miss the trace. */
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }

static int at_open(int dirfd, const char* path, int flags, mode_t mode, int large) {
    int fd;
    if (large) {
        REAL(openat64);
        fd = real_openat64(dirfd, path, flags, mode);
    } else {
        REAL(openat);
        fd = real_openat(dirfd, path, flags, mode);
    }
    /* absolute() works from the current directory, so a relative path under another dirfd would
       get a wrong name; such an open is left out of the log. */
    if (dirfd == AT_FDCWD || (path && path[0] == '/')) opened(fd, path, flags);
    return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
    setup();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return at_open(dirfd, path, flags, mode, 0);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    setup();
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return at_open(dirfd, path, flags, mode, 1);
}

/* Going through open() puts O_CREAT and O_TRUNC in the recorded flags, which Disk::apply() needs
   to create or empty the file. */
int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

ssize_t write(int fd, const void* data, size_t n) {
    setup();
    REAL(write);
    ssize_t w = real_write(fd, data, n);
    if (w > 0 && is_traced(fd)) {
        /* The position is read after the write, which also holds for O_APPEND, where the system
           picks the place: position 10 after 4 bytes gives offset 6. */
        off_t at = lseek(fd, 0, SEEK_CUR);
        wrote(fd, data, w, at < 0 ? -1 : (long long)at - w);
    }
    return w;
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t offset) {
    setup();
    REAL(pwrite);
    ssize_t w = real_pwrite(fd, data, n, offset);
    wrote(fd, data, w, (long long)offset);
    return w;
}

ssize_t pwrite64(int fd, const void* data, size_t n, off_t offset) { return pwrite(fd, data, n, offset); }

/* Records one write line per buffer, with the offsets running on, so a replay gives the same bytes
   as the single call. */
ssize_t writev(int fd, const struct iovec* iov, int count) {
    setup();
    off_t at = is_traced(fd) ? lseek(fd, 0, SEEK_CUR) : 0;
    REAL(writev);
    ssize_t w = real_writev(fd, iov, count);
    if (w > 0 && is_traced(fd)) {
        off_t end = lseek(fd, 0, SEEK_CUR);
        long long offset = end < 0 ? (long long)at : (long long)end - w;
        ssize_t left = w;
        for (int i = 0; i < count && left > 0; i++) {
            /* A short write may end inside a buffer: two buffers of 10 with 15 written, ending at
               position 115, are recorded as 10 bytes at 100 and 5 at 110. */
            ssize_t part = (ssize_t)iov[i].iov_len < left ? (ssize_t)iov[i].iov_len : left;
            wrote(fd, iov[i].iov_base, part, offset);
            offset += part;
            left -= part;
        }
    }
    return w;
}

int fsync(int fd) {
    setup();
    REAL(fsync);
    int r = real_fsync(fd);
    /* A failed sync must not be logged, since the replay would then count bytes as being on the
       disk that may not be. */
    if (r == 0) fd_call("fsync", fd);
    return r;
}

int fdatasync(int fd) {
    setup();
    REAL(fdatasync);
    int r = real_fdatasync(fd);
    if (r == 0) fd_call("fdatasync", fd);
    return r;
}

int close(int fd) {
    setup();
    REAL(close);
    /* Recorded and forgotten before the real close. Afterwards another thread could open a file
       and get the same number, and this code would wipe the new entry. */
    pthread_mutex_lock(&lock);
    int was = is_traced(fd);
    if (was) {
        record("close %d\n", fd);
        free(traced[fd]);
        traced[fd] = NULL;
    }
    pthread_mutex_unlock(&lock);
    return real_close(fd);
}

int ftruncate(int fd, off_t length) {
    setup();
    REAL(ftruncate);
    int r = real_ftruncate(fd, length);
    if (r == 0) {
        pthread_mutex_lock(&lock);
        if (is_traced(fd)) record("ftruncate %d %lld\n", fd, (long long)length);
        pthread_mutex_unlock(&lock);
    }
    return r;
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int truncate(const char* path, off_t length) {
    setup();
    REAL(truncate);
    int r = real_truncate(path, length);
    if (r == 0) {
        char x[2048];
        absolute(path, x, sizeof x);
        pthread_mutex_lock(&lock);
        if (below_root(x)) record("truncate %s %lld\n", x, (long long)length);
        pthread_mutex_unlock(&lock);
    }
    return r;
}

int truncate64(const char* path, off_t length) { return truncate(path, length); }

int rename(const char* from, const char* to) {
    setup();
    REAL(rename);
    int r = real_rename(from, to);
    if (r == 0) path_call("rename", from, to);
    return r;
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    setup();
    REAL(renameat);
    int r = real_renameat(fromfd, from, tofd, to);
    /* Logged only when both descriptors are AT_FDCWD, the case in which absolute() resolves
       relative names correctly. */
    if (r == 0 && fromfd == AT_FDCWD && tofd == AT_FDCWD) path_call("rename", from, to);
    return r;
}

int link(const char* from, const char* to) {
    setup();
    char y[2048];
    absolute(to, y, sizeof y);
    /* The refusal comes before the real call, so no link is made and nothing is logged; the
       program sees the error of a file system without hard links. */
    if (no_link && below_root(y)) {
        errno = EPERM;
        return -1;
    }
    REAL(link);
    int r = real_link(from, to);
    if (r == 0) path_call("link", from, to);
    return r;
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
    setup();
    char y[2048];
    absolute(to, y, sizeof y);
    if (no_link && below_root(y)) {
        errno = EPERM;
        return -1;
    }
    REAL(linkat);
    int r = real_linkat(fromfd, from, tofd, to, flags);
    if (r == 0 && fromfd == AT_FDCWD && tofd == AT_FDCWD) path_call("link", from, to);
    return r;
}

int unlink(const char* path) {
    setup();
    REAL(unlink);
    int r = real_unlink(path);
    if (r == 0) path_call("unlink", path, NULL);
    return r;
}

int unlinkat(int dirfd, const char* path, int flags) {
    setup();
    REAL(unlinkat);
    int r = real_unlinkat(dirfd, path, flags);
    /* unlinkat() removes either kind, and AT_REMOVEDIR tells which. */
    if (r == 0 && dirfd == AT_FDCWD) path_call(flags & AT_REMOVEDIR ? "rmdir" : "unlink", path, NULL);
    return r;
}

int remove(const char* path) {
    setup();
    struct stat st;
    /* The type has to be read before the removal, as nothing is left to ask afterwards. lstat()
       does not follow links, so a link to a folder counts as a file and is logged as unlink. */
    int dir = lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    REAL(remove);
    int r = real_remove(path);
    if (r == 0) path_call(dir ? "rmdir" : "unlink", path, NULL);
    return r;
}

int mkdir(const char* path, mode_t mode) {
    setup();
    REAL(mkdir);
    int r = real_mkdir(path, mode);
    /* Disk::apply() has no case for mkdir; the line is there for readers of the log itself. */
    if (r == 0) path_call("mkdir", path, NULL);
    return r;
}
