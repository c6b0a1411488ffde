// An object's state as bytes, for a journal that outlives the process: pointers become numbers
// (objects by the journal's own numbering, templates and sequences by their index, location names
// by their text), and back.
#include "world/world.h"
#include "world/internal.h"
#include "resources/resources.h"
#include "support/support.h"

#include <cstring>

namespace {

// Byte size of the record in slot i. Writer and reader both step by it, so its order has to match
// the slot order used everywhere below: text, stats, maxstats, funcs, wield, schedule, user,
// labels.
long sub_size(int i) {
    switch (i) {
        case 0: return 32;
        case 1:
        case 2: return (long)sizeof(STATS);
        case 3: return (long)sizeof(FUNCS);
        case 4: return (long)sizeof(WIELD);
        case 5: return (long)(SCHEDULE_ENTRIES * sizeof(SCHEDULE));
        case 6: return (long)sizeof(USEDATA);
        default: return (long)sizeof(LABELS);
    }
}

// Compares the name pointer with the templates' own first and falls back to getnum4char when none
// is identical. The result is -1 when there is no template, which the writer stores as 0 and
// OB_StateRead refuses.
int template_index(const char* name) {
    if (!name || !CHlist || CHtot <= 0) return -1;
    for (int i = 0; i < CHtot; i++)
        if (CHlist[i].name == name) return i;
    int i = getnum4char(name);
    return i >= 0 && i < CHtot ? i : -1;
}

// A text pointer that is one of the templates' fields of the same kind: its template's number + 2;
// 0 null, 1 the shared empty string. `field` reads the field from a template.
template <class F>
uintptr_t text_code(const char* p, int own, F field) {
    if (!p) return 0;
    if (p == NOTHING) return 1;
    // The object's own template is tried before the scan, so it wins when several templates hold
    // the same pointer.
    if (own >= 0 && field(&CHlist[own]) == p) return (uintptr_t)own + 2;
    for (int i = 0; i < CHtot; i++)
        if (field(&CHlist[i]) == p) return (uintptr_t)i + 2;
    // A text that matches no template gets the code for null, and reads back as null.
    return 0;
}
// Reverses text_code for the same field: with code 5 the text comes from template 3. A number
// outside the template table gives null.
template <class F>
char* text_of(uintptr_t code, F field) {
    if (code == 0) return nullptr;
    if (code == 1) return NOTHING;
    long i = (long)code - 2;
    return i >= 0 && i < CHtot ? field(&CHlist[i]) : nullptr;
}

// k picks the text: 0 rank, 1 race, anything else party. Templates without labels give null, which
// cannot match in text_code because a null text has already returned there.
const char* labels_field(OBJECT* t, int k) {
    if (!t->labels) return nullptr;
    return k == 0 ? t->labels->rank : k == 1 ? t->labels->race : t->labels->party;
}

void put(std::string* out, const void* p, size_t n) { out->append((const char*)p, n); }
template <class T> void put(std::string* out, T v) { put(out, &v, sizeof v); }

// Bounds-checked cursor over the bytes. A read that does not fit zeroes its destination, leaves p
// in place and clears ok, which is not set again; callers can therefore read several fields and
// test ok once, before they judge the values.
struct Reader {
    const unsigned char* p;
    const unsigned char* end;
    bool ok = true;
    void get(void* dst, size_t n) {
        if ((size_t)(end - p) < n) {
            ok = false;
            memset(dst, 0, n);
            return;
        }
        memcpy(dst, p, n);
        p += n;
    }
    template <class T> T get() {
        T v;
        get(&v, sizeof v);
        return v;
    }
};

}  // namespace

