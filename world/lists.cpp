// Object chains (LL_), the global object lists (ML_, AL_Add) and the list cache.
#include "world/object.h"
#include "world/world.h"
#include "world/internal.h"
#include "support/support.h"

#include <cstring>

OBJLIST* MasterList = nullptr;
OBJLIST* ActiveList = nullptr;
LLCACHE list_cache[LLCACHE_ENTRIES];

// ---------------------------------------------------------------- chain tail cache and hints
//
// One entry for the anchor chain of the current map and, for the other chains, a table of entries
// chosen by the address of the chain's head (a chain whose entry another chain took is walked once
// and takes it back). An entry is trusted only while its head still starts with the object it saw
// first and its tail still ends the chain.
//
// Every object also remembers where the chain functions put it (chainhead, chainprev, chaingen):
// while its chain generation is current, it names the chain head and the object before it still
// points at it (or, first, the head does), that is where it is. So an object is found, and taken
// out, without a walk from the head whatever its place in a crowded chain. A chain changed by
// hand, which the hints know nothing of, is followed by chain_cache_reset(), which makes every
// hint stale.

namespace {

struct ChainCache {
    OBJECT** head;   // address of the chain's head pointer, null when unused
    OBJECT* first;   // *head when the entry was last updated
    OBJECT* tail;    // the last object of the chain
};

constexpr int kChainEntries = 4096;  // [0] the anchor chain, the others by head address
ChainCache chaincache[kChainEntries];
uint32_t hint_generation = 1;

ChainCache* entry_of(OBJECT** head) {
    if (curmap && head == &curmap->anchor) return &chaincache[0];
    uintptr_t a = (uintptr_t)head / sizeof(OBJECT*);
    return &chaincache[1 + (a ^ (a >> 12)) % (kChainEntries - 1)];
}

ChainCache* cache_for(OBJECT** head) {
    ChainCache& c = *entry_of(head);
    if (c.head != head) return nullptr;
    // (A chain emptied down to its head by hand has a head without successor.)
    if (!*head || c.first != *head || !c.tail || c.tail->next || (c.tail != *head && !(*head)->next)) {
        c = ChainCache{};
        return nullptr;
    }
    return &c;
}

void fill(OBJECT** head, OBJECT* tail) { *entry_of(head) = ChainCache{head, *head, tail}; }

void set_hint(OBJECT* o, OBJECT** head, OBJECT* prev) {
    o->chaingen = hint_generation;
    o->chainhead = head;
    o->chainprev = prev;
}

void clear_hint(OBJECT* o) {
    o->chaingen = 0;
    o->chainhead = nullptr;
    o->chainprev = nullptr;
}

bool hint_holds(OBJECT** head, const OBJECT* o) {
    if (o->chaingen != hint_generation || o->chainhead != head) return false;
    return o->chainprev ? o->chainprev->next == o : *head == o;
}

const char* objname(OBJECT* obj) { return obj && obj->name ? obj->name : "(unnamed)"; }

}  // namespace

bool chain_hint_holds(OBJECT** head, const OBJECT* obj) { return hint_holds(head, obj); }

bool chain_find(OBJECT** head, OBJECT* obj, OBJECT** prev) {
    if (hint_holds(head, obj)) {
        *prev = obj->chainprev;
        return true;
    }
    // Walked from the head: every object passed learns its place.
    OBJECT* before = nullptr;
    for (OBJECT* o = *head; o; before = o, o = o->next) {
        set_hint(o, head, before);
        if (o == obj) {
            *prev = before;
            return true;
        }
    }
    return false;
}

void chain_link_after(OBJECT** head, OBJECT* prev, OBJECT* obj) {
    ChainCache* c = cache_for(head);
    OBJECT* next = prev ? prev->next : *head;
    obj->next = next;
    if (prev)
        prev->next = obj;
    else
        *head = obj;
    set_hint(obj, head, prev);
    if (next) set_hint(next, head, obj);
    if (c) {
        c->first = *head;
        if (!next) c->tail = obj;
    } else if (!next) {
        fill(head, obj);
    }
    window_linked(head, obj);
}

