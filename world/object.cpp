// The object record's life cycle: allocation, initialisation from templates, copies, decorations,
// direction and sequence changes, freeing.
#include "world/object.h"
#include "world/world.h"
#include "world/internal.h"
#include "resources/resources.h"
#include "support/options.h"
#include "support/support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

// Creates, fills, reshapes and frees object records. OB_Alloc links a new record with its
// sub-records into the anchor chain and MasterList, and OB_Init fills it from the CHlist template
// found by name; decorations instead use the template record itself. A sub-record pointer may be
// the object's own, its template's or the shared timetable, so the freeing helpers compare
// pointers before they release anything. LL_Kill takes an object out of the world and needs it
// unlinked with an empty pocket, which FreePockets arranges for contents. The tables at the end
// turn numeric member codes into byte offsets. NoDeps, when nonzero, makes LL_Kill skip
// CheckDepend.
int NoDeps = 0;

namespace {

char decor_personalname[] = "Decorative Object - Don't Edit";

OBJECT* template_of(OBJECT* obj) { return ob_template(obj); }

// Returns null for a number outside the table, so callers can pass a direction entry unchecked;
// show() accepts that null.
SEQUENCE* sequence(int number) {
    if (!SQlist || number < 0 || number >= SQtot) return nullptr;
    return &SQlist[number];
}

// A null sequence is allowed: it clears the picture and puts the hot spot at 0,0.
void show(OBJECT* obj, SEQUENCE* seq) {
    obj->form = seq;
    obj->hotx = seq ? seq->x : 0;
    obj->hoty = seq ? seq->y : 0;
}

// Every object has each of these records once: they are allocated without the spare element.
STATS* new_stats() { return (STATS*)M_get_one(sizeof(STATS)); }

// The location is null only when in_editor is exactly 1; otherwise it starts as NOTHING like the
// other labels.
LABELS* new_labels() {
    LABELS* l = (LABELS*)M_get_one(sizeof(LABELS));
    l->rank = l->race = l->party = NOTHING;
    l->location = in_editor == 1 ? nullptr : NOTHING;
    return l;
}

// The timetable of every object whose timetable was never written: 24 free entries, shared, on a
// page of its own that is read-only, so that a write through it stops the program at once instead
// of changing every object's timetable. OB_ScheduleToWrite gives an object its own copy.
SCHEDULE* shared_free_schedule() {
    // The initialiser runs once, at the first call. Each later call returns the same address, so
    // comparing a schedule pointer with it is enough to tell a shared timetable from an own one.
    static SCHEDULE* shared = [] {
        long page = sysconf(_SC_PAGESIZE);
        // Rounds up to whole pages, because protection works by the page: with 4096-byte pages,
        // 100 bytes would give (100 + 4095) / 4096 * 4096 = 4096.
        size_t bytes = (sizeof(SCHEDULE) * SCHEDULE_ENTRIES + page - 1) / page * page;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) vash_panic("M_get() - Out of memory requesting: ", "the shared timetable");
        SCHEDULE* s = (SCHEDULE*)p;
        for (int i = 0; i < SCHEDULE_ENTRIES; i++) s[i].hour = SCHEDULE_FREE;
        // Must follow the loop that fills the entries, since from here on a write to the page
        // faults.
        mprotect(p, bytes, PROT_READ);
        return s;
    }();
    return shared;
}

}  // namespace

SCHEDULE* ob_free_schedule() { return shared_free_schedule(); }

