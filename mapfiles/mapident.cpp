// Which map a set of files is, whatever the current folder: the canonical folder of its files and
// its number, the name the per-user directory knows it by, the fingerprint of its files, and the
// lock that keeps one editor per map.
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

namespace {

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}
constexpr uint64_t kFnvStart = 1469598103934665603ULL;

// The path the loader opens for one of the map's files (under the project folder first), or ""
// when there is none.
std::string loaded_path(int number, const char* ext) {
    char* name = makemapname(number, 0, ext);
    if (!name) return "";
    char lower[1100], where[1100];
    if (!loadfile(name, lower)) return "";
    return ifile_where(lower, where, sizeof where);
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The map locks this process holds: map number -> the lock file, open, and its name.
struct Held {
    int fd;
    std::string path;
};
std::map<int, Held>& held() {
    static std::map<int, Held>* h = new std::map<int, Held>;
    return *h;
}

// A write lock on the whole lock file (a record lock: the kernel tells who holds one, and lets go
// of it when the process ends).
struct flock whole_file(short type) {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fl;
}

// The process holding a lock on the open lock file, or 0 when none does.
int holder_of(int fd) {
    struct flock fl = whole_file(F_WRLCK);
    if (fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return 0;
    return fl.l_pid > 0 ? (int)fl.l_pid : -1;
}

// The lock file of a map, opened. Anything else in its place (a symbolic link, a folder, a FIFO)
// is taken away first: the recovery folder is the editor's own.
int open_lock_file(const std::string& path) {
    for (int attempt = 0; attempt < 2; attempt++) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
        int e = fd >= 0 ? EINVAL : errno;
        if (fd >= 0) close(fd);
        if (e != ELOOP && e != EINVAL && e != EISDIR && e != ENXIO) {
            errno = e;
            return -1;
        }
        if (unlink(path.c_str()) != 0 && rmdir(path.c_str()) != 0) break;
        ilog_quiet("Not a lock file, removed: %s\n", path.c_str());
    }
    return -1;
}

}  // namespace

int MapFolder(int number, char* out, size_t size) {
    std::string file = loaded_path(number, ".map");
    std::string folder;
    if (!file.empty()) {
        folder = folder_of(file);
    } else {
        char* name = makemapname(number, 0, ".map");
        folder = name && mf_savebase(name)[0] ? mf_savebase(name) : ".";
    }
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real)) {
        snprintf(out, size, "%s", folder.c_str());
        return 0;
    }
    return snprintf(out, size, "%s", real) < (int)size;
}

namespace {

// The name of the map in the recovery folder; the folders are made when `make` is set.
const char* recovery_base(int number, bool make) {
    static char base[1400];
    char home[1024];
    if (make) {
        ihome(home);
    } else {
        const char* h = getenv("HOME");
        snprintf(home, sizeof home, "%s/.kob/", h ? h : ".");
    }
    char dir[1100];
    snprintf(dir, sizeof dir, "%srecovery", home);
    if (make) mkdir(dir, 0700);
    char folder[PATH_MAX];
    MapFolder(number, folder, sizeof folder);
    uint32_t h = (uint32_t)fnv(kFnvStart, folder, strlen(folder));
    char project[64];
    snprintf(project, sizeof project, "%s", projectname[0] ? projectname : "project");
    for (char* s = project; *s; s++)
        if (!isalnum((unsigned char)*s) && *s != '-' && *s != '_') *s = '_';
    snprintf(base, sizeof base, "%s/%s.%04d.%08x", dir, project, number, h);
    return base;
}

}  // namespace

const char* MapRecoveryBase(int number) { return recovery_base(number, true); }

uint64_t MapFilesFingerprint(int number) {
    uint64_t h = kFnvStart;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
        h = fnv(h, ext, 4);
        std::string path = loaded_path(number, ext);
        int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            h = fnv(h, fd < 0 ? "-" : "?", 1);
            if (fd >= 0) close(fd);
            continue;
        }
        int64_t size = (int64_t)st.st_size, sec = (int64_t)st.st_mtim.tv_sec, ns = (int64_t)st.st_mtim.tv_nsec;
        h = fnv(h, &size, sizeof size);
        h = fnv(h, &sec, sizeof sec);
        h = fnv(h, &ns, sizeof ns);
        static char buf[1 << 16];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) h = fnv(h, buf, (size_t)n);
        close(fd);
    }
    return h;
}

