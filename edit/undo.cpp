// The undo history: steps of recorded changes, their merging, the memory budget, undo and redo,
// the unsaved-changes marker and the feed of the recovery journal (edit/undo.h).
#include "edit/undo.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "edit/edit.h"
#include "media/gui/igui.h"
#include "support/options.h"
#include "support/support.h"
#include "world/world.h"

UN_Feed un_feed = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
int (*un_write_other_link)(int map, int side, int32_t number) = nullptr;

namespace {

struct Link {
    int which;       // 0 north, 1 south, 2 east, 3 west
    int32_t value;   // the other side's number
};

struct Entry {
    OBJECT* obj;
    OBJSTATE st;     // the object's state on the other side of the step
};

// A neighbour link written into another map's file (the link back).
struct OtherLink {
    int map, side;
    int32_t value;   // the other side's number
    int32_t now;     // this side's
};

// A whole grid layer as the other side of the step has it (its raw bytes): a step that changed
// most of one layer keeps this instead of its cells, so that undoing and redoing it cost a pass
// over the grid, never more memory than the grid itself.
struct Grid {
    int layer;
    std::vector<unsigned char> bytes;
};

struct Step {
    std::vector<UN_Cell> cells;
    std::vector<Grid> grids;
    std::vector<Link> links;
    std::vector<Entry> objs;
    std::vector<OtherLink> others;
    bool bag = false;      // the cut-and-paste buffer's tag is recorded
    int bagtag = 0;
    bool map_change = false;  // false: only the cut-and-paste buffer changed
    bool elsewhere = false;   // it changed only other maps' files (the open map is as it was)
    long bytes = 0;
    bool empty() const {
        return cells.empty() && grids.empty() && links.empty() && objs.empty() && others.empty() && !bag;
    }
};

bool recording = false;       // the history watches the world

}  // namespace

// The history of one map: its steps, the open step, and the journal's cursor into it.
struct UN_History {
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
};

