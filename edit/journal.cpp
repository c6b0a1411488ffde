// The recovery journal (edit/journal.h): its file, the numbering of objects, the records, the
// checked reading and the replay, the syncing thread and the signals.
#include "edit/journal.h"

#include <allegro.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "edit/edit.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/console.h"
#include "media/media.h"
#include "support/support.h"
#include "world/world.h"

// The journal of one map: its file and the numbering of its objects.
struct JN_State {
    char path[1400] = "";
    int fd = -1;                  // the journal file, once a change was written
    int mapno = 0;
    uint64_t fingerprint = 0;     // of the files the journal starts from
    std::string header;           // what a new journal file starts with (header and the base objects)
    std::string pending;          // records not written yet (the group being made, or groups a
                                  // failed write left over)
    bool has_changes = false;     // a group was written since the journal began
    // Object numbers: the objects of the files in file order from 2, then the others in the order
    // the journal first names them.
    std::unordered_map<OBJECT*, uint32_t> ids;
    std::vector<OBJECT*> byid;
    std::string aside;            // what the journal was set aside as when its map was left
};

namespace {

const char kMagic[8] = {'K', 'O', 'B', 'J', 'N', 'L', '0', '1'};
constexpr uint32_t kLimboId = 1;
constexpr size_t kHeaderSize = 28;
// No object state takes more bytes than this (the record, its sub-records, a location name).
constexpr size_t kStateMax = 1 << 18;

enum : unsigned char { R_CELLS = 'C', R_LAYER = 'L', R_LINKS = 'N', R_BAGTAG = 'T', R_OBJECT = 'O', R_GROUP = 'G' };

JN_State* J = new JN_State;   // the journal of the open map (never destroyed, as the thread)

// The thread that syncs what was written, at most a second after it was written.
std::mutex& sync_lock = *new std::mutex;
std::condition_variable& sync_wake = *new std::condition_variable;
std::thread* syncer = nullptr;   // never destroyed at exit: a panic may end the process any time
bool sync_stop = false;
std::atomic<int> unsynced{0};

volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t busy = 0;
volatile sig_atomic_t journal_fd_for_signal = -1;

// ---------------------------------------------------------------- talking to the designer

int console_ask(const char* line1, const char* line2) {
    kobcon_cls();
    ilog_quiet("%s\n", line1);
    ilog_quiet("%s Press Y to restore them, N to set them aside.\n", line2);
    kobcon_printf("%s\n", line1);
    kobcon_printf("%s Press Y to restore them, N to set them aside.\n", line2);
    int key = WaitForAscii();
    return key == 'y' || key == 'Y';
}

void console_tell(const char* line1, const char* line2) {
    ilog_quiet("%s\n", line1);
    if (line2 && line2[0]) ilog_quiet("%s\n", line2);
    kobcon_printf("%s\n", line1);
    if (line2 && line2[0]) kobcon_printf("%s\n", line2);
    kobcon_printf("Press any key to go on.\n");
    WaitForAscii();
}

const JN_Talk kConsole = {console_ask, console_tell};

// ---------------------------------------------------------------- numbering

uint32_t id_of(OBJECT* o) {
    if (!o) return 0;
    if (o == &limbo) return kLimboId;
    auto it = J->ids.find(o);
    if (it != J->ids.end()) return it->second;
    uint32_t id = (uint32_t)J->byid.size();
    J->byid.push_back(o);
    J->ids[o] = id;
    return id;
}

// The object of a number while a checked journal is replayed: one the files or the journal made,
// or, for the next number, a new one (made whole when its state comes).
OBJECT* obj_of(uint32_t id) {
    if (id == 0) return nullptr;
    if (id == kLimboId) return &limbo;
    if (id > J->byid.size()) return nullptr;   // (the check refused such a journal)
    if (id == J->byid.size()) J->byid.push_back(nullptr);
    if (!J->byid[id]) {
        OBJECT* o = (OBJECT*)M_get(1, sizeof(OBJECT));
        J->byid[id] = o;
        J->ids[o] = id;
    }
    return J->byid[id];
}

const OBJIDS kIds = {id_of, obj_of, 0};

// The objects in the order the object file holds them (each square's chain, each object's contents
// after it, depth first); objects the file does not hold follow in MasterList order.
void number_objects() {
    J->ids.clear();
    J->byid.assign(2, nullptr);
    if (curmap && curmap->objects) {
        std::vector<OBJECT*> stack;
        for (int y = 0; y < curmap->height; y++)
            for (int x = 0; x < curmap->width; x++)
                for (OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next) {
                    id_of(o);
                    if (o->user && o->user->decor_state != 0) continue;   // saved without contents
                    for (OBJECT* p = o->pocket; p; p = p->next) stack.push_back(p);
                    // Pre-order over the pocket tree, in pocket order.
                    std::vector<OBJECT*> order(stack.rbegin(), stack.rend());
                    stack.clear();
                    while (!order.empty()) {
                        OBJECT* c = order.back();
                        order.pop_back();
                        if (J->ids.count(c)) continue;
                        id_of(c);
                        std::vector<OBJECT*> kids;
                        for (OBJECT* p = c->pocket; p; p = p->next) kids.push_back(p);
                        for (auto it = kids.rbegin(); it != kids.rend(); ++it) order.push_back(*it);
                    }
                }
    }
}

// ---------------------------------------------------------------- the files

const char* journal_path(int number) {
    static char p[1400];
    snprintf(p, sizeof p, "%s.journal", MapRecoveryBase(number));
    return p;
}

template <class T> void put(std::string& out, T v) { out.append((const char*)&v, sizeof v); }

bool write_all(int f, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(f, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ilog_quiet("Recovery journal: could not write %s (%s)\n", J->path, strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        p += n;
        left -= (size_t)n;
    }
    return true;
}

void close_journal() {
    std::lock_guard<std::mutex> g(sync_lock);
    if (J->fd < 0) return;
    journal_fd_for_signal = -1;
    fdatasync(J->fd);
    close(J->fd);
    J->fd = -1;
    unsynced = 0;
}

// Renames `file` aside: "<file>.<date-time>.set-aside" (with a count when that name is taken);
// logged, never deleted. The new name, or "" when the rename failed.
std::string set_aside_file(const char* file, const char* why) {
    char stamp[32];
    time_t now = time(nullptr);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&now));
    std::string aside;
    struct stat st;
    for (int k = 1; k < 1000; k++) {
        char name[1500];
        if (k == 1)
            snprintf(name, sizeof name, "%s.%s.set-aside", file, stamp);
        else
            snprintf(name, sizeof name, "%s.%s-%d.set-aside", file, stamp, k);
        if (lstat(name, &st) != 0) {
            aside = name;
            break;
        }
    }
    if (aside.empty() || rename(file, aside.c_str()) != 0) {
        ilog_printf("Could not set aside the unsaved changes in %s: %s\n", file, strerror(errno));
        return "";
    }
    isafe_syncdir(aside.c_str());
    ilog_printf("The unsaved changes (%s) were set aside as %s\n", why, aside.c_str());
    return aside;
}

