// The recovery journal (edit/journal.h): its file, the numbering of objects, the records, the
// replay at start-up, the syncing thread and the signals.
#include "edit/journal.h"

#include <allegro.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "media/console.h"
#include "media/media.h"
#include "support/support.h"
#include "world/world.h"

namespace {

const char kMagic[8] = {'K', 'O', 'B', 'J', 'N', 'L', '0', '1'};
constexpr uint32_t kLimboId = 1;

enum : unsigned char { R_CELLS = 'C', R_LAYER = 'L', R_LINKS = 'N', R_BAGTAG = 'T', R_OBJECT = 'O', R_GROUP = 'G' };

char path[1400];
int fd = -1;                  // the journal file, once a change was written
int mapno = 0;
uint64_t fingerprint = 0;     // of the files the journal starts from
std::string header;           // what a new journal file starts with (header and the base objects)
std::string pending;          // records of the group being made
bool has_changes = false;     // a group was written since the journal began

// Object numbers: the objects of the files in file order from 2, then the others.
std::unordered_map<OBJECT*, uint32_t> ids;
std::vector<OBJECT*> byid;

// The thread that syncs what was written, at most a second after it was written.
std::mutex& sync_lock = *new std::mutex;   // (never destroyed, as the thread)
std::condition_variable& sync_wake = *new std::condition_variable;
std::thread* syncer = nullptr;   // never destroyed at exit: a panic may end the process any time
bool sync_stop = false;
std::atomic<int> unsynced{0};

volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t busy = 0;
volatile sig_atomic_t journal_fd_for_signal = -1;

// ---------------------------------------------------------------- numbering

uint32_t id_of(OBJECT* o) {
    if (!o) return 0;
    if (o == &limbo) return kLimboId;
    auto it = ids.find(o);
    if (it != ids.end()) return it->second;
    uint32_t id = (uint32_t)byid.size();
    byid.push_back(o);
    ids[o] = id;
    return id;
}

OBJECT* obj_of(uint32_t id) {
    if (id == 0) return nullptr;
    if (id == kLimboId) return &limbo;
    while (byid.size() <= id) byid.push_back(nullptr);
    if (!byid[id]) {
        // Known to the journal but not yet here: made when its state comes.
        OBJECT* o = (OBJECT*)M_get(1, sizeof(OBJECT));
        byid[id] = o;
        ids[o] = id;
    }
    return byid[id];
}

const OBJIDS kIds = {id_of, obj_of};

// The objects in the order the object file holds them (each square's chain, each object's contents
// after it, depth first); objects the file does not hold follow in MasterList order.
void number_objects() {
    ids.clear();
    byid.assign(2, nullptr);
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
                        if (ids.count(c)) continue;
                        id_of(c);
                        std::vector<OBJECT*> kids;
                        for (OBJECT* p = c->pocket; p; p = p->next) kids.push_back(p);
                        for (auto it = kids.rbegin(); it != kids.rend(); ++it) order.push_back(*it);
                    }
                }
    }
}

// ---------------------------------------------------------------- the files

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

uint64_t files_fingerprint(int number) {
    uint64_t h = 1469598103934665603ULL;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
        char found[1100];
        char* name = makemapname(number, 0, ext);
        FILE* f = name && loadfile(name, found) ? fopen(found, "rb") : nullptr;
        if (!f) {
            h = fnv(h, "-", 1);
            continue;
        }
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) h = fnv(h, buf, n);
        fclose(f);
        h = fnv(h, ext, 4);
    }
    return h;
}

void sanitise(char* s) {
    for (; *s; s++)
        if (!isalnum((unsigned char)*s) && *s != '-' && *s != '_') *s = '_';
}

void make_path(int number) {
    char home[1024];
    ihome(home);
    char dir[1100];
    snprintf(dir, sizeof dir, "%srecovery", home);
    mkdir(dir, 0700);
    char cwd[1024] = "";
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::string where = std::string(cwd) + "/" + (ifile_prefix ? ifile_prefix : "");
    uint32_t h = (uint32_t)fnv(1469598103934665603ULL, where.data(), where.size());
    char project[64];
    snprintf(project, sizeof project, "%s", projectname[0] ? projectname : "project");
    sanitise(project);
    snprintf(path, sizeof path, "%s/%s.%04d.%08x.journal", dir, project, number, h);
}