namespace {

SCHEDULE* new_schedule() { return shared_free_schedule(); }

// The shared timetable comes from mmap, not from the allocator, so it must never reach M_free. The
// pointer is cleared in either case.
void release_schedule(SCHEDULE*& s) {
    if (s && s != shared_free_schedule()) M_free(s);
    s = nullptr;
}

// Frees a sub-record and forgets it. Sub-records may legitimately be missing (a system object's,
// once shrunk), and freeing nothing is fatal in the allocator.
template <typename T>
void release(T*& record) {
    // A record that OB_SharedRecord reports as shared is only forgotten, not freed.
    if (record && !OB_SharedRecord(record)) M_free(record);
    record = nullptr;
}

// Leaves every sub-record pointer null, so a second call finds nothing to free. The personalname
// is not covered; callers deal with it because it may be the shared decoration text.
void free_subrecords(OBJECT* obj) {
    release(obj->stats);
    release(obj->maxstats);
    release(obj->funcs);
    release(obj->wield);
    release_schedule(obj->schedule);
    release(obj->user);
    release(obj->labels);
}

// Frees a sub-record of obj unless it is its template's own.
template <typename T>
void release_private(T*& record, T* shared) {
    // The pointer ends up null even when the record was the template's, so the caller must
    // allocate new records or drop the object afterwards.
    if (record != shared) release(record);
    record = nullptr;
}

// Frees the sub-records of a compact decoration that are its own, not its template's.
void release_private_records(OBJECT* obj, OBJECT* t) {
    release_private(obj->funcs, t->funcs);
    release_private(obj->stats, t->stats);
    release_private(obj->maxstats, t->maxstats);
    release_private(obj->wield, t->wield);
    // A timetable has three possible owners: the template, the shared page or the object. The
    // first is ruled out here and the second inside release_schedule, so only an own copy is
    // freed.
    if (obj->schedule != t->schedule) release_schedule(obj->schedule);
    obj->schedule = nullptr;
    release_private(obj->labels, t->labels);
    release_private(obj->user, t->user);
}

void copy_areas(OBJECT* to, const OBJECT* from) {
    to->solid_h = from->solid_h;
    to->solid_v = from->solid_v;
    to->active_h = from->active_h;
    to->active_v = from->active_v;
}

}  // namespace

// The result points into CHlist itself, so a write through it changes the template. It is null for
// an object without a name, for an unknown name, and while no table is loaded.
OBJECT* ob_template(const OBJECT* obj) {
    if (!obj || !obj->name || CHtot <= 0 || !CHlist) return nullptr;
    int i = getnum4char(obj->name);
    return i >= 0 && i < CHtot ? &CHlist[i] : nullptr;
}

// Compact decorations are recognised by the address of this text, not by its content, so it must
// not be copied where such a comparison follows.
const char* ob_decor_text() { return decor_personalname; }

// Overwrites the pointers without freeing what they held: any old records must be released first,
// as ExpandDecor does. The timetable costs no allocation here, since it starts as the shared one.
void alloc_subrecords(OBJECT* obj) {
    obj->funcs = (FUNCS*)M_get_one(sizeof(FUNCS));
    OB_Funcs(obj);
    obj->stats = new_stats();
    obj->maxstats = new_stats();
    obj->wield = (WIELD*)M_get_one(sizeof(WIELD));
    obj->schedule = new_schedule();
    obj->user = (USEDATA*)M_get_one(sizeof(USEDATA));
    obj->labels = new_labels();
}

int OB_SharedSchedule(const OBJECT* obj) { return obj && obj->schedule == shared_free_schedule(); }

// Copy on write: the first call for an object on the shared timetable replaces it with a private
// copy, and later calls return that copy. Write only through the returned pointer, as one read
// from obj->schedule earlier may still lead to the read-only page. Returns null when the object
// has no timetable.
SCHEDULE* OB_ScheduleToWrite(OBJECT* obj) {
    if (!obj || !obj->schedule) return nullptr;
    if (obj->schedule == shared_free_schedule()) {
        // Called while the record still holds the old pointer, before the switch.
        OB_ChangingRecord(obj);
        SCHEDULE* own = (SCHEDULE*)M_get_one(sizeof(SCHEDULE) * SCHEDULE_ENTRIES);
        memcpy(own, obj->schedule, sizeof(SCHEDULE) * SCHEDULE_ENTRIES);
        obj->schedule = own;
    }
    return obj->schedule;
}