std::string set_aside(const char* why) {
    close_journal();
    return set_aside_file(J->path, why);
}

// A new journal from the files as they are now: numbering, fingerprint, the objects the files do
// not hold (the cut-and-paste buffer's) as they are now.
void begin(int number) {
    J->mapno = number;
    snprintf(J->path, sizeof J->path, "%s", journal_path(number));
    J->fingerprint = MapFilesFingerprint(number);
    number_objects();
    J->header.assign(kMagic, sizeof kMagic);
    put<uint32_t>(J->header, (uint32_t)number);
    put<uint64_t>(J->header, J->fingerprint);
    put<int64_t>(J->header, (int64_t)time(nullptr));
    std::vector<OBJECT*> extras;
    for (OBJLIST* n = MasterList; n; n = n->next)
        if (n->ptr && !J->ids.count(n->ptr)) extras.push_back(n->ptr);
    // (Numbered as they are named, so that a reader meets every new number in order.)
    for (OBJECT* o : extras) {
        OBJSTATE st;
        OB_Capture(o, &st);
        J->header += (char)R_OBJECT;
        put<uint32_t>(J->header, id_of(o));
        OB_StateWrite(&st, &J->header, kIds);
        OB_StateFree(&st);
    }
    J->header += (char)R_BAGTAG;
    put<int32_t>(J->header, limbo.tag);
    J->header += (char)R_GROUP;
    put<int64_t>(J->header, (int64_t)time(nullptr));
    J->pending.clear();
    J->has_changes = false;
    J->aside.clear();
}

// ---------------------------------------------------------------- the feed from the history

// A whole grid layer as it is now.
void feed_layer(int layer) {
    long size = (long)curmap->width * curmap->height;
    std::string& pending = J->pending;
    pending += (char)R_LAYER;
    put<unsigned char>(pending, (unsigned char)layer);
    put<uint32_t>(pending, (uint32_t)size);
    if (layer == UN_TILES)
        pending.append((const char*)curmap->tiles, (size_t)size * 2);
    else
        pending.append((const char*)(layer == UN_ROOF ? curmap->roof : curmap->light), (size_t)size);
}

