// Object chains (LL_), the global object lists (ML_, AL_Add) and the list cache.
#include "world/object.h"
#include "world/world.h"
#include "world/internal.h"
#include "support/support.h"

#include <cstring>

OBJLIST* MasterList = nullptr;
OBJLIST* ActiveList = nullptr;
LLCACHE list_cache[LLCACHE_ENTRIES];

// ---------------------------------------------------------------- chain tail cache
//
// One entry for the anchor chain of the current map and, for the other chains, a table of entries
// chosen by the address of the chain's head (a chain whose entry another chain took is walked once
// and takes it back). An entry is trusted only while its head still starts with the object it saw
// first and its tail still ends the chain; LL_Remove and LL_Add2 keep the entries up to date.

namespace {

struct ChainCache {
    OBJECT** head;   // address of the chain's head pointer, null when unused
    OBJECT* first;   // *head when the entry was last updated
    OBJECT* tail;    // the last object of the chain
    OBJECT* before;  // the object before tail, or null when unknown
};

constexpr int kChainEntries = 4096;  // [0] the anchor chain, the others by head address
ChainCache chaincache[kChainEntries];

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

// The entry to (re)fill for head; the caller overwrites it whole.
ChainCache* cache_slot(OBJECT** head) { return entry_of(head); }

void fill(ChainCache* c, OBJECT** head, OBJECT* first, OBJECT* tail, OBJECT* before) {
    *c = ChainCache{head, first, tail, before};
}

const char* objname(OBJECT* obj) { return obj && obj->name ? obj->name : "(unnamed)"; }

}  // namespace

void chain_cache_reset() { memset(chaincache, 0, sizeof chaincache); }  // every entry unused

void LL_Add(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Add: Attempted to add object to NULL", objname(obj));
    if (!obj) vash_panic("LL_Add: Attempted to add NULL object to list", nullptr);
    OB_Changing(obj);
    window_chain_changed(head);
    obj->next = nullptr;
    ChainCache* c = cache_for(head);
    if (!*head) {
        *head = obj;
        c = cache_slot(head);
        fill(c, head, obj, obj, nullptr);
        return;
    }
    OBJECT* last;
    if (c) {
        last = c->tail;
    } else {
        last = *head;
        while (last->next) last = last->next;
        c = cache_slot(head);
    }
    last->next = obj;
    fill(c, head, *head, obj, last);
}

void LL_Add2(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Add2: Attempted to add object to NULL", objname(obj));
    if (!obj) vash_panic("LL_Add2: Attempted to add NULL object to list", nullptr);
    OB_Changing(obj);
    // The object it goes in front of gets another predecessor.
    if (world_watch.change && *head) OB_Changing(chain_last(head));
    window_chain_changed(head);
    ChainCache* c = cache_for(head);
    if (!*head) {
        *head = obj;  // its next must already be null
        if (!obj->next) fill(cache_slot(head), head, obj, obj, nullptr);
        return;
    }
    OBJECT* first = *head;
    if (!first->next) {
        obj->next = first;
        *head = obj;
        fill(cache_slot(head), head, obj, first, obj);
        return;
    }
    OBJECT* prev = first;
    OBJECT* last = first->next;
    if (c && c->before && c->before->next == c->tail) {
        prev = c->before;
        last = c->tail;
    } else {
        while (last->next) {
            prev = last;
            last = last->next;
        }
    }
    prev->next = obj;
    obj->next = last;
    fill(cache_slot(head), head, *head, last, obj);
}

void LL_Remove(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Remove: Attempted to remove object from NULL", objname(obj));
    if (!obj) vash_panic("LL_Remove: Attempted to remove NULL object from list", nullptr);
    OB_Changing(obj);
    OB_Changing(obj->next);   // it gets another predecessor
    window_chain_changed(head);
    ChainCache* c = cache_for(head);
    // The tail is removed in constant time when the object before it is known.
    if (c && obj == c->tail && c->before && c->before->next == obj) {
        c->before->next = nullptr;
        obj->next = nullptr;
        c->tail = c->before;
        c->before = nullptr;
        return;
    }
    OBJECT* prev = nullptr;
    OBJECT* p = *head;
    while (p && p != obj) {
        prev = p;
        p = p->next;
    }
    if (!p) vash_panic("LL_Remove: Could not find object in the list", objname(obj));
    if (prev)
        prev->next = obj->next;
    else
        *head = obj->next;
    // The object must be gone from the chain now.
    if ((prev && prev->next == obj) || *head == obj)
        vash_panic("LL_Remove: Whoops!  You really messed that up Pim!", objname(obj));
    OBJECT* after = obj->next;
    obj->next = nullptr;
    if (c) {
        c->first = *head;
        if (obj == c->tail) {
            c->tail = prev;
            c->before = nullptr;
            if (!prev) *c = ChainCache{};
        } else if (obj == c->before) {
            c->before = prev;
        }
        (void)after;
    }
}

OBJECT* chain_last(OBJECT** head) {
    if (!*head) return nullptr;
    if (ChainCache* c = cache_for(head)) return c->tail;
    OBJECT* before = nullptr;
    OBJECT* last = *head;
    while (last->next) {
        before = last;
        last = last->next;
    }
    fill(cache_slot(head), head, *head, last, before);
    return last;
}

int LL_Query(OBJECT** head, OBJECT* obj) {
    if (!head) vash_panic("LL_Query: Attempted to query NULL list", nullptr);
    if (!obj) vash_panic("LL_Query: Attempted to query NULL object in list", nullptr);
    ChainCache* c = cache_for(head);
    if (c && c->tail == obj) return 1;
    for (OBJECT* p = *head; p; p = p->next)
        if (p == obj) return 1;
    return 0;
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

// Which of the object's back-links serves this list: 0 MasterList, 1 ActiveList, -1 none.
static int backlink(OBJLIST** list) {
    if (list == &MasterList) return 0;
    if (list == &ActiveList) return 1;
    return -1;
}

void ML_Add(OBJLIST** list, OBJECT* obj) {
    if (!obj) vash_panic("ML_Add: Tried to add NULL to list\n", nullptr);
    OB_Changing(obj);
    OBJLIST* node = (OBJLIST*)M_get_one(sizeof(OBJLIST));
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
    OBJLIST* node = (OBJLIST*)M_get(1, sizeof(OBJLIST));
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
    if (node->prev)
        node->prev->next = node->next;
    else
        *list = node->next;
    if (node->next) node->next->prev = node->prev;
    ml_node_removed(node);
    M_free(node);
}

void ML_Del(OBJLIST** list, OBJECT* obj) {
    if (!obj) vash_panic("ML_Del: Attempted to remove NULL object from list", nullptr);
    int listed = backlink(list) < 0 || obj->listcount[backlink(list)] > 0;
    if (listed) OB_Changing(obj);
    LLCACHE* e = cache_entry(list);
    if (e) e->node = nullptr;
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
        if (node->next) OB_Changing(node->next->ptr);   // it gets another predecessor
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