OBJECT* OB_Alloc() {
    OBJECT* obj = (OBJECT*)M_get_one(sizeof(OBJECT));
    obj->next = nullptr;
    // The hook sees the record before it is on any list and before its sub-records are allocated.
    if (world_watch.born) world_watch.born(obj);
    if (!curmap) curmap = &worldcache;
    // The anchor is itself an OBJECT, made the first time a map needs one; new objects hang on its
    // chain until they are placed elsewhere.
    if (!curmap->anchor) curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    LL_Add(&curmap->anchor, obj);
    ML_Add(&MasterList, obj);
    obj->flags |= IS_ON;
    obj->sdir = 0;
    obj->sptr = 0;
    obj->tag = 0;
    obj->target = nullptr;
    obj->parent = nullptr;
    obj->activity = -1;
    obj->personalname = (char*)M_get_one(32);
    alloc_subrecords(obj);
    return obj;
}

// Works on a fresh object and on one already in use: sub-records that exist are overwritten in
// place and missing ones are allocated. An unknown name returns 0 with the object untouched. The
// name stored is the template's own string, not the caller's.
int OB_Init(OBJECT* obj, const char* name) {
    int n = name && CHlist ? getnum4char(name) : -1;
    if (n < 0 || n >= CHtot) {
        Bug("OB_Init: Could not find object in Section: CHARACTERS\n");
        Bug("         '%s'\n", name ? name : "(null)");
        return 0;
    }
    OBJECT* t = &CHlist[n];
    OB_Changing(obj);   // every record is filled anew: the object's own
    obj->name = t->name;
    // Decorations have no separate record to fill; they must come through OB_Decor, which hands
    // out the template.
    if (t->flags & IS_DECOR) vash_panic("OB_Init: Didn't catch DECOR object!", obj->name);

    obj->activity = t->activity;
    for (int i = 0; i < 4; i++) obj->dir[i] = t->dir[i];
    if (!obj->personalname) obj->personalname = (char*)M_get_one(32);
    obj->personalname[0] = 0;
    if (!obj->stats) obj->stats = new_stats();
    if (t->stats) *obj->stats = *t->stats;
    if (obj->user) obj->user->oldhp = obj->stats->hp;

    // This tests the flags the object had before the call, since the template's are taken over
    // only further down. This path always shows direction 0 and returns before the label, activity
    // and area steps.
    if (obj->flags & IS_SYSTEM) {
        ShrinkSystem(obj);
        obj->curdir = 0;
        show(obj, sequence(obj->dir[0]));
        obj->desc = t->desc;
        obj->shortdesc = t->shortdesc;
        // Templates do not carry IS_ON: taken over alone, the template's flags would leave the
        // object dead, to be swept away by the next pending deletion. It stays alive, as any object
        // that OB_Init fills.
        obj->flags = t->flags | IS_ON;
        obj->flags2 = t->flags2;
        if (t->stats) obj->stats->npcflags = t->stats->npcflags;
        window_object_changed(obj);
        return 1;
    }

    if (!obj->maxstats) obj->maxstats = new_stats();
    if (t->maxstats) *obj->maxstats = *t->maxstats;
    if (!obj->funcs) obj->funcs = (FUNCS*)M_get_one(sizeof(FUNCS));
    if (t->funcs) *obj->funcs = *t->funcs;
    OB_Funcs(obj);
    if (!obj->labels) obj->labels = new_labels();
    if (t->labels) {
        obj->labels->rank = t->labels->rank;
        obj->labels->race = t->labels->race;
        obj->labels->party = t->labels->party;
    }
    if (!obj->user) obj->user = (USEDATA*)M_get_one(sizeof(USEDATA));
    // State 2 means that the records are the template's. This object has its own, so 2 becomes 1;
    // other states are taken over as they are.
    if (t->user) obj->user->decor_state = t->user->decor_state == 2 ? 1 : t->user->decor_state;

    STATS* s = obj->stats;
    STATS* m = obj->maxstats;
    // A maximum of zero counts as not given and takes the current value: hp 30 with a maximum of 0
    // gives a maximum of 30, while a maximum of 50 stays.
    if (!m->hp) m->hp = s->hp;
    if (!m->str) m->str = s->str;
    if (!m->dex) m->dex = s->dex;
    if (!m->intel) m->intel = s->intel;

    // Keeps the index within the four entries of dir: a direction of 5 becomes 1.
    obj->curdir &= 3;
    show(obj, sequence(obj->dir[obj->curdir]));
    obj->sdir = 1;
    obj->sptr = 0;
    obj->desc = t->desc;
    obj->shortdesc = t->shortdesc;
    obj->light = t->light;

    if (ML_InList(&ActiveList, obj)) ML_Del(&ActiveList, obj);

    // Plain assignment drops the flags the object had gathered, including the IS_ON set by
    // OB_Alloc, which is why that flag is set again after ActivityNum.
    obj->flags = t->flags;
    obj->flags2 = t->flags2;
    if (t->stats) obj->stats->npcflags = t->stats->npcflags;
    SubAction_Wipe(obj);
    ActivityNum(obj, t->activity, nullptr);

    obj->flags |= IS_ON;
    copy_areas(obj, t);
    Init_Areas(obj);
    CalcSize(obj);
    // This only records the change; the grids are rebuilt at a later window_update, which then
    // reads the new flags and areas.
    window_object_changed(obj);
    return 1;
}

