// The undo history: steps of recorded changes, their merging, the memory budget, undo and redo,
// the unsaved-changes marker and the feed of the recovery journal (edit/undo.h).
#include "edit/undo.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "edit/edit.h"
#include "media/gui/igui.h"
#include "support/options.h"
#include "support/support.h"
#include "world/world.h"

UN_Feed un_feed = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

struct Link {
    int which;       // 0 north, 1 south, 2 east, 3 west
    int32_t value;   // the other side's number
};

struct Entry {
    OBJECT* obj;
    OBJSTATE st;     // the object's state on the other side of the step
};

struct Step {
    std::vector<UN_Cell> cells;
    std::vector<Link> links;
    std::vector<Entry> objs;
    bool bag = false;      // the cut-and-paste buffer's tag is recorded
    int bagtag = 0;
    bool map_change = false;  // false: only the cut-and-paste buffer changed
    long bytes = 0;
    bool empty() const { return cells.empty() && links.empty() && objs.empty() && !bag; }
};

bool recording = false;
std::deque<Step> steps;       // [0, pos) done, [pos, size) undone
size_t pos = 0;
long long dropped = 0;        // steps dropped from the front (absolute numbering)
long long saved_at = 0;       // absolute position of the state the files hold; -1 none
bool forced_unsaved = false;

Step cur_step;
bool is_open = false;
int open_stroke = 0;          // the stroke the open step belongs to (0 none)
bool boundary = false;        // a dispatch step ended while the open stroke stays open
int declared = 0;             // the stroke the current dispatch step declared
std::unordered_map<OBJECT*, size_t> open_index;

std::unordered_map<OBJECT*, int> refs;   // steps (the open one included) that hold each object
std::unordered_set<OBJECT*> retired;     // dead objects kept for the history

// The journal's cursor into the open step.
size_t fed_cells = 0;
size_t fed_links = 0;
std::vector<OBJECT*> dirty;
std::unordered_set<OBJECT*> dirty_set;
bool dirty_bag = false;

int32_t* link_slot(int which) {
    switch (which) {
        case 0: return &curmap->north;
        case 1: return &curmap->south;
        case 2: return &curmap->east;
        default: return &curmap->west;
    }
}

int grid_get(int layer, uint32_t i) {
    switch (layer) {
        case UN_TILES: return curmap->tiles[i];
        case UN_ROOF: return curmap->roof[i];
        default: return curmap->light[i];
    }
}
void grid_set(int layer, uint32_t i, int v) {
    switch (layer) {
        case UN_TILES: curmap->tiles[i] = (uint16_t)v; break;
        case UN_ROOF: curmap->roof[i] = (unsigned char)v; break;
        default: curmap->light[i] = (unsigned char)v; break;
    }
}

// Whether a state puts the object where the save writes it: on a square, or inside something on
// a square.
bool on_map(const OBJSTATE& st) {
    if (!st.exists) return false;
    if (st.place == PLACE_SQUARE) return true;
    if (st.place != PLACE_POCKET) return false;
    OBJECT* c = st.container;
    for (int depth = 0; c && depth < 100000; depth++) {
        if (c == &limbo) return false;
        if (!c->parent) return c->listcount[0] > 0 && !(curmap->anchor && c == curmap->anchor);
        c = c->parent;
    }
    return false;
}

void mark_dirty(OBJECT* obj) {
    if (dirty_set.insert(obj).second) dirty.push_back(obj);
}

void let_go(OBJECT* obj) {
    auto r = refs.find(obj);
    if (r == refs.end()) return;
    if (--r->second > 0) return;
    refs.erase(r);
    if (retired.erase(obj)) {
        dirty_set.erase(obj);
        if (un_feed.forget) un_feed.forget(obj);
        OB_Free(obj);
    }
}

void release(Step& s) {
    for (Entry& e : s.objs) {
        OB_StateFree(&e.st);
        let_go(e.obj);
    }
    s.objs.clear();
}

