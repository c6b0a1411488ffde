// Square queries, placing and moving objects, containers, removal with the reference check,
// behaviours, tags and locations.
#include "world/world.h"
#include "world/internal.h"
#include "compiler/compiler.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <initializer_list>
#include <vector>


int pending_delete = 0;
LOCATION* LocList = nullptr;
char NoLocation[] = "-";
OBJECT limbo;
long world_deaths_marked = 0;

namespace {

const char kQuote[] = "\"Things fall apart; the centre cannot hold.\"";

const char* nm(const OBJECT* o) { return o && o->name ? o->name : "(unnamed)"; }
unsigned long addr(const void* p) { return (unsigned long)(uintptr_t)p; }

bool on_map(int x, int y) {
    return curmap && curmap->objects && x >= 0 && y >= 0 && x < curmap->width && y < curmap->height;
}

OBJECT** square(int x, int y) { return &curmap->objects[x + ytab[y]]; }

OBJECT* template_of(const OBJECT* obj) {
    if (!obj || !obj->name || !CHlist || CHtot <= 0) return nullptr;
    int i = getnum4char(obj->name);
    return i >= 0 && i < CHtot ? &CHlist[i] : nullptr;
}

bool alive(const OBJECT* o) { return o && (o->flags & IS_ON); }
bool dead(const OBJECT* o) { return o && !(o->flags & IS_ON); }

// Window position of a square, or false when it lies outside the window grids.
bool window_of(int x, int y, int* c, int* r) {
    *c = x - mapx + WINDOW_BORDER;
    *r = y - mapy + WINDOW_BORDER;
    return *c >= 0 && *r >= 0 && *c < largemap.cols() && *r < largemap.rows();
}

// The outermost container of obj (obj itself when it lies loose); null when the parents loop.
OBJECT* outermost(OBJECT* obj) {
    for (long steps = 0; obj && obj->parent; steps++) {
        if (steps > 1000000) return nullptr;
        obj = obj->parent;
    }
    return obj;
}

void put_first(OBJECT** head, OBJECT* obj) {
    OB_ChangingRecord(*head);   // it gets a predecessor
    chain_link_after(head, nullptr, obj);
}

// Into a square's chain: before a shared decoration that ends it, else at the end.
void insert_on_square(OBJECT** head, OBJECT* obj) {
    OBJECT* last = chain_last(head);
    if (last && (last->flags & IS_DECOR))
        LL_Add2(head, obj);
    else
        LL_Add(head, obj);
}

// On the anchor chain: behind the anchor object (the anchor itself heads the chain and is never moved).
bool on_anchor(OBJECT* obj) {
    return curmap && curmap->anchor && obj != curmap->anchor && LL_Query(&curmap->anchor, obj);
}

bool water_from(int x, int y, OBJECT* base, OBJECT* except) {
    if (!TIlist || TItot <= 0 || !curmap->tiles) return false;
    if (!(GetTile(x, y)->flags & IS_WATER)) return false;
    for (OBJECT* o = base; o; o = o->next)
        if (o != except && (o->flags & IS_BOAT)) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- square queries

OBJECT* GetRawObjectBase(int x, int y) {
    if (!on_map(x, y)) return nullptr;
    return *square(x, y);
}

OBJECT* GetObjectBase(int x, int y) {
    if (!on_map(x, y)) return nullptr;
    OBJECT* base = *square(x, y);
    OBJECT* entry = nullptr;
    int c, r;
    if (x >= mapx && x <= mapx + VSW && y >= mapy && y <= mapy + VSH && window_of(x, y, &c, &r)) {
        entry = largemap[c][r];
        if (base && (base->flags & IS_LARGE) && !(base->flags & IS_DECOR) && !entry) base = base->next;
        if (!base)
            base = entry;
        else if ((base->flags & IS_SYSTEM) && entry)
            base = entry;
    }
    for (; base; base = base->next)
        if (base->flags & IS_ON) return base;
    return nullptr;
}

OBJECT* GetObject(int x, int y) {
    OBJECT* base = GetObjectBase(x, y);
    if (!base || !GetRawObjectBase(x, y)) return base;
    OBJECT* found = nullptr;
    OBJECT* o = base;
    for (;;) {
        if (o->flags & IS_ON) found = o;
        if (!o->next) break;
        o = o->next;
    }
    return found;
}

OBJECT* GetRawSolidObject(int x, int y, OBJECT* except) {
    if (!on_map(x, y)) return nullptr;
    for (OBJECT* o = *square(x, y); o; o = o->next) {
        if (o == except) continue;
        if (!(o->flags & IS_SOLID) || !(o->flags & IS_ON) || (o->flags & IS_SYSTEM)) continue;
        if ((o->flags & IS_INVISIBLE) && (o->flags & IS_SHADOW)) continue;
        return o;
    }
    return nullptr;
}

int OB_CheckPos(OBJECT* obj) {
    OBJECT* top = outermost(obj);
    if (!top || !on_map(top->x, top->y)) return 0;
    OBJECT** head = square(top->x, top->y);
    return *head && LL_Query(head, top) ? 1 : 0;
}

// ---------------------------------------------------------------- placement and movement

void ForceDropObject(int x, int y, OBJECT* obj) {
    if (!obj || !on_map(x, y)) return;
    OB_ChangingRecord(obj);
    obj->x = x;
    obj->y = y;
    if (OBJECT* t = template_of(obj)) obj->flags = (obj->flags & ~IS_FIXED) | (t->flags & IS_FIXED);
    obj->parent = nullptr;
    OBJECT** head = square(x, y);
    OBJECT* last = chain_last(head);
    if (last && (last->flags & IS_DECOR)) {
        if (obj->flags & IS_DECOR) {
            Bug("Can't have two decor objects on one square at %d,%d\n", x, y);
            return;
        }
        LL_Add2(head, obj);
    } else {
        LL_Add(head, obj);
    }
    window_update();
}

int MoveToMap(int x, int y, OBJECT* obj) {
    // A square off the map would leave the object in no chain at all: it stays where it is.
    if (!obj || !on_map(x, y) || !on_anchor(obj)) return 0;
    LL_Remove(&curmap->anchor, obj);
    ForceDropObject(x, y, obj);
    obj->parent = nullptr;
    return 1;
}

void OB_Locate(OBJECT* obj) {
    ilog_quiet("Looking for object %s\n", obj ? nm(obj) : "(null)");
    if (!obj) {
        ilog_quiet("Object is Null\n");
        return;
    }
    if (obj->flags & IS_DECOR) {
        ilog_quiet("Object is Decorative\n");
        return;
    }
    if (obj->parent) {
        ilog_quiet("Object is inside %s (%lx)\n", nm(obj->parent), addr(obj->parent));
        return;
    }
    ilog_quiet("Object has no parent\n");
    if (on_map(obj->x, obj->y) && *square(obj->x, obj->y) && LL_Query(square(obj->x, obj->y), obj)) {
        ilog_quiet("Object is where it should be (%d,%d)\n", obj->x, obj->y);
        return;
    }
    if (on_anchor(obj)) {
        ilog_quiet("Object is in the LLB\n");
        return;
    }
    for (OBJECT* o = limbo.pocket; o; o = o->next)
        if (o == obj) {
            ilog_quiet("Object is in limbo\n");
            return;
        }
    for (OBJECT* o = limbo.next; o; o = o->next)
        if (o == obj) {
            ilog_quiet("Object is in limbo\n");
            return;
        }
    ilog_quiet("Object could not be found\n");
    ilog_quiet("obj %s (%lx) at %d,%d (id %d iid %d), next=%lx, flags=%x\n", nm(obj), addr(obj), obj->x,
               obj->y, obj->save_id, obj->reserved, addr(obj->next), obj->flags);
}

void TransferObject(OBJECT* obj, int x, int y) {
    if (!obj || (obj->flags & IS_DECOR)) return;
    if (!(obj->flags & IS_ON)) Bug("TransferObject: FYI, %s (%lx) is Dead\n", nm(obj), addr(obj));
    if (!on_map(x, y)) return;
    if (x == obj->x && y == obj->y) return;
    OB_ChangingRecord(obj);

    bool freed = false;
    bool loose = false;
    if (obj->parent) {
        OBJECT* c = obj->parent;
        if (!alive(c))
            Bug("ForceFromPocket: Container is Dead!!!\n");
        else if (LL_Query(&c->pocket, obj)) {
            LL_Remove(&c->pocket, obj);
            ForceDropObject(0, 0, obj);
            freed = true;
        }
        loose = !freed;
    } else if (!OB_CheckPos(obj)) {
        loose = true;
    }
    if (loose) {
        if (on_anchor(obj)) {
            LL_Remove(&curmap->anchor, obj);
            ForceDropObject(0, 0, obj);
            obj->parent = nullptr;
        } else {
            OB_Locate(obj);
            char msg[160];
            snprintf(msg, sizeof msg, "move_object(%s,%d,%d) Object moved without using move_object", nm(obj), x, y);
            vash_panic(msg, kQuote);
        }
    }
    if (x == obj->x && y == obj->y) return;

    int ox = obj->x, oy = obj->y;
    OBJECT* oldbase = GetObjectBase(ox, oy);
    OBJECT* newbase = GetObjectBase(x, y);

    bool was_water = water_from(ox, oy, oldbase, obj);
    LL_Remove(square(ox, oy), obj);
    obj->x = x;
    obj->y = y;
    UpdatePocketCoords(obj, x, y);
    obj->flags |= DID_STEPUPDATE;
    insert_on_square(square(x, y), obj);
    window_update();

    bool is_water = water_from(x, y, newbase, nullptr);
    if (was_water && !is_water) {
        if (obj->flags & IS_SHADOW) {
            OBJECT* t = template_of(obj);
            obj->flags = (obj->flags & ~IS_SHADOW) | (t ? (t->flags & IS_SHADOW) : 0);
        }
    } else if (!was_water && is_water && !(obj->flags & IS_SPIKEPROOF)) {
        if (!(obj->flags & IS_BOAT)) obj->flags |= IS_SHADOW;
        current_object = obj;
        CallVMnum(Sysfunc_splash);
    }
}

void TakeObject(int x, int y, OBJECT* container) {
    if (!container) return;
    if (!on_map(x, y)) {
        char msg[120];
        snprintf(msg, sizeof msg, "TakeObject(%d,%d) Attempted to get outside map boundary", x, y);
        vash_panic(msg, kQuote);
    }
    OBJECT* top = GetObject(x, y);
    if (!top) return;
    // Nothing goes into itself or into something it contains.
    for (OBJECT* c = container; c; c = c->parent) {
        if (c == top) {
            Bug("Object '%s' tried to vanish up it's own arse\n", nm(top));
            return;
        }
    }
    // The top object may be a large object standing on another square.
    OBJECT** head = square(x, y);
    if (!LL_Query(head, top)) {
        head = on_map(top->x, top->y) ? square(top->x, top->y) : nullptr;
        if (!head || !*head || !LL_Query(head, top)) {
            OB_Locate(top);
            return;
        }
    }
    LL_Remove(head, top);
    OB_ChangingRecord(top);
    put_first(&container->pocket, top);
    top->flags |= IS_FIXED;
    top->parent = container;
    window_update();
}

void TransferToPocket(OBJECT* obj, OBJECT* container) {
    if (!obj || !container) return;
    if (obj->flags & IS_DECOR) {
        Bug("Attempted to move decorative to pocket\n");
        return;
    }
    // Refuse to put an object into itself or into something it contains: the pair would leave the
    // world as a loop.
    for (OBJECT* c = container; c; c = c->parent) {
        if (c == obj) {
            Bug("Object '%s' tried to vanish up it's own arse\n", nm(obj));
            return;
        }
    }
    OB_ChangingRecord(obj);
    if (obj->parent) {
        LL_Remove(&obj->parent->pocket, obj);
        put_first(&container->pocket, obj);
        obj->parent = container;
        return;
    }
    if (on_anchor(obj)) {
        LL_Remove(&curmap->anchor, obj);
        obj->parent = container;
        put_first(&container->pocket, obj);
        return;
    }
    if (on_map(obj->x, obj->y) && *square(obj->x, obj->y) && LL_Query(square(obj->x, obj->y), obj)) {
        // Straight from its own square into the pocket, keeping x and y.
        LL_Remove(square(obj->x, obj->y), obj);
        put_first(&container->pocket, obj);
        obj->flags |= IS_FIXED;
        obj->parent = container;
        window_update();
        return;
    }
    OB_Locate(obj);
    Bug("TransferToPocket: %s is in no chain\n", nm(obj));
}

void MoveToPocket(OBJECT* obj, OBJECT* container) {
    if (!obj || !container) {
        Bug("MoveToPocket(%lx,%lx) attempted\n", addr(obj), addr(container));
        return;
    }
    if (!(container->flags & IS_ON)) return;
    if (obj == container) {
        Bug("Object '%s' tried to vanish up it's own arse\n", nm(obj));
        return;
    }
    TransferToPocket(obj, container);
}

int ForceFromPocket(OBJECT* obj, OBJECT* container, int x, int y) {
    if (!obj || !container || !container->pocket) return 0;
    if (!(container->flags & IS_ON)) {
        Bug("ForceFromPocket: Container is Dead!!!\n");
        return 0;
    }
    if (!on_map(x, y)) return 0;
    if (!LL_Query(&container->pocket, obj)) return 0;
    LL_Remove(&container->pocket, obj);
    ForceDropObject(x, y, obj);
    return 1;
}

void UpdatePocketCoords(OBJECT* obj, int x, int y) {
    if (!obj) return;
    for (OBJECT* p = obj->pocket; p; p = p->next) {
        if (p->x != x || p->y != y) OB_ChangingRecord(p);
        p->x = x;
        p->y = y;
        if (p->pocket) UpdatePocketCoords(p, x, y);
    }
}

// ---------------------------------------------------------------- removal

namespace {

// Asks for the whole record of o.
void prefetch_record(const OBJECT* o) {
    if (!o) return;
    for (size_t line = 0; line < sizeof(OBJECT); line += 64) __builtin_prefetch((const char*)o + line);
}

// Takes obj out of whatever holds it, as DestroyObject does (with the same reports and stops);
// false for a shared decoration, which is never destroyed.
bool unlink_for_destroy(OBJECT* obj) {
    if (!obj) vash_panic("DestroyObject: Attempted to destroy NULL", nullptr);
    if (obj->flags & IS_DECOR) return false;
    OB_ChangingRecord(obj);
    if (obj->user && obj->user->decor_state == 2) ExpandDecor(obj);

    if (!obj->parent && OB_CheckPos(obj)) {
        LL_Remove(square(obj->x, obj->y), obj);
        return true;
    }
    if (obj->parent && (!NoDeps || LL_Query(&obj->parent->pocket, obj))) {
        // (During a bulk deletion the reference check is off; an object still in its container's
        // pocket is taken from there all the same.)
        OBJECT* c = obj->parent;
        obj->parent = nullptr;
        LL_Remove(&c->pocket, obj);
        return true;
    }
    if (on_anchor(obj)) {
        Bug("Removing loose object %s\n", nm(obj));
        LL_Remove(&curmap->anchor, obj);
        return true;
    }
    char detail[256];
    snprintf(detail, sizeof detail, "obj %s (%lx) at %d,%d (id %d iid %d), next=%lx, flags=%x", nm(obj),
             addr(obj), obj->x, obj->y, obj->save_id, obj->reserved, addr(obj->next), obj->flags);
    vash_panic("DestroyObject: Object has no physical existence", detail);
    return false;
}

// An object and its contents at every depth die (as each one's death in LL_Kill would mark it).
void mark_dead_tree(OBJECT* root, std::vector<OBJECT*>& stack) {
    stack.assign(1, root);
    while (!stack.empty()) {
        OBJECT* o = stack.back();
        stack.pop_back();
        OB_ChangingRecord(o);
        o->flags &= ~IS_ON;
        window_object_changed(o);
        ML_Del(&ActiveList, o);
        OBJECT* ahead = chain_ahead(o->pocket, 6);
        for (OBJECT* p = o->pocket; p; p = p->next, ahead = chain_ahead(ahead, 1)) stack.push_back(p);
    }
}

// The roots of a destruction, looked up by address (open addressing: no allocation per root).
class Doomed {
public:
    explicit Doomed(const std::vector<OBJECT*>& roots) {
        size_t size = 16;
        while (size < 2 * roots.size()) size *= 2;
        slots_.assign(size, nullptr);
        for (OBJECT* r : roots) {
            size_t i = at(r);
            while (slots_[i] && slots_[i] != r) i = (i + 1) & (size - 1);
            slots_[i] = r;
        }
    }
    bool has(const OBJECT* o) const {
        if (!o) return false;
        for (size_t i = at(o); slots_[i]; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i] == o) return true;
        return false;
    }

private:
    size_t at(const OBJECT* o) const {
        uint64_t a = (uint64_t)(uintptr_t)o;
        a = (a ^ (a >> 29)) * 0xbf58476d1ce4e5b9ull;
        return (size_t)(a ^ (a >> 32)) & (slots_.size() - 1);
    }
    std::vector<OBJECT*> slots_;
};

void check_refs(OBJECT* obj, const Doomed* doomed);

// Asks for what freeing obj reads besides its record: its list node and the headers of the
// blocks it owns and of the blocks after them.
void prefetch_parts(const OBJECT* o) {
    __builtin_prefetch(o->listnode[0]);
    const struct {
        const void* p;
        size_t size;
    } parts[] = {{o, sizeof(OBJECT)},           {o->personalname, 32},      {o->stats, sizeof(STATS)},
                 {o->maxstats, sizeof(STATS)}, {o->funcs, sizeof(FUNCS)}, {o->wield, sizeof(WIELD)},
                 {o->user, sizeof(USEDATA)},   {o->labels, sizeof(LABELS)}};
    for (const auto& part : parts)
        if (part.p && !OB_SharedRecord(part.p)) {
            __builtin_prefetch((const char*)part.p - 16);
            __builtin_prefetch((const char*)part.p + part.size);
        }
}

// The unlinked roots and their contents are destroyed with one reference check for all of them,
// instead of one for every object freed: all die first (`marked`: they died as they were taken
// out), one pass over MasterList drops every reference to them, then they are freed with the check
// off. What the other objects keep is what the checks one by one would have left them; what the
// dying ones keep does not matter.
void destroy_unlinked(const std::vector<OBJECT*>& roots, void (*progress)(int done, int total), bool marked) {
    int total = (int)roots.size();
    if (NoDeps) {
        for (int i = 0; i < total; i++) {
            FreePockets(roots[i]);
            LL_Kill(roots[i]);
            if (progress) progress(i + 1, total);
        }
        return;
    }
    Doomed doomed(roots);
    if (!marked) {
        std::vector<OBJECT*> stack;
        for (OBJECT* r : roots) mark_dead_tree(r, stack);
    }
    // The roots in the order the walk meets them, which is the order they were made in and mostly
    // their order in memory: freed in that order, each one's neighbours in memory and in the lists
    // are those just freed, still at hand.
    std::vector<OBJECT*> in_order;
    in_order.reserve(roots.size());
    window_hold_begin();
    ListAhead ahead(MasterList);
    for (OBJLIST* n = MasterList; n; n = n->next, ahead.step()) {
        OBJECT* o = n->ptr;
        if (!o) {
            Bug("NULL in masterlist at %lx\n", addr(n));
            continue;
        }
        if (!(o->flags & IS_ON) && doomed.has(outermost(o))) {
            if (!o->parent && o->listcount[0] == 1) in_order.push_back(o);
            continue;
        }
        check_refs(o, &doomed);
    }
    window_hold_end();
    // (Each root met was met once: when some root was not, they stay in the order given.)
    const std::vector<OBJECT*>& order = in_order.size() == roots.size() ? in_order : roots;
    NoDeps = 1;
    for (int i = 0; i < total; i++) {
        // The records of the objects a few steps on are fetched meanwhile.
        if (i + 8 < total) prefetch_record(order[i + 8]);
        if (i + 4 < total) prefetch_parts(order[i + 4]);
        FreePockets(order[i]);
        LL_Kill(order[i]);
        if (progress) progress(i + 1, total);
    }
    NoDeps = 0;
}

}  // namespace

void DestroyObject(OBJECT* obj) {
    if (unlink_for_destroy(obj)) destroy_unlinked({obj}, nullptr, false);
}

void DestroyObjects(OBJECT* const* objs, int count, void (*progress)(int done, int total)) {
    std::vector<OBJECT*> roots, stack;
    roots.reserve(count > 0 ? count : 0);
    // Each dies as it is taken out, while it is at hand.
    bool mark = !NoDeps;
    for (int i = 0; i < count; i++) {
        if (i + 8 < count) prefetch_record(objs[i + 8]);
        if (unlink_for_destroy(objs[i])) {
            roots.push_back(objs[i]);
            if (mark) mark_dead_tree(objs[i], stack);
        }
    }
    destroy_unlinked(roots, progress, mark);
}

// The deletion walk resumes after the node it last passed; a node freed meanwhile moves that point
// back to the node before it.
static OBJLIST* resume_node = nullptr;
static bool resume_active = false;

void ml_node_removed(OBJLIST* node) {
    if (resume_active && node == resume_node) resume_node = node->prev;
}

void DeletePendingProgress(void (*progress)(int done, int total)) {
    if (!pending_delete) return;
    int total = 0;
    if (progress) {
        ListAhead ahead(MasterList);
        for (OBJLIST* n = MasterList; n; n = n->next, ahead.step())
            if (n->ptr && !(n->ptr->flags & IS_ON)) total++;
    }
    int done = 0;
    OBJLIST* n = MasterList;
    while (n) {
        OBJECT* o = n->ptr;
        // (Nodes further ahead may go with the objects destroyed: only the next two are asked for.)
        if (OBJLIST* a = n->next) {
            prefetch_record(a->ptr);
            __builtin_prefetch(a->next);
        }
        if (!o || (o->flags & IS_ON)) {
            n = n->next;
            continue;
        }
        // Every object before n is alive. Unless the destruction marks other objects dead (which
        // may be anywhere in the list), the walk from the start would pass them all again.
        resume_node = n->prev;
        resume_active = true;
        long deaths = world_deaths_marked;
        DestroyObject(o);
        resume_active = false;
        done++;
        if (progress) progress(done, total);
        if (world_deaths_marked != deaths)
            n = MasterList;
        else
            n = resume_node ? resume_node->next : MasterList;
    }
    pending_delete = 0;
}

// ---------------------------------------------------------------- the reference check

namespace {

// The reference check of one object. Objects about to be freed with their container (their
// outermost container is one of doomed) stay in its pocket.
void check_refs(OBJECT* obj, const Doomed* doomed) {
    if (!obj) return;
    // The watcher hears of an object only when something of it is about to be cleared.
    if (dead(obj->enemy)) {
        OB_ChangingRecord(obj);
        obj->enemy = nullptr;
    }
    if (dead(obj->target)) {
        OB_ChangingRecord(obj);
        obj->target = nullptr;
    }
    if (obj->stats && dead(obj->stats->owner)) OB_StatsToWrite(obj)->owner = nullptr;
    if (obj->schedule) {
        for (int i = 0; i < SCHEDULE_ENTRIES; i++) {
            if (dead(obj->schedule[i].target)) {
                OB_ChangingRecord(obj);
                SCHEDULE& s = OB_ScheduleToWrite(obj)[i];
                s.hour = SCHEDULE_FREE;
                s.target = nullptr;  // a free entry keeps no pointer to an object about to be freed
            }
        }
    }
    if (obj->user) {
        for (int i = 0; i < 8; i++)
            if (dead(obj->user->acttarget[i])) OB_UserToWrite(obj)->acttarget[i] = nullptr;
        if (dead(obj->user->pathgoal)) OB_UserToWrite(obj)->pathgoal = nullptr;
        USEDATA* u = obj->user;
        for (USERLIST* l : {u->list1, u->list2})
            for (; l; l = l->next)
                if (dead(l->obj)) {
                    l->obj = nullptr;
                    l->text = NOTHING;
                }
    }
    OBJECT* c = obj->parent;
    if (dead(c) && doomed && doomed->has(outermost(obj))) return;
    if (dead(c) && LL_Query(&c->pocket, obj)) {
        OB_ChangingRecord(obj);
        LL_Remove(&c->pocket, obj);
        ForceDropObject(0, 0, obj);
        obj->parent = nullptr;
        obj->flags &= ~IS_ON;
        window_object_changed(obj);
        ML_Del(&ActiveList, obj);
        world_deaths_marked++;
    }
}

}  // namespace

void CheckRefs(OBJECT* obj) { check_refs(obj, nullptr); }

void MassCheckDepend() {
    // Objects dropped from dead containers rebuild the window grids once, at the end.
    window_hold_begin();
    ListAhead ahead(MasterList);
    for (OBJLIST* n = MasterList; n; n = n->next, ahead.step()) {
        if (!n->ptr) {
            Bug("NULL in masterlist at %lx\n", addr(n));
            continue;
        }
        CheckRefs(n->ptr);
    }
    window_hold_end();
}

void CheckDepend(OBJECT* obj) {
    if (!obj) return;
    OB_ChangingRecord(obj);
    obj->flags &= ~IS_ON;
    window_object_changed(obj);
    ML_Del(&ActiveList, obj);
    MassCheckDepend();
}

void CheckRefsPtr(OBJECT** pointer) {
    if (!pointer || !*pointer) return;
    if (!((*pointer)->flags & IS_ON)) {
        ilog_quiet("CREV: destroy bad global %s (%lx)\n", nm(*pointer), addr(*pointer));
        *pointer = nullptr;
        return;
    }
    CheckRefs(*pointer);
}

// ---------------------------------------------------------------- behaviour, tags, locations

void ActivityNum(OBJECT* obj, int function, OBJECT* target) {
    if (function < 0) return;
    if (!obj) {
        ilog_quiet("Tried to assign activity %d to NULL\n", function);
        vash_panic("Tried to assign activity to NULL", nullptr);
    }
    if (debug_act) {
        const char* fn = PElist && function < PEtot && PElist[function].name ? PElist[function].name : "?";
        ilog_quiet("%s does %s to %s\n", nm(obj), fn, target ? nm(target) : "Nothing");
    }
    if (obj->stats && (obj->stats->npcflags & IN_BED)) {
        VMREGS save;
        VM_SaveRegs(&save);
        person = current_object = obj;
        CallVMnum(Sysfunc_wakeup);
        VM_RestoreRegs(&save);
    }
    OB_ChangingRecord(obj);
    obj->activity = function;
    obj->target = target;
    if (obj->user && obj->user->vigilante) OB_UserToWrite(obj)->vigilante = 0;
    if (!ML_InList(&ActiveList, obj)) AL_Add(&ActiveList, obj);
}

void SubAction_Wipe(OBJECT* obj) {
    if (!obj || !obj->user) return;
    OB_ChangingRecord(obj);
    if (obj->user->actlist[0] == 0 && !obj->user->acttarget[0]) return;
    USEDATA* u = OB_UserToWrite(obj);
    u->actlist[0] = 0;
    u->acttarget[0] = nullptr;
}

OBJECT* FindTag(int tag, const char* name) {
    for (OBJLIST* n = MasterList; n; n = n->next) {
        OBJECT* o = n->ptr;
        if (!o || o->tag != tag) continue;
        if (name && (!o->name || istricmp(o->name, name))) continue;
        return o;
    }
    return nullptr;
}

void SetLocation(OBJECT* obj, const char* name) {
    if (!obj || !obj->labels) return;
    OB_ChangingRecord(obj);
    char* entry = OB_LocationEntry(name);
    if (obj->labels->location != entry) OB_LabelsToWrite(obj)->location = entry;
}

char* OB_LocationEntry(const char* name) {
    if (!name || !*name || !istricmp(name, "-")) return nullptr;
    // Entries hold the first 31 characters: a longer name matches the entry made from it.
    char key[32];
    strncpy(key, name, 31);
    key[31] = 0;
    LOCATION** tail = &LocList;
    for (LOCATION* l = LocList; l; l = l->next) {
        if (!istricmp(l->name, key)) return l->name;
        tail = &l->next;
    }
    LOCATION* l = (LOCATION*)M_get(1, sizeof(LOCATION));
    memcpy(l->name, key, sizeof key);
    *tail = l;
    return l->name;
}

void GetLocationList(char*** list, int* count) {
    int n = 1;
    for (LOCATION* l = LocList; l; l = l->next) n++;
    char** t = (char**)M_get(n, sizeof(char*));
    t[0] = NoLocation;
    int i = 1;
    for (LOCATION* l = LocList; l; l = l->next) t[i++] = l->name;
    if (list) *list = t;
    if (count) *count = n;
}

void places_reset_for_tests() {
    pending_delete = 0;
    LocList = nullptr;
    world_deaths_marked = 0;
    resume_node = nullptr;
    resume_active = false;
}

void world_reset_for_tests() {
    // Every object of either list once (a list may name one twice), the lists' nodes, the
    // locations, and the map's anchor and grids.
    std::vector<OBJECT*> objects;
    for (OBJLIST* list : {MasterList, ActiveList}) {
        while (list) {
            OBJLIST* next = list->next;
            objects.push_back(list->ptr);
            ML_FreeNode(list);
            list = next;
        }
    }
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    for (OBJECT* o : objects) ob_free_record(o);
    while (LocList) {
        LOCATION* next = LocList->next;
        M_free(LocList);
        LocList = next;
    }
    for (void* grid : {(void*)worldcache.tiles, (void*)worldcache.objects, (void*)worldcache.roof,
                       (void*)worldcache.light, (void*)worldcache.lightst, (void*)worldcache.anchor})
        if (grid) M_free(grid);
    lists_reset_for_tests();
    window_reset_for_tests();
    places_reset_for_tests();
    NoDeps = 0;
    current_object = victim = person = player = nullptr;
    memset(&worldcache, 0, sizeof worldcache);
    curmap = &worldcache;
    for (WindowGrid* g : {&solidmap, &largemap, &decorxmap, &decorymap}) g->resize(WINDOW_SIZE, WINDOW_SIZE);
}

// ---------------------------------------------------------------- maps put aside

namespace {

// The world without a map: no grids, objects or lists, the window grids and caches forgotten (the
// locations and the templates stay).
void empty_world() {
    memset(&worldcache, 0, sizeof worldcache);
    curmap = &worldcache;
    MasterList = ActiveList = nullptr;
    for (LLCACHE& e : list_cache) e.node = nullptr;
    chain_cache_reset();
    limbo.pocket = nullptr;
    limbo.tag = 0;
    mapx = mapy = 0;
    pending_delete = 0;
    resume_node = nullptr;
    resume_active = false;
    current_object = victim = person = player = nullptr;
    for (WindowGrid* g : {&solidmap, &largemap, &decorxmap, &decorymap}) g->clear();
    window_reset_for_tests();
}

}  // namespace

void World_PutAside(WorldAside* aside) {
    aside->map = worldcache;
    aside->master = MasterList;
    aside->active = ActiveList;
    aside->cut = limbo.pocket;
    aside->cut_tag = limbo.tag;
    aside->view_x = mapx;
    aside->view_y = mapy;
    empty_world();
}

void World_TakeBack(WorldAside* aside) {
    empty_world();
    worldcache = aside->map;
    MasterList = aside->master;
    ActiveList = aside->active;
    limbo.pocket = aside->cut;
    limbo.tag = aside->cut_tag;
    mapx = aside->view_x;
    mapy = aside->view_y;
    for (int y = 0; y < YTAB_ROWS; y++) ytab[y] = y < curmap->height ? y * curmap->width : 0;
    *aside = WorldAside();
    gen_largemap();
}

void World_Free() {
    std::vector<OBJECT*> objects;
    for (OBJLIST* list : {MasterList, ActiveList}) {
        while (list) {
            OBJLIST* next = list->next;
            objects.push_back(list->ptr);
            ML_FreeNode(list);
            list = next;
        }
    }
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    for (OBJECT* o : objects) ob_free_record(o);
    for (void* grid : {(void*)worldcache.tiles, (void*)worldcache.objects, (void*)worldcache.roof,
                       (void*)worldcache.light, (void*)worldcache.lightst, (void*)worldcache.anchor})
        if (grid) M_free(grid);
    empty_world();
}