// A decoration is not duplicated: the result is the template's record, the same for each copy.
// Otherwise the copy is initialised from the template first and then overlaid with the source's
// current values. Position, pocket, wielded objects, timetable, personalname and the location
// label are not carried over, so the caller has to place the copy.
OBJECT* OB_Copy(OBJECT* obj) {
    if (!obj) return nullptr;
    if (obj->flags & IS_DECOR) return OB_Decor(obj->name);
    OBJECT* c = OB_Alloc();
    OB_Init(c, obj->name);
    if (obj->stats) *c->stats = *obj->stats;
    if (obj->maxstats) *c->maxstats = *obj->maxstats;
    if (obj->funcs) *c->funcs = *obj->funcs;
    OB_Funcs(c);
    if (obj->labels) {
        c->labels->rank = obj->labels->rank;
        c->labels->race = obj->labels->race;
        c->labels->party = obj->labels->party;
    }
    if (obj->user) c->user->decor_state = obj->user->decor_state;
    c->curdir = obj->curdir;
    c->form = obj->form;
    c->hotx = obj->hotx;
    c->hoty = obj->hoty;
    c->desc = obj->desc;
    c->shortdesc = obj->shortdesc;
    c->tag = obj->tag;
    c->flags = obj->flags;
    c->flags2 = obj->flags2;
    if (obj->stats) c->stats->npcflags = obj->stats->npcflags;
    c->light = obj->light;
    c->sdir = 1;
    c->sptr = 0;
    SubAction_Wipe(c);
    // OB_Init has already set the template's activity, so it is wiped and replaced by the one the
    // source has now.
    ActivityNum(c, obj->activity, nullptr);
    return c;
}

// Prepares the template in place and returns a pointer into CHlist, so nothing is allocated and
// repeated calls for one index give the same record. Its next and pocket are cleared each time, so
// it must not be holding a chain together when this is called. Returns null for a template that is
// not a decoration.
OBJECT* OB_Decor_num(int index) {
    if (!CHlist || index < 0 || index >= CHtot) return nullptr;
    OBJECT* t = &CHlist[index];
    if (!(t->flags & IS_DECOR)) return nullptr;
    t->next = nullptr;
    t->pocket = nullptr;
    t->sdir = 1;
    t->sptr = 0;
    show(t, sequence(t->dir[0]));
    t->flags |= IS_ON;
    copy_areas(t, &CHlist[index]);
    Init_Areas(t);
    CalcSize(t);
    window_object_changed(t);
    return t;
}

OBJECT* OB_Decor(const char* name) {
    int n = name && CHlist ? getnum4char(name) : -1;
    if (n < 0) return nullptr;
    return OB_Decor_num(n);
}

