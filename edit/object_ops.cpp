// The operations on objects (edit/ops.h): inserting, removing, turning, tagging, moving and
// editing one object, and cut, copy, paste, clear, uproot and random fill over many.
#include "edit/ops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/edit.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

namespace {

bool on_map(int sx, int sy) { return curmap && curmap->objects && DOC_OnMap(sx, sy); }

OBJECT** square(int sx, int sy) { return &curmap->objects[sx + ytab[sy]]; }

int decor_state(const OBJECT* o) { return o && o->user ? o->user->decor_state : 0; }

bool is_template(const char* name) { return name && *name && getnum4char(name) >= 0; }

bool same_template(const OBJECT* a, const OBJECT* b) {
    return a && b && a->name && b->name && istricmp(a->name, b->name) == 0;
}

void quantity_one(OBJECT* o) {
    if (o && (o->flags & IS_QUANTITY) && o->stats) OB_StatsToWrite(o)->quantity = 1;
}

// Empties the cut-and-paste container.
void empty_bag() {
    while (OBJECT* o = cutbag->pocket) {
        LL_Remove(&cutbag->pocket, o);
        if (o->pocket) FreePockets(o);
        LL_Kill(o);
    }
}

// Calls f(x, y) for every square of the rectangle on the map, rows outer.
template <class F> void each_square(int x, int y, int w, int h, F f) {
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            if (on_map(x + c, y + r)) f(x + c, y + r, c, r);
}

// A new object of a template at the end of square (sx, sy)'s chain, compact when it is a
// decoration.
OBJECT* make_at(const char* type, int sx, int sy) {
    OBJECT* o = OB_Alloc();
    MoveToMap(sx, sy, o);
    OB_Init(o, type);
    ShrinkDecor(o);
    return o;
}

}  // namespace

// ---------------------------------------------------------------- one object

OBJECT* OB_New(const char* type, int x, int y) {
    if (!curmap || !is_template(type)) return nullptr;
    int sx = std::max(std::min(x, curmap->width - 1), 0);
    int sy = std::max(std::min(y, curmap->height - 1), 0);
    OBJECT* o = make_at(type, sx, sy);
    OB_AddContents(o);
    quantity_one(o);
    DOC_Notify();
    return o;
}

OBJECT* OB_Insert(const char* type, int sx, int sy, int dir, OBJECT* like) {
    if (!is_template(type) || !on_map(sx, sy)) return nullptr;
    OBJECT* obj = make_at(type, sx, sy);
    if (decor_state(obj) == 0) {
        OB_AddContents(obj);
        OB_SetDir(obj, dir, 1);
        if (like && like != obj && same_template(like, obj) && (like->flags & IS_ON)) {
            OB_Changing(obj);
            // The new object takes over the individual settings of the previous one of its kind;
            // an object of another template keeps its own template's values.
            if (like->personalname && obj->personalname) snprintf(obj->personalname, 32, "%s", like->personalname);
            if (like->funcs && obj->funcs) {
                memcpy(obj->funcs, like->funcs, sizeof(FUNCS));
                OB_Funcs(obj);
            }
            if (like->stats && obj->stats) {
                OBJECT* owner = obj->stats->owner;
                *obj->stats = *like->stats;
                obj->stats->owner = owner;
            }
        }
    }
    DOC_Notify();
    return obj;
}

void OB_AddContents(OBJECT* obj) {
    if (!obj || decor_state(obj) != 0 || (obj->flags & IS_SYSTEM) || !obj->funcs) return;
    if (obj->pocket) {
        FreePockets(obj);
        return;
    }
    int count = std::min(std::max(obj->funcs->contents_count, 0), 8);
    for (int i = 0; i < count; i++) {
        char name[33];
        snprintf(name, sizeof name, "%s", obj->funcs->contents[i]);
        if (!name[0]) continue;
        OBJECT* item = OB_Alloc();
        if (!OB_Init(item, name)) {
            // Unknown template (reported by OB_Init): an object without identity is not kept.
            LL_Remove(&curmap->anchor, item);
            LL_Kill(item);
            continue;
        }
        OB_SetDir(item, SOUTH, 1);
        MoveToPocket(item, obj);
    }
}

void OB_Own(OBJECT* obj) {
    if (!obj || !obj->user || obj->user->decor_state == 0 || (obj->flags & IS_SYSTEM)) return;
    OB_Changing(obj);
    if (obj->user->decor_state == 2 && obj->name) {
        // Private records filled from the template; what the object holds itself stays.
        unsigned fixed = obj->flags & IS_FIXED;
        int light = obj->light;
        ExpandDecor(obj);
        OB_Init(obj, obj->name);
        obj->flags |= fixed;
        obj->light = light;
    }
    if (obj->user) obj->user->decor_state = 0;
}