void feed_cells(const UN_Cell* cells, long count) {
    if (count <= 0) return;
    long size = (long)curmap->width * curmap->height;
    int layer = cells[0].layer;
    bool one_layer = true;
    for (long i = 1; i < count && one_layer; i++) one_layer = cells[i].layer == layer;
    std::string& pending = J->pending;
    if (one_layer && count > size / 3) {
        // Most of a grid: the grid itself is shorter.
        feed_layer(layer);
        return;
    }
    pending += (char)R_CELLS;
    put<uint32_t>(pending, (uint32_t)count);
    for (long i = 0; i < count; i++) {
        const UN_Cell& c = cells[i];
        int v = c.layer == UN_TILES ? curmap->tiles[c.index] : c.layer == UN_ROOF ? curmap->roof[c.index] : curmap->light[c.index];
        put<unsigned char>(pending, c.layer);
        put<uint32_t>(pending, c.index);
        put<uint16_t>(pending, (uint16_t)v);
    }
}

void feed_neighbours() {
    std::string& pending = J->pending;
    pending += (char)R_LINKS;
    put<int32_t>(pending, curmap->north);
    put<int32_t>(pending, curmap->south);
    put<int32_t>(pending, curmap->east);
    put<int32_t>(pending, curmap->west);
}

void feed_object(OBJECT* o) {
    OBJSTATE st;
    if (o->listcount[0] > 0)
        OB_Capture(o, &st);
    else
        OB_StateNone(&st);
    J->pending += (char)R_OBJECT;
    put<uint32_t>(J->pending, id_of(o));
    OB_StateWrite(&st, &J->pending, kIds);
    OB_StateFree(&st);
}

void feed_bagtag(int tag) {
    J->pending += (char)R_BAGTAG;
    put<int32_t>(J->pending, tag);
}

void feed_forget(OBJECT* o) {
    auto it = J->ids.find(o);
    if (it == J->ids.end()) return;
    J->byid[it->second] = nullptr;   // the number is not used again
    J->ids.erase(it);
}

// The journal file made anew: never one that is there already (whatever is in its place is set
// aside first), never through a symbolic link.
int create_journal() {
    for (int attempt = 0; attempt < 2; attempt++) {
        int f = open(J->path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (f >= 0 || errno != EEXIST) return f;
        set_aside_file(J->path, "found in the way of a new journal");
    }
    errno = EEXIST;
    return -1;
}

void feed_flushed() {
    if (J->pending.empty()) return;
    J->pending += (char)R_GROUP;
    put<int64_t>(J->pending, (int64_t)time(nullptr));
    bool fresh = J->fd < 0;
    int fd = J->fd;
    if (fresh) {
        fd = create_journal();
        if (fd < 0) {
            // The changes stay pending (their objects keep their numbers) and go out with the
            // next flush that can make the file.
            ilog_quiet("Recovery journal: could not create %s (%s)\n", J->path, strerror(errno));
            return;
        }
    }
    // A write that fails (a full disk, the file-size limit) is cut off again, so the journal only
    // ever holds whole groups; the changes stay pending and go out with the next flush.
    off_t whole = fresh ? 0 : lseek(fd, 0, SEEK_END);
    if (!write_all(fd, fresh ? J->header + J->pending : J->pending)) {
        if (fresh) {
            close(fd);
            unlink(J->path);
        } else if (whole < 0 || ftruncate(fd, whole) != 0 || lseek(fd, whole, SEEK_SET) < 0) {
            ilog_quiet("Recovery journal: could not cut %s back (%s)\n", J->path, strerror(errno));
        }
        return;
    }
    if (fresh) {
        // Made: its bytes and its name on the disk before anything relies on it.
        if (fsync(fd) != 0) ilog_quiet("Recovery journal: could not sync %s (%s)\n", J->path, strerror(errno));
        if (int e = isafe_syncdir(J->path)) ilog_quiet("Recovery journal: could not sync its folder (%s)\n", strerror(e));
        std::lock_guard<std::mutex> g(sync_lock);
        J->fd = fd;
        journal_fd_for_signal = fd;
    }
    J->pending.clear();
    J->has_changes = true;
    unsynced = 1;
    sync_wake.notify_one();
}

void sync_loop() {
    std::unique_lock<std::mutex> g(sync_lock);
    while (!sync_stop) {
        sync_wake.wait_for(g, std::chrono::milliseconds(500));
        if (J->fd >= 0 && unsynced.exchange(0)) fdatasync(J->fd);
    }
}

void listen_to_history() {
    un_feed = UN_Feed{feed_cells, feed_neighbours, feed_object, feed_bagtag, feed_flushed, feed_forget, feed_layer};
    if (!syncer) syncer = new std::thread(sync_loop);
}

// ---------------------------------------------------------------- reading a journal

// A journal file read in pieces: at most what one record needs is held at a time.
class Source {
public:
    Source(int fd, off_t size) : fd_(fd), size_(size) {}
    off_t offset() const { return base_ + (off_t)at_; }
    off_t left() const { return size_ - offset(); }
    bool failed() const { return failed_; }
    // At least min(n, left()) bytes held; false when a read failed.
    bool want(size_t n) {
        if (len_ - at_ >= n) return true;
        if (at_ > 0) {
            memmove(buf_.data(), buf_.data() + at_, len_ - at_);
            base_ += (off_t)at_;
            len_ -= at_;
            at_ = 0;
        }
        size_t goal = std::min<size_t>(n, (size_t)std::min<off_t>(left(), (off_t)SIZE_MAX));
        if (buf_.size() < std::max<size_t>(goal, 1 << 16)) buf_.resize(std::max<size_t>(goal, 1 << 16));
        while (len_ < goal) {
            ssize_t r = pread(fd_, buf_.data() + len_, buf_.size() - len_, base_ + (off_t)len_);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                failed_ = r < 0;
                return !failed_;
            }
            len_ += (size_t)r;
        }
        return true;
    }
    const unsigned char* data() const { return buf_.data() + at_; }
    size_t avail() const { return len_ - at_; }
    void take(size_t n) { at_ += n; }
    // n bytes into dst; false when the file ends first.
    bool read(void* dst, size_t n) {
        if (!want(n) || avail() < n) return false;
        memcpy(dst, data(), n);
        take(n);
        return true;
    }
    bool skip(off_t n) {
        if (n > left()) return false;
        if ((size_t)n <= avail()) {
            take((size_t)n);
            return true;
        }
        base_ = offset() + n;
        at_ = len_ = 0;
        return true;
    }

private:
    int fd_;
    off_t size_;
    off_t base_ = 0;   // the file offset of buf_[0]
    std::vector<unsigned char> buf_;
    size_t at_ = 0, len_ = 0;
    bool failed_ = false;
};