// Returns 1 when the object now faces dir and 0 when the direction is invalid or the turn is
// blocked. A nonzero force skips the check for room, which applies to large objects only.
int OB_SetDir(OBJECT* obj, int dir, int force) {
    if (!obj) return 0;
    if (dir < 0 || dir > 3) {
        Bug("Attempt to set %s to face invalid direction %d!\n", obj->name ? obj->name : "(null)", dir);
        return 0;
    }
    OB_ChangingRecord(obj);
    int old = obj->curdir;
    obj->curdir = dir;
    // Reported even if the picture turns out to be the same, because gen_largemap chooses a large
    // object's areas by curdir.
    if (dir != old) window_object_changed(obj);
    SEQUENCE* seq = sequence(obj->dir[dir]);
    // Directions may share a sequence; then the new direction stands and the check for room below
    // is not made.
    if (seq == obj->form) return 1;

    if (!force && (obj->flags & IS_LARGE)) {
        // Directions 0 and 1 use the vertical area, 2 and 3 the horizontal one, the same split as
        // in gen_largemap. For an object at 10,5 with an area of x -1, y 0, w 2, h 1, the squares
        // tested are 9,5 and 10,5.
        const OBJAREA& r = dir < 2 ? obj->solid_v : obj->solid_h;
        for (int i = 0; i < r.w; i++) {
            for (int j = 0; j < r.h; j++) {
                int sx = obj->x + r.x + i;
                int sy = obj->y + r.y + j;
                // A square off the map cannot be stood on: the turn is refused there too.
                bool outside = !curmap || sx < 0 || sy < 0 || sx >= curmap->width || sy >= curmap->height;
                // The outside test has to come first: GetTile does not check its coordinates and
                // would index beyond the map.
                if (outside || GetRawSolidObject(sx, sy, obj) ||
                    (TIlist && (GetTile(sx, sy)->flags & IS_SOLID))) {
                    // Only curdir has to be put back, since the picture and size are changed after
                    // the whole area has passed.
                    obj->curdir = old;
                    return 0;
                }
            }
        }
    }

    show(obj, seq);
    CalcSize(obj);
    window_object_changed(obj);
    obj->sdir = 1;
    // The animation position is kept if the new sequence has that frame: position 3 stays with 8
    // frames but returns to 0 with 3.
    if (!seq || obj->sptr >= seq->frames) obj->sptr = 0;
    return 1;
}

// Changes the picture but not the object's dir entries, so a later OB_SetDir compares the picture
// with the direction's own sequence again. An unknown name is logged and leaves the object as it
// was.
void OB_SetSeq(OBJECT* obj, const char* seqname) {
    if (!obj) {
        Bug("SetSequence passed NULL object\n");
        return;
    }
    int n = seqname ? getnum4sequence(seqname) : -1;
    SEQUENCE* seq = sequence(n);
    if (!seq) {
        Bug("Could not find sequence %s in SECTION:SEQUENCES\n", seqname ? seqname : "(null)");
        return;
    }
    OB_ChangingRecord(obj);
    show(obj, seq);
    // The size comes straight from the first frame; a sequence without one leaves the old size in
    // place.
    if (seq->frame && seq->frame[0]) {
        obj->w = seq->frame[0]->w;
        obj->h = seq->frame[0]->h;
    }
    obj->sdir = 1;
    obj->sptr = 0;
}

// Turns a decoration in state 1 into a compact one in the editor: its own records are freed and
// the pointers replaced by the template's.
void ShrinkDecor(OBJECT* obj) {
    if (in_editor != 1 || !obj || !obj->user || obj->user->decor_state != 1) return;
    OBJECT* t = template_of(obj);
    // For the template itself, the calls below would free the very records that are to be shared.
    if (!t || t == obj) return;
    OB_ChangingRecord(obj);
    if (obj->personalname && obj->personalname != decor_personalname) M_free(obj->personalname);
    free_subrecords(obj);
    obj->funcs = t->funcs;
    obj->stats = t->stats;
    obj->maxstats = t->maxstats;
    obj->wield = t->wield;
    obj->schedule = t->schedule;
    obj->labels = t->labels;
    obj->user = t->user;
    obj->personalname = decor_personalname;
    // The user record is the template's by now, so state 2 is stored there and is seen by every
    // object that shares it.
    if (obj->user) obj->user->decor_state = 2;
}