void OB_Remove(OBJECT* obj) {
    if (!obj) return;
    ExpandDecor(obj);
    ilog_quiet("Deleting %lx\n", (unsigned long)(uintptr_t)obj);
    ilog_quiet("(Type: %s)\n", obj->name ? obj->name : "");
    DestroyObject(obj);
    DOC_Notify();
}

void OB_TurnTo(OBJECT* obj, int direction) {
    if (!obj || obj->curdir == direction) return;
    OB_Own(obj);  // the "decorative" line keeps no direction
    OB_SetDir(obj, direction, 1);
    DOC_Notify();
}

void OB_Reform(OBJECT* obj, int direction) {
    if (!obj) return;
    OB_ChangingRecord(obj);
    obj->form = nullptr;
    OB_SetDir(obj, direction, 1);
    DOC_Notify();
}

void OB_SetTag(OBJECT* obj, int tag) {
    if (!obj || obj->tag == tag) return;
    OB_Own(obj);
    OB_ChangingRecord(obj);
    obj->tag = tag;
    DOC_Notify();
}

void OB_MoveTo(OBJECT* obj, int x, int y) {
    if (!obj) return;
    TransferObject(obj, x, y);
    DOC_Notify();
}

void OB_SetName(OBJECT* obj, const char* name) {
    if (!obj) return;
    OB_Own(obj);
    if (obj->personalname) {
        OB_ChangingRecord(obj);   // the name buffer is never shared
        snprintf(obj->personalname, 32, "%s", name ? name : "");
    }
    DOC_Notify();
}

void OB_SetPlace(OBJECT* obj, const char* location) {
    if (!obj) return;
    // A compact decoration's labels are its template's.
    const char* old = obj->labels ? obj->labels->location : nullptr;
    if (OB_LocationEntry(location) == old) return;
    OB_Own(obj);
    SetLocation(obj, location);
    DOC_Notify();
}

int OB_Retype(OBJECT* obj, const char* type) {
    if (!obj || !is_template(type)) return 0;
    ExpandDecor(obj);  // a compact decoration's records are its template's
    int made = OB_Init(obj, type);
    if (made) {
        ShrinkDecor(obj);
        OB_AddContents(obj);
    }
    DOC_Notify();
    return made;
}

void OB_ResetToTemplate(OBJECT* obj) {
    if (!obj) return;
    OB_Init(obj, obj->name);
    // It stays an ordinary object: a decoration made ordinary keeps its tag and references.
    if (obj->user && obj->user->decor_state != 0) OB_UserToWrite(obj)->decor_state = 0;
    DOC_Notify();
}

void OB_GiveOwner(OBJECT* obj, OBJECT* owner) {
    if (!obj || !obj->stats || obj->stats->owner == owner) return;
    // A decoration becomes an ordinary object first (its statistics, where the owner is kept, are
    // its template's while it is compact).
    OB_Own(obj);
    OB_StatsToWrite(obj)->owner = owner;
    DOC_Notify();
}

// ---------------------------------------------------------------- many objects

void OB_CutRect(int x, int y, int w, int h, void (*progress)(double fraction)) {
    if (!curmap || !cutbag) return;
    empty_bag();
    OB_ChangingRecord(cutbag);
    cutbag->tag = 0;
    for (int r = 0; r < h; r++) {
        for (int c = 0; c < w; c++) {
            int sx = x + c, sy = y + r;
            if (!on_map(sx, sy)) continue;
            // A shared decoration never goes into a pocket: it stays on its square.
            OBJECT* o;
            while ((o = *square(sx, sy)) && !(o->flags & IS_DECOR)) {
                TransferToPocket(o, cutbag);
                if (*square(sx, sy) == o) break;  // refused: leave the square as it is
                OB_ChangingRecord(o);   // only its place: what it shares stays shared
                o->x = c;
                o->y = r;
            }
        }
        if (progress) progress((double)(r + 1) / h);
    }
    DOC_Notify();
}

void OB_CopyRect(int x, int y, int w, int h) {
    if (!curmap || !cutbag) return;
    empty_bag();
    OB_ChangingRecord(cutbag);
    cutbag->tag = 1;
    each_square(x, y, w, h, [](int sx, int sy, int c, int r) {
        for (OBJECT* o = *square(sx, sy); o; o = o->next) {
            if (!(o->flags & IS_ON)) continue;
            OBJECT* copy = OB_Copy(o);
            if (!copy || (copy->flags & IS_DECOR)) continue;
            TransferToPocket(copy, cutbag);
            OB_ChangingRecord(copy);
            copy->x = c;
            copy->y = r;
        }
    });
    DOC_Notify();
}