long entry_bytes(const Entry& e) {
    long b = (long)sizeof(Entry) + OB_StateBytes(&e.st);
    if (retired.count(e.obj)) b += (long)sizeof(OBJECT) + 2048;   // the kept record, roughly
    return b;
}

void count_bytes(Step& s) {
    s.bytes = (long)(s.cells.size() * sizeof(UN_Cell) + s.links.size() * sizeof(Link));
    for (const Entry& e : s.objs) s.bytes += entry_bytes(e);
}

// Feeds the journal what the open step changed since it was last fed.
void feed_open() {
    if (un_feed.cells && fed_cells < cur_step.cells.size())
        un_feed.cells(cur_step.cells.data() + fed_cells, (long)(cur_step.cells.size() - fed_cells));
    fed_cells = cur_step.cells.size();
    if (fed_links < cur_step.links.size() && un_feed.neighbours) un_feed.neighbours();
    fed_links = cur_step.links.size();
    if (dirty_bag && un_feed.bagtag) un_feed.bagtag(limbo.tag);
    dirty_bag = false;
    if (un_feed.object)
        for (OBJECT* o : dirty) un_feed.object(o);
    dirty.clear();
    dirty_set.clear();
}

// Feeds the journal a whole step as it now stands (after an undo or a redo).
void feed_step(const Step& s) {
    if (un_feed.cells && !s.cells.empty()) un_feed.cells(s.cells.data(), (long)s.cells.size());
    if (!s.links.empty() && un_feed.neighbours) un_feed.neighbours();
    if (s.bag && un_feed.bagtag) un_feed.bagtag(limbo.tag);
    if (un_feed.object)
        for (const Entry& e : s.objs) un_feed.object(e.obj);
    if (un_feed.flushed) un_feed.flushed();
}

void trim() {
    long budget = (long)undo_budget_mb * 1024L * 1024L;
    long total = 0;
    for (const Step& s : steps) total += s.bytes;
    while (steps.size() > 1 && pos > 0 && total > budget) {
        total -= steps.front().bytes;
        release(steps.front());
        steps.pop_front();
        pos--;
        dropped++;
    }
}

void commit_open() {
    if (!is_open) return;
    // Whatever the journal has not heard of yet belongs to this step: tell it before another
    // step starts writing the same cells or objects.
    for (const Entry& e : cur_step.objs) mark_dirty(e.obj);
    feed_open();
    if (un_feed.flushed) un_feed.flushed();

    Step s;
    s.cells.swap(cur_step.cells);
    s.links.swap(cur_step.links);
    s.bag = cur_step.bag;
    s.bagtag = cur_step.bagtag;
    s.map_change = !s.cells.empty() || !s.links.empty();
    for (Entry& e : cur_step.objs) {
        OBJSTATE now;
        OB_Capture(e.obj, &now);
        if (OB_SameState(&e.st, &now)) {
            OB_StateFree(&e.st);
            let_go(e.obj);
        } else {
            if (on_map(e.st) || on_map(now)) s.map_change = true;
            s.objs.push_back(e);
        }
        OB_StateFree(&now);
    }
    cur_step = Step();
    open_index.clear();
    is_open = false;
    open_stroke = 0;
    boundary = false;
    fed_cells = fed_links = 0;
    if (s.empty()) return;

    // A new step ends the steps that were undone.
    long long here = dropped + (long long)pos;
    while (steps.size() > pos) {
        release(steps.back());
        steps.pop_back();
    }
    if (saved_at > here) saved_at = -1;
    count_bytes(s);
    steps.push_back(std::move(s));
    pos++;
    trim();
}

// The step that a change joins: a stroke that was left open ends when another action changes
// something.
void open_for_change() {
    if (is_open && boundary) commit_open();
    boundary = false;
    if (!is_open) {
        is_open = true;
        open_stroke = declared;
    }
}