// The reverse of ShrinkDecor, also limited to the editor. The new records are not filled from the
// template here; a caller that needs its values must copy them.
void ExpandDecor(OBJECT* obj) {
    if (in_editor != 1 || !obj || !obj->user || obj->user->decor_state != 2) return;
    // The shared records stay with the template. Records the object owns (a copy of a compact
    // decoration keeps decor_state 2 with records of its own) are freed first, or they would leak.
    OB_ChangingRecord(obj);
    // The object also gets its own name buffer, so that nothing ever writes into the shared
    // decoration text.
    if (OBJECT* t = template_of(obj)) {
        release_private_records(obj, t);
        if (obj->personalname && obj->personalname != decor_personalname && obj->personalname != t->personalname)
            M_free(obj->personalname);
    }
    alloc_subrecords(obj);
    obj->personalname = (char*)M_get_one(32);
}

// Stats and personalname are kept. The other sub-records become null, so code that handles such an
// object must test them before use.
void ShrinkSystem(OBJECT* obj) {
    if (!obj || (obj->flags & IS_SYSTEM)) return;
    OB_ChangingRecord(obj);
    release(obj->funcs);
    release(obj->maxstats);
    release(obj->wield);
    release_schedule(obj->schedule);
    release(obj->labels);
    release(obj->user);
}

// Empties the pocket depth first but leaves obj itself alive. Each item is unlinked and its own
// pocket emptied before LL_Kill, which stops the program if next or pocket is still set.
void FreePockets(OBJECT* obj) {
    if (!obj) vash_panic("FreePockets: NULL pointer encountered", nullptr);
    // Always take the first: the reference check may move other contents out meanwhile. (Without
    // it, nothing but this loop changes the pocket, and the records a few objects on are asked
    // for meanwhile.)
    OBJECT* ahead = NoDeps ? chain_ahead(obj->pocket, 6) : nullptr;
    while (OBJECT* p = obj->pocket) {
        if (ahead) ahead = chain_ahead(ahead, 1);
        LL_Remove(&obj->pocket, p);
        if (p->pocket) FreePockets(p);
        LL_Kill(p);
    }
}

// Frees only the memory: no list, map square, window grid or reference from another object is
// cleaned up. The record must already be out of the world, as LL_Kill leaves one that a watcher
// kept.
void ob_free_record(OBJECT* obj) {
    if (!obj) return;
    if (obj->user && obj->user->decor_state == 2) {
        // A compact decoration's records are its template's, except those of its own (a copy of
        // one); without the template there is no telling them apart, so they stay.
        OBJECT* t = template_of(obj);
        if (!t) return;
        release_private_records(obj, t);
        // Clearing the pointer makes the test below skip the template's own name buffer.
        if (obj->personalname == t->personalname) obj->personalname = nullptr;
    } else {
        free_subrecords(obj);
    }
    if (obj->personalname && obj->personalname != decor_personalname) M_free(obj->personalname);
    M_free(obj);
}

// The caller must have unlinked the object and emptied its pocket, or the program stops. A record
// the watcher keeps goes through the same removal from lists, square and grids, but its memory and
// sub-records survive, with IS_ON and parent cleared.
void LL_Kill(OBJECT* obj) {
    if (!obj) vash_panic("LL_Kill: Object is NULL", nullptr);
    const char* name = obj->name ? obj->name : "(unnamed)";
    if (obj->next) vash_panic("LL_Kill: Object is part of a linked-list", name);
    if (obj->pocket) vash_panic("LL_Kill: Object has items in pocket", name);
    OB_ChangingRecord(obj);
    // A watcher that keeps the record gets it back whole (sub-records and all), out of the world.
    bool kept = world_watch.keep && world_watch.keep(obj);

    if (!kept) {
        // In the editor this gives a compact decoration records of its own, so that the frees
        // below do not touch the template's.
        if (obj->user && obj->user->decor_state == 2) ExpandDecor(obj);
        free_subrecords(obj);
        if (obj->personalname && obj->personalname != decor_personalname) M_free(obj->personalname);
        obj->personalname = nullptr;
    }

    ML_Del(&ActiveList, obj);

    // The object may still be in the chain of the square it last stood on; left there, that chain
    // would lead into freed memory.
    if (curmap && curmap->objects && obj->x >= 0 && obj->y >= 0 && obj->x < curmap->width &&
        obj->y < curmap->height) {
        OBJECT** head = &curmap->objects[obj->x + ytab[obj->y]];
        // With next null, an object still in the chain can only be its last.
        if (*head && chain_last(head) == obj) {
            LL_Remove(head, obj);
            ilog_quiet("Had to remove Lurking object %s (%lx) at %d,%d\n", name,
                       (unsigned long)(uintptr_t)obj, obj->x, obj->y);
        }
    }

    // The record is still valid memory here, but unless it was kept its sub-records are already
    // gone and their pointers null.
    if (!NoDeps) CheckDepend(obj);

    ML_Del(&MasterList, obj);
    if (current_object == obj) current_object = nullptr;
    if (victim == obj) victim = nullptr;
    // Has to run before the fill below, because it reads window_gen to decide whether the grids
    // can hold this object.
    window_forget(obj);
    if (kept) {
        obj->flags &= ~IS_ON;
        obj->parent = nullptr;
        return;
    }
    // Overwrites the name, links and coordinates, so the old values do not linger in the record
    // when it is handed back.
    memset(obj, 0xFF, sizeof(OBJECT));
    M_free(obj);
}

