// The resource tables, the name lookups (sorted indexes for sequences, character templates and
// script functions; first-match indexes, resources/name_index.h, for the rest), the object size
// routines and the script run time's entry points, which do nothing in the editor. Kept free of image code so that the compiler and
// the world model can link it alone.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "compiler/compiler.h"
#include "resources/name_index.h"
#include "resources/object_record.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"

// Defines the tables that the section handlers fill and turns names from scripts into entry
// numbers, by two routes that share no state. Init_Lookups builds three sorted arrays once the
// tables have entries; until then, and after Free_Lookups, their lookups answer -1. The other
// lookups each keep a NameIndex that builds itself on demand, so they also work during loading.
// Init_Areas and CalcSize derive an object's size from the first frame of the sequence for a
// facing, so they need SQlist and its frames in place.
SPRITE* SPlist = nullptr;
int SPtot = 0;
SEQUENCE* SQlist = nullptr;
int SQtot = 0;
TILE* TIlist = nullptr;
int TItot = 0;
TILELINK* TLlist = nullptr;
int TLtot = 0;

namespace resources_detail {

// Starts at 1 because a new NameIndex holds 0. A raised value makes each NameIndex rebuild at its
// next find.
unsigned lookups_generation = 1;

// FNV-1a over the bytes as istricmp compares them (through tolower).
uint32_t folded_hash(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; s++) h = (h ^ (uint32_t)(unsigned char)tolower((unsigned char)*s)) * 16777619u;
    return h;
}

bool same_name(const char* a, const char* b) { return istricmp(a, b) == 0; }

}  // namespace resources_detail

// Reaches the NameIndex lookups only; the three sorted arrays stay as they are until Init_Lookups
// runs again.
void Lookups_Changed() { resources_detail::lookups_generation++; }