namespace {

UN_History* H = new UN_History;   // the history of the open map
// Steps are being passed on the way to the saved state: what they wrote into other maps' files
// stays as it is (the step counts as undone, and redoing it writes the same again).
bool passing = false;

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

// A layer's grid as raw bytes, and their number.
unsigned char* grid_bytes(int layer) {
    switch (layer) {
        case UN_TILES: return (unsigned char*)curmap->tiles;
        case UN_ROOF: return curmap->roof;
        default: return curmap->light;
    }
}
size_t grid_size(int layer) {
    return (size_t)curmap->width * curmap->height * (layer == UN_TILES ? sizeof(uint16_t) : 1);
}

// A step whose cells are all of one layer and more than a third of its squares keeps the layer's
// grid as it was before the step instead (it is then no larger than the cells; the journal too
// takes the whole grid for so many). The grid is the current one with the cells' old values put
// back, the last write first.
void keep_grid(Step& s) {
    if (s.cells.empty() || !curmap || curmap->width <= 0 || curmap->height <= 0) return;
    int layer = s.cells[0].layer;
    for (const UN_Cell& c : s.cells)
        if (c.layer != layer) return;
    long squares = (long)curmap->width * curmap->height;
    if ((long)s.cells.size() <= squares / 3) return;
    Grid g{layer, {}};
    const unsigned char* now = grid_bytes(layer);
    g.bytes.assign(now, now + grid_size(layer));
    if (layer == UN_TILES) {
        uint16_t* before = (uint16_t*)g.bytes.data();
        for (size_t k = s.cells.size(); k-- > 0;) before[s.cells[k].index] = s.cells[k].value;
    } else {
        for (size_t k = s.cells.size(); k-- > 0;) g.bytes[s.cells[k].index] = (unsigned char)s.cells[k].value;
    }
    std::vector<UN_Cell>().swap(s.cells);
    s.grids.push_back(std::move(g));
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
    if (H->dirty_set.insert(obj).second) H->dirty.push_back(obj);
}

void let_go(OBJECT* obj) {
    auto r = H->refs.find(obj);
    if (r == H->refs.end()) return;
    if (--r->second > 0) return;
    H->refs.erase(r);
    if (H->retired.erase(obj)) {
        H->dirty_set.erase(obj);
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
    if (H->retired.count(e.obj)) b += (long)sizeof(OBJECT) + 2048;   // the kept record, roughly
    return b;
}

void count_bytes(Step& s) {
    s.bytes = (long)(s.cells.size() * sizeof(UN_Cell) + s.links.size() * sizeof(Link));
    for (const Grid& g : s.grids) s.bytes += (long)g.bytes.size();
    for (const Entry& e : s.objs) s.bytes += entry_bytes(e);
}

// Feeds the journal what the open step changed since it was last fed.
void feed_open() {
    if (un_feed.cells && H->fed_cells < H->cur_step.cells.size())
        un_feed.cells(H->cur_step.cells.data() + H->fed_cells, (long)(H->cur_step.cells.size() - H->fed_cells));
    H->fed_cells = H->cur_step.cells.size();
    if (H->fed_links < H->cur_step.links.size() && un_feed.neighbours) un_feed.neighbours();
    H->fed_links = H->cur_step.links.size();
    if (H->dirty_bag && un_feed.bagtag) un_feed.bagtag(limbo.tag);
    H->dirty_bag = false;
    if (un_feed.object)
        for (OBJECT* o : H->dirty) un_feed.object(o);
    H->dirty.clear();
    H->dirty_set.clear();
}

// Feeds the journal a whole step as it now stands (after an undo or a redo).
void feed_step(const Step& s) {
    if (un_feed.cells && !s.cells.empty()) un_feed.cells(s.cells.data(), (long)s.cells.size());
    if (un_feed.layer)
        for (const Grid& g : s.grids) un_feed.layer(g.layer);
    if (!s.links.empty() && un_feed.neighbours) un_feed.neighbours();
    if (s.bag && un_feed.bagtag) un_feed.bagtag(limbo.tag);
    if (un_feed.object)
        for (const Entry& e : s.objs) un_feed.object(e.obj);
    if (un_feed.flushed) un_feed.flushed();
}

void trim() {
    long budget = (long)undo_budget_mb * 1024L * 1024L;
    long total = 0;
    for (const Step& s : H->steps) total += s.bytes;
    while (H->steps.size() > 1 && H->pos > 0 && total > budget) {
        total -= H->steps.front().bytes;
        release(H->steps.front());
        H->steps.pop_front();
        H->pos--;
        H->dropped++;
    }
}

// A new step ends the steps that were undone.
void push_step(Step s) {
    long long here = H->dropped + (long long)H->pos;
    while (H->steps.size() > H->pos) {
        release(H->steps.back());
        H->steps.pop_back();
    }
    if (H->saved_at > here) H->saved_at = -1;
    count_bytes(s);
    H->steps.push_back(std::move(s));
    H->pos++;
    trim();
}

void commit_open() {
    if (!H->is_open) return;
    // Whatever the journal has not heard of yet belongs to this step: tell it before another
    // step starts writing the same cells or objects.
    for (const Entry& e : H->cur_step.objs) mark_dirty(e.obj);
    feed_open();
    if (un_feed.flushed) un_feed.flushed();

    Step s;
    s.cells.swap(H->cur_step.cells);
    s.links.swap(H->cur_step.links);
    s.bag = H->cur_step.bag;
    s.bagtag = H->cur_step.bagtag;
    s.map_change = !s.cells.empty() || !s.links.empty();
    for (Entry& e : H->cur_step.objs) {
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
    H->cur_step = Step();
    H->open_index.clear();
    H->is_open = false;
    H->open_stroke = 0;
    H->boundary = false;
    H->fed_cells = H->fed_links = 0;
    if (s.empty()) return;

    keep_grid(s);
    push_step(std::move(s));
}

// The step that a change joins: a stroke that was left open ends when another action changes
// something.
void open_for_change() {
    if (H->is_open && H->boundary) commit_open();
    H->boundary = false;
    if (!H->is_open) {
        H->is_open = true;
        H->open_stroke = H->declared;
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
    static const unsigned kLayerChange[3] = {MC_TILES, MC_ROOF, MC_LIGHTS};
    for (Grid& g : s.grids) {
        // (The map is the one the step was made on: the grid has the size kept.)
        if (g.bytes.size() != grid_size(g.layer)) continue;
        std::swap_ranges(g.bytes.begin(), g.bytes.end(), grid_bytes(g.layer));
        DOC_ChangedAll(kLayerChange[g.layer < 3 ? g.layer : 0]);
    }
    long m = (long)s.links.size();
    for (long k = 0; k < m; k++) {
        Link& l = s.links[backwards ? m - 1 - k : k];
        int32_t cur = *link_slot(l.which);
        *link_slot(l.which) = l.value;
        l.value = cur;
        DOC_ChangedAll(MC_LINKS);
    }
    for (OtherLink& o : s.others) {
        if (un_write_other_link && !passing) un_write_other_link(o.map, o.side, o.value);
        std::swap(o.value, o.now);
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
                H->retired.erase(objs[i]);
            else
                H->retired.insert(objs[i]);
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
        if (!H->is_open || H->boundary || !H->cur_step.bag) {
            open_for_change();
            if (!H->cur_step.bag) {
                H->cur_step.bag = true;
                H->cur_step.bagtag = limbo.tag;
            }
        }
        H->dirty_bag = true;
        return;
    }
    if (!H->is_open || H->boundary || !H->open_index.count(obj)) {
        open_for_change();
        if (!H->open_index.count(obj)) {
            Entry e;
            e.obj = obj;
            OB_Capture(obj, &e.st);
            H->open_index[obj] = H->cur_step.objs.size();
            H->cur_step.objs.push_back(e);
            H->refs[obj]++;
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
    H->open_index[obj] = H->cur_step.objs.size();
    H->cur_step.objs.push_back(e);
    H->refs[obj]++;
    mark_dirty(obj);
}

int watch_keep(OBJECT* obj) {
    if (!recording) return 0;
    H->retired.insert(obj);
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
    if (H->forced_unsaved) return true;
    if (H->is_open) {
        if (!H->cur_step.cells.empty() || !H->cur_step.links.empty()) return true;
        for (const Entry& e : H->cur_step.objs)
            if (on_map(e.st) || now_on_map(e.obj)) return true;
    }
    long long here = H->dropped + (long long)H->pos;
    if (H->saved_at < H->dropped) return true;
    long long a = H->saved_at < here ? H->saved_at : here, b = H->saved_at < here ? here : H->saved_at;
    for (long long k = a; k < b; k++)
        if (H->steps[(size_t)(k - H->dropped)].map_change && !H->steps[(size_t)(k - H->dropped)].elsewhere) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the change functions

void UN_Cell_(int layer, uint32_t index, int value) {
    if (!recording) return;
    int cur = grid_get(layer, index);
    if (layer == UN_TILES ? (uint16_t)value == cur : (unsigned char)value == cur) return;
    open_for_change();
    H->cur_step.cells.push_back(UN_Cell{index, (uint16_t)cur, (uint8_t)layer});
}

void UN_SetNeighbour(int32_t* which, int32_t number) {
    if (*which == number) return;
    if (recording) {
        int w = which == &curmap->north ? 0 : which == &curmap->south ? 1 : which == &curmap->east ? 2 : 3;
        open_for_change();
        H->cur_step.links.push_back(Link{w, *which});
    }
    *which = number;
}

// ---------------------------------------------------------------- steps

void UN_Stroke(int kind) {
    if (H->is_open && H->boundary) {
        if (H->open_stroke == kind)
            H->boundary = false;   // the same stroke goes on
        else
            commit_open();
    }
    H->declared = kind;
}

void UN_Settle() {
    if (H->is_open) {
        if (H->open_stroke && IG_Held())
            H->boundary = true;
        else
            commit_open();
    }
    H->declared = 0;
    UN_Flush();
}

void UN_Commit() { commit_open(); }

void UN_Flush() {
    if (!recording) return;
    if (H->fed_cells == H->cur_step.cells.size() && H->fed_links == H->cur_step.links.size() && H->dirty.empty() && !H->dirty_bag) return;
    feed_open();
    if (un_feed.flushed) un_feed.flushed();
}

int UN_Undo() {
    UN_Commit();
    int done = 0;
    while (H->pos > 0) {
        Step& s = H->steps[H->pos - 1];
        swap_step(s, true);
        feed_step(s);
        H->pos--;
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
    while (H->pos < H->steps.size()) {
        Step& s = H->steps[H->pos];
        if (map_done && s.map_change) break;
        swap_step(s, false);
        feed_step(s);
        H->pos++;
        done = 1;
        if (s.map_change) map_done = true;
    }
    DOC_Notify();
    return done;
}

int UN_CanUndo() { return H->pos > 0 || (H->is_open && !H->cur_step.empty()); }
int UN_CanRedo() { return H->pos < H->steps.size(); }

int UN_Unsaved() { return unsaved_now() ? 1 : 0; }

void UN_Saved() {
    UN_Commit();
    H->saved_at = H->dropped + (long long)H->pos;
    H->forced_unsaved = false;
}

void UN_MarkUnsaved() { H->forced_unsaved = true; }

void UN_Start() {
    UN_Stop();
    recording = true;
    world_watch = WorldWatch{watch_change, watch_born, watch_keep};
}

void UN_Stop() {
    recording = false;
    world_watch = WorldWatch{nullptr, nullptr, nullptr};
    for (Entry& e : H->cur_step.objs) OB_StateFree(&e.st);
    H->cur_step = Step();
    H->open_index.clear();
    H->is_open = false;
    H->boundary = false;
    H->open_stroke = H->declared = 0;
    while (!H->steps.empty()) {
        release(H->steps.back());
        H->steps.pop_back();
    }
    // Whatever is still kept belongs to no step any more.
    for (OBJECT* o : H->retired) OB_Free(o);
    H->retired.clear();
    H->refs.clear();
    H->pos = 0;
    H->dropped = 0;
    H->saved_at = 0;
    H->forced_unsaved = false;
    H->fed_cells = H->fed_links = 0;
    H->dirty.clear();
    H->dirty_set.clear();
    H->dirty_bag = false;
}

long UN_Bytes() {
    long total = 0;
    for (const Step& s : H->steps) total += s.bytes;
    return total;
}
int UN_UndoCount() { return (int)H->pos; }
int UN_RedoCount() { return (int)(H->steps.size() - H->pos); }

void UN_OtherMapLink(int map, int side, int32_t before, int32_t after) {
    UN_Commit();
    Step s;
    s.others.push_back(OtherLink{map, side, before, after});
    s.map_change = true;
    s.elsewhere = true;
    push_step(std::move(s));
}

// ---------------------------------------------------------------- a history per map

UN_History* UN_PutAside() {
    UN_Commit();
    UN_Flush();
    UN_History* h = H;
    H = new UN_History;
    recording = false;
    world_watch = WorldWatch{nullptr, nullptr, nullptr};
    return h;
}

void UN_TakeBack(UN_History* h) {
    if (!h) return;
    UN_Stop();
    delete H;
    H = h;
    recording = true;
    world_watch = WorldWatch{watch_change, watch_born, watch_keep};
}

void UN_Free(UN_History* h) {
    if (!h || h == H) return;
    UN_History* was = H;
    bool rec = recording;
    UN_Feed feed = un_feed;
    un_feed = UN_Feed{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    H = h;
    WorldWatch watch = world_watch;
    UN_Stop();
    world_watch = watch;
    H = was;
    recording = rec;
    un_feed = feed;
    delete h;
}

int UN_GoToSaved() {
    UN_Commit();
    long long target = H->saved_at - H->dropped;
    if (H->forced_unsaved || H->saved_at < H->dropped || target > (long long)H->steps.size()) return 0;
    // (The journal is not told: it begins anew from the files afterwards.)
    UN_Feed feed = un_feed;
    un_feed = UN_Feed{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    passing = true;
    while ((long long)H->pos > target) swap_step(H->steps[--H->pos], true);
    while ((long long)H->pos < target) swap_step(H->steps[H->pos++], false);
    passing = false;
    un_feed = feed;
    DOC_Notify();
    return 1;
}