bool chain_unlink(OBJECT** head, OBJECT* obj) {
    ChainCache* c = cache_for(head);
    OBJECT* prev = nullptr;
    if (!chain_find(head, obj, &prev)) return false;
    OBJECT* next = obj->next;
    if (prev)
        prev->next = next;
    else
        *head = next;
    if (next) set_hint(next, head, prev);
    obj->next = nullptr;
    clear_hint(obj);
    if (c) {
        if (!*head)
            *c = ChainCache{};
        else {
            c->first = *head;
            if (c->tail == obj) c->tail = prev;
        }
    }
    window_unlinked(head, obj, prev);
    return true;
}

OBJECT* chain_last(OBJECT** head) {
    if (!*head) return nullptr;
    if (ChainCache* c = cache_for(head)) return c->tail;
    OBJECT* before = nullptr;
    OBJECT* last = *head;
    set_hint(last, head, nullptr);
    while (last->next) {
        before = last;
        last = last->next;
        set_hint(last, head, before);
    }
    fill(head, last);
    return last;
}

OBJECT* chain_ahead(OBJECT* from, int steps) {
    for (int i = 0; i < steps && from; i++) {
        from = from->next;
        if (from)
            for (size_t line = 0; line < sizeof(OBJECT); line += 64) __builtin_prefetch((const char*)from + line);
    }
    return from;
}

void chain_cache_reset() {
    memset(chaincache, 0, sizeof chaincache);   // every entry unused
    if (++hint_generation == 0) hint_generation = 1;
}

void LL_Add(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Add: Attempted to add object to NULL", objname(obj));
    if (!obj) vash_panic("LL_Add: Attempted to add NULL object to list", nullptr);
    OB_ChangingRecord(obj);
    window_chain_changed(head);
    obj->next = nullptr;
    chain_link_after(head, chain_last(head), obj);
}

void LL_Add2(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Add2: Attempted to add object to NULL", objname(obj));
    if (!obj) vash_panic("LL_Add2: Attempted to add NULL object to list", nullptr);
    OB_ChangingRecord(obj);
    OBJECT* last = chain_last(head);
    // The object it goes in front of gets another predecessor.
    if (last) OB_ChangingRecord(last);
    window_chain_changed(head);
    if (!last) {
        // Into an empty chain as it is (its next must already be null).
        OBJECT* next = obj->next;
        chain_link_after(head, nullptr, obj);
        obj->next = next;
        return;
    }
    OBJECT* before = nullptr;
    chain_find(head, last, &before);
    chain_link_after(head, before, obj);
}

void LL_Remove(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Remove: Attempted to remove object from NULL", objname(obj));
    if (!obj) vash_panic("LL_Remove: Attempted to remove NULL object from list", nullptr);
    OB_ChangingRecord(obj);
    OB_ChangingRecord(obj->next);   // it gets another predecessor
    window_chain_changed(head);
    OBJECT* prev = nullptr;
    if (!chain_find(head, obj, &prev)) vash_panic("LL_Remove: Could not find object in the list", objname(obj));
    chain_unlink(head, obj);
    // The object must be gone from the chain now.
    if ((prev && prev->next == obj) || *head == obj)
        vash_panic("LL_Remove: Whoops!  You really messed that up Pim!", objname(obj));
}

int LL_Query(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Query: Attempted to query NULL list", nullptr);
    if (!obj) vash_panic("LL_Query: Attempted to query NULL object in list", nullptr);
    ChainCache* c = cache_for(head);
    if (c && c->tail == obj) return 1;
    OBJECT* prev;
    return chain_find(head, obj, &prev) ? 1 : 0;
}

// ---------------------------------------------------------------- list cache