// Appends one state to out: a fixed head, the object record, then a tag byte for each sub-record
// followed by its bytes where needed. Records go out as they lie in memory, so the bytes suit a
// reader with the same structure layouts and byte order. OB_StateRead must take the fields in
// exactly this order.
void OB_StateWrite(const OBJSTATE* st, std::string* out, const OBJIDS& ids) {
    put<unsigned char>(out, st->exists);
    if (!st->exists) return;
    put<unsigned char>(out, st->place);
    put<unsigned char>(out, st->active);
    put<int32_t>(out, st->px);
    put<int32_t>(out, st->py);
    put<uint32_t>(out, ids.id_of(st->container));
    put<uint32_t>(out, ids.id_of(st->prev));
    put<uint32_t>(out, ids.id_of(st->mlprev));

    // The pointers are replaced in a copy, so st itself stays usable.
    OBJECT rec = st->rec;
    int own = template_index(rec.name);
    // Numbers are stored one higher to keep 0 for none: template 4 is written as 5, and -1 as 0.
    // The sequence below follows the same scheme.
    rec.name = (char*)(uintptr_t)(own + 1);
    int seq = rec.form && SQlist ? (int)(rec.form - SQlist) : -1;
    rec.form = (SEQUENCE*)(uintptr_t)(seq >= 0 && seq < SQtot ? seq + 1 : 0);
    rec.desc = (char*)text_code(st->rec.desc, own, [](OBJECT* t) { return t->desc; });
    rec.shortdesc = (char*)text_code(st->rec.shortdesc, own, [](OBJECT* t) { return t->shortdesc; });
    rec.target = (OBJECT*)(uintptr_t)ids.id_of(st->rec.target);
    rec.enemy = (OBJECT*)(uintptr_t)ids.id_of(st->rec.enemy);
    put(out, &rec, sizeof rec);

    // st->data holds the private sub-records packed in slot order; d moves on past each one as it
    // is written.
    const unsigned char* d = st->data;
    for (int i = 0; i < OB_SUBRECORDS; i++) {
        // A record kept once for many objects goes as the object's own: another run keeps its
        // shared records elsewhere.
        bool pooled = st->sub[i] == SUB_SHARED && OB_SharedRecord(st->shared[i]);
        put<unsigned char>(out, pooled ? (unsigned char)SUB_PRIVATE : st->sub[i]);
        // A shared text needs one more byte to tell its source: 1 for the common decoration text,
        // 2 for the template's personal name. The other shared slots need none, since the reader
        // takes them from the template.
        if (st->sub[i] == SUB_SHARED && i == 0)
            put<unsigned char>(out, st->shared[0] == (void*)ob_decor_text() ? 1 : 2);
        if (st->sub[i] != SUB_PRIVATE && !pooled) continue;
        long n = sub_size(i);
        // A copy again: pointers are turned into numbers in b, while the state and the read-only
        // shared record stay untouched.
        std::string b((const char*)(pooled ? (const unsigned char*)st->shared[i] : d), (size_t)n);
        // A pooled record does not lie in st->data, so d must stay where it is or the next private
        // record would be read from the wrong place.
        if (!pooled) d += n;
        char* r = &b[0];
        // These pointers aim into the shared record itself, at addresses that mean nothing in
        // another run.
        if (pooled && i == 3) {
            FUNCS* f = (FUNCS*)r;
            f->puse = f->ptalk = f->pkill = f->plook = f->pstand = f->phurt = f->pinit = nullptr;
            f->presurrect = f->pwield = f->pattack = f->puser1 = f->puser2 = f->phorror = nullptr;
        }
        if (i == 1 || i == 2) {
            STATS* s = (STATS*)r;
            s->owner = (OBJECT*)(uintptr_t)ids.id_of(s->owner);
        } else if (i == 4) {
            // The wield record is treated as a plain array of WIELD_SLOTS object pointers.
            OBJECT** w = (OBJECT**)r;
            for (int k = 0; k < WIELD_SLOTS; k++) w[k] = (OBJECT*)(uintptr_t)ids.id_of(w[k]);
        } else if (i == 5) {
            SCHEDULE* e = (SCHEDULE*)r;
            for (int k = 0; k < SCHEDULE_ENTRIES; k++) e[k].target = (OBJECT*)(uintptr_t)ids.id_of(e[k].target);
        } else if (i == 6) {
            USEDATA* u = (USEDATA*)r;
            u->pathgoal = (OBJECT*)(uintptr_t)ids.id_of(u->pathgoal);
            for (int k = 0; k < 8; k++) u->acttarget[k] = (OBJECT*)(uintptr_t)ids.id_of(u->acttarget[k]);
            // The two lists are not carried over; the reader clears them as well.
            u->list1 = u->list2 = nullptr;
        }
        if (i == 7) {
            LABELS* l = (LABELS*)r;
            // Kept before the field is cleared, because the text is written after the record.
            const char* loc = l->location;
            l->rank = (char*)text_code(l->rank, own, [](OBJECT* t) { return (char*)labels_field(t, 0); });
            l->race = (char*)text_code(l->race, own, [](OBJECT* t) { return (char*)labels_field(t, 1); });
            l->party = (char*)text_code(l->party, own, [](OBJECT* t) { return (char*)labels_field(t, 2); });
            l->location = nullptr;
            put(out, b.data(), b.size());
            // A name of 4 characters goes as the length 4 and 4 bytes without a terminator. The
            // length 0xFFFFFFFF marks a null name, which keeps it apart from an empty one of
            // length 0.
            uint32_t len = loc ? (uint32_t)strlen(loc) : 0xFFFFFFFFu;
            put<uint32_t>(out, len);
            if (loc) put(out, loc, len);
            // The record has already been put ahead of its location text, so the common put below
            // must be skipped.
            continue;
        }
        put(out, b.data(), b.size());
    }
}

