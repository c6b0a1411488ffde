// Sub-records kept once for many objects: statistics, function names, wield slots, user data and
// labels that are byte for byte alike are one read-only record, and an object gets its own copy
// the moment something of it is to be written (world/object.h).
//
// The shared records live on pages of their own, reserved once and written only while a record is
// added; otherwise they are read-only, so that a write through a shared record (a caller that
// took the record before OB_Changing gave the object its own) stops the program at once instead of
// changing every object that shares it. A shared record is never freed: the objects, the undo
// history and the journal may name it at any time, and there are only as many as there are
// different records among the objects they were made for.
#include "world/object.h"
#include "world/world.h"
#include "world/internal.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "compiler/compiler.h"
#include "support/support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kPoolBytes = (size_t)64 << 20;   // address space reserved for them

char* pool = nullptr;         // the reserved pages
size_t pool_used = 0;         // bytes given out, from the start
bool pool_failed = false;     // no room could be reserved: nothing is shared
long page_size = 0;
std::unordered_multimap<uint64_t, void*> pool_index;   // content hash -> record

bool reserve() {
    if (pool) return true;
    if (pool_failed) return false;
    page_size = sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, kPoolBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        pool_failed = true;
        return false;
    }
    pool = (char*)p;
    return true;
}

// The funcs record's name pointers point into the record itself: they are no part of its content.
void aim(FUNCS* f) {
    f->puse = f->use;
    f->ptalk = f->talk;
    f->pkill = f->kill;
    f->plook = f->look;
    f->pstand = f->stand;
    f->phurt = f->hurt;
    f->pinit = f->init;
    f->presurrect = f->resurrect;
    f->pwield = f->wield;
    f->pattack = f->attack;
    f->puser1 = f->user1;
    f->puser2 = f->user2;
    f->phorror = f->horror;
}


// The byte ranges of a funcs record without its name pointers, which point into the record itself
// and are no part of what it holds.
struct Span {
    size_t from, to;
};
const std::vector<Span>& funcs_spans() {
    static const std::vector<Span> spans = [] {
        size_t at[] = {offsetof(FUNCS, puse),   offsetof(FUNCS, ptalk),      offsetof(FUNCS, pkill),
                       offsetof(FUNCS, plook),  offsetof(FUNCS, pstand),     offsetof(FUNCS, phurt),
                       offsetof(FUNCS, pinit),  offsetof(FUNCS, presurrect), offsetof(FUNCS, pwield),
                       offsetof(FUNCS, pattack), offsetof(FUNCS, puser1),    offsetof(FUNCS, puser2),
                       offsetof(FUNCS, phorror)};
        std::sort(std::begin(at), std::end(at));
        std::vector<Span> v;
        size_t from = 0;
        for (size_t p : at) {
            if (p > from) v.push_back(Span{from, p});
            from = p + sizeof(char*);
        }
        if (from < sizeof(FUNCS)) v.push_back(Span{from, sizeof(FUNCS)});
        return v;
    }();
    return spans;
}

bool same_bytes(const void* a, const void* b, size_t size, bool funcs) {
    if (!funcs) return memcmp(a, b, size) == 0;
    for (const Span& s : funcs_spans())
        if (memcmp((const char*)a + s.from, (const char*)b + s.from, s.to - s.from) != 0) return false;
    return true;
}

