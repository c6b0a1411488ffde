// Watching objects for a history of the map, and putting objects back into a recorded state:
// record, sub-records, place in their chain and in MasterList.
#include "world/world.h"
#include "world/internal.h"
#include "resources/resources.h"
#include "support/support.h"

#include <cstring>
#include <unordered_map>
#include <vector>

WorldWatch world_watch = {nullptr, nullptr, nullptr};

namespace {

// The sub-records in the order of OBJSTATE::sub: where the object keeps the pointer, the
// template's pointer of the same kind, and the size of the record.
struct SubRef {
    void** slot;
    void* shared;
    long size;
};

void subrefs(OBJECT* obj, SubRef out[OB_SUBRECORDS]) {
    OBJECT* t = ob_template(obj);
    out[0] = {(void**)&obj->personalname, (void*)ob_decor_text(), 32};
    out[1] = {(void**)&obj->stats, t ? (void*)t->stats : nullptr, (long)sizeof(STATS)};
    out[2] = {(void**)&obj->maxstats, t ? (void*)t->maxstats : nullptr, (long)sizeof(STATS)};
    out[3] = {(void**)&obj->funcs, t ? (void*)t->funcs : nullptr, (long)sizeof(FUNCS)};
    out[4] = {(void**)&obj->wield, t ? (void*)t->wield : nullptr, (long)sizeof(WIELD)};
    out[5] = {(void**)&obj->schedule, t ? (void*)t->schedule : nullptr,
              (long)(SCHEDULE_ENTRIES * sizeof(SCHEDULE))};
    out[6] = {(void**)&obj->user, t ? (void*)t->user : nullptr, (long)sizeof(USEDATA)};
    out[7] = {(void**)&obj->labels, t ? (void*)t->labels : nullptr, (long)sizeof(LABELS)};
}

long sub_record_size(int i) {
    static const long sizes[OB_SUBRECORDS] = {32, (long)sizeof(STATS), (long)sizeof(STATS), (long)sizeof(FUNCS),
                                              (long)sizeof(WIELD), (long)(SCHEDULE_ENTRIES * sizeof(SCHEDULE)),
                                              (long)sizeof(USEDATA), (long)sizeof(LABELS)};
    return sizes[i];
}

bool shared_ptr(const SubRef& r, void* p, const void* t_personal) {
    if (!p) return false;
    if (p == r.shared) return true;
    // A record kept once for many objects.
    if (OB_SharedRecord(p)) return true;
    // The one timetable of free entries that every object has until its own is written.
    if (r.slot && p == (void*)ob_free_schedule() && r.size == (long)(SCHEDULE_ENTRIES * sizeof(SCHEDULE))) return true;
    return t_personal && p == (void*)t_personal;
}

// The fields of a record that are links or pure display state: left out of comparisons and
// never put back.
void normalise(OBJECT* rec) {
    rec->next = nullptr;
    rec->pocket = nullptr;
    rec->parent = nullptr;
    rec->listnode[0] = rec->listnode[1] = nullptr;
    rec->listcount[0] = rec->listcount[1] = 0;
    rec->window_gen = 0;
    rec->window_listed = 0;
    rec->chaingen = 0;
    rec->chainhead = nullptr;
    rec->chainprev = nullptr;
    rec->sptr = 0;
    rec->sdir = 0;
    rec->animword = 0;
    rec->w = rec->h = 0;
    rec->save_id = 0;   // numbered afresh by every save
}

// The funcs record's name pointers point into the record itself: not part of its state.
void normalise_funcs(FUNCS* f) {
    f->puse = f->ptalk = f->pkill = f->plook = f->pstand = f->phurt = f->pinit = nullptr;
    f->presurrect = f->pwield = f->pattack = f->puser1 = f->puser2 = f->phorror = nullptr;
}

bool on_square_chain(OBJECT* obj, int x, int y) {
    if (!curmap || !curmap->objects || x < 0 || y < 0 || x >= curmap->width || y >= curmap->height)
        return false;
    OBJECT* prev;
    return chain_find(&curmap->objects[x + ytab[y]], obj, &prev);
}

bool on_anchor_chain(OBJECT* obj) {
    OBJECT* prev;
    return chain_find(&curmap->anchor, obj, &prev);
}

OBJECT* before_in(OBJECT** head, OBJECT* obj) {
    OBJECT* prev = nullptr;
    chain_find(head, obj, &prev);
    return prev;
}

OBJECT** chain_head(const OBJSTATE& st) {
    switch (st.place) {
        case PLACE_SQUARE: return &curmap->objects[st.px + ytab[st.py]];
        case PLACE_POCKET: return &st.container->pocket;
        case PLACE_ANCHOR: return &curmap->anchor;
        default: return nullptr;
    }
}

// Inserts the marked entries in an order where each one's predecessor is in place first: an
// entry whose predecessor is not waiting goes in at once, and then the one waiting behind it.
template <class Key, class Put>
void insert_in_order(int n, const std::vector<char>& wanted, Key key, Put put, OBJECT** objs,
                     std::vector<const void*> prevs) {
    std::unordered_map<const void*, int> behind;   // predecessor key -> the entry waiting behind it
    std::unordered_map<const OBJECT*, int> waiting;
    for (int i = 0; i < n; i++)
        if (wanted[i]) {
            behind[key(i)] = i;
            waiting[objs[i]] = i;
        }
    std::vector<char> done(n, 0);
    for (int i = 0; i < n; i++) {
        if (!wanted[i] || done[i]) continue;
        auto w = prevs[i] ? waiting.find((const OBJECT*)prevs[i]) : waiting.end();
        if (w != waiting.end() && !done[w->second]) continue;   // it comes behind that one
        for (int k = i; k >= 0;) {
            put(k);
            done[k] = 1;
            auto b = behind.find(objs[k]);
            k = (b != behind.end() && !done[b->second]) ? b->second : -1;
        }
    }
    // States of one world always end here with every entry done; anything left waits in a loop.
    for (int i = 0; i < n; i++)
        if (wanted[i] && !done[i]) put(i);
}

}  // namespace