namespace {

// A text field of a record read from bytes ends inside it.
void terminate(char* text, size_t size) { text[size - 1] = 0; }

// Codes are 0, 1 and template number + 2, so with 100 templates the highest valid code is 101.
bool text_code_ok(uintptr_t code) { return code <= (uintptr_t)CHtot + 1; }

// False without a current map. Besides the map's own size, y must stay below YTAB_ROWS.
bool on_map(int32_t x, int32_t y) {
    return curmap && x >= 0 && y >= 0 && x < curmap->width && y < curmap->height && y < YTAB_ROWS;
}

// What a record read from bytes must hold before this world takes it (besides its template,
// sequence and texts, which are looked up by number): a facing, a size, a square of the map. (Its
// function numbers and facings' sequences are looked up where they are used, each checked
// against its table.)
bool record_ok(const OBJECT& rec, const OBJSTATE& st) {
    if (rec.curdir < 0 || rec.curdir > 3) return false;
    if (rec.mw < 0 || rec.mh < 0 || rec.mw > 1024 || rec.mh > 1024) return false;
    if ((st.place == PLACE_SQUARE || st.place == PLACE_POCKET) && !on_map(rec.x, rec.y)) return false;
    // The square is stored twice, in the head and in the object record, and both must agree.
    if (st.place == PLACE_SQUARE && (rec.x != st.px || rec.y != st.py)) return false;
    return true;
}

// The same for a sub-record i of its bytes (pointers still in their numbered form).
bool sub_ok(int i, char* r) {
    switch (i) {
        case 0: terminate(r, 32); return true;
        // Every text is ended before use, so string functions cannot run past the record.
        case 3: {
            FUNCS* f = (FUNCS*)r;
            for (char* text : {f->use, f->kill, f->look, f->stand, f->hurt, f->init, f->resurrect, f->wield,
                               f->attack, f->user1, f->user2, f->horror})
                terminate(text, 32);
            terminate(f->talk, sizeof f->talk);
            for (auto& c : f->contents) terminate(c, sizeof c);
            return f->contents_count >= 0 && f->contents_count <= 8;
        }
        case 5: {
            SCHEDULE* e = (SCHEDULE*)r;
            for (int k = 0; k < SCHEDULE_ENTRIES; k++) terminate(e[k].vrm, sizeof e[k].vrm);
            return true;
        }
        case 6: {
            USEDATA* u = (USEDATA*)r;
            return u->decor_state >= 0 && u->decor_state <= 2;
        }
        default: return true;
    }
}

constexpr uint32_t kLocationMax = 255;   // location names hold 31 characters

}  // namespace

