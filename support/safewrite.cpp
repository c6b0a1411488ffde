// Writing files that must not be lost: every failure is answered with its reason instead of ending
// the program, writes are checked to the last byte, and a file counts as written only once it is
// synced to the disk and closed.
#include "support/support.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Writes files through an IWFILE that remembers its first error and skips later writes, so a
// caller can write a whole file and test the result of iw_close once. Data reaches iw_write either
// directly or from the stdio buffer of iw_stream; iw_close then flushes, syncs and closes, while
// iw_discard drops the file. The isafe functions work on names, and isafe_copy feeds what it reads
// into an IWFILE. The hook can make a named step fail.
ifile_fault_fn ifile_fault_hook = nullptr;

namespace {

int fault(const char* op, const char* path) { return ifile_fault_hook ? ifile_fault_hook(op, path) : 0; }

// A sync that the file system cannot do on this kind of file is not a failure.
bool sync_unsupported(int e) { return e == EINVAL || e == ENOTSUP || e == EOPNOTSUPP; }

// stdio calls this when the stream's buffer is flushed, so stream output meets the same loop and
// error field as direct writes.
ssize_t stream_write(void* cookie, const char* data, size_t size) {
    IWFILE* w = static_cast<IWFILE*>(cookie);
    int e = iw_write(w, data, (long)size);
    if (e) {
        errno = e;
        return -1;
    }
    return (ssize_t)size;
}

}  // namespace

namespace {
int create(IWFILE* w, const char* path, int flags) {
    w->fd = -1;
    w->error = 0;
    w->stream = nullptr;
    // iw_discard removes the file by this stored path, so a name that would be cut is refused and
    // the path emptied; a shortened name could belong to another file.
    if (snprintf(w->path, sizeof w->path, "%s", path) >= (int)sizeof w->path) {
        w->path[0] = 0;
        return w->error = ENAMETOOLONG;
    }
    if (int e = fault("create", path)) return w->error = e;
    w->fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (w->fd < 0) w->error = errno;
    return w->error;
}
}  // namespace

int iw_create(IWFILE* w, const char* path) { return create(w, path, O_TRUNC); }

int iw_create_new(IWFILE* w, const char* path) {
    int e = create(w, path, O_EXCL | O_NOFOLLOW);
    if (e) w->path[0] = 0;  // not ours: iw_discard leaves it alone
    return e;
}

int iw_write(IWFILE* w, const void* data, long size) {
    if (w->error) return w->error;
    if (w->fd < 0) return w->error = EBADF;
    if (size <= 0) return 0;
    if (int e = fault("write", w->path)) return w->error = e;
    const char* p = static_cast<const char*>(data);
    // write may take only a part: if 4096 of 10000 bytes go out, the next turn starts with the
    // 5904 left.
    while (size > 0) {
        ssize_t n = write(w->fd, p, (size_t)size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return w->error = errno;
        // A write that takes nothing could repeat for ever, so it is reported as a full disk.
        if (n == 0) return w->error = ENOSPC;
        p += n;
        size -= n;
    }
    return 0;
}

FILE* iw_stream(IWFILE* w) {
    if (w->stream) return w->stream;
    if (w->error) return nullptr;
    cookie_io_functions_t io = {nullptr, stream_write, nullptr, nullptr};
    w->stream = fopencookie(w, "w", io);
    if (!w->stream) {
        w->error = errno ? errno : ENOMEM;
        return nullptr;
    }
    setvbuf(w->stream, nullptr, _IOFBF, 1 << 16);
    return w->stream;
}

int iw_close(IWFILE* w) {
    if (w->stream) {
        // The flush has to come before fsync, which knows nothing of bytes still in the stdio
        // buffer. fclose leaves w->fd open, since the cookie was given no close function.
        if (fflush(w->stream) != 0 && !w->error) w->error = errno ? errno : EIO;
        fclose(w->stream);
        w->stream = nullptr;
    }
    if (w->fd < 0) return w->error ? w->error : EBADF;
    if (!w->error) {
        if (int e = fault("sync", w->path))
            w->error = e;
        else if (fsync(w->fd) != 0 && !sync_unsupported(errno))
            w->error = errno;
    }
    // A fault from the hook does not skip the real close, so the descriptor is not leaked.
    int e = fault("close", w->path);
    if (close(w->fd) != 0 && !e) e = errno;
    w->fd = -1;
    if (e && !w->error) w->error = e;
    return w->error;
}

void iw_discard(IWFILE* w) {
    if (w->stream) {
        if (!w->error) w->error = ECANCELED;  // what is still buffered is dropped
        fclose(w->stream);
        w->stream = nullptr;
    }
    if (w->fd >= 0) close(w->fd);
    w->fd = -1;
    if (w->path[0]) unlink(w->path);
}

int isafe_rename(const char* from, const char* to) {
    if (int e = fault("rename", to)) return e;
    return rename(from, to) == 0 ? 0 : errno;
}

int isafe_link(const char* from, const char* to) {
    if (int e = fault("link", to)) return e;
    return link(from, to) == 0 ? 0 : errno;
}

int isafe_remove(const char* path) {
    if (int e = fault("remove", path)) return e;
    if (unlink(path) == 0 || errno == ENOENT) return 0;
    return errno;
}

int isafe_syncdir(const char* path) {
    char dir[1100];
    // "maps/a.map" gives "maps", "a.map" gives "." and "/a.map" gives "/".
    const char* slash = strrchr(path, '/');
    if (!slash)
        snprintf(dir, sizeof dir, ".");
    else if (slash == path)
        snprintf(dir, sizeof dir, "/");
    else
        snprintf(dir, sizeof dir, "%.*s", (int)(slash - path), path);
    if (int e = fault("syncdir", dir)) return e;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = fsync(fd) == 0 || sync_unsupported(errno) ? 0 : errno;
    close(fd);
    return e;
}

int isafe_copy(const char* from, const char* to) {
    int e = fault("read", from);
    int in = e ? -1 : open(from, O_RDONLY | O_CLOEXEC);
    if (!e && in < 0) e = errno;
    if (e) return e;
    IWFILE w;
    if (iw_create(&w, to) == 0) {
        static char buffer[1 << 16];
        for (;;) {
            if ((e = fault("read", from)) != 0) break;
            ssize_t n = read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) e = errno;
            if (n <= 0) break;
            // A failed write leaves e at 0; the reason is kept in w, iw_close hands it back below,
            // and the unfinished copy is unlinked there.
            if (iw_write(&w, buffer, (long)n)) break;
        }
        if (e)
            iw_discard(&w);
        else if ((e = iw_close(&w)) != 0)
            unlink(to);
    } else {
        e = w.error;
    }
    close(in);
    return e;
}