namespace {

using resources_detail::NameIndex;

// The name is borrowed from the table entry, not copied, so an index must not be searched once the
// table's names are gone.
struct INDEX {
    const char* name;
    int num;
};

INDEX* seqindex = nullptr;
INDEX* charindex = nullptr;
INDEX* peindex = nullptr;
int seqcount = 0, charcount = 0, pecount = 0;

// Sorts by name while num keeps the table position: names "b", null, "A" give A->2, b->0 and
// *outcount = 2. The count can thus be smaller than the table's, and search must be given this
// one.
INDEX* build(int count, const char* (*nameof)(int), int* outcount) {
    *outcount = 0;
    if (count <= 0) return nullptr;
    INDEX* idx = (INDEX*)M_get(count, sizeof(INDEX));
    int n = 0;
    for (int i = 0; i < count; i++) {
        const char* name = nameof(i);
        if (!name) continue;  // an entry without a name cannot be looked up
        idx[n].name = name;
        idx[n].num = i;
        n++;
    }
    std::stable_sort(idx, idx + n,
                     [](const INDEX& a, const INDEX& b) { return istricmp(a.name, b.name) < 0; });
    *outcount = n;
    return idx;
}

int search(const INDEX* idx, int count, const char* name) {
    if (!idx || !name) return -1;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = istricmp(name, idx[mid].name);
        // With duplicate names this is whichever the halving meets first: if three equal names are
        // the whole index, mid is 1 and the second one answers. The _slow lookups give the first.
        if (c == 0) return idx[mid].num;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

void release(INDEX*& idx) {
    if (idx) M_free(idx);
    idx = nullptr;
}

// The detail of a missing table: where it comes from in the resource script, and why it is empty.
const char* missing_detail(const char* section) {
    const char* script = ResourceFileName();
    if (!script || !script[0]) return "Init_Lookups";
    // Static because the caller gets a pointer to it; the next call overwrites the text.
    static char detail[1400];
    char where[1024];
    ifile_where(script, where, sizeof where);
    if (ResourceSectionLine(section) < 0)
        snprintf(detail, sizeof detail, "Init_Lookups: %s has no \"SECTION: %s\" line", where, section);
    else
        snprintf(detail, sizeof detail, "Init_Lookups: the \"SECTION: %s\" of %s lists none", section, where);
    return detail;
}

}  // namespace

void Init_Lookups() {
    ilog_quiet("Init lookups\n");
    // The tables may have been refilled at the same address with the same count, which a NameIndex
    // could not notice by itself.
    Lookups_Changed();
    if (SPtot <= 0) vash_panic("No sprites", missing_detail("sprites"));
    if (SQtot <= 0) vash_panic("No sequences", missing_detail("sequences"));
    if (CHtot <= 0) vash_panic("No characters", missing_detail("characters"));
    release(seqindex);
    release(charindex);
    release(peindex);
    seqindex = build(SQtot, [](int i) -> const char* { return SQlist[i].name; }, &seqcount);
    charindex = build(CHtot, [](int i) -> const char* { return CHlist[i].name; }, &charcount);
    // No scripts is no error here: build returns null and getnum4PE then answers -1.
    peindex = build(PEtot, [](int i) -> const char* { return PElist[i].name; }, &pecount);
}

void Free_Lookups() {
    release(seqindex);
    release(charindex);
    release(peindex);
    seqcount = charcount = pecount = 0;
}

int getnum4sequence(const char* name) { return search(seqindex, seqcount, name); }

int getnum4char(const char* name) { return search(charindex, charcount, name); }

int getnum4PE(const char* name) {
    if (editarea[0]) return 0;  // the area editor runs without compiled scripts
    if (!peindex) return -1;
    int n = search(peindex, pecount, name);
    if (n < 0) return -1;
    // A local script is found but refused, with a report, so callers get the same -1 as for an
    // unknown name.
    if (PElist[n].local) {
        Bug("PE script '%s' is local.. can't call it directly\n", name);
        return -1;
    }
    return n;
}

SPRITE* find_spr(const char* name) {
    // One index per function, since a NameIndex remembers a single table and would rebuild on each
    // switch between two.
    static NameIndex index;
    int n = index.find(SPlist, 0, SPtot, [](int i) -> const char* { return SPlist[i].name; }, name);
    return n < 0 ? nullptr : &SPlist[n];
}

int getnum4tile(const char* name) {
    static NameIndex index;
    return index.find(TIlist, 0, TItot, [](int i) -> const char* { return TIlist[i].name; }, name);
}

int getnum4tilelink(const char* name) {
    static NameIndex index;  // entry 0 has no name
    return index.find(TLlist, 1, TLtot, [](int i) -> const char* { return TLlist[i].name; }, name);
}

int getnum4sequence_slow(const char* name) {
    static NameIndex index;
    return index.find(SQlist, 0, SQtot, [](int i) -> const char* { return SQlist[i].name; }, name);
}

int getnum4char_slow(const char* name) {
    static NameIndex index;
    return index.find(CHlist, 0, CHtot, [](int i) -> const char* { return CHlist[i].name; }, name);
}

// LoadResources calls this before any section is read. The scripts section is parsed ahead of
// Init_Lookups, so the compiler is given lookups that need no sorted index.
void Init_CompilerNames() {
    pe_resourcenames = {getnum4char_slow, getnum4sequence_slow, getnum4table_slow};
}

// ---------------------------------------------------------------- object sizes

namespace {

// The pixel size of the first frame of sequence number seq; 0 x 0 when there is none.
void first_frame_size(int seq, int* w, int* h) {
    *w = *h = 0;
    if (seq < 0 || seq >= SQtot || !SQlist[seq].frame) return;
    const SPRITE* s = SQlist[seq].frame[0];
    if (!s) return;
    *w = s->w;
    *h = s->h;
}

// Rounds up to whole 32-pixel squares, at least one: 32 gives 1, 33 gives 2, and 0 (no frame)
// gives 1.
int squares(int pixels) {
    int n = (pixels + 31) / 32;
    return n < 1 ? 1 : n;
}

void measure(OBJECT* o, int seq) {
    int w, h;
    first_frame_size(seq, &w, &h);
    o->w = w;
    o->h = h;
    o->mw = squares(w);
    o->mh = squares(h);
}

// A zero width or height counts as not given and takes the measured size, with its offset reset.
// Each axis is judged alone, so a given width keeps its x even when the height is filled in.
void fill_area(OBJAREA* a, int mw, int mh) {
    if (a->w == 0) {
        a->w = (unsigned char)mw;
        a->x = 0;
    }
    if (a->h == 0) {
        a->h = (unsigned char)mh;
        a->y = 0;
    }
}

}  // namespace

// SOUTH supplies the vertical areas and EAST the horizontal ones; one facing over a single square
// is enough for IS_LARGE. A 32x64 south frame gives 1x2 squares and sets it. The record is left
// with the EAST size, which CalcSize replaces for large objects.
void Init_Areas(OBJECT* o) {
    if (!o) return;
    o->flags &= ~IS_LARGE;

    measure(o, o->dir[SOUTH]);
    if (o->mw > 1 || o->mh > 1) o->flags |= IS_LARGE;
    fill_area(&o->active_v, o->mw, o->mh);
    fill_area(&o->solid_v, o->mw, o->mh);

    measure(o, o->dir[EAST]);
    if (o->mw > 1 || o->mh > 1) o->flags |= IS_LARGE;
    fill_area(&o->active_h, o->mw, o->mh);
    fill_area(&o->solid_h, o->mw, o->mh);
}

void CalcSize(OBJECT* o) {
    if (!o || !(o->flags & IS_LARGE)) return;
    // curdir indexes the four entries of dir, so any other value leaves the size unchanged.
    if (o->curdir < 0 || o->curdir > 3) return;
    measure(o, o->dir[o->curdir]);
}

// ---------------------------------------------------------------- the script run time

void CallVMnum(int) {}

int getYN(const char*) { return 1; }

// Copies the four pointers, not the objects they refer to; VM_RestoreRegs puts the same four back.
void VM_SaveRegs(VMREGS* save) {
    if (!save) return;
    save->player = player;
    save->current_object = current_object;
    save->person = person;
    save->victim = victim;
}

void VM_RestoreRegs(VMREGS* save) {
    if (!save) return;
    player = save->player;
    current_object = save->current_object;
    person = save->person;
    victim = save->victim;
}