// Returns 1 when a state was read, 0 when the bytes end too early and -1 when they hold something
// impossible. *pos moves on success alone. On 0 or -1, st may be partly filled, but no sub-record
// data has been allocated here.
int OB_StateRead(const unsigned char** pos, const unsigned char* end, OBJSTATE* st, const OBJIDS& ids) {
    Reader in{*pos, end};
    OB_StateNone(st);
    st->exists = in.get<unsigned char>();
    if (!in.ok) return 0;
    if (st->exists > 1) return -1;
    if (!st->exists) {
        *pos = in.p;
        return 1;
    }
    st->place = in.get<unsigned char>();
    st->active = in.get<unsigned char>();
    st->px = in.get<int32_t>();
    st->py = in.get<int32_t>();
    uint32_t container = in.get<uint32_t>(), prev = in.get<uint32_t>(), mlprev = in.get<uint32_t>();
    OBJECT rec;
    in.get(&rec, sizeof rec);
    // This test has to come before the value checks: a short read leaves zeros, and template
    // number 0 would be reported as -1 instead of 0.
    if (!in.ok) return 0;
    if (st->place > PLACE_ANCHOR || st->active > 1) return -1;
    if (st->place == PLACE_SQUARE && !on_map(st->px, st->py)) return -1;
    if (st->place == PLACE_POCKET && container == 0) return -1;
    st->container = ids.obj_of(container);
    st->prev = ids.obj_of(prev);
    st->mlprev = ids.obj_of(mlprev);
    long own = (long)(uintptr_t)rec.name - 1;
    // An object without a template (stored as 0, so own is -1) is refused, whereas the sequence
    // below may be missing.
    if (own < 0 || own >= CHtot) return -1;
    OBJECT* t = &CHlist[own];
    rec.name = t->name;
    long seq = (long)(uintptr_t)rec.form - 1;
    if (seq < -1 || seq >= SQtot) return -1;
    rec.form = seq >= 0 ? &SQlist[seq] : nullptr;
    if (!text_code_ok((uintptr_t)rec.desc) || !text_code_ok((uintptr_t)rec.shortdesc)) return -1;
    rec.desc = text_of((uintptr_t)rec.desc, [](OBJECT* x) { return x->desc; });
    rec.shortdesc = text_of((uintptr_t)rec.shortdesc, [](OBJECT* x) { return x->shortdesc; });
    rec.target = ids.obj_of((uint32_t)(uintptr_t)rec.target);
    rec.enemy = ids.obj_of((uint32_t)(uintptr_t)rec.enemy);
    if (!record_ok(rec, *st)) return -1;
    st->rec = rec;

    std::string data;
    for (int i = 0; i < OB_SUBRECORDS && in.ok; i++) {
        st->sub[i] = in.get<unsigned char>();
        if (!in.ok) break;
        if (st->sub[i] > SUB_PRIVATE) return -1;
        if (st->sub[i] == SUB_SHARED) {
            if (i == 0) {
                unsigned char which = in.get<unsigned char>();
                // On a short read which is 0; testing ok first lets that end as 0 rather than -1.
                if (in.ok && which != 1 && which != 2) return -1;
                st->shared[0] = which == 1 ? (void*)ob_decor_text() : (void*)t->personalname;
            } else {
                // Slots in the order of sub_size; slot 0 was handled above. The object is tied to
                // the records its template has now, not to a copy of the earlier ones.
                void* fields[OB_SUBRECORDS] = {nullptr, t->stats, t->maxstats, t->funcs, t->wield, t->schedule, t->user, t->labels};
                st->shared[i] = fields[i];
            }
            // A shared timetable that is not the template's is the one of free entries that every
            // object has until its own is written.
            if (i == 5 && !st->shared[5]) st->shared[5] = ob_free_schedule();
            // When the template has no such record, the tag is lowered so that SUB_SHARED does not
            // go with a null pointer.
            if (!st->shared[i]) st->sub[i] = SUB_NONE;
            continue;
        }
        if (st->sub[i] != SUB_PRIVATE) continue;
        long n = sub_size(i);
        std::string b((size_t)n, '\0');
        in.get(&b[0], (size_t)n);
        if (!in.ok) break;
        char* r = &b[0];
        // Checked while the pointers are still numbers, before they are looked up.
        if (!sub_ok(i, r)) return -1;
        if (i == 1 || i == 2) {
            STATS* s = (STATS*)r;
            s->owner = ids.obj_of((uint32_t)(uintptr_t)s->owner);
        } else if (i == 4) {
            OBJECT** w = (OBJECT**)r;
            for (int k = 0; k < WIELD_SLOTS; k++) w[k] = ids.obj_of((uint32_t)(uintptr_t)w[k]);
        } else if (i == 5) {
            SCHEDULE* e = (SCHEDULE*)r;
            for (int k = 0; k < SCHEDULE_ENTRIES; k++) e[k].target = ids.obj_of((uint32_t)(uintptr_t)e[k].target);
        } else if (i == 6) {
            USEDATA* u = (USEDATA*)r;
            u->pathgoal = ids.obj_of((uint32_t)(uintptr_t)u->pathgoal);
            for (int k = 0; k < 8; k++) u->acttarget[k] = ids.obj_of((uint32_t)(uintptr_t)u->acttarget[k]);
            u->list1 = u->list2 = nullptr;
        } else if (i == 7) {
            LABELS* l = (LABELS*)r;
            for (char** text : {&l->rank, &l->race, &l->party})
                if (!text_code_ok((uintptr_t)*text)) return -1;
            l->rank = text_of((uintptr_t)l->rank, [](OBJECT* x) { return (char*)labels_field(x, 0); });
            l->race = text_of((uintptr_t)l->race, [](OBJECT* x) { return (char*)labels_field(x, 1); });
            l->party = text_of((uintptr_t)l->party, [](OBJECT* x) { return (char*)labels_field(x, 2); });
            uint32_t len = in.get<uint32_t>();
            l->location = nullptr;
            if (!in.ok) break;
            // An oversized length counts as damage (-1), not as bytes that end too early (0).
            if (len != 0xFFFFFFFFu && len > kLocationMax) return -1;
            if (len != 0xFFFFFFFFu) {
                if ((size_t)(in.end - in.p) < len) {
                    in.ok = false;
                    break;
                }
                std::string name((const char*)in.p, len);
                in.p += len;
                // A zero byte inside would cut the name short at c_str().
                if (name.find('\0') != std::string::npos) return -1;
                // With check_only the name is examined but not looked up, and location stays null.
                if (!ids.check_only) l->location = OB_LocationEntry(name.c_str());
            }
        }
        // Packed in slot order, as OB_StateWrite expects of st->data. The location text itself is
        // not kept here, just the pointer in the labels record.
        data += b;
    }
    if (!in.ok) return 0;
    if (!data.empty()) {
        st->size = (long)data.size();
        // Allocated after the last check, so the failing returns above have nothing to free.
        st->data = (unsigned char*)M_get(st->size, 1);
        memcpy(st->data, data.data(), data.size());
    }
    *pos = in.p;
    return 1;
}
