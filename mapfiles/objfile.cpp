// The object file (".mz1"): a text file of object blocks and decoration lines. Objects refer to
// each other (container, target, enemy, owner, schedule targets) by numbers given by the writer;
// the reader keeps those numbers aside while it reads and resolves them once every object exists.
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/compiler.h"
#include "media/media.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "support/textfile.h"
#include "world/world.h"

// Writes the current map's objects as text blocks and reads such a text back into linked objects.
// Saving walks the squares twice, first to number the objects and then to print each one with
// little more than its differences from its template. Loading makes one object per block, puts it
// on its square or leaves it on the anchor chain, and keeps its references as raw numbers. When
// the last line is in, those numbers become pockets and pointers, and only then are script
// functions bound and pocket coordinates set. The save_id field ties the steps together:
// fastfind_id_start sorts by it, so FastFind_ID works only between that call and fastfind_id_stop.
int MZ1_SavingGame = 0;

namespace {

// ---------------------------------------------------------------- writing

// The next free object number (one past the last number given by the writer).
int next_save_id = 1;

// Comparison record for objects whose template is unknown: everything counts as changed.
OBJECT blank_template;
// These two also serve a known template that has no such record, so TWriteObject can compare field
// by field without testing for null.
STATS blank_stats;
FUNCS blank_funcs;

// Ignores case and takes null and "" as equal, so a slot that differs from its template only in
// case is not written.
bool names_differ(const char* a, const char* b) { return istricmp(a ? a : "", b ? b : "") != 0; }

// 0 means "no object" throughout the format: numbering starts at 1, and FastFind_ID turns 0 back
// into a null pointer.
int id_of(OBJECT* obj) { return obj ? obj->save_id : 0; }

bool compact_record(const OBJECT* obj) { return obj->user && obj->user->decor_state == 2; }

// The objects that objects to be written refer to (target, enemy, owner, a schedule's target):
// they need a number, which only an object block gives. The records a compact decoration shares
// with its template are not its own and are left out.
//
// Whether an object is in the cut-and-paste buffer (the top of its chain of containers is the
// buffer) is worked out once per object: each walk up the chain stops at the first container
// already known, and what it finds holds for every object it passed, so nesting of any depth
// costs one step per object. A chain that loops (containers inside each other) has no top and
// counts as outside the buffer.
std::unordered_set<OBJECT*> referenced_objects() {
    std::unordered_set<OBJECT*> refs;
    const char kWalking = 1, kOutside = 2, kInBuffer = 3;
    std::unordered_map<OBJECT*, char> known;
    std::vector<OBJECT*> path;
    auto in_buffer = [&](OBJECT* o) {
        path.clear();
        char found = kOutside;
        for (OBJECT* c = o;; c = c->parent) {
            auto k = known.find(c);
            if (k != known.end()) {
                found = k->second == kWalking ? kOutside : k->second;  // kWalking: a loop
                break;
            }
            if (!c->parent) {
                found = c == &limbo ? kInBuffer : kOutside;
                known[c] = found;
                break;
            }
            known[c] = kWalking;
            path.push_back(c);
        }
        for (OBJECT* c : path) known[c] = found;
        return found == kInBuffer;
    };
    for (OBJLIST* node = MasterList; node; node = node->next) {
        OBJECT* o = node->ptr;
        if (!o) continue;
        if (in_buffer(o)) continue;  // the cut-and-paste buffer is not saved
        if (o->target) refs.insert(o->target);
        if (o->enemy) refs.insert(o->enemy);
        if (compact_record(o)) continue;
        if (o->stats && o->stats->owner) refs.insert(o->stats->owner);
        if (o->schedule)
            for (int i = 0; i < SCHEDULE_ENTRIES; i++)
                if (o->schedule[i].hour != SCHEDULE_FREE && o->schedule[i].target)
                    refs.insert(o->schedule[i].target);
    }
    return refs;
}

// A decoration is written as one "decorative" line, which holds its type and square only: when
// nothing refers to it and it has no tag, no other direction than the first and no contents.
// Any other is written as an object block.
bool decorative_line(OBJECT* obj, const std::unordered_set<OBJECT*>& refs) {
    if (!obj->user || obj->user->decor_state == 0) return false;
    return obj->tag == 0 && obj->curdir == 0 && !obj->pocket && !refs.count(obj);
}

// Script functions go into the file by name, and the reader looks the name up again with
// getnum4PE, so the file does not depend on the order of the table. A number outside the table or
// an entry without a name gives "-".
const char* function_name(int number) {
    if (number < 0 || number >= PEtot || !PElist || !PElist[number].name) return "-";
    return PElist[number].name;
}

// Contents first, depth first, each object after its own contents, then the object itself:
// a chest holding a bag holding a coin gives coin, bag, chest. Iterative, so that deep nesting
// cannot exhaust the stack. With no file it numbers the objects in that order instead.
int write_with_contents(FILE* f, OBJECT* top) {
    // A failed block does not stop the walk; it only makes the final result 0.
    int ok = 1;
    // child is the next pocket entry still to visit. A frame is finished when it reaches null, and
    // that is what puts an object after its contents.
    struct Frame { OBJECT* obj; OBJECT* child; };
    std::vector<Frame> stack;
    stack.push_back({top, top->pocket});
    while (!stack.empty()) {
        Frame& fr = stack.back();
        if (fr.child) {
            OBJECT* c = fr.child;
            // Step to the next sibling before the push below: push_back may move the vector's
            // storage, after which fr must not be used.
            fr.child = c->next;
            if (c == top || stack.size() > 1000000) continue;  // a loop in the pockets
            stack.push_back({c, c->pocket});
        } else {
            // Both uses share this walk so that numbers and blocks follow the same order. Starting
            // from 1, the coin, bag and chest above become 1, 2 and 3.
            if (!f)
                fr.obj->save_id = next_save_id++;
            else if (!TWriteObject(f, fr.obj))
                ok = 0;
            stack.pop_back();
        }
    }
    return ok;
}

// ---------------------------------------------------------------- reading

// Numbers read for one object, resolved after the whole file is read.
struct Pending {
    OBJECT* obj;
    int inside;          // container number, 0 none
    int target, enemy, owner;
    int line;            // its "object" line
    bool placed;         // put on a square by an "at" line
    bool off_map;        // its "at" line names a square off the map
    long at_x, at_y;     // that square
    bool no_stand;       // a "funcs->stand" line names no function
    // The lines (indexes as `line`; 0 for none) of its "inside", "at", "target", "enemy" and
    // "stats->owner" lines: a fault found once the file is read belongs to the line that caused it.
    int inside_line, at_line, target_line, enemy_line, owner_line;
};

struct SchedulePending {
    OBJECT* obj;
    int entry;
    int target;
    int line;  // its "schedule" line
};

// The find-by-number index.
std::vector<OBJECT*>* fastfind = nullptr;

// Objects the last load put elsewhere than the file says.
std::vector<MZ1_MOVED> moved;

// The square of the map nearest to (x, y).
void nearest_square(long x, long y, int* nx, int* ny) {
    *nx = (int)std::max(0L, std::min(x, (long)curmap->width - 1));
    *ny = (int)std::max(0L, std::min(y, (long)curmap->height - 1));
}

// Notes an object that was put on (obj->x, obj->y) instead of where the file says; why says where
// the file put it.
void note_moved(OBJECT* obj, int reason, int line, int cause_line, const char* why) {
    MZ1_MOVED m;
    memset(&m, 0, sizeof m);
    m.obj = obj;
    m.reason = reason;
    m.line = line;
    m.cause_line = cause_line;
    m.x = obj->x;
    m.y = obj->y;
    char id[16] = "", tag[24] = "";
    if (obj->save_id > 0) snprintf(id, sizeof id, " [%d]", obj->save_id);
    if (obj->tag) snprintf(tag, sizeof tag, " tag %d", obj->tag);
    snprintf(m.text, sizeof m.text, "%s%s%s, %s: now on %d,%d", obj->name ? obj->name : "?", id, tag,
             why, m.x, m.y);
    moved.push_back(m);
}

// One line split into words (pointers into the line, which stays unchanged) with the rest of the
// line after the first word.
struct Words {
    int count;
    // The words are not terminated by a zero, so a start is usable only together with its len, and
    // only while the text file is still loaded.
    const char* start[8];
    int len[8];
    const char* rest;     // the text after the first word and its following blanks
};

// "at 12 7" gives the words "at", "12" and "7" and the rest "12 7". Words after the eighth are
// dropped, but rest still runs to the end of the line.
void split(const char* line, Words* w) {
    w->count = 0;
    w->rest = "";
    const char* p = line;
    while (*p && w->count < 8) {
        while (*p && isxspace((unsigned char)*p)) p++;
        if (!*p) break;
        const char* s = p;
        while (*p && !isxspace((unsigned char)*p)) p++;
        w->start[w->count] = s;
        w->len[w->count] = (int)(p - s);
        w->count++;
        // The rest is kept whole, inner blanks included, because a personal name may consist of
        // several words.
        if (w->count == 1) {
            const char* r = p;
            while (*r && isxspace((unsigned char)*r)) r++;
            w->rest = r;
        }
    }
}

// Word n (from 0) copied into buf (cut to size - 1); "" when missing.
const char* word(const Words& w, int n, char* buf, int size) {
    // A missing word reads as "", which number() turns into 0 and copy_slot into an empty slot, so
    // short lines need no special handling by the callers.
    if (n >= w.count) {
        buf[0] = 0;
        return buf;
    }
    int l = w.len[n] < size - 1 ? w.len[n] : size - 1;
    memcpy(buf, w.start[n], l);
    buf[l] = 0;
    return buf;
}

// Gives 0 for a missing word or one that does not start with a number, so callers cannot tell
// these from a written 0. Base 10 is fixed, so "010" is ten and not an octal eight.
long number(const Words& w, int n) {
    char buf[64];
    return strtol(word(w, n, buf, sizeof buf), nullptr, 10);
}

unsigned long hexnumber(const Words& w, int n) {
    char buf[64];
    return strtoul(word(w, n, buf, sizeof buf), nullptr, 16);
}

bool keyword_is(const Words& w, const char* key) {
    if (w.count == 0) return false;
    int l = w.len[0];
    for (int i = 0; i < l; i++)
        if (!key[i] || tolower((unsigned char)w.start[0][i]) != tolower((unsigned char)key[i])) return false;
    return key[l] == 0;
}

// Copies the word after the key into a fixed slot, cut to size - 1 characters and always
// terminated. A key with nothing after it empties the slot.
void copy_slot(char* slot, int size, const Words& w) {
    char buf[256];
    word(w, 1, buf, sizeof buf);
    int l = (int)strlen(buf) < size - 1 ? (int)strlen(buf) : size - 1;
    memcpy(slot, buf, l);
    slot[l] = 0;
}

// A behaviour slot: "-" (or no name) is no function, kept as the empty name that binds to none.
// Returns true when the slot is none.
bool copy_function_slot(char* slot, int size, const Words& w) {
    copy_slot(slot, size, w);
    if (!strcmp(slot, "-")) slot[0] = 0;
    return slot[0] == 0;
}

// One block can ask for this several times, through its type, activity, stand and radius lines;
// the test keeps the object from being listed twice.
void make_active(OBJECT* obj) {
    if (!ML_InList(&ActiveList, obj)) AL_Add(&ActiveList, obj);
}

// Takes longs so that the numbers are tested as read, before they are narrowed to int. With a
// width of 64, x may be 0 to 63.
bool on_map(long x, long y) { return x >= 0 && y >= 0 && x < curmap->width && y < curmap->height; }

// The chain of a square, as a head pointer.
OBJECT** square(int x, int y) { return &curmap->objects[x + ytab[y]]; }

// Removes an object that the reader could not complete (no template) from wherever it is.
void discard(OBJECT* obj) {
    // The object must be unlinked before it is killed, and it can be in one of two places: on the
    // anchor chain if it was never placed, or on the chain of its square if an "at" line came
    // before the missing type.
    OBJECT** anchor = &curmap->anchor;
    if (LL_Query(anchor, obj)) {
        LL_Remove(anchor, obj);
    } else if (obj->parent == nullptr && on_map(obj->x, obj->y) && LL_Query(square(obj->x, obj->y), obj)) {
        LL_Remove(square(obj->x, obj->y), obj);
        gen_largemap();
    }
    // NoDeps is raised only around the kill, and its former value is put back rather than 0, in
    // case it was already set.
    int old = NoDeps;
    NoDeps = 1;
    // A block without a "type" line leaves the name null, so the object gets a printable one
    // first.
    obj->name = (char*)"(no type)";
    LL_Kill(obj);
    NoDeps = old;
}

// True when putting obj into container would make obj contain itself.
bool makes_loop(OBJECT* obj, OBJECT* container) {
    // Climbs from the container through its parents. If bag 2 already lies in chest 3 and the
    // chest asks to go inside 2, the climb meets bag, then chest, and the move is refused. An
    // object asking to go inside itself is caught at the first step. The climb ends because each
    // earlier move passed the same test.
    for (OBJECT* c = container; c; c = c->parent)
        if (c == obj) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- writer

int TWriteObject(FILE* f, OBJECT* obj) {
    int n = getnum4char(obj->name);
    OBJECT* t = n >= 0 ? &CHlist[n] : &blank_template;
    STATS* ts = t->stats ? t->stats : &blank_stats;
    STATS* tm = t->maxstats ? t->maxstats : &blank_stats;
    FUNCS* tf = t->funcs ? t->funcs : &blank_funcs;
    STATS* s = obj->stats;
    FUNCS* fu = obj->funcs;

    fprintf(f, "\tobject %d\n", obj->save_id);
    fprintf(f, "\t\ttype %s\n", obj->name ? obj->name : "-");
    if (obj->parent && obj->parent->save_id > 0)
        fprintf(f, "\t\tinside %d\n", obj->parent->save_id);
    else
        fprintf(f, "\t\tat %d %d\n", obj->x, obj->y);
    if (MZ1_SavingGame) {
        if (obj->form && obj->form->name) fprintf(f, "\t\tform %s\n", obj->form->name);
        fprintf(f, "\t\tsequence %d %d %d\n", obj->sptr, obj->form ? obj->form->frames : 0, obj->sdir);
    }
    fprintf(f, "\t\tcurdir %d\n", obj->curdir);
    if (MZ1_SavingGame) {
        fprintf(f, "\t\tflags %x\n", obj->flags);
        fprintf(f, "\t\twidth %d\n", obj->w);
        fprintf(f, "\t\theight %d\n", obj->h);
        fprintf(f, "\t\tmwidth %d\n", obj->mw);
        fprintf(f, "\t\tmheight %d\n", obj->mh);
    }
    if (obj->z != t->z) fprintf(f, "\t\tz %d\n", obj->z);
    // A compact decoration's personal name is the fixed "don't edit" text, not the designer's.
    bool compact = obj->user && obj->user->decor_state == 2;
    if (!compact && obj->personalname && obj->personalname[0] && istricmp(obj->personalname, "-") != 0)
        fprintf(f, "\t\tname %s\n", obj->personalname);
    if (obj->target) fprintf(f, "\t\ttarget %d\n", id_of(obj->target));
    if (obj->enemy) fprintf(f, "\t\tenemy %d\n", id_of(obj->enemy));
    if (obj->tag) fprintf(f, "\t\ttag %d\n", obj->tag);
    if (obj->activity > 0)
        fprintf(f, "\t\tactivity %s\n", function_name(obj->activity));
    else if (obj->activity < 0 && t->activity >= 0 && t != &blank_template)
        fprintf(f, "\t\tactivity -\n");  // none, where the template would give one
    if (obj->labels && obj->labels->location && obj->labels->location[0])
        fprintf(f, "\t\tlabels->location %s\n", obj->labels->location);
    if (obj->light != t->light) fprintf(f, "\t\tlight %d\n", obj->light);
    if (s) {
        if (s->hp != ts->hp) fprintf(f, "\t\tstats->hp %d\n", s->hp);
        if (s->dex != ts->dex) fprintf(f, "\t\tstats->dex %d\n", s->dex);
        if (s->str != ts->str) fprintf(f, "\t\tstats->str %d\n", s->str);
        if (s->intel != ts->intel) fprintf(f, "\t\tstats->intel %d\n", s->intel);
        if (s->weight != ts->weight) fprintf(f, "\t\tstats->weight %d\n", s->weight);
        if (s->quantity != ts->quantity) fprintf(f, "\t\tstats->quantity %d\n", s->quantity);
        if (s->armour != ts->armour) fprintf(f, "\t\tstats->armour %d\n", s->armour);
        if (s->damage != ts->damage) fprintf(f, "\t\tstats->damage %d\n", s->damage);
        if (s->tick != ts->tick) fprintf(f, "\t\tstats->tick %d\n", s->tick);
        if (s->owner) fprintf(f, "\t\tstats->owner %d\n", id_of(s->owner));
        if (s->karma != ts->karma) fprintf(f, "\t\tstats->karma %d\n", s->karma);
        if (s->bulk != ts->bulk) fprintf(f, "\t\tstats->bulk %d\n", s->bulk);
        if (s->range != ts->range) fprintf(f, "\t\tstats->range %d\n", s->range);
    }
    if (obj->maxstats && obj->maxstats->speed != tm->speed)
        fprintf(f, "\t\tstats->speed %d\n", obj->maxstats->speed);
    if (s) {
        if (s->level != ts->level) fprintf(f, "\t\tstats->level %d\n", s->level);
        if (s->radius != ts->radius) fprintf(f, "\t\tstats->radius %d\n", s->radius);
        if (MZ1_SavingGame) fprintf(f, "\t\tstats->npcflags %x\n", (unsigned)s->npcflags);
    }
    if (fu) {
        if (names_differ(fu->use, tf->use)) fprintf(f, "\t\tfuncs->use %s\n", fu->use);
        if (names_differ(fu->talk, tf->talk)) fprintf(f, "\t\tfuncs->talk %s\n", fu->talk);
        if (names_differ(fu->kill, tf->kill)) fprintf(f, "\t\tfuncs->kill %s\n", fu->kill);
        if (names_differ(fu->look, tf->look)) fprintf(f, "\t\tfuncs->look %s\n", fu->look);
        if (names_differ(fu->stand, tf->stand)) fprintf(f, "\t\tfuncs->stand %s\n", fu->stand);
        if (names_differ(fu->hurt, tf->hurt)) fprintf(f, "\t\tfuncs->hurt %s\n", fu->hurt);
        if (names_differ(fu->init, tf->init)) fprintf(f, "\t\tfuncs->init %s\n", fu->init);
        if (names_differ(fu->resurrect, tf->resurrect))
            fprintf(f, "\t\tfuncs->resurrect %s\n", fu->resurrect);
        if (names_differ(fu->wield, tf->wield)) fprintf(f, "\t\tfuncs->wield %s\n", fu->wield);
        if (names_differ(fu->horror, tf->horror)) fprintf(f, "\t\tfuncs->horror %s\n", fu->horror);
        if (names_differ(fu->attack, tf->attack)) fprintf(f, "\t\tfuncs->attack %s\n", fu->attack);
    }
    if (obj->schedule && obj->schedule != t->schedule) {
        for (int i = 0; i < SCHEDULE_ENTRIES; i++) {
            SCHEDULE* e = &obj->schedule[i];
            if (e->hour == SCHEDULE_FREE) continue;
            fprintf(f, "\t\tschedule %d %d %s %d\n", e->hour, e->minute, e->vrm[0] ? e->vrm : "-",
                    id_of(e->target));
        }
    }
    fputs("\n", f);
    return ferror(f) ? 0 : 1;
}

// Returns 0 for a null path or when the writer cannot be opened, and otherwise what mf_commit
// gives. Note that mf_begin signals failure with a nonzero value, the other way round from this
// function.
int save_z1(const char* path) {
    if (!path) return 0;
    char final[1100];
    mf_savepath(path, final, sizeof final);
    MF_SizeLimitGuard guard;
    MF_Writer w;
    if (mf_begin(&w, final, ".tmp")) return 0;
    mf_put_z1(&w);
    return mf_commit(&w);
}

void mf_put_z1(MF_Writer* w) {
    FILE* f = iw_stream(&w->file);
    if (!f) return;
    fputs(MZ1_COOKIE "\n\n", f);

    // Numbers in the order the blocks are written, then the objects that get no block. The
    // numbers mean something only inside this file; numbering in writing order makes a map that
    // was loaded from a file write that same file again.
    for (OBJLIST* node = MasterList; node; node = node->next)
        if (node->ptr) node->ptr->save_id = 0;
    next_save_id = 1;
    if (curmap->objects) {
        std::unordered_set<OBJECT*> refs = referenced_objects();
        for (int pass = 0; pass < 2; pass++) {
            for (int y = 0; y < curmap->height; y++) {
                OBJECT** row = curmap->objects + ytab[y];
                for (int x = 0; x < curmap->width; x++) {
                    for (OBJECT* obj = row[x]; obj; obj = obj->next) {
                        if (decorative_line(obj, refs)) {
                            if (pass == 1) fprintf(f, "\tdecorative %s at %d %d\n\n", obj->name, x, y);
                            continue;
                        }
                        write_with_contents(pass == 1 ? f : nullptr, obj);
                    }
                }
                if (w->file.error) return;  // iw_close reports it
            }
            if (pass == 0) {
                for (OBJLIST* node = MasterList; node; node = node->next)
                    if (node->ptr && node->ptr->save_id == 0) node->ptr->save_id = next_save_id++;
            }
        }
    }
}

// ---------------------------------------------------------------- find by number

void fastfind_id_start() {
    // Takes a snapshot of MasterList sorted by save_id. Objects added or renumbered afterwards are
    // not found correctly until it is started again, which first frees the old index.
    if (fastfind) fastfind_id_stop();
    long count = 0;
    for (OBJLIST* node = MasterList; node; node = node->next) count++;
    // An empty list is fatal here, so load_z1 returns before this call when the map has no
    // objects.
    if (count == 0) vash_panic("fastfind_id_start: No objects in the world!", nullptr);
    fastfind = new std::vector<OBJECT*>();
    fastfind->reserve(count);
    for (OBJLIST* node = MasterList; node; node = node->next)
        if (node->ptr) fastfind->push_back(node->ptr);
    // The sort is stable, so if two objects carry the same number, FastFind_ID returns the one
    // that comes first in MasterList.
    std::stable_sort(fastfind->begin(), fastfind->end(),
                     [](OBJECT* a, OBJECT* b) { return a->save_id < b->save_id; });
}

OBJECT* FastFind_ID(int id) {
    if (!fastfind) vash_panic("FastFind_ID called before FastFind_ID_start", nullptr);
    // Decorations may hold a save_id of 0, so 0 has to be refused before the search or it would
    // find one of them.
    if (id == 0) return nullptr;
    // This gives the first object whose number is not below id, which need not be a match. With
    // numbers 1, 3 and 7, a search for 4 stops at 7, so the number is compared again below.
    auto it = std::lower_bound(fastfind->begin(), fastfind->end(), id,
                               [](OBJECT* a, int v) { return a->save_id < v; });
    if (it == fastfind->end() || (*it)->save_id != id) return nullptr;
    return *it;
}

// Harmless when no index exists, since deleting a null pointer does nothing.
void fastfind_id_stop() {
    delete fastfind;
    fastfind = nullptr;
}

// ---------------------------------------------------------------- containers

void MoveToPocketEnd(OBJECT* obj, OBJECT* container) {
    if (!obj || !container) {
        Bug("MoveToPocketEnd(%x,%x) attempted\n", (unsigned)(uintptr_t)obj, (unsigned)(uintptr_t)container);
        return;
    }
    OBJECT** anchor = &curmap->anchor;
    // Only objects on the anchor chain may be moved; one that already sits on a square or in a
    // pocket ends in the panic.
    if (!LL_Query(anchor, obj)) vash_panic("MoveToPocketEnd: This object was not in the list:", obj->name);
    // The removal comes first because the same next link serves the anchor chain and the pocket
    // chain, so an object can be on only one of them.
    LL_Remove(anchor, obj);
    LL_Add(&container->pocket, obj);
    obj->parent = container;
    obj->flags |= IS_FIXED;
}

// ---------------------------------------------------------------- reader

int MZ1_MovedCount() { return (int)moved.size(); }

const MZ1_MOVED* MZ1_Moved(int index) {
    return index >= 0 && index < (int)moved.size() ? &moved[index] : nullptr;
}

void load_z1(const char* path) {
    moved.clear();
    char file[1024];
    if (!loadfile(path, file)) {
        mf_ask_create(file);
        return;
    }
    TEXTFILE tf;
    TF_init(&tf);
    fault_where(file, 0);
    TF_load(&tf, file);
    fault_where(file, 1);
    if (tf.lines < 1 || strcmp(tf.line[0], MZ1_COOKIE) != 0) {
        ilog_quiet("[%s]\n", tf.lines > 0 ? tf.line[0] : "");
        ilog_quiet("[%s]\n", tf.lines > 1 ? tf.line[1] : "");
        // The file as the designer finds it, and what it holds instead of the cookie.
        static char detail[1400];
        char where[1024];
        ifile_where(file, where, sizeof where);
        if (tf.length == 0)
            snprintf(detail, sizeof detail, "%s is empty", where);
        else if (!tf.line[0][0])
            snprintf(detail, sizeof detail, "%s begins with an empty line", where);
        else
            snprintf(detail, sizeof detail, "%s: %.256s", where, tf.line[0]);
        TF_term(&tf);
        vash_panic("load_mz1: file does not contain the right cookie", detail);
    }

    // The window grids are rebuilt once, when the whole file is in, not after every object placed.
    struct WindowHold {
        WindowHold() { window_hold_begin(); }
        ~WindowHold() { window_hold_end(); }
    } hold;

    std::vector<Pending> pending;
    std::vector<SchedulePending> schedules;
    OBJECT* cur = nullptr;
    Pending* cp = nullptr;
    char buf[256];

    auto finish_block = [&]() {
        if (cur && !cur->name) {
            Bug("load_mz1: object %d has no type in file %s at line %d\n", cur->save_id, file,
                cp ? cp->line : 0);
            pending.pop_back();
            // Its schedule lines go with it.
            schedules.erase(std::remove_if(schedules.begin(), schedules.end(),
                                           [&](const SchedulePending& s) { return s.obj == cur; }),
                            schedules.end());
            discard(cur);
        }
        cur = nullptr;
        cp = nullptr;
    };

    Plot((int)tf.lines);
    for (long i = 1; i < tf.lines; i++) {
        Plot(0);
        Words w;
        split(tf.line[i], &w);
        if (w.count == 0) continue;
        int line = (int)i;
        fault_where(file, line + 1);

        if (keyword_is(w, "decorative")) {
            finish_block();
            word(w, 1, buf, sizeof buf);
            long x = number(w, 3), y = number(w, 4);
            // A decoration off the map is kept on the nearest square.
            char why[64] = "";
            if (!on_map(x, y)) {
                Bug("load_mz1: decoration %s outside the map at %ld,%ld in file %s at line %d\n", buf,
                    x, y, file, line);
                if (curmap->width < 1 || curmap->height < 1) continue;
                snprintf(why, sizeof why, "at %ld,%ld (off the map)", x, y);
                int nx, ny;
                nearest_square(x, y, &nx, &ny);
                Bug("  (moved to square %d,%d, the nearest square of the map)\n", nx, ny);
                x = nx;
                y = ny;
            }
            int n = getnum4char(buf);
            OBJECT* obj = nullptr;
            if (n >= 0 && (CHlist[n].flags & IS_DECOR)) {
                obj = OB_Decor(buf);
                if (obj) {
                    obj->save_id = -1;
                    ForceDropObject((int)x, (int)y, obj);
                }
            } else {
                obj = OB_Alloc();
                obj->save_id = 0;
                obj->flags |= IS_ON;
                if (!OB_Init(obj, buf)) {
                    discard(obj);
                    continue;
                }
                ShrinkDecor(obj);
                MoveToMap((int)x, (int)y, obj);
            }
            if (obj && why[0]) note_moved(obj, MZ1_OFF_MAP, line + 1, line + 1, why);
            continue;
        }
        if (keyword_is(w, "object")) {
            finish_block();
            cur = OB_Alloc();
            cur->save_id = (int)number(w, 1);
            if (cur->save_id == 0) Bug("load_mz1: object saveid = 0 in file %s at line %d\n", file, line);
            cur->flags |= IS_ON;
            pending.push_back({cur, 0, 0, 0, 0, line, false, false, 0, 0, false, 0, 0, 0, 0, 0});
            cp = &pending.back();
            continue;
        }

        static const char* const kKnown[] = {
            "type", "inside", "at", "form", "sequence", "curdir", "flags", "target", "enemy", "z",
            "name", "tag", "light", "activity", "labels->location", "schedule", "width", "height",
            "mwidth", "mheight"};
        bool known = false;
        for (const char* k : kKnown)
            if (keyword_is(w, k)) {
                known = true;
                break;
            }
        bool member = w.len[0] > 7 && (strncasecmp(w.start[0], "stats->", 7) == 0 ||
                                       strncasecmp(w.start[0], "funcs->", 7) == 0);
        if (!known && !member) {
            Bug("load_mz1: unknown key '%s' in file %s at line %d\n", word(w, 0, buf, sizeof buf), file, line);
            continue;
        }
        if (!cur) {
            Bug("load_mz1: '%s' belongs to no object in file %s at line %d\n", w.start[0], file, line);
            continue;
        }

        if (keyword_is(w, "type")) {
            word(w, 1, buf, sizeof buf);
            if (!OB_Init(cur, buf)) {
                static char name[256];
                snprintf(name, sizeof name, "%s", buf);
                TF_term(&tf);
                vash_panic("Load_Z1: Could not find this name in 'section: character'!", name);
            }
            // An object block is an ordinary object, whatever its template: a decoration that was
            // saved as one (it was edited, or is referred to) stays one.
            if (cur->user) cur->user->decor_state = 0;
            make_active(cur);
            // What it holds from its template is kept once for every object alike; the lines
            // after it give it its own records where it differs.
            OB_ShareRecords(cur);
        } else if (keyword_is(w, "inside")) {
            cp->inside = (int)number(w, 1);
            cp->inside_line = line;
            if (cp->inside == 0) Bug("load_mz1: object inside Null in file %s at line %d\n", file, line);
        } else if (keyword_is(w, "at")) {
            long x = number(w, 1), y = number(w, 2);
            // The object stays on the square it was put on: its position names that square.
            if (cp->placed) {
                Bug("load_mz1: object %d is placed a second time in file %s at line %d\n",
                    cur->save_id, file, line);
                continue;
            }
            cur->x = (int)x;
            cur->y = (int)y;
            cp->at_line = line;
            if (!on_map(x, y)) {
                // Kept: put on the nearest square unless it is found inside a container.
                Bug("load_mz1: object %d at %ld,%ld is outside the map in file %s at line %d\n",
                    cur->save_id, x, y, file, line);
                cp->off_map = true;
                cp->at_x = x;
                cp->at_y = y;
            } else {
                MoveToMap((int)x, (int)y, cur);
                cp->placed = true;
            }
        } else if (keyword_is(w, "form")) {
            OB_SetSeq(cur, word(w, 1, buf, sizeof buf));
        } else if (keyword_is(w, "sequence")) {
            long frame = number(w, 1);
            // The view draws frame sptr of form: a frame the sequence lacks starts it again.
            if (frame < 0 || !cur->form || frame >= cur->form->frames) {
                Bug("load_mz1: frame %ld is not in the sequence in file %s at line %d\n", frame, file, line);
                frame = 0;
            }
            cur->sptr = (int)frame;
            cur->sdir = (int)number(w, 3);
        } else if (keyword_is(w, "curdir")) {
            long d = number(w, 1);
            if (d > 3) Bug("load_mz1: bad direction in file %s at line %d\n", file, line);
            OB_SetDir(cur, (int)d, 1);
            CalcSize(cur);
        } else if (keyword_is(w, "flags")) {
            if (hexnumber(w, 1) == 0) Bug("load_mz1: flags = 0 in file %s at line %d\n", file, line);
        } else if (keyword_is(w, "target")) {
            cp->target = (int)number(w, 1);
            cp->target_line = line;
            if (cp->target == 0) Bug("load_mz1: object target = Null in file %s at line %d\n", file, line);
        } else if (keyword_is(w, "enemy")) {
            cp->enemy = (int)number(w, 1);
            cp->enemy_line = line;
            if (cp->enemy == 0) Bug("load_mz1: object enemy = Null in file %s at line %d\n", file, line);
        } else if (keyword_is(w, "z")) {
            cur->z = (int)number(w, 1);
        } else if (keyword_is(w, "name")) {
            if (cur->personalname) {
                int l = (int)strlen(w.rest) < 31 ? (int)strlen(w.rest) : 31;
                // A carriage return at its end would be read back as the line's end: the name
                // would lose it at every save and load.
                while (l > 0 && w.rest[l - 1] == '\r') l--;
                memcpy(cur->personalname, w.rest, l);
                cur->personalname[l] = 0;
            }
        } else if (keyword_is(w, "tag")) {
            cur->tag = (int)number(w, 1);
        } else if (keyword_is(w, "light")) {
            cur->light = (int)number(w, 1);
        } else if (keyword_is(w, "activity")) {
            cur->activity = getnum4PE(word(w, 1, buf, sizeof buf));
            if (cur->activity >= 0)
                make_active(cur);
            else if (strcmp(buf, "-") != 0)  // "-" is no behaviour
                Bug("load_mz1: activity '%s' is no script function in file %s at line %d\n", buf, file, line);
        } else if (keyword_is(w, "labels->location")) {
            // The rest of the line: a location may have spaces in it.
            snprintf(buf, sizeof buf, "%s", w.rest);
            for (size_t l = strlen(buf); l > 0 && isxspace((unsigned char)buf[l - 1]); l--) buf[l - 1] = 0;
            SetLocation(cur, buf);
        } else if (keyword_is(w, "schedule")) {
            SCHEDULE* table = OB_ScheduleToWrite(cur);
            if (!table) continue;
            for (int e = 0; e < SCHEDULE_ENTRIES; e++) {
                SCHEDULE* s = &table[e];
                if (s->hour != SCHEDULE_FREE) continue;
                s->hour = (unsigned char)number(w, 1);
                s->minute = (unsigned char)number(w, 2);
                word(w, 3, buf, sizeof buf);
                size_t l = strlen(buf) < sizeof s->vrm - 1 ? strlen(buf) : sizeof s->vrm - 1;
                memcpy(s->vrm, buf, l);  // cut to the slot
                s->vrm[l] = 0;
                s->call = getnum4PE(buf);
                if (s->call < 0 && strcmp(buf, "-") != 0)
                    Bug("load_mz1: schedule activity '%s' is no script function in file %s at line %d\n",
                        buf, file, line);
                s->target = nullptr;
                int t = (int)number(w, 4);
                if (t) schedules.push_back({cur, e, t, line});
                break;
            }
        } else if (member && (w.start[0][0] == 's' || w.start[0][0] == 'S')) {
            const char* field = word(w, 0, buf, sizeof buf) + 7;
            long v = number(w, 1);
            if (!cur->stats) continue;
            static const struct {
                const char* name;
                int32_t STATS::*member;
            } kStatLines[] = {{"hp", &STATS::hp},         {"dex", &STATS::dex},       {"str", &STATS::str},
                              {"intel", &STATS::intel},   {"weight", &STATS::weight}, {"quantity", &STATS::quantity},
                              {"armour", &STATS::armour}, {"damage", &STATS::damage}, {"tick", &STATS::tick},
                              {"karma", &STATS::karma},   {"bulk", &STATS::bulk},     {"range", &STATS::range},
                              {"level", &STATS::level},   {"radius", &STATS::radius}};
            int32_t STATS::*stat = nullptr;
            for (const auto& l : kStatLines)
                if (!strcasecmp(field, l.name)) stat = l.member;
            if (stat) {
                OB_StatsToWrite(cur)->*stat = (int)v;
                if (stat == &STATS::hp && cur->user) OB_UserToWrite(cur)->oldhp = (int)v;
                if (stat == &STATS::radius) make_active(cur);
            } else if (!strcasecmp(field, "owner")) {
                cp->owner = (int)v;
                cp->owner_line = line;
            } else if (!strcasecmp(field, "speed")) {
                if (cur->maxstats) OB_MaxStatsToWrite(cur)->speed = (int)v;
            } else if (strcasecmp(field, "npcflags") != 0) {  // "stats->npcflags" is the game's only
                Bug("load_mz1: unknown key '%s' in file %s at line %d\n", buf, file, line);
            }
        } else if (member) {
            const char* field = word(w, 0, buf, sizeof buf) + 7;
            if (!cur->funcs) continue;
            FUNCS* fu = OB_FuncsToWrite(cur);
            const char* name = field;
            if (!strcasecmp(name, "use")) copy_function_slot(fu->use, sizeof fu->use, w);
            else if (!strcasecmp(name, "talk")) {
                copy_slot(fu->talk, sizeof fu->talk, w);
                fu->tcache = 1;
            } else if (!strcasecmp(name, "kill")) copy_function_slot(fu->kill, sizeof fu->kill, w);
            else if (!strcasecmp(name, "look")) copy_function_slot(fu->look, sizeof fu->look, w);
            else if (!strcasecmp(name, "stand")) {
                cp->no_stand = copy_function_slot(fu->stand, sizeof fu->stand, w);
                make_active(cur);
            } else if (!strcasecmp(name, "hurt")) copy_function_slot(fu->hurt, sizeof fu->hurt, w);
            else if (!strcasecmp(name, "init")) copy_function_slot(fu->init, sizeof fu->init, w);
            else if (!strcasecmp(name, "resurrect")) copy_slot(fu->resurrect, sizeof fu->resurrect, w);
            else if (!strcasecmp(name, "wield")) copy_function_slot(fu->wield, sizeof fu->wield, w);
            else if (!strcasecmp(name, "horror")) copy_function_slot(fu->horror, sizeof fu->horror, w);
            else if (!strcasecmp(name, "attack")) copy_function_slot(fu->attack, sizeof fu->attack, w);
            else Bug("load_mz1: unknown key '%s' in file %s at line %d\n", buf, file, line);
        }
        // "width", "height", "mwidth", "mheight": ignored.
    }
    finish_block();
    TF_term(&tf);
    fault_where(file, 0);
    ilog_printf("\n");
    ilog_printf("    Nested Objects\n");

    // A file without objects gives a map without objects.
    if (!MasterList) return;

    std::unordered_map<OBJECT*, size_t> index;
    index.reserve(pending.size() * 2 + 1);
    for (size_t k = 0; k < pending.size(); k++) index[pending[k].obj] = k;

    fastfind_id_start();
    // Faults found from here on belong to the "object" line of their object.
    auto at_object = [&](OBJECT* o) {
        auto it = index.find(o);
        fault_where(file, it != index.end() ? pending[it->second].line + 1 : 0);
    };

    // A fault of an object's place belongs to the line that put it there: its "at" line when that
    // is off the map, else its "inside" line, else its "object" line. Answers that line (from 1).
    auto at_cause = [&](const Pending* p, bool off_map) {
        int line = !p ? -1 : off_map && p->at_line ? p->at_line : p->inside_line ? p->inside_line : p->line;
        fault_where(file, line + 1);
        return line + 1;
    };

    // Containers: every object still on the anchor chain, in chain order.
    OBJECT* obj = curmap->anchor->next;
    while (obj) {
        OBJECT* next = obj->next;
        auto it = index.find(obj);
        const Pending* p = it != index.end() ? &pending[it->second] : nullptr;
        int inside = p ? p->inside : 0;
        int cause = at_cause(p, false);
        OBJECT* container = FastFind_ID(inside);
        bool loop = false;
        if (container && makes_loop(obj, container)) {
            Bug("load_mz1: %s [%d] would end up inside itself through %d\n", obj->name, obj->save_id,
                inside);
            container = nullptr;
            loop = true;
        }
        if (container) {
            MoveToPocketEnd(obj, container);
        } else {
            ilog_quiet("Oh shit!  %s is orphaned.  ID = %d Parent = %d\n", obj->name, obj->save_id, inside);
            if (p && p->off_map && !loop) cause = at_cause(p, true);
            Bug("%s [%d] has an identity crisis\n", obj->name, obj->save_id);
            // Kept where the designer will see it: off the map on the nearest square, without a
            // container on square 0,0, its contents with it.
            char why[64];
            int reason, x = 0, y = 0;
            if (p && p->off_map && !loop) {
                reason = MZ1_OFF_MAP;
                nearest_square(p->at_x, p->at_y, &x, &y);
                snprintf(why, sizeof why, "at %ld,%ld (off the map)", p->at_x, p->at_y);
                Bug("  (moved to square %d,%d, the nearest square of the map)\n", x, y);
            } else {
                reason = loop ? MZ1_LOOP : MZ1_NO_CONTAINER;
                if (loop)
                    snprintf(why, sizeof why, "inside %d (which is inside it)", inside);
                else if (inside)
                    snprintf(why, sizeof why, "inside %d (no such object)", inside);
                else
                    snprintf(why, sizeof why, "on no square, in no container");
                Bug("  (moved to square 0,0)\n");
            }
            MoveToMap(x, y, obj);
            note_moved(obj, reason, p ? p->line + 1 : 0, cause, why);
        }
        obj = next;
    }

    // References, then the function bindings.
    // A number that names no object of the file is a reference that is lost.
    // The fault is one of the reference's own line.
    auto resolve = [&](OBJECT* o, int number, const char* role, int line) {
        OBJECT* found = FastFind_ID(number);
        if (number && !found) {
            if (line)
                fault_where(file, line + 1);
            else
                at_object(o);
            Bug("load_mz1: object %d refers to object %d as its %s, but there is no object %d in file %s at "
                "line %d\n", o->save_id, number, role, number, file, (int)fault_where_line() - 1);
        }
        return found;
    };
    for (const Pending& p : pending) {
        p.obj->target = resolve(p.obj, p.target, "target", p.target_line);
        p.obj->enemy = resolve(p.obj, p.enemy, "enemy", p.enemy_line);
        if (p.obj->stats) {
            OBJECT* owner = resolve(p.obj, p.owner, "owner", p.owner_line);
            if (owner != p.obj->stats->owner) OB_StatsToWrite(p.obj)->owner = owner;
        }
    }
    for (const SchedulePending& s : schedules)
        s.obj->schedule[s.entry].target = resolve(s.obj, s.target, "schedule's target", s.line);
    for (OBJLIST* node = MasterList; node; node = node->next) {
        OBJECT* o = node->ptr;
        if (!o || !o->funcs || (o->user && o->user->decor_state == 2)) continue;
        at_object(o);
        OB_BindFunctions(o);  // names that find no function are kept as the designer wrote them
    }
    // A stand function set to none has none (the binder only takes the trigger away).
    for (const Pending& p : pending)
        if (p.no_stand && p.obj->funcs && p.obj->funcs->scache != -1) OB_FuncsToWrite(p.obj)->scache = -1;
    // Contents take the square of their outermost container.
    for (OBJLIST* node = MasterList; node; node = node->next) {
        OBJECT* o = node->ptr;
        if (o && o->pocket && !o->parent) UpdatePocketCoords(o, o->x, o->y);
    }
    fault_where(file, 0);
    fastfind_id_stop();
    if (!moved.empty()) {
        ilog_printf("%d object%s of %s could not be put where the file says and %s moved:\n",
                    (int)moved.size(), moved.size() == 1 ? "" : "s", file, moved.size() == 1 ? "was" : "were");
        for (const MZ1_MOVED& m : moved) ilog_printf("    line %d: %s\n", m.line, m.text);
    }
}