// While a journal is checked: which numbers name objects (those the files made, then each new one
// as the journal names it), and which object holds which, to refuse containers inside each other.
struct Check {
    uint32_t known = 0;
    bool bad_id = false;
    std::vector<uint32_t> parent;
};
Check* check = nullptr;

OBJECT* fake(uint32_t id) { return (OBJECT*)(uintptr_t)(((uintptr_t)id + 1) << 4); }
uint32_t unfake(const OBJECT* o) { return o ? (uint32_t)(((uintptr_t)o >> 4) - 1) : 0; }

OBJECT* check_obj_of(uint32_t id) {
    if (id == 0) return nullptr;
    if (id == kLimboId) return fake(kLimboId);
    if (id == check->known) {
        check->known++;
        check->parent.push_back(0);
    } else if (id > check->known) {
        check->bad_id = true;
        return nullptr;
    }
    return fake(id);
}

uint32_t check_id_of(OBJECT*) { return 0; }
const OBJIDS kCheckIds = {check_id_of, check_obj_of, 1};

enum Outcome { J_WHOLE, J_TORN, J_DAMAGED };

struct Reading {
    int groups = 0;                // whole groups, the base one included
    off_t whole_end = kHeaderSize; // where the last whole group ends
    Outcome outcome = J_WHOLE;
    off_t bad_at = 0;              // where the damage is
    std::string why;
};

// One group's changes, gathered before they are applied at once.
struct Group {
    std::vector<OBJECT*> objs;
    std::vector<OBJSTATE> to;
    std::unordered_map<OBJECT*, size_t> at;
    std::vector<std::pair<uint32_t, uint16_t>> cells[3];
    std::vector<std::pair<int, std::vector<unsigned char>>> layers;   // whole grids, in order
    bool links = false;
    int32_t link[4] = {0, 0, 0, 0};
    bool bag = false;
    int32_t bagtag = 0;
    std::unordered_map<uint32_t, uint32_t> holders;   // (checking) number -> its container's
    ~Group() {
        for (OBJSTATE& s : to) OB_StateFree(&s);
    }
};