void OB_PasteAt(int x, int y) {
    if (!curmap || !cutbag) return;
    if (!cutbag->pocket) {
        ilog_quiet("Paste: Nothing in pocket\n");
        return;
    }
    // The bag holds the objects in reverse order (each went in first), so the last one is the
    // first that was taken: putting them out last first keeps every square's order.
    std::vector<OBJECT*> bag;
    for (OBJECT* o = cutbag->pocket; o; o = o->next) bag.push_back(o);
    for (auto it = bag.rbegin(); it != bag.rend(); ++it) {
        OBJECT* o = *it;
        int sx = std::min(std::max(x + o->x, 0), curmap->width - 1);
        int sy = std::min(std::max(y + o->y, 0), curmap->height - 1);
        if (cutbag->tag == 0) {
            if (ForceFromPocket(o, cutbag, sx, sy) && o->pocket) UpdatePocketCoords(o, sx, sy);
        } else {
            OBJECT* copy = OB_Copy(o);
            if (copy && !(copy->flags & IS_DECOR)) MoveToMap(sx, sy, copy);
        }
    }
    DOC_Notify();
}

void OB_ClearRect(int x, int y, int w, int h, void (*progress)(int done, int total)) {
    if (!curmap) return;
    // Every object of the squares, square by square (rows outer), first object first; a shared
    // decoration is never destroyed (it is the last object of its square). They go with one
    // reference check for all.
    std::vector<OBJECT*> doomed;
    each_square(x, y, w, h, [&doomed](int sx, int sy, int, int) {
        for (OBJECT* o = *square(sx, sy); o && !(o->flags & IS_DECOR); o = o->next) doomed.push_back(o);
    });
    DestroyObjects(doomed.data(), (int)doomed.size(), progress);
    DOC_Notify();
}

void OB_Uproot(void (*progress)(int done, int total)) {
    if (!curmap || !curmap->tiles || !curmap->objects) return;
    bool any = false;
    for (int sy = 0; sy < curmap->height; sy++)
        for (int sx = 0; sx < curmap->width; sx++)
            if (curmap->tiles[sx + ytab[sy]] == NO_TILE)
                for (OBJECT* o = *square(sx, sy); o; o = o->next) {
                    OB_ChangingRecord(o);   // only its flags: what it shares stays shared
                    o->flags &= ~IS_ON;
                    any = true;
                }
    if (any) {
        World_Changed();
        MassCheckDepend();
        NoDeps = 1;
        pending_delete = 1;
        DeletePendingProgress(progress);
        NoDeps = 0;
    }
    DOC_Notify();
}

OBJECT* OB_RandomFill(const char* type, int dir, int density, OBJECT* like, void (*progress)(double fraction)) {
    if (!curmap || !curmap->tiles || !is_template(type)) return like;
    for (int sy = 0; sy < curmap->height; sy++) {
        for (int sx = 0; sx < curmap->width; sx++) {
            if (curmap->tiles[sx + ytab[sy]] != NO_TILE || isSolid(sx, sy)) continue;
            if (density >= rand() % 100) {
                if (OBJECT* placed = OB_Insert(type, sx, sy, dir, like)) like = placed;
                WriteMap(sx, sy, 0);
            }
        }
        if (progress) progress((double)(sy + 1) / curmap->height);
    }
    DOC_Notify();
    return like;
}

// ---------------------------------------------------------------- pockets

OBJECT* OB_PocketCreate(OBJECT* container, const char* type) {
    if (!container || !is_template(type)) return nullptr;
    OB_Own(container);  // contents are saved only with an object block
    OBJECT* o = OB_Alloc();
    MoveToPocket(o, container);
    OB_Init(o, type);
    ShrinkDecor(o);
    OB_AddContents(o);
    OB_ChangingRecord(o);
    o->flags |= IS_FIXED;
    if ((o->flags & IS_QUANTITY) && o->stats) OB_StatsToWrite(o)->quantity = 1;
    DOC_Notify();
    return o;
}

void OB_PocketOut(OBJECT* obj, OBJECT* container) {
    if (!obj || !container) return;
    ForceFromPocket(obj, container, container->x, container->y);
    DOC_Notify();
}

void OB_PocketIn(OBJECT* obj, OBJECT* container) {
    if (!obj || !container) return;
    OB_Own(container);
    MoveToPocket(obj, container);
    DOC_Notify();
}