uint64_t hash_bytes(const void* rec, size_t size, bool funcs) {
    uint64_t h = 1469598103934665603ull ^ size;
    auto add = [&](const unsigned char* p, size_t n) {
        size_t words = n / 8;
        for (size_t i = 0; i < words; i++) {
            uint64_t w;
            memcpy(&w, p + 8 * i, 8);
            h = (h ^ w) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (size_t i = words * 8; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    };
    const unsigned char* p = (const unsigned char*)rec;
    if (!funcs)
        add(p, size);
    else
        for (const Span& s : funcs_spans()) add(p + s.from, s.to - s.from);
    return h;
}

// The shared record with this content, added when there is none yet; null when there is no room.
void* intern(const void* content, size_t size, bool funcs) {
    uint64_t h = hash_bytes(content, size, funcs);
    auto range = pool_index.equal_range(h);
    for (auto it = range.first; it != range.second; ++it)
        if (same_bytes(it->second, content, size, funcs)) return it->second;
    if (!reserve()) return nullptr;
    size_t at = (pool_used + 15) & ~(size_t)15;
    if (at + size > kPoolBytes) return nullptr;
    // The pages the record lies on are writable while it is written.
    size_t from = at / page_size * page_size;
    size_t to = (at + size + page_size - 1) / page_size * page_size;
    if (mprotect(pool + from, to - from, PROT_READ | PROT_WRITE) != 0) return nullptr;
    void* rec = pool + at;
    memcpy(rec, content, size);
    if (funcs) aim((FUNCS*)rec);
    mprotect(pool + from, to - from, PROT_READ);
    pool_used = at + size;
    pool_index.emplace(h, rec);
    return rec;
}

// The sub-records that may be shared, as slots of an object.
enum Kind { K_STATS, K_MAXSTATS, K_FUNCS, K_WIELD, K_USER, K_LABELS, K_KINDS };

void** slot(OBJECT* obj, int kind) {
    switch (kind) {
        case K_STATS: return (void**)&obj->stats;
        case K_MAXSTATS: return (void**)&obj->maxstats;
        case K_FUNCS: return (void**)&obj->funcs;
        case K_WIELD: return (void**)&obj->wield;
        case K_USER: return (void**)&obj->user;
        default: return (void**)&obj->labels;
    }
}

size_t size_of(int kind) {
    switch (kind) {
        case K_STATS:
        case K_MAXSTATS: return sizeof(STATS);
        case K_FUNCS: return sizeof(FUNCS);
        case K_WIELD: return sizeof(WIELD);
        case K_USER: return sizeof(USEDATA);
        default: return sizeof(LABELS);
    }
}

// A record that names other objects stays the object's own: what it names may die, and the
// reference check then writes into it.
bool names_no_object(int kind, const void* rec) {
    switch (kind) {
        case K_STATS:
        case K_MAXSTATS: return !((const STATS*)rec)->owner;
        case K_WIELD: {
            const WIELD* w = (const WIELD*)rec;
            const OBJECT* const* s = &w->head;
            for (int i = 0; i < WIELD_SLOTS; i++)
                if (s[i]) return false;
            return true;
        }
        case K_USER: {
            const USEDATA* u = (const USEDATA*)rec;
            if (u->pathgoal || u->list1 || u->list2) return false;
            for (OBJECT* t : u->acttarget)
                if (t) return false;
            return true;
        }
        default: return true;
    }
}

// Gives obj its own copy of the shared record in `kind`, if it has one there.
void unshare(OBJECT* obj, int kind) {
    void** s = slot(obj, kind);
    if (!*s || !OB_SharedRecord(*s)) return;
    void* own = M_get_one((long)size_of(kind));
    memcpy(own, *s, size_of(kind));
    *s = own;
    if (kind == K_FUNCS) aim((FUNCS*)own);
}

void* to_write(OBJECT* obj, int kind) {
    if (!obj) return nullptr;
    OB_ChangingRecord(obj);
    unshare(obj, kind);
    return *slot(obj, kind);
}

}  // namespace

int OB_SharedRecord(const void* record) {
    const char* p = (const char*)record;
    return pool && p >= pool && p < pool + pool_used;
}

int OB_SharesRecords(const OBJECT* obj) {
    if (!obj) return 0;
    for (int k = 0; k < K_KINDS; k++)
        if (OB_SharedRecord(*slot(const_cast<OBJECT*>(obj), k))) return 1;
    return 0;
}

namespace {

// The shared records last given to objects of a template, by the template's name: objects of one
// template mostly share the same ones, found here without the look-up. [K_KINDS] is the bound
// funcs record (OB_BindFunctions).
struct Recent {
    const char* name;
    void* rec[K_KINDS + 1];
};
Recent recent[64];

Recent& recent_for(const OBJECT* obj) {
    uintptr_t a = (uintptr_t)obj->name;
    Recent& r = recent[(a ^ (a >> 7)) % 64];
    if (r.name != obj->name) r = Recent{obj->name, {}};
    return r;
}

// The shared record with the content of rec (of kind `kind`, or the bound funcs at K_KINDS).
void* shared_like(Recent& r, int which, const void* rec) {
    int kind = which == K_KINDS ? K_FUNCS : which;
    size_t size = size_of(kind);
    bool funcs = kind == K_FUNCS;
    if (r.rec[which] && same_bytes(r.rec[which], rec, size, funcs)) return r.rec[which];
    void* shared = intern(rec, size, funcs);
    if (shared) r.rec[which] = shared;
    return shared;
}

}  // namespace

void OB_ShareRecords(OBJECT* obj) {
    if (!obj || (obj->flags & IS_DECOR)) return;
    // A compact decoration's records are its template's.
    if (obj->user && obj->user->decor_state == 2) return;
    Recent& r = recent_for(obj);
    for (int k = 0; k < K_KINDS; k++) {
        void** s = slot(obj, k);
        if (!*s || OB_SharedRecord(*s) || !names_no_object(k, *s)) continue;
        void* shared = shared_like(r, k, *s);
        if (!shared) return;
        M_free(*s);
        *s = shared;
    }
}

void OB_Unshare(OBJECT* obj) {
    if (!obj) return;
    for (int k = 0; k < K_KINDS; k++) unshare(obj, k);
}

STATS* OB_StatsToWrite(OBJECT* obj) { return (STATS*)to_write(obj, K_STATS); }
STATS* OB_MaxStatsToWrite(OBJECT* obj) { return (STATS*)to_write(obj, K_MAXSTATS); }
FUNCS* OB_FuncsToWrite(OBJECT* obj) { return (FUNCS*)to_write(obj, K_FUNCS); }
WIELD* OB_WieldToWrite(OBJECT* obj) { return (WIELD*)to_write(obj, K_WIELD); }
USEDATA* OB_UserToWrite(OBJECT* obj) { return (USEDATA*)to_write(obj, K_USER); }
LABELS* OB_LabelsToWrite(OBJECT* obj) { return (LABELS*)to_write(obj, K_LABELS); }

int OB_SameFuncs(const FUNCS* a, const FUNCS* b) { return same_bytes(a, b, sizeof(FUNCS), true); }

namespace {

// Shared funcs records and the shared record they bind to when every name is found (null when
// some name is not): binding an object that shares one gives it the bound record and reports
// nothing, and an empty stand name takes the trigger flag away. Known for one table of script
// functions.
std::unordered_map<const FUNCS*, FUNCS*> bound_quietly;
const PEFUNC* bound_for_list = nullptr;
int bound_for_count = -1;

bool every_name_found(const FUNCS* f) {
    const char* names[] = {f->use, f->stand, f->look, f->kill, f->hurt, f->wield, f->init, f->attack, f->horror};
    const int32_t caches[] = {f->ucache, f->scache, f->lcache, f->kcache, f->hcache,
                              f->wcache, f->icache, f->acache, f->horcache};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
        if (names[i][0] && caches[i] == -1) return false;
    return true;
}

}  // namespace

void OB_BindFunctions(OBJECT* obj) {
    if (!obj || !obj->funcs) return;
    if (!OB_SharedRecord(obj->funcs)) {
        InitFuncsFor(obj, 0);
        OB_Funcs(obj);
        return;
    }
    if (bound_for_list != PElist || bound_for_count != PEtot) {
        bound_quietly.clear();
        bound_for_list = PElist;
        bound_for_count = PEtot;
    }
    auto known = bound_quietly.find(obj->funcs);
    if (known != bound_quietly.end() && known->second) {
        if (known->second != obj->funcs) {
            OB_ChangingRecord(obj);
            obj->funcs = known->second;
        }
        if (!obj->funcs->stand[0]) obj->flags &= ~IS_TRIGGER;
        return;
    }
    // Bound on a copy (the reports, and the object's trigger flag, are the object's own); the
    // shared record stays when the copy came out the same, and objects whose records bind alike
    // share the bound one.
    FUNCS bound;
    memcpy(&bound, obj->funcs, sizeof bound);
    FUNCS* shared = obj->funcs;
    obj->funcs = &bound;
    InitFuncsFor(obj, 0);
    obj->funcs = shared;
    if (OB_SameFuncs(&bound, shared)) {
        bound_quietly[shared] = every_name_found(shared) ? shared : nullptr;
        return;
    }
    OB_ChangingRecord(obj);
    if (void* rec = shared_like(recent_for(obj), K_KINDS, &bound)) {
        obj->funcs = (FUNCS*)rec;
        bound_quietly[shared] = every_name_found(obj->funcs) ? obj->funcs : nullptr;
        return;
    }
    FUNCS* own = OB_FuncsToWrite(obj);
    *own = bound;
    aim(own);
}