void OB_StateNone(OBJSTATE* st) {
    memset(st, 0, sizeof *st);
}

void OB_StateFree(OBJSTATE* st) {
    if (st->data) M_free(st->data);
    st->data = nullptr;
    st->size = 0;
}

void OB_StateCopy(OBJSTATE* to, const OBJSTATE* from) {
    *to = *from;
    if (from->data) {
        to->data = (unsigned char*)M_get(from->size, 1);
        memcpy(to->data, from->data, from->size);
    }
}

long OB_StateBytes(const OBJSTATE* st) { return st->size; }

void OB_Capture(OBJECT* obj, OBJSTATE* st) {
    OB_StateNone(st);
    st->exists = obj->listcount[0] > 0;
    if (!st->exists) return;
    st->active = obj->listcount[1] > 0;
    OBJLIST* node = obj->listnode[0];
    st->mlprev = node && node->prev ? node->prev->ptr : nullptr;
    if (obj->parent) {
        st->place = PLACE_POCKET;
        st->container = obj->parent;
        st->prev = before_in(&obj->parent->pocket, obj);
    } else if (on_square_chain(obj, obj->x, obj->y)) {
        st->place = PLACE_SQUARE;
        st->px = obj->x;
        st->py = obj->y;
        st->prev = before_in(&curmap->objects[obj->x + ytab[obj->y]], obj);
    } else if (curmap && curmap->anchor && on_anchor_chain(obj)) {
        st->place = PLACE_ANCHOR;
        st->prev = before_in(&curmap->anchor, obj);
    }
    memcpy(&st->rec, obj, sizeof(OBJECT));
    normalise(&st->rec);

    SubRef refs[OB_SUBRECORDS];
    subrefs(obj, refs);
    OBJECT* t = ob_template(obj);
    long size = 0;
    for (int i = 0; i < OB_SUBRECORDS; i++) {
        void* p = *refs[i].slot;
        if (!p)
            st->sub[i] = SUB_NONE;
        else if (shared_ptr(refs[i], p, i == 0 && t ? t->personalname : nullptr))
            st->sub[i] = SUB_SHARED;
        else
            st->sub[i] = SUB_PRIVATE;
        if (st->sub[i] == SUB_SHARED) st->shared[i] = p;
        if (st->sub[i] == SUB_PRIVATE) size += refs[i].size;
    }
    if (size) {
        st->data = (unsigned char*)M_get(size, 1);
        st->size = size;
        unsigned char* d = st->data;
        for (int i = 0; i < OB_SUBRECORDS; i++) {
            if (st->sub[i] != SUB_PRIVATE) continue;
            memcpy(d, *refs[i].slot, refs[i].size);
            if (i == 3) normalise_funcs((FUNCS*)d);
            d += refs[i].size;
        }
    }
    // The record's sub-record pointers are those of this moment: not part of the state.
    st->rec.personalname = nullptr;
    st->rec.stats = st->rec.maxstats = nullptr;
    st->rec.funcs = nullptr;
    st->rec.wield = nullptr;
    st->rec.schedule = nullptr;
    st->rec.user = nullptr;
    st->rec.labels = nullptr;
}