void apply_group(Group& g) {
    long size = (long)curmap->width * curmap->height;
    for (auto& [layer, bytes] : g.layers) {
        if (layer == UN_TILES)
            memcpy(curmap->tiles, bytes.data(), (size_t)size * 2);
        else
            memcpy(layer == UN_ROOF ? curmap->roof : curmap->light, bytes.data(), (size_t)size);
    }
    for (int layer = 0; layer < 3; layer++)
        for (auto& c : g.cells[layer]) {
            if (layer == UN_TILES) curmap->tiles[c.first] = c.second;
            else if (layer == UN_ROOF) curmap->roof[c.first] = (unsigned char)c.second;
            else curmap->light[c.first] = (unsigned char)c.second;
        }
    if (g.links) {
        curmap->north = g.link[0];
        curmap->south = g.link[1];
        curmap->east = g.link[2];
        curmap->west = g.link[3];
    }
    if (g.bag) limbo.tag = g.bagtag;
    if (!g.objs.empty()) {
        std::vector<OBJSTATE> now(g.objs.size());
        for (size_t k = 0; k < g.objs.size(); k++) {
            OBJECT* o = g.objs[k];
            if (o->listcount[0] > 0)
                OB_Capture(o, &now[k]);
            else
                OB_StateNone(&now[k]);
        }
        OB_Apply(g.objs.data(), now.data(), g.to.data(), (int)g.objs.size());
        for (OBJSTATE& s : now) OB_StateFree(&s);
    }
}

// Whether the containers the group leaves are inside each other (checking).
bool group_makes_loop(const Group& g) {
    for (const auto& [id, holder] : g.holders) check->parent[id] = holder;
    for (const auto& held : g.holders) {
        uint32_t c = check->parent[held.first];
        for (size_t steps = 0; c != 0; steps++) {
            if (c == held.first || steps > check->parent.size()) return true;
            c = c < check->parent.size() ? check->parent[c] : 0;
        }
    }
    return false;
}

// Reads the groups after the header. Checking (apply false), every record is looked at and nothing
// changes; applying, each whole group changes the world as it is read (only after a check said
// the journal is whole).
Reading read_groups(Source& src, bool apply) {
    Reading r;
    long size = (long)curmap->width * curmap->height;
    const OBJIDS& ids = apply ? kIds : kCheckIds;
    auto damaged = [&](off_t at, const char* why) {
        r.outcome = J_DAMAGED;
        r.bad_at = at;
        r.why = why;
        return r;
    };
    while (src.left() > 0) {
        Group g;
        bool whole = false;
        while (!whole) {
            off_t at = src.offset();
            unsigned char type;
            if (!src.read(&type, 1)) break;
            bool ok = true;
            if (type == R_GROUP) {
                int64_t t;
                if (!(ok = src.read(&t, sizeof t))) break;
                whole = true;
            } else if (type == R_CELLS) {
                uint32_t count;
                if (!src.read(&count, 4)) break;
                if ((off_t)count * 7 > src.left()) {
                    ok = false;
                } else {
                    for (uint32_t i = 0; ok && i < count; i++) {
                        unsigned char cell[7] = {0, 0, 0, 0, 0, 0, 0};
                        ok = src.read(cell, 7);
                        uint32_t index;
                        uint16_t v;
                        memcpy(&index, cell + 1, 4);
                        memcpy(&v, cell + 5, 2);
                        if (cell[0] >= 3 || index >= (uint32_t)size) return damaged(at, "a square off the map");
                        if (apply) g.cells[cell[0]].push_back({index, v});
                    }
                }
            } else if (type == R_LAYER) {
                unsigned char layer;
                uint32_t count;
                if (!src.read(&layer, 1) || !src.read(&count, 4)) break;
                if (layer >= 3 || count != (uint32_t)size) return damaged(at, "a grid of another size");
                size_t n = (size_t)count * (layer == UN_TILES ? 2 : 1);
                if ((off_t)n > src.left()) {
                    ok = false;
                } else if (apply) {
                    g.cells[layer].clear();
                    g.layers.push_back({layer, std::vector<unsigned char>(n)});
                    ok = src.read(g.layers.back().second.data(), n);
                } else {
                    ok = src.skip((off_t)n);
                }
            } else if (type == R_LINKS) {
                ok = src.read(g.link, sizeof g.link);
                g.links = ok;
            } else if (type == R_BAGTAG) {
                ok = src.read(&g.bagtag, 4);
                g.bag = ok;
            } else if (type == R_OBJECT) {
                uint32_t id;
                if (!src.read(&id, 4)) break;
                if (!apply) check->bad_id = false;
                if (id <= kLimboId) return damaged(at, "an object without a number");
                OBJECT* o = ids.obj_of(id);
                if (!apply && check->bad_id) return damaged(at, "a number that names no object");
                if (!src.want(kStateMax)) break;
                const unsigned char* p = src.data();
                OBJSTATE st;
                int got = OB_StateRead(&p, p + src.avail(), &st, ids);
                if (got < 0 || (!apply && check->bad_id)) return damaged(at, "an object state no object has");
                if (got == 0) break;   // (the file ends inside it)
                src.take((size_t)(p - src.data()));
                if (!apply) {
                    uint32_t holder = st.exists && st.place == PLACE_POCKET ? unfake(st.container) : 0;
                    bool self = holder == id || (st.exists && (unfake(st.prev) == id || unfake(st.mlprev) == id));
                    OB_StateFree(&st);
                    if (self) return damaged(at, "an object inside or after itself");
                    g.holders[id] = holder;
                } else {
                    auto it = g.at.find(o);
                    if (it != g.at.end()) {
                        OB_StateFree(&g.to[it->second]);
                        g.to[it->second] = st;
                    } else {
                        g.at[o] = g.objs.size();
                        g.objs.push_back(o);
                        g.to.push_back(st);
                    }
                }
            } else {
                return damaged(at, "a record of no known kind");
            }
            if (!ok) break;
        }
        if (src.failed()) return damaged(src.offset(), "the file cannot be read");
        if (!whole) {
            r.outcome = J_TORN;   // the end of a journal cut short by a kill
            return r;
        }
        if (!apply && group_makes_loop(g)) return damaged(r.whole_end, "containers inside each other");
        if (apply) apply_group(g);
        r.groups++;
        r.whole_end = src.offset();
    }
    return r;
}