int MapLock(int number, int* holder) {
    if (holder) *holder = 0;
    if (held().count(number)) return 1;
    std::string path = std::string(MapRecoveryBase(number)) + ".lock";
    for (int attempt = 0; attempt < 10; attempt++) {
        int fd = open_lock_file(path);
        if (fd < 0) {
            // No lock file can be made (a per-user directory that is not writable): nothing tells
            // of another editor, and nothing stops this one.
            ilog_quiet("The lock of map %d cannot be made (%s): not locked\n", number, strerror(errno));
            return 1;
        }
        struct flock fl = whole_file(F_WRLCK);
        if (fcntl(fd, F_SETLK, &fl) != 0) {
            int who = holder_of(fd);
            close(fd);
            if (who == 0) continue;   // (let go of meanwhile)
            if (holder) *holder = who > 0 ? who : 0;
            return 0;
        }
        // Locked: but the file may have been removed meanwhile by the editor letting go of it,
        // and another one made in its place; then again, on the file that is there.
        struct stat mine, there;
        if (fstat(fd, &mine) == 0 && stat(path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
            mine.st_ino == there.st_ino) {
            held()[number] = Held{fd, path};
            return 1;
        }
        close(fd);
    }
    ilog_quiet("The lock of map %d cannot be taken: not locked\n", number);
    return 1;
}

void MapUnlock(int number) {
    auto it = held().find(number);
    if (it == held().end()) return;
    // Removed while still locked, so that whoever opened it meanwhile finds it gone and locks the
    // one that is there.
    unlink(it->second.path.c_str());
    close(it->second.fd);
    held().erase(it);
}

void MapUnlockAll() {
    while (!held().empty()) MapUnlock(held().begin()->first);
}

int MapHeldHere(int number) { return held().count(number) ? 1 : 0; }

int MapLockedElsewhere(int number, int* holder) {
    if (holder) *holder = 0;
    if (held().count(number)) return 0;
    // (An editor that holds the lock has its file: without one, nobody does, and nothing is made.
    // The lock is only asked about, never taken.)
    std::string path = std::string(recovery_base(number, false)) + ".lock";
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    int who = holder_of(fd);
    close(fd);
    if (holder) *holder = who > 0 ? who : 0;
    return who != 0;
}

const char* MapInOtherEditor(int number, int holder) {
    static char text[96];
    if (holder > 0)
        snprintf(text, sizeof text, "Map %d is open in another editor (process %d).", number, holder);
    else
        snprintf(text, sizeof text, "Map %d is open in another editor.", number);
    return text;
}

// ---------------------------------------------------------------- the project's maps

namespace {

bool read_map_header(const std::string& path, MapInfo* info) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    unsigned char head[92];
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, head, sizeof head, 0) == (ssize_t)sizeof head;
    close(fd);
    if (!ok || memcmp(head, MAP_COOKIE, 38) != 0 || head[38] != 0x1A) return false;
    auto le = [&](int at) {
        return (int32_t)((uint32_t)head[at] | (uint32_t)head[at + 1] << 8 | (uint32_t)head[at + 2] << 16 |
                         (uint32_t)head[at + 3] << 24);
    };
    info->width = le(44);
    info->height = le(48);
    info->north = le(76);
    info->south = le(80);
    info->east = le(84);
    info->west = le(88);
    return true;
}

}  // namespace

int MapReadInfo(int number, MapInfo* info) {
    *info = MapInfo();
    info->number = number;
    std::string path = loaded_path(number, ".map");
    return !path.empty() && read_map_header(path, info);
}

std::vector<MapInfo> MapList() {
    std::vector<MapInfo> maps;
    std::vector<std::string> folders;
    if (ifile_prefix && ifile_prefix[0] && path_is_dir(ifile_prefix)) folders.push_back(ifile_prefix);
    folders.push_back(".");
    size_t n = strlen(projectname);
    for (const std::string& folder : folders) {
        DIR* d = opendir(folder.c_str());
        if (!d) continue;
        while (struct dirent* e = readdir(d)) {
            const char* name = e->d_name;
            if (strncmp(name, projectname, n) != 0) continue;
            size_t digits = 0;
            while (name[n + digits] >= '0' && name[n + digits] <= '9') digits++;
            if (digits < 4 || strcmp(name + n + digits, ".map") != 0) continue;
            int number = atoi(name + n);
            bool seen = false;
            for (const MapInfo& m : maps) seen = seen || m.number == number;
            MapInfo info;
            if (!seen && number > 0 && MapReadInfo(number, &info)) maps.push_back(info);
        }
        closedir(d);
    }
    std::sort(maps.begin(), maps.end(), [](const MapInfo& a, const MapInfo& b) { return a.number < b.number; });
    return maps;
}

int MapWriteLink(int number, int side, int32_t value) {
    std::string path = loaded_path(number, ".map");
    MapInfo info;
    if (path.empty() || !read_map_header(path, &info)) {
        errno = ENOENT;
        return 0;
    }
    if (side < 0 || side > 3) return 0;
    // The whole file copied with the one number changed, synced, and renamed over the old one: the
    // map file is either the old one or the new one, whatever happens meanwhile.
    int in = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return 0;
    std::string temp = path + ".new";
    MF_SizeLimitGuard guard;
    IWFILE w;
    w.fd = -1;
    w.stream = nullptr;
    w.path[0] = 0;
    int e = isafe_remove(temp.c_str());
    if (!e) e = iw_create_new(&w, temp.c_str());
    static char buf[1 << 16];
    off_t at = 0;
    while (!e) {
        ssize_t got = pread(in, buf, sizeof buf, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) e = errno;
        if (got <= 0) break;
        for (int k = 0; k < 4; k++) {
            off_t o = 76 + 4 * side + k;
            if (o >= at && o < at + got) buf[o - at] = (char)(((uint32_t)value >> (8 * k)) & 0xFF);
        }
        e = iw_write(&w, buf, (long)got);
        at += got;
    }
    close(in);
    if (!e) e = iw_close(&w);
    else if (w.fd >= 0) iw_discard(&w);
    if (!e) e = isafe_rename(temp.c_str(), path.c_str());
    if (!e) e = isafe_syncdir(path.c_str());
    if (e) {
        remove(temp.c_str());
        errno = e;
        return 0;
    }
    return 1;
}

int MapLoadedFrom() { return mf_map_base; }
void MapSetLoadedFrom(int where) { mf_map_base = where; }