template <class T> void put(std::string& out, T v) { out.append((const char*)&v, sizeof v); }

bool write_all(int f, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(f, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ilog_quiet("Recovery journal: could not write %s (%s)\n", path, strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        p += n;
        left -= (size_t)n;
    }
    return true;
}

void close_journal() {
    if (fd < 0) return;
    std::lock_guard<std::mutex> g(sync_lock);
    journal_fd_for_signal = -1;
    fdatasync(fd);
    close(fd);
    fd = -1;
    unsynced = 0;
}

// Renames the journal aside: "<name>.<date-time>.set-aside"; logged, never deleted.
void set_aside(const char* why) {
    close_journal();
    char stamp[32];
    time_t now = time(nullptr);
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", localtime(&now));
    char aside[1500];
    snprintf(aside, sizeof aside, "%s.%s.set-aside", path, stamp);
    if (rename(path, aside) == 0)
        ilog_printf("The unsaved changes (%s) were set aside as %s\n", why, aside);
    else
        ilog_printf("Could not set aside the unsaved changes in %s: %s\n", path, strerror(errno));
}

// A new journal from the files as they are now: numbering, fingerprint, the objects the files do
// not hold (the cut-and-paste buffer) as they are now.
void begin(int number) {
    mapno = number;
    make_path(number);
    fingerprint = files_fingerprint(number);
    number_objects();
    header.assign(kMagic, sizeof kMagic);
    put<uint32_t>(header, (uint32_t)number);
    put<uint64_t>(header, fingerprint);
    put<int64_t>(header, (int64_t)time(nullptr));
    std::vector<OBJECT*> extras;
    for (OBJLIST* n = MasterList; n; n = n->next)
        if (n->ptr && !ids.count(n->ptr)) extras.push_back(n->ptr);
    for (OBJECT* o : extras) id_of(o);
    for (OBJECT* o : extras) {
        OBJSTATE st;
        OB_Capture(o, &st);
        header += (char)R_OBJECT;
        put<uint32_t>(header, id_of(o));
        OB_StateWrite(&st, &header, kIds);
        OB_StateFree(&st);
    }
    header += (char)R_BAGTAG;
    put<int32_t>(header, limbo.tag);
    header += (char)R_GROUP;
    put<int64_t>(header, (int64_t)time(nullptr));
    pending.clear();
    has_changes = false;
}

// ---------------------------------------------------------------- the feed from the history

void feed_cells(const UN_Cell* cells, long count) {
    if (count <= 0) return;
    long size = (long)curmap->width * curmap->height;
    int layer = cells[0].layer;
    bool one_layer = true;
    for (long i = 1; i < count && one_layer; i++) one_layer = cells[i].layer == layer;
    if (one_layer && count > size / 3) {
        // Most of a grid: the grid itself is shorter.
        pending += (char)R_LAYER;
        put<unsigned char>(pending, (unsigned char)layer);
        put<uint32_t>(pending, (uint32_t)size);
        if (layer == UN_TILES)
            pending.append((const char*)curmap->tiles, (size_t)size * 2);
        else
            pending.append((const char*)(layer == UN_ROOF ? curmap->roof : curmap->light), (size_t)size);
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
    pending += (char)R_OBJECT;
    put<uint32_t>(pending, id_of(o));
    OB_StateWrite(&st, &pending, kIds);
    OB_StateFree(&st);
}

void feed_bagtag(int tag) {
    pending += (char)R_BAGTAG;
    put<int32_t>(pending, tag);
}

void feed_forget(OBJECT* o) {
    auto it = ids.find(o);
    if (it == ids.end()) return;
    byid[it->second] = nullptr;   // the number is not used again
    ids.erase(it);
}

void feed_flushed() {
    if (pending.empty()) return;
    pending += (char)R_GROUP;
    put<int64_t>(pending, (int64_t)time(nullptr));
    bool fresh = fd < 0;
    if (fresh) {
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            ilog_quiet("Recovery journal: could not create %s (%s)\n", path, strerror(errno));
            pending.clear();
            return;
        }
    }
    // A write that fails (a full disk, the file-size limit) is cut off again, so the journal only
    // ever holds whole groups; the changes stay pending and go out with the next flush.
    off_t whole = fresh ? 0 : lseek(fd, 0, SEEK_END);
    if (!write_all(fd, fresh ? header + pending : pending)) {
        if (fresh) {
            std::lock_guard<std::mutex> g(sync_lock);
            close(fd);
            fd = -1;
            unlink(path);
        } else if (whole < 0 || ftruncate(fd, whole) != 0 || lseek(fd, whole, SEEK_SET) < 0) {
            ilog_quiet("Recovery journal: could not cut %s back (%s)\n", path, strerror(errno));
        }
        return;
    }
    if (fresh) journal_fd_for_signal = fd;
    pending.clear();
    has_changes = true;
    unsynced = 1;
    sync_wake.notify_one();
}

void sync_loop() {
    std::unique_lock<std::mutex> g(sync_lock);
    while (!sync_stop) {
        sync_wake.wait_for(g, std::chrono::milliseconds(500));
        if (fd >= 0 && unsynced.exchange(0)) fdatasync(fd);
    }
}

// ---------------------------------------------------------------- replay

struct Journal {
    std::string bytes;
    uint32_t map = 0;
    uint64_t print = 0;
    bool changes = false;   // a group after the first (the base) one
};

bool read_journal(const char* file, Journal* j) {
    FILE* f = fopen(file, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) j->bytes.append(buf, n);
    fclose(f);
    if (j->bytes.size() < 28 || memcmp(j->bytes.data(), kMagic, 8) != 0) return false;
    memcpy(&j->map, j->bytes.data() + 8, 4);
    memcpy(&j->print, j->bytes.data() + 12, 8);
    return true;
}

// Applies every whole group of the journal; 1 when the file is a journal. Stops at the first
// group that cannot be read (the end of a journal cut short by a kill).
int replay(const std::string& bytes, int* groups, size_t* whole_end) {
    const unsigned char* p = (const unsigned char*)bytes.data() + 28;
    const unsigned char* end = (const unsigned char*)bytes.data() + bytes.size();
    *groups = 0;
    struct Pending {
        std::vector<OBJECT*> objs;
        std::vector<OBJSTATE> to;
        std::unordered_map<OBJECT*, size_t> at;
        std::vector<std::pair<uint32_t, uint16_t>> cells[3];
        std::vector<int> layers;   // whole grids, by the position of their bytes
        std::vector<const unsigned char*> layer_bytes;
        bool links = false;
        int32_t link[4] = {0, 0, 0, 0};
        bool bag = false;
        int32_t bagtag = 0;
    };
    auto rd = [&](void* dst, size_t n) {
        if ((size_t)(end - p) < n) return false;
        memcpy(dst, p, n);
        p += n;
        return true;
    };
    long size = (long)curmap->width * curmap->height;
    *whole_end = 28;
    while (p < end) {
        Pending g;
        bool whole = false;
        while (p < end) {
            unsigned char type = *p++;
            bool ok = true;
            if (type == R_GROUP) {
                int64_t t;
                ok = rd(&t, sizeof t);
                whole = ok;
                break;
            } else if (type == R_CELLS) {
                uint32_t count;
                ok = rd(&count, 4) && (size_t)(end - p) >= (size_t)count * 7;
                for (uint32_t i = 0; ok && i < count; i++) {
                    unsigned char layer = 0;
                    uint32_t index = 0;
                    uint16_t v = 0;
                    rd(&layer, 1);
                    rd(&index, 4);
                    rd(&v, 2);
                    if (layer < 3 && index < (uint32_t)size) g.cells[layer].push_back({index, v});
                }
            } else if (type == R_LAYER) {
                unsigned char layer = 0;
                uint32_t count = 0;
                ok = rd(&layer, 1) && rd(&count, 4) && count == (uint32_t)size && layer < 3;
                size_t n = (size_t)count * (layer == UN_TILES ? 2 : 1);
                ok = ok && (size_t)(end - p) >= n;
                if (ok) {
                    g.cells[layer].clear();
                    g.layers.push_back(layer);
                    g.layer_bytes.push_back(p);
                    p += n;
                }
            } else if (type == R_LINKS) {
                ok = rd(g.link, sizeof g.link);
                g.links = ok;
            } else if (type == R_BAGTAG) {
                ok = rd(&g.bagtag, 4);
                g.bag = ok;
            } else if (type == R_OBJECT) {
                uint32_t id;
                OBJSTATE st;
                ok = rd(&id, 4) && id > kLimboId && OB_StateRead(&p, end, &st, kIds);
                if (ok) {
                    OBJECT* o = obj_of(id);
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
                ok = false;
            }
            if (!ok) break;
        }
        if (!whole) {
            for (OBJSTATE& s : g.to) OB_StateFree(&s);
            break;
        }
        // The group, as one change of the world.
        for (size_t k = 0; k < g.layers.size(); k++) {
            int layer = g.layers[k];
            const unsigned char* b = g.layer_bytes[k];
            if (layer == UN_TILES)
                memcpy(curmap->tiles, b, (size_t)size * 2);
            else
                memcpy(layer == UN_ROOF ? curmap->roof : curmap->light, b, (size_t)size);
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
            for (size_t k = 0; k < g.objs.size(); k++) {
                OB_StateFree(&now[k]);
                OB_StateFree(&g.to[k]);
            }
        }
        (*groups)++;
        *whole_end = (size_t)(p - (const unsigned char*)bytes.data());
    }
    return 1;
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

const char* JN_Path(int number) {
    make_path(number);
    return path;
}

int JN_Start(int number) {
    make_path(number);
    Journal j;
    if (read_journal(path, &j)) {
        struct stat st;
        char when[64] = "?";
        if (stat(path, &st) == 0) strftime(when, sizeof when, "%Y-%m-%d at %H:%M:%S", localtime(&st.st_mtime));
        if (j.print != files_fingerprint(number)) {
            ilog_printf("Unsaved changes to map %d were found, but the map's files changed since.\n", number);
            set_aside("made to other files");
        } else {
            kobcon_cls();
            char q1[128], q2[160];
            snprintf(q1, sizeof q1, "Unsaved changes to map %d were found. Restore them?\n", number);
            snprintf(q2, sizeof q2, "(The last change was made on %s.) Press Y to restore them, N to set them aside.\n", when);
            ilog_quiet("%s", q1);
            ilog_quiet("%s", q2);
            kobcon_printf("%s", q1);
            kobcon_printf("%s", q2);
            int key = WaitForAscii();
            if (key == 'y' || key == 'Y') {
                number_objects();
                int groups = 0;
                size_t whole = 28;
                replay(j.bytes, &groups, &whole);
                gen_largemap();
                // Objects the changes removed are gone for good: this run's undo history never
                // knew them.
                for (size_t id = kLimboId + 1; id < byid.size(); id++) {
                    OBJECT* o = byid[id];
                    if (!o || o->listcount[0] > 0) continue;
                    ids.erase(o);
                    byid[id] = nullptr;
                    OB_Free(o);
                }
                ilog_printf("Restored the unsaved changes to map %d\n", number);
                // The journal goes on: cut after its last whole group, then appended to, with the
                // numbering the replay used (that of the files).
                mapno = number;
                fingerprint = j.print;
                if (truncate(path, (off_t)whole) != 0) ilog_quiet("Recovery journal: %s\n", strerror(errno));
                fd = open(path, O_WRONLY | O_APPEND);
                journal_fd_for_signal = fd;
                has_changes = true;
                pending.clear();
                un_feed = UN_Feed{feed_cells, feed_neighbours, feed_object, feed_bagtag, feed_flushed, feed_forget};
                if (!syncer) syncer = new std::thread(sync_loop);
                return 1;
            }
            set_aside("not restored");
        }
    }
    begin(number);
    un_feed = UN_Feed{feed_cells, feed_neighbours, feed_object, feed_bagtag, feed_flushed, feed_forget};
    if (!syncer) syncer = new std::thread(sync_loop);
    return 0;
}

void JN_Saved(int number) {
    // The changes are in the files now: the journal of the map they were made to goes.
    close_journal();
    unlink(path);
    begin(number);
}

void JN_End() {
    UN_Flush();
    if (fd >= 0) {
        if (UN_Unsaved()) {
            set_aside("not saved when the editor ended");
        } else {
            close_journal();
            unlink(path);
        }
    }
    un_feed = UN_Feed{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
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
    if (fd >= 0) fdatasync(fd);
    ilog_quiet("Signal %d: the journal is written out; the map files were left alone\n", sig);
    signal(sig, SIG_DFL);
    raise(sig);
}