namespace {

// The bytes of sub-record i of a state (for SUB_SHARED its record's, the funcs record's name
// pointers cleared); *d walks the state's own records.
const unsigned char* sub_bytes(const OBJSTATE* st, int i, const unsigned char** d, FUNCS* scratch) {
    long size = sub_record_size(i);
    if (st->sub[i] == SUB_PRIVATE) {
        const unsigned char* p = *d;
        *d += size;
        return p;
    }
    if (i == 3) {
        memcpy(scratch, st->shared[i], sizeof(FUNCS));
        normalise_funcs(scratch);
        return (const unsigned char*)scratch;
    }
    return (const unsigned char*)st->shared[i];
}

}  // namespace

int OB_SameState(const OBJSTATE* a, const OBJSTATE* b) {
    if (a->exists != b->exists) return 0;
    if (!a->exists) return 1;
    if (a->place != b->place || a->active != b->active || a->prev != b->prev || a->mlprev != b->mlprev)
        return 0;
    if (a->place == PLACE_SQUARE && (a->px != b->px || a->py != b->py)) return 0;
    if (a->place == PLACE_POCKET && a->container != b->container) return 0;
    if (memcmp(&a->rec, &b->rec, sizeof(OBJECT)) != 0) return 0;
    // A sub-record is the same when its bytes are, whether it is shared or the object's own (an
    // object given its own copy of a shared record, then left as it was, has not changed). The
    // personal name goes by its pointer: a shared one is a fixed text.
    const unsigned char* da = a->data;
    const unsigned char* db = b->data;
    for (int i = 0; i < OB_SUBRECORDS; i++) {
        if ((a->sub[i] == SUB_NONE) != (b->sub[i] == SUB_NONE)) return 0;
        if (a->sub[i] == SUB_NONE) continue;
        if (i == 0 && (a->sub[0] == SUB_SHARED || b->sub[0] == SUB_SHARED)) {
            if (a->sub[0] != b->sub[0] || a->shared[0] != b->shared[0]) return 0;
            continue;
        }
        if (a->sub[i] == SUB_SHARED && b->sub[i] == SUB_SHARED && a->shared[i] == b->shared[i]) continue;
        FUNCS fa, fb;
        const unsigned char* x = sub_bytes(a, i, &da, &fa);
        const unsigned char* y = sub_bytes(b, i, &db, &fb);
        if (memcmp(x, y, sub_record_size(i)) != 0) return 0;
    }
    return 1;
}