int LLcache_register(OBJLIST** list) {
    for (int i = 0; i < LLCACHE_ENTRIES; i++) {
        if (!list_cache[i].list) {
            list_cache[i].list = list;
            list_cache[i].node = nullptr;
            return i;
        }
    }
    Bug("LLcache_register: Failed - Too many caches.\n");
    return -1;
}

static LLCACHE* cache_entry(OBJLIST** list) {
    for (auto& e : list_cache)
        if (e.list == list) return &e;
    return nullptr;
}

OBJLIST* LLcache_get(OBJLIST** list) {
    LLCACHE* e = cache_entry(list);
    return e ? e->node : nullptr;
}

void LLcache_update(OBJLIST** list, OBJLIST* node) {
    LLCACHE* e = cache_entry(list);
    if (!e) {
        Bug("LLcache_upd: couldn't update %lx : no such cache (%lx)\n", (unsigned long)(uintptr_t)node,
            (unsigned long)(uintptr_t)list);
        return;
    }
    e->node = node;
}

// ---------------------------------------------------------------- OBJLIST lists
//
// The lists' nodes come from blocks of many, handed out in turn: the nodes of objects made one
// after another (as a map is loaded) lie one after another in memory, so that a walk along
// MasterList reads memory in order instead of jumping to wherever each node was allocated. A
// freed node is kept for the next one asked for. (With the address sanitizer, every node is a
// block of its own, so that a node used after it was freed is caught.)

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kNodeBlocks = false;
#else
constexpr bool kNodeBlocks = true;
#endif
constexpr int kNodesPerBlock = 2048;
OBJLIST* spare_nodes = nullptr;   // freed nodes, linked through next
OBJLIST* block_next = nullptr;    // the next node of the current block never handed out
OBJLIST* block_end = nullptr;

}  // namespace

OBJLIST* ML_NewNode() {
    if (!kNodeBlocks) return (OBJLIST*)M_get_one(sizeof(OBJLIST));
    if (OBJLIST* node = spare_nodes) {
        spare_nodes = node->next;
        *node = OBJLIST{};
        return node;
    }
    if (block_next == block_end) {
        block_next = (OBJLIST*)M_get_one((long)kNodesPerBlock * (long)sizeof(OBJLIST));
        block_end = block_next + kNodesPerBlock;
    }
    return block_next++;   // (zeroed with its block)
}

void ML_FreeNode(OBJLIST* node) {
    if (!node) return;
    if (!kNodeBlocks) {
        M_free(node);
        return;
    }
    *node = OBJLIST{nullptr, spare_nodes, nullptr};
    spare_nodes = node;
}

ListAhead::ListAhead(OBJLIST* from) : at(from) {
    for (int i = 0; i < 8 && at; i++) {
        __builtin_prefetch(at->next);
        at = at->next;
    }
}

void ListAhead::step() {
    if (!at) return;
    if (const char* o = (const char*)at->ptr)
        for (size_t line = 0; line < sizeof(OBJECT); line += 64) __builtin_prefetch(o + line);
    at = at->next;
    if (at) __builtin_prefetch(at->next);
}

// Which of the object's back-links serves this list: 0 MasterList, 1 ActiveList, -1 none.
static int backlink(OBJLIST** list) {
    if (list == &MasterList) return 0;
    if (list == &ActiveList) return 1;
    return -1;
}

void ML_Add(OBJLIST** list, OBJECT* obj) {
    if (!obj) vash_panic("ML_Add: Tried to add NULL to list\n", nullptr);
    OB_ChangingRecord(obj);
    OBJLIST* node = ML_NewNode();
    node->ptr = obj;
    if (!*list) {
        *list = node;
    } else {
        LLCACHE* e = cache_entry(list);
        OBJLIST* last = e ? e->node : nullptr;
        if (last && last->next) {
            Bug("Cache Expired\n");
            e->node = nullptr;
            last = nullptr;
        }
        if (!last) {
            last = *list;
            while (last->next) last = last->next;
        }
        last->next = node;
        node->prev = last;
    }
    if (cache_entry(list)) LLcache_update(list, node);
    int b = backlink(list);
    if (b >= 0) {
        if (obj->listcount[b]++ == 0) obj->listnode[b] = node;
    }
}