// A journal file opened for reading: never through a symbolic link, never waiting on a FIFO.
// -1 (errno set, ENOTSUP for what is not a regular file) when it cannot be.
int open_journal(const char* file, off_t* size) {
    int fd = open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENOTSUP;
        return -1;
    }
    *size = st.st_size;
    return fd;
}

struct Header {
    uint32_t map = 0;
    uint64_t print = 0;
};

bool read_header(int fd, off_t size, Header* h) {
    unsigned char b[kHeaderSize];
    if (size < (off_t)kHeaderSize || pread(fd, b, sizeof b, 0) != (ssize_t)sizeof b) return false;
    if (memcmp(b, kMagic, 8) != 0) return false;
    memcpy(&h->map, b + 8, 4);
    memcpy(&h->print, b + 12, 8);
    return true;
}

// Checks the whole journal against the world as loaded (numbered by number_objects).
Reading check_journal(int fd, off_t size) {
    Check c;
    c.known = (uint32_t)J->byid.size();
    c.parent.assign(J->byid.size(), 0);
    for (size_t i = kLimboId + 1; i < J->byid.size(); i++) {
        OBJECT* o = J->byid[i];
        if (!o || !o->parent) continue;
        c.parent[i] = o->parent == &limbo ? kLimboId : J->ids.count(o->parent) ? J->ids[o->parent] : 0;
    }
    check = &c;
    Source src(fd, size);
    src.skip(kHeaderSize);
    Reading r = read_groups(src, false);
    check = nullptr;
    return r;
}

std::string file_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum Offer { O_NONE, O_RESTORED, O_REFUSED };