namespace {

// Gives obj the record and sub-records of st (its place aside).
void restore_record(OBJECT* obj, const OBJSTATE& st) {
    SubRef now[OB_SUBRECORDS];
    subrefs(obj, now);
    OBJECT* t = ob_template(obj);
    void* cur[OB_SUBRECORDS];
    bool cur_private[OB_SUBRECORDS];
    for (int i = 0; i < OB_SUBRECORDS; i++) {
        cur[i] = *now[i].slot;
        cur_private[i] = cur[i] && !shared_ptr(now[i], cur[i], i == 0 && t ? t->personalname : nullptr);
    }

    OBJECT keep = *obj;
    memcpy(obj, &st.rec, sizeof(OBJECT));
    obj->next = keep.next;
    obj->pocket = keep.pocket;
    obj->parent = keep.parent;
    obj->listnode[0] = keep.listnode[0];
    obj->listnode[1] = keep.listnode[1];
    obj->listcount[0] = keep.listcount[0];
    obj->listcount[1] = keep.listcount[1];
    obj->window_gen = keep.window_gen;
    obj->window_listed = keep.window_listed;
    obj->chaingen = keep.chaingen;
    obj->chainhead = keep.chainhead;
    obj->chainprev = keep.chainprev;
    obj->sptr = keep.sptr;
    obj->sdir = keep.sdir;
    obj->animword = keep.animword;
    obj->w = keep.w;
    obj->h = keep.h;
    obj->save_id = keep.save_id;

    SubRef refs[OB_SUBRECORDS];
    subrefs(obj, refs);
    const unsigned char* d = st.data;
    for (int i = 0; i < OB_SUBRECORDS; i++) {
        void* p = nullptr;
        if (st.sub[i] == SUB_SHARED) {
            if (cur_private[i]) M_free(cur[i]);
            p = st.shared[i];
        } else if (st.sub[i] == SUB_PRIVATE) {
            p = cur_private[i] ? cur[i] : M_get(refs[i].size, 1);
            memcpy(p, d, refs[i].size);
            d += refs[i].size;
        } else if (cur_private[i]) {
            M_free(cur[i]);
        }
        *refs[i].slot = p;
    }
    if (st.sub[3] == SUB_PRIVATE) OB_Funcs(obj);
}

// Into the chain of st behind its predecessor; at the end when the predecessor is not there
// (states that do not describe one world: reported, nothing is lost).
void put_in_chain(OBJECT* obj, const OBJSTATE& st) {
    OBJECT** head = chain_head(st);
    OBJECT* before;
    if (st.prev && !chain_find(head, st.prev, &before)) {
        Bug("OB_Apply: %s lost its place in its chain\n", obj->name ? obj->name : "(unnamed)");
        chain_link_after(head, chain_last(head), obj);
        return;
    }
    chain_link_after(head, st.prev, obj);
}

}  // namespace

void OB_Apply(OBJECT** objs, const OBJSTATE* now, const OBJSTATE* to, int n) {
    if (n <= 0) return;
    WorldWatch saved = world_watch;
    world_watch = WorldWatch{nullptr, nullptr, nullptr};
    // The squares the objects leave and come to change (for what is kept of the map).
    for (int i = 0; i < n; i++)
        for (const OBJSTATE* st : {&now[i], &to[i]})
            if (st->exists && st->place == PLACE_SQUARE) window_square_changed(st->px, st->py);

    // Out of everything first, so that only objects outside the set stay in the chains.
    for (int i = 0; i < n; i++) {
        OBJECT* o = objs[i];
        if (OBJECT** head = chain_head(now[i])) chain_unlink(head, o);
        o->next = nullptr;
        while (o->listcount[0] > 0) ML_Del(&MasterList, o);
        while (o->listcount[1] > 0) ML_Del(&ActiveList, o);
    }

    for (int i = 0; i < n; i++) {
        OBJECT* o = objs[i];
        if (!to[i].exists) {
            o->flags &= ~IS_ON;
            o->parent = nullptr;
            window_forget(o);
            continue;
        }
        restore_record(o, to[i]);
        o->parent = to[i].place == PLACE_POCKET ? to[i].container : nullptr;
    }

    std::vector<char> chained(n, 0), listed(n, 0);
    std::vector<const void*> chainprev(n, nullptr), mlprev(n, nullptr);
    for (int i = 0; i < n; i++) {
        chained[i] = to[i].exists && to[i].place != PLACE_NONE;
        listed[i] = to[i].exists;
        chainprev[i] = to[i].prev;
        mlprev[i] = to[i].mlprev;
    }
    insert_in_order(
        n, chained,
        [&](int i) -> const void* { return to[i].prev ? (const void*)to[i].prev : (const void*)chain_head(to[i]); },
        [&](int i) { put_in_chain(objs[i], to[i]); }, objs, chainprev);
    insert_in_order(
        n, listed,
        [&](int i) -> const void* { return to[i].mlprev ? (const void*)to[i].mlprev : (const void*)&MasterList; },
        [&](int i) {
            OBJECT* prev = to[i].mlprev;
            if (prev && prev->listcount[0] == 0) {
                Bug("OB_Apply: %s lost its place in the master list\n", objs[i]->name ? objs[i]->name : "(unnamed)");
                ML_Add(&MasterList, objs[i]);
                return;
            }
            ML_InsertAfter(&MasterList, prev, objs[i]);
        },
        objs, mlprev);
    for (int i = 0; i < n; i++)
        if (to[i].exists && to[i].active) ML_Add(&ActiveList, objs[i]);

    world_watch = saved;
    gen_largemap();
}

void OB_Free(OBJECT* obj) { ob_free_record(obj); }