void ML_InsertAfter(OBJLIST** list, OBJECT* prev, OBJECT* obj) {
    int b = backlink(list);
    OBJLIST* after = prev && b >= 0 ? prev->listnode[b] : nullptr;
    if (prev && !after)
        for (OBJLIST* n = *list; n; n = n->next)
            if (n->ptr == prev) after = n;
    if (prev && !after) {
        ML_Add(list, obj);
        return;
    }
    OBJLIST* node = ML_NewNode();
    node->ptr = obj;
    if (after) {
        node->prev = after;
        node->next = after->next;
        if (after->next) after->next->prev = node;
        after->next = node;
    } else {
        node->next = *list;
        if (*list) (*list)->prev = node;
        *list = node;
    }
    if (!node->next && cache_entry(list)) LLcache_update(list, node);
    if (b >= 0 && obj->listcount[b]++ == 0) obj->listnode[b] = node;
}

static void unlink_node(OBJLIST** list, OBJLIST* node) {
    // The cached last node stays known: it becomes the one before it.
    LLCACHE* e = cache_entry(list);
    if (e && e->node == node) e->node = node->prev;
    if (node->prev)
        node->prev->next = node->next;
    else
        *list = node->next;
    if (node->next) node->next->prev = node->prev;
    ml_node_removed(node);
    ML_FreeNode(node);
}

void ML_Del(OBJLIST** list, OBJECT* obj) {
    if (!obj) vash_panic("ML_Del: Attempted to remove NULL object from list", nullptr);
    int listed = backlink(list) < 0 || obj->listcount[backlink(list)] > 0;
    if (listed) OB_ChangingRecord(obj);
    int b = backlink(list);
    if (b >= 0) {
        if (obj->listcount[b] <= 0) return;
        OBJLIST* node = obj->listnode[b];
        if (obj->listcount[b] > 1) {
            // Duplicates: the first node in list order goes; the next one becomes the back-link.
            for (OBJLIST* n = *list; n; n = n->next)
                if (n->ptr == obj) {
                    node = n;
                    break;
                }
            OBJLIST* second = node->next;
            while (second && second->ptr != obj) second = second->next;
            obj->listnode[b] = second;
        } else {
            obj->listnode[b] = nullptr;
        }
        obj->listcount[b]--;
        if (node->next) OB_ChangingRecord(node->next->ptr);   // it gets another predecessor
        unlink_node(list, node);
        return;
    }
    for (OBJLIST* n = *list; n; n = n->next) {
        if (n->ptr == obj) {
            unlink_node(list, n);
            return;
        }
    }
}

int ML_InList(OBJLIST** list, OBJECT* obj) {
    if (!obj) {
        Bug("ML_Check for NULL");
        return 0;
    }
    int b = backlink(list);
    if (b >= 0) return obj->listcount[b] > 0;
    for (OBJLIST* n = *list; n; n = n->next)
        if (n->ptr == obj) return 1;
    return 0;
}

void AL_Add(OBJLIST** list, OBJECT* obj) {
    if (!obj) return;
    bool behaves = obj->activity > 0 || (obj->flags & IS_TRIGGER);
    if (obj->stats) behaves = behaves || (obj->stats->npcflags & IS_BIOLOGICAL) || obj->stats->radius > 0;
    if (behaves) ML_Add(list, obj);
}

void lists_reset_for_tests() {
    MasterList = nullptr;
    ActiveList = nullptr;
    memset(list_cache, 0, sizeof list_cache);
    chain_cache_reset();
}