// ---------------------------------------------------------------- member codes

namespace {

// Pairs a member code with the byte offset of that member in the record as it is compiled here.
struct CODE {
    int code;
    long offset;
};

// The offset comes from the compiler, so fields can be moved or resized in the struct without
// touching the tables; the codes must stay as they are.
#define M(rec, code, field) {code, (long)offsetof(rec, field)}

// Codes need an exact match. The entry for dir spans 80 to 87, so 84 is not listed and finds -1.
const CODE object_codes[] = {
    M(OBJECT, 0, name), M(OBJECT, 4, flags), M(OBJECT, 8, flags2), M(OBJECT, 12, w),
    M(OBJECT, 16, h), M(OBJECT, 20, mw), M(OBJECT, 24, mh), M(OBJECT, 28, x), M(OBJECT, 32, y),
    M(OBJECT, 36, z), M(OBJECT, 40, personalname), M(OBJECT, 44, schedule), M(OBJECT, 48, form),
    M(OBJECT, 52, sptr), M(OBJECT, 56, animword), M(OBJECT, 60, sdir), M(OBJECT, 64, maxstats),
    M(OBJECT, 68, stats), M(OBJECT, 72, funcs), M(OBJECT, 76, curdir), M(OBJECT, 80, dir),
    M(OBJECT, 88, desc), M(OBJECT, 92, shortdesc), M(OBJECT, 96, target), M(OBJECT, 100, tag),
    M(OBJECT, 104, activity), M(OBJECT, 108, user), M(OBJECT, 112, solid_h),
    M(OBJECT, 116, solid_v), M(OBJECT, 120, active_h), M(OBJECT, 124, active_v),
    M(OBJECT, 128, hotx), M(OBJECT, 132, hoty), M(OBJECT, 136, save_id), M(OBJECT, 140, reserved),
    M(OBJECT, 144, light), M(OBJECT, 148, labels), M(OBJECT, 152, enemy), M(OBJECT, 156, wield),
    M(OBJECT, 160, pocket), M(OBJECT, 164, next), M(OBJECT, 168, parent),
};

const CODE stats_codes[] = {
    M(STATS, 0, hp), M(STATS, 4, dex), M(STATS, 8, str), M(STATS, 12, intel), M(STATS, 16, weight),
    M(STATS, 20, quantity), M(STATS, 24, armour), M(STATS, 28, tick), M(STATS, 32, npcflags),
    M(STATS, 36, damage), M(STATS, 40, radius), M(STATS, 44, owner), M(STATS, 48, karma),
    M(STATS, 52, bulk), M(STATS, 56, range), M(STATS, 60, speed), M(STATS, 64, level),
};

// In the 32-bit record a string member's code is its pointer; here that is the p<slot> field.
const CODE funcs_codes[] = {
    M(FUNCS, 32, ucache), M(FUNCS, 36, puse), M(FUNCS, 168, tcache), M(FUNCS, 172, ptalk),
    M(FUNCS, 208, kcache), M(FUNCS, 212, pkill), M(FUNCS, 248, lcache), M(FUNCS, 252, plook),
    M(FUNCS, 288, scache), M(FUNCS, 292, pstand), M(FUNCS, 328, hcache), M(FUNCS, 332, phurt),
    M(FUNCS, 368, icache), M(FUNCS, 372, pinit), M(FUNCS, 376, contents),
    M(FUNCS, 632, contents_count), M(FUNCS, 668, presurrect), M(FUNCS, 704, wcache),
    M(FUNCS, 708, pwield), M(FUNCS, 744, acache), M(FUNCS, 748, pattack), M(FUNCS, 784, puser1),
    M(FUNCS, 820, puser2), M(FUNCS, 856, horcache), M(FUNCS, 860, phorror),
};

// Holds only the members looked up one by one; the gaps at 0 to 79, 88 to 127 and 172 to 235 are
// arrays that OB_MemberOffset computes.
const CODE usedata_codes[] = {
    M(USEDATA, 80, poison), M(USEDATA, 84, unconscious), M(USEDATA, 128, dx), M(USEDATA, 132, dy),
    M(USEDATA, 136, vigilante), M(USEDATA, 140, decor_state), M(USEDATA, 144, counter),
    M(USEDATA, 148, experience), M(USEDATA, 152, magic), M(USEDATA, 156, spare1),
    M(USEDATA, 160, oldhp), M(USEDATA, 164, spare2), M(USEDATA, 168, pathgoal),
    M(USEDATA, 248, list1), M(USEDATA, 252, list2),
};

const CODE labels_codes[] = {
    M(LABELS, 0, rank), M(LABELS, 4, race), M(LABELS, 8, party), M(LABELS, 12, location),
};

#undef M

// Returns -1 for an unknown code, because 0 is a valid offset, that of a record's first member.
template <size_t N>
long find(const CODE (&table)[N], int code) {
    for (const CODE& c : table)
        if (c.code == code) return c.offset;
    return -1;
}

}  // namespace