// A cell that undo or redo changed, announced.
void announce_cell(const UN_Cell& c) {
    static const unsigned layers[3] = {MC_TILES, MC_ROOF, MC_LIGHTS};
    int w = curmap->width > 0 ? curmap->width : 1;
    DOC_Changed(layers[c.layer < 3 ? c.layer : 0], (int)(c.index % (uint32_t)w), (int)(c.index / (uint32_t)w));
}

// Swaps a step's recorded values with the current ones: undo walks it backwards, redo forwards.
void swap_step(Step& s, bool backwards) {
    long n = (long)s.cells.size();
    for (long k = 0; k < n; k++) {
        UN_Cell& c = s.cells[backwards ? n - 1 - k : k];
        int cur = grid_get(c.layer, c.index);
        grid_set(c.layer, c.index, c.value);
        c.value = (uint16_t)cur;
        announce_cell(c);
    }
    long m = (long)s.links.size();
    for (long k = 0; k < m; k++) {
        Link& l = s.links[backwards ? m - 1 - k : k];
        int32_t cur = *link_slot(l.which);
        *link_slot(l.which) = l.value;
        l.value = cur;
        DOC_ChangedAll(MC_LINKS);
    }
    if (s.bag) {
        int cur = limbo.tag;
        limbo.tag = s.bagtag;
        s.bagtag = cur;
    }
    if (!s.objs.empty()) {
        size_t k = s.objs.size();
        std::vector<OBJECT*> objs(k);
        std::vector<OBJSTATE> now(k), to(k);
        for (size_t i = 0; i < k; i++) {
            objs[i] = s.objs[i].obj;
            DOC_ObjectChanged(objs[i]);
            OB_Capture(objs[i], &now[i]);
            to[i] = s.objs[i].st;
        }
        OB_Apply(objs.data(), now.data(), to.data(), (int)k);
        for (size_t i = 0; i < k; i++) {
            OB_StateFree(&s.objs[i].st);
            s.objs[i].st = now[i];
            if (to[i].exists)
                retired.erase(objs[i]);
            else
                retired.insert(objs[i]);
        }
        // (to[i] shared the data just freed with the step's old states.)
    }
    count_bytes(s);
}

// ---------------------------------------------------------------- the world's watch

void watch_change(OBJECT* obj) {
    if (!recording) return;
    DOC_ObjectChanged(obj);
    if (obj == &limbo) {
        if (!is_open || boundary || !cur_step.bag) {
            open_for_change();
            if (!cur_step.bag) {
                cur_step.bag = true;
                cur_step.bagtag = limbo.tag;
            }
        }
        dirty_bag = true;
        return;
    }
    if (!is_open || boundary || !open_index.count(obj)) {
        open_for_change();
        if (!open_index.count(obj)) {
            Entry e;
            e.obj = obj;
            OB_Capture(obj, &e.st);
            open_index[obj] = cur_step.objs.size();
            cur_step.objs.push_back(e);
            refs[obj]++;
        }
    }
    mark_dirty(obj);
}

void watch_born(OBJECT* obj) {
    if (!recording) return;
    DOC_ObjectChanged(obj);
    open_for_change();
    Entry e;
    e.obj = obj;
    OB_StateNone(&e.st);
    open_index[obj] = cur_step.objs.size();
    cur_step.objs.push_back(e);
    refs[obj]++;
    mark_dirty(obj);
}

int watch_keep(OBJECT* obj) {
    if (!recording) return 0;
    retired.insert(obj);
    return 1;
}

// Whether an object now lies where the save writes it.
bool now_on_map(OBJECT* obj) {
    if (obj->listcount[0] == 0) return false;
    OBJECT* top = obj;
    for (int depth = 0; top->parent && depth < 100000; depth++) top = top->parent;
    if (top == &limbo) return false;
    return !(curmap->anchor && LL_Query(&curmap->anchor, top));
}