// Offers the changes in `file` (the map's journal when `live`, else one of its set-aside journals)
// to be restored onto the map as loaded. A live journal that is not restored is set aside; a
// set-aside one stays as it is unless it is restored, when it becomes the map's journal again.
Offer offer(const char* file, int number, const JN_Talk& talk, bool live) {
    char line1[200], line2[1700];
    off_t size = 0;
    int fd = open_journal(file, &size);
    if (fd < 0 && errno == ENOENT) return O_NONE;
    Header h;
    bool journal = fd >= 0 && read_header(fd, size, &h) && h.map == (uint32_t)number;
    if (!journal) {
        int e = errno;
        if (fd >= 0) close(fd);
        if (!live) return O_NONE;
        std::string aside = set_aside_file(file, "not a journal");
        snprintf(line1, sizeof line1, "Unsaved changes to map %d were found, but they cannot be read.", number);
        if (fd < 0)
            snprintf(line2, sizeof line2, "%s is not a recovery journal (%s); it was set aside as %s.",
                     file_name(file).c_str(), e == ELOOP ? "a symbolic link" : "not a file", file_name(aside).c_str());
        else
            snprintf(line2, sizeof line2, "%s has no journal header of map %d; it was set aside as %s.",
                     file_name(file).c_str(), number, file_name(aside).c_str());
        talk.tell(line1, line2);
        return O_REFUSED;
    }
    if (h.print != MapFilesFingerprint(number)) {
        close(fd);
        if (!live) return O_NONE;
        ilog_printf("Unsaved changes to map %d were found, but the map's files changed since.\n", number);
        std::string aside = set_aside_file(file, "made to other files");
        snprintf(line1, sizeof line1, "Unsaved changes to map %d were found, but they were made to other files.", number);
        snprintf(line2, sizeof line2, "The map's files changed since; the changes were set aside as %s.",
                 file_name(aside).c_str());
        talk.tell(line1, line2);
        return O_REFUSED;
    }
    number_objects();
    Reading r = check_journal(fd, size);
    if (r.outcome == J_DAMAGED || r.groups < 2) {
        close(fd);
        std::string why = r.outcome == J_DAMAGED ? r.why + " at byte " + std::to_string((long long)r.bad_at)
                                                  : std::string("its first change is not whole");
        ilog_printf("The journal %s cannot be read (%s)\n", file, why.c_str());
        std::string aside = live ? set_aside_file(file, "cannot be read") : std::string(file);
        snprintf(line1, sizeof line1, "Unsaved changes to map %d were found, but they cannot be read (%s).", number,
                 why.c_str());
        snprintf(line2, sizeof line2, "Nothing was restored; the journal is kept as %s.", file_name(aside).c_str());
        talk.tell(line1, line2);
        return O_REFUSED;
    }
    struct stat st;
    char when[64] = "?";
    if (fstat(fd, &st) == 0) strftime(when, sizeof when, "%Y-%m-%d at %H:%M:%S", localtime(&st.st_mtime));
    snprintf(line1, sizeof line1, "Unsaved changes to map %d were found. Restore them?", number);
    snprintf(line2, sizeof line2, "(The last change was made on %s.)", when);
    if (!talk.ask(line1, line2)) {
        close(fd);
        if (live) set_aside_file(file, "not restored");
        return O_REFUSED;
    }
    Source src(fd, size);
    src.skip(kHeaderSize);
    read_groups(src, true);
    close(fd);
    gen_largemap();
    // Objects the changes removed are gone for good: this run's undo history never knew them.
    for (size_t id = kLimboId + 1; id < J->byid.size(); id++) {
        OBJECT* o = J->byid[id];
        if (!o || o->listcount[0] > 0) continue;
        J->ids.erase(o);
        J->byid[id] = nullptr;
        OB_Free(o);
    }
    ilog_printf("Restored the unsaved changes to map %d\n", number);
    // The journal goes on: cut after its last whole group, then appended to, with the numbering
    // the replay used (that of the files).
    J->mapno = number;
    snprintf(J->path, sizeof J->path, "%s", journal_path(number));
    J->fingerprint = h.print;
    if (!live) {
        struct stat there;
        if (lstat(J->path, &there) == 0 || rename(file, J->path) != 0) {
            // (It goes on under the name it has.)
            ilog_printf("Could not take back %s as the journal: %s\n", file, strerror(errno ? errno : EEXIST));
            snprintf(J->path, sizeof J->path, "%s", file);
        } else {
            isafe_syncdir(J->path);
        }
    }
    int out = open(J->path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (out >= 0 && ftruncate(out, r.whole_end) != 0) ilog_quiet("Recovery journal: %s\n", strerror(errno));
    {
        std::lock_guard<std::mutex> g(sync_lock);
        J->fd = out;
        journal_fd_for_signal = out;
    }
    J->has_changes = true;
    J->pending.clear();
    J->aside.clear();
    return O_RESTORED;
}

void on_signal(int sig) {
    quit_signal = sig;
    if (busy) {
        // The main loop flushes and ends at its next flush point; a dialog waiting for a key has
        // flushed already, and the alarm ends it in a second.
        alarm(1);
        return;
    }
    int f = journal_fd_for_signal;
    if (f >= 0) fdatasync(f);
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_alarm(int) {
    int sig = quit_signal ? quit_signal : SIGTERM;
    int f = journal_fd_for_signal;
    if (f >= 0) fdatasync(f);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

const char* JN_Path(int number) { return journal_path(number); }

int JN_Open(int number, const JN_Talk& talk, int set_aside_too) {
    close_journal();
    J->mapno = number;
    std::string live = journal_path(number);
    Offer o = offer(live.c_str(), number, talk, true);
    if (o == O_NONE && set_aside_too) {
        for (const JN_Aside& a : JN_SetAsideList(number)) {
            if (!JN_Restorable(number, a.path.c_str())) continue;
            o = offer(a.path.c_str(), number, talk, false);
            break;
        }
    }
    if (o != O_RESTORED) begin(number);
    listen_to_history();
    return o == O_RESTORED;
}

int JN_Start(int number) { return JN_Open(number, kConsole, 0); }

void JN_Saved(int number) {
    // The changes are in the files now: the journal of the map they were made to goes.
    close_journal();
    unlink(J->path);
    isafe_syncdir(J->path);
    begin(number);
}

std::string JN_SetAsideOther(int number) {
    if (number == J->mapno) return "";
    std::string other = journal_path(number);
    struct stat st;
    if (lstat(other.c_str(), &st) != 0) return "";
    ilog_printf("Map %d has a journal of unsaved changes: it is set aside before the map is saved over.\n", number);
    std::string aside = set_aside_file(other.c_str(), "of the map saved over");
    if (aside.empty()) return "";
    return "Its unsaved changes were set aside as " + file_name(aside) + ".";
}

void JN_End() {
    UN_Flush();
    if (J->fd >= 0) {
        if (UN_Unsaved()) {
            set_aside("not saved when the editor ended");
        } else {
            close_journal();
            unlink(J->path);
        }
    }
    un_feed = UN_Feed{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (syncer) {
        {
            std::lock_guard<std::mutex> g(sync_lock);
            sync_stop = true;
        }
        sync_wake.notify_one();
        syncer->join();
        delete syncer;
        syncer = nullptr;
        sync_stop = false;
    }
}

std::vector<JN_Aside> JN_SetAsideList(int number) {
    std::vector<JN_Aside> list;
    std::string live = journal_path(number);
    size_t slash = live.rfind('/');
    std::string dir = live.substr(0, slash), stem = live.substr(slash + 1) + ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return list;
    const std::string tail = ".set-aside";
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < stem.size() + 15 + tail.size() || n.compare(0, stem.size(), stem) != 0 ||
            n.compare(n.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        struct tm t;
        memset(&t, 0, sizeof t);
        const char* rest = strptime(n.c_str() + stem.size(), "%Y%m%d-%H%M%S", &t);
        if (!rest) continue;
        t.tm_isdst = -1;
        list.push_back({dir + "/" + n, mktime(&t)});
    }
    closedir(d);
    std::sort(list.begin(), list.end(), [](const JN_Aside& a, const JN_Aside& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    return list;
}

int JN_Restorable(int number, const char* path) {
    off_t size = 0;
    int fd = open_journal(path, &size);
    if (fd < 0) return 0;
    Header h;
    bool ok = read_header(fd, size, &h) && h.map == (uint32_t)number && size > (off_t)kHeaderSize &&
              h.print == MapFilesFingerprint(number);
    close(fd);
    return ok;
}

void JN_Leave(int unsaved) {
    UN_Flush();
    J->aside.clear();
    if (J->fd >= 0 || !J->pending.empty()) {
        if (J->fd >= 0 && unsaved) {
            J->aside = set_aside("not saved when another map was opened");
        } else {
            close_journal();
            unlink(J->path);
            isafe_syncdir(J->path);
        }
    }
    J->pending.clear();
}

JN_State* JN_Detach() {
    close_journal();
    std::lock_guard<std::mutex> g(sync_lock);
    JN_State* s = J;
    J = new JN_State;
    return s;
}

int JN_Resume(JN_State* s) {
    struct stat st;
    if (s->aside.empty() || lstat(s->path, &st) == 0 || rename(s->aside.c_str(), s->path) != 0) return 0;
    isafe_syncdir(s->path);
    int fd = open(s->path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        rename(s->path, s->aside.c_str());
        return 0;
    }
    ilog_printf("The unsaved changes of map %d were taken back from %s\n", s->mapno, s->aside.c_str());
    close_journal();
    std::lock_guard<std::mutex> g(sync_lock);
    delete J;
    J = s;
    J->fd = fd;
    J->aside.clear();
    J->has_changes = true;
    journal_fd_for_signal = fd;
    return 1;
}

void JN_Free(JN_State* s) {
    if (!s || s == J) return;
    if (s->fd >= 0) close(s->fd);
    delete s;
}

const char* JN_AsideOf(const JN_State* s) { return s ? s->aside.c_str() : ""; }

void JN_TakeSignals() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr);
}

void JN_Busy(int b) { busy = b; }

void JN_CheckSignal() {
    int sig = quit_signal;
    if (!sig) return;
    UN_Flush();
    if (J->fd >= 0) fdatasync(J->fd);
    ilog_quiet("Signal %d: the journal is written out; the map files were left alone\n", sig);
    signal(sig, SIG_DFL);
    raise(sig);
}

void JN_Refingerprint(int number, uint64_t before, uint64_t after) {
    std::vector<std::string> files{journal_path(number)};
    for (const JN_Aside& a : JN_SetAsideList(number)) files.push_back(a.path);
    for (const std::string& f : files) {
        int fd = open(f.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st;
        Header h;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_header(fd, st.st_size, &h) &&
            h.map == (uint32_t)number && h.print == before) {
            if (pwrite(fd, &after, sizeof after, 12) == (ssize_t)sizeof after && fsync(fd) == 0)
                ilog_quiet("Recovery journal %s: made for map %d's files as they are now\n", f.c_str(), number);
        }
        close(fd);
    }
}