// Returns a byte offset into the given record, or -1 for an unknown record or code, which callers
// must check before adding it to a pointer.
long OB_MemberOffset(MEMBER_RECORD record, int code) {
    switch (record) {
    case MR_OBJECT: return find(object_codes, code);
    case MR_STATS: return find(stats_codes, code);
    case MR_FUNCS: return find(funcs_codes, code);
    case MR_LABELS: return find(labels_codes, code);
    case MR_WIELD:
        // Codes advance by 4 per slot while the real slots are pointer-sized: code 8 is slot 2, at
        // byte 16 with 8-byte pointers. This relies on the slots starting at offset 0 of WIELD.
        if (code >= 0 && code < 4 * WIELD_SLOTS && code % 4 == 0)
            return (long)(code / 4 * sizeof(OBJECT*));
        return -1;
    case MR_USEDATA:
        // Code 12 is entry 3 of user, 12 bytes into that array. A code that is not a multiple of 4
        // falls through to the table and finds -1.
        if (code >= 0 && code < 80 && code % 4 == 0)
            return (long)(offsetof(USEDATA, user) + code / 4 * sizeof(int32_t));
        // The first code of the range is subtracted to get the index: 92 gives (92 - 88) / 4 =
        // entry 1 of potion.
        if (code >= 88 && code < 128 && code % 4 == 0)
            return (long)(offsetof(USEDATA, potion) + (code - 88) / 4 * sizeof(int32_t));
        if (code >= 172 && code < 204 && code % 4 == 0)
            return (long)(offsetof(USEDATA, actlist) + (code - 172) / 4 * sizeof(int32_t));
        // These entries are pointers, so the step differs from that of actlist: code 208 is entry
        // 1, which lies 8 bytes into acttarget with 8-byte pointers.
        if (code >= 204 && code < 236 && code % 4 == 0)
            return (long)(offsetof(USEDATA, acttarget) + (code - 204) / 4 * sizeof(OBJECT*));
        return find(usedata_codes, code);
    }
    return -1;
}