bool unsaved_now() {
    if (forced_unsaved) return true;
    if (is_open) {
        if (!cur_step.cells.empty() || !cur_step.links.empty()) return true;
        for (const Entry& e : cur_step.objs)
            if (on_map(e.st) || now_on_map(e.obj)) return true;
    }
    long long here = dropped + (long long)pos;
    if (saved_at < dropped) return true;
    long long a = saved_at < here ? saved_at : here, b = saved_at < here ? here : saved_at;
    for (long long k = a; k < b; k++)
        if (steps[(size_t)(k - dropped)].map_change) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the change functions

void UN_Cell_(int layer, uint32_t index, int value) {
    if (!recording) return;
    int cur = grid_get(layer, index);
    if (layer == UN_TILES ? (uint16_t)value == cur : (unsigned char)value == cur) return;
    open_for_change();
    cur_step.cells.push_back(UN_Cell{index, (uint16_t)cur, (uint8_t)layer});
}

void UN_SetNeighbour(int32_t* which, int32_t number) {
    if (*which == number) return;
    if (recording) {
        int w = which == &curmap->north ? 0 : which == &curmap->south ? 1 : which == &curmap->east ? 2 : 3;
        open_for_change();
        cur_step.links.push_back(Link{w, *which});
    }
    *which = number;
}

// ---------------------------------------------------------------- steps

void UN_Stroke(int kind) {
    if (is_open && boundary) {
        if (open_stroke == kind)
            boundary = false;   // the same stroke goes on
        else
            commit_open();
    }
    declared = kind;
}

void UN_Settle() {
    if (is_open) {
        if (open_stroke && IG_Held())
            boundary = true;
        else
            commit_open();
    }
    declared = 0;
    UN_Flush();
}

void UN_Commit() { commit_open(); }

void UN_Flush() {
    if (!recording) return;
    if (fed_cells == cur_step.cells.size() && fed_links == cur_step.links.size() && dirty.empty() && !dirty_bag) return;
    feed_open();
    if (un_feed.flushed) un_feed.flushed();
}

int UN_Undo() {
    UN_Commit();
    int done = 0;
    while (pos > 0) {
        Step& s = steps[pos - 1];
        swap_step(s, true);
        feed_step(s);
        pos--;
        done = 1;
        if (s.map_change) break;
    }
    DOC_Notify();
    return done;
}

int UN_Redo() {
    UN_Commit();
    int done = 0;
    bool map_done = false;
    while (pos < steps.size()) {
        Step& s = steps[pos];
        if (map_done && s.map_change) break;
        swap_step(s, false);
        feed_step(s);
        pos++;
        done = 1;
        if (s.map_change) map_done = true;
    }
    DOC_Notify();
    return done;
}

int UN_CanUndo() { return pos > 0 || (is_open && !cur_step.empty()); }
int UN_CanRedo() { return pos < steps.size(); }

int UN_Unsaved() { return unsaved_now() ? 1 : 0; }

void UN_Saved() {
    UN_Commit();
    saved_at = dropped + (long long)pos;
    forced_unsaved = false;
}

void UN_MarkUnsaved() { forced_unsaved = true; }

void UN_Start() {
    UN_Stop();
    recording = true;
    world_watch = WorldWatch{watch_change, watch_born, watch_keep};
}

void UN_Stop() {
    recording = false;
    world_watch = WorldWatch{nullptr, nullptr, nullptr};
    for (Entry& e : cur_step.objs) OB_StateFree(&e.st);
    cur_step = Step();
    open_index.clear();
    is_open = false;
    boundary = false;
    open_stroke = declared = 0;
    while (!steps.empty()) {
        release(steps.back());
        steps.pop_back();
    }
    // Whatever is still kept belongs to no step any more.
    for (OBJECT* o : retired) OB_Free(o);
    retired.clear();
    refs.clear();
    pos = 0;
    dropped = 0;
    saved_at = 0;
    forced_unsaved = false;
    fed_cells = fed_links = 0;
    dirty.clear();
    dirty_set.clear();
    dirty_bag = false;
}

long UN_Bytes() {
    long total = 0;
    for (const Step& s : steps) total += s.bytes;
    return total;
}
int UN_UndoCount() { return (int)pos; }
int UN_RedoCount() { return (int)(steps.size() - pos); }
