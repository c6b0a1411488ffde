// The open map as a document (edit/edit.h): the grid writers, the notice, opening, saving and
// closing the map, and the cut-and-paste container.
#include "edit/edit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <string>
#include <unordered_set>

#include "edit/journal.h"
#include "edit/select.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "support/options.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

OBJECT* cutbag = nullptr;

namespace {

char limbo_name[] = "Cut and Paste buffer";

// Made on first use: a listener may be added while the program's statics are made.
std::vector<MapListener>& listeners() {
    static std::vector<MapListener>* list = new std::vector<MapListener>;
    return *list;
}

// The notice being gathered.
MapChange pending;
bool pending_any = false;
unsigned long changes = 0;
std::unordered_set<OBJECT*> pending_objects;

void grow(int x, int y) {
    if (pending.whole) return;
    if (pending.x0 > pending.x1) {
        pending.x0 = pending.x1 = x;
        pending.y0 = pending.y1 = y;
        return;
    }
    pending.x0 = std::min(pending.x0, x);
    pending.x1 = std::max(pending.x1, x);
    pending.y0 = std::min(pending.y0, y);
    pending.y1 = std::max(pending.y1, y);
}

void clear_pending() {
    pending.layers = 0;
    pending.whole = false;
    pending.x0 = pending.y0 = 0;
    pending.x1 = pending.y1 = -1;
    pending.objects.clear();
    pending_objects.clear();
    pending_any = false;
}

int doc_map = 0;              // the map the document holds (the one whose lock and journal it has)
std::string save_refused;     // why the last save did not even start ("" when it did)
std::string save_notice;      // what the last save set aside of the map saved over

// A map of this run put aside while another one is open.
struct DocAside {
    int number = 0;
    WorldAside world;
    UN_History* history = nullptr;
    JN_State* journal = nullptr;
    uint64_t fingerprint = 0;   // of its files when it was put aside
    int loaded_from = -1;
};
std::map<int, DocAside*> asides;
std::string open_error, other_error;

void free_aside(DocAside* a) {
    if (!a) return;
    UN_Free(a->history);
    JN_Free(a->journal);
    WorldAside now;
    World_PutAside(&now);
    World_TakeBack(&a->world);
    World_Free();
    World_TakeBack(&now);
    delete a;
}

void forget_aside(int number) {
    auto it = asides.find(number);
    if (it == asides.end()) return;
    free_aside(it->second);
    asides.erase(it);
}

// Whenever a frame is shown: the changes so far go to the journal (also while a dialog waits).
void frame_shown() {
    UN_Flush();
    JN_CheckSignal();
}

uint32_t cell(int x, int y) { return (uint32_t)(x + y * curmap->width); }

}  // namespace

// ---------------------------------------------------------------- the grids

int ReadMap(int x, int y) { return curmap->tiles[cell(x, y)]; }
void WriteMap(int x, int y, int tile) {
    uint32_t i = cell(x, y);
    if (curmap->tiles[i] == (uint16_t)tile) return;
    UN_Cell_(UN_TILES, i, tile);
    curmap->tiles[i] = (uint16_t)tile;
    DOC_Changed(MC_TILES, x, y);
}
int ReadRoof(int x, int y) { return curmap->roof[cell(x, y)]; }
void WriteRoof(int x, int y, int roof) {
    uint32_t i = cell(x, y);
    if (curmap->roof[i] == (unsigned char)roof) return;
    UN_Cell_(UN_ROOF, i, roof);
    curmap->roof[i] = (unsigned char)roof;
    DOC_Changed(MC_ROOF, x, y);
}
int ReadLight(int x, int y) { return curmap->light[cell(x, y)]; }
void WriteLight(int x, int y, int light) {
    uint32_t i = cell(x, y);
    if (curmap->light[i] == (unsigned char)light) return;
    UN_Cell_(UN_LIGHT, i, light);
    curmap->light[i] = (unsigned char)light;
    DOC_Changed(MC_LIGHTS, x, y);
}

int DOC_OnMap(int x, int y) {
    return curmap && x >= 0 && y >= 0 && x < curmap->width && y < curmap->height && y < YTAB_ROWS;
}

// ---------------------------------------------------------------- the notice

void DOC_Listen(MapListener listener) {
    std::vector<MapListener>& l = listeners();
    if (listener && std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
}

void DOC_Unlisten(MapListener listener) {
    std::vector<MapListener>& l = listeners();
    l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

void DOC_Changed(unsigned layers, int x, int y) {
    changes++;
    if (!pending_any) clear_pending();
    pending_any = true;
    pending.layers |= layers;
    grow(x, y);
}

void DOC_ChangedAll(unsigned layers) {
    changes++;
    if (!pending_any) clear_pending();
    pending_any = true;
    pending.layers |= layers;
    pending.whole = true;
}

void DOC_ObjectChanged(OBJECT* obj) {
    if (!obj || obj == &limbo) return;
    changes++;
    if (!pending_any) clear_pending();
    pending_any = true;
    pending.layers |= MC_OBJECTS;
    if (pending_objects.insert(obj).second) pending.objects.push_back(obj);
}

unsigned long DOC_Changes() { return changes; }

void DOC_Notify() {
    if (!pending_any) return;
    // A listener may change the map again (or notify): it gets a notice of its own later.
    MapChange change = pending;
    clear_pending();
    if (change.whole) {
        change.x0 = change.y0 = 0;
        change.x1 = curmap ? curmap->width - 1 : -1;
        change.y1 = curmap ? curmap->height - 1 : -1;
    }
    std::vector<MapListener> now = listeners();
    for (MapListener l : now) l(change);
}

// ---------------------------------------------------------------- the document

void DOC_Prepare() {
    limbo.flags |= IS_ON;
    cutbag = &limbo;
    limbo.name = limbo_name;
}

int DOC_Open(int number) {
    SEL_None();  // a selection is of the map it was made on
    doc_map = number;
    int restored = JN_Start(number);
    UN_Start();
    if (restored) {
        UN_MarkUnsaved();
        DOC_ChangedAll(MC_ALL);
    }
    kob_show_hook = frame_shown;
    JN_TakeSignals();
    return restored;
}

void DOC_Close() {
    kob_show_hook = nullptr;
    JN_End();
    // The history lets go of what it kept (the states of undone and deleted objects).
    UN_Stop();
    // (The maps put aside left their journals when they were left.)
    for (auto& a : asides) free_aside(a.second);
    asides.clear();
    MapUnlockAll();
}

void DOC_Step() {
    UN_Settle();
    DOC_Notify();
}

int DOC_Undo() { return UN_Undo(); }

int DOC_Redo() { return UN_Redo(); }

int DOC_Unsaved() { return UN_Unsaved(); }

int DOC_Save(int number) {
    int was = doc_map;
    mapnumber = number;
    save_refused.clear();
    save_notice.clear();
    // Another map's files are written only by the editor that holds its lock, and what another run
    // left in that map's journal is set aside first, never reused.
    bool other = number != was, had = MapHeldHere(number);
    int holder = 0;
    if (other && !MapLock(number, &holder)) {
        save_refused = MapInOtherEditor(number, holder);
        return 0;
    }
    if (other) save_notice = JN_SetAsideOther(number);
    ilog_printf("Saving map %d\n", number);
    UN_Commit();
    if (!SaveMapFiles(number)) {
        if (other && !had) MapUnlock(number);
        return 0;
    }
    UN_Saved();
    JN_Saved(number);
    doc_map = number;
    if (other) {
        MapUnlock(was);
        // What this run kept of the map saved over is out of date: the map is these files now.
        forget_aside(number);
    }
    // The files are in place and the journal is cleared: the log says the save is done.
    ilog_printf("Map %d saved\n", number);
    return 1;
}

const char* DOC_SaveError() { return save_refused.empty() ? MapSaveError() : save_refused.c_str(); }
const char* DOC_SaveNotice() { return save_notice.c_str(); }
int DOC_Map() { return doc_map; }
int DOC_SavePending() { return save_refused.empty() ? MapSavePending() : 0; }

// ---------------------------------------------------------------- other maps

namespace {

// The link back, written into map `map`'s file (and into the map as this run keeps it aside, so
// that its next save keeps the link); its journals made for the files as they are now.
int write_other_link(int map, int side, int32_t value) {
    other_error.clear();
    bool had = MapHeldHere(map);
    int holder = 0;
    if (!MapLock(map, &holder)) {
        other_error = MapInOtherEditor(map, holder);
        return 0;
    }
    uint64_t before = MapFilesFingerprint(map);
    int ok = MapWriteLink(map, side, value);
    if (!ok) {
        other_error = std::string("cannot write the map file of map ") + std::to_string(map) + ": " + strerror(errno);
    } else {
        uint64_t after = MapFilesFingerprint(map);
        JN_Refingerprint(map, before, after);
        auto it = asides.find(map);
        if (it != asides.end() && it->second->fingerprint == before) {
            WORLD& w = it->second->world.map;
            int32_t* slot[4] = {&w.north, &w.south, &w.east, &w.west};
            *slot[side] = value;
            it->second->fingerprint = after;
        }
        ilog_printf("Map %d's %s neighbour is now %d (its map file written)\n", map,
                    side == 0 ? "north" : side == 1 ? "south" : side == 2 ? "east" : "west", (int)value);
    }
    if (!had) MapUnlock(map);
    if (!ok) ilog_printf("The link of map %d was not written: %s\n", map, other_error.c_str());
    return ok;
}

const bool writer_set = (un_write_other_link = write_other_link, true);

}  // namespace

int DOC_OpenMap(int number, const JN_Talk& talk, int (*load)(int number)) {
    open_error.clear();
    if (number == doc_map) return 1;
    bool had = MapHeldHere(number);
    int holder = 0;
    if (!MapLock(number, &holder)) {
        open_error = MapInOtherEditor(number, holder);
        return 0;
    }
    // The open map put aside (the changes so far journaled), then the other one made the world:
    // taken back as this run left it when its files are as they were then, else loaded.
    int unsaved = DOC_Unsaved();
    UN_Flush();
    DOC_Notify();
    DocAside* old = new DocAside;
    old->number = doc_map;
    SEL_None();  // a selection is of the map it was made on
    old->history = UN_PutAside();
    old->loaded_from = MapLoadedFrom();
    World_PutAside(&old->world);
    DocAside* back = nullptr;
    auto found = asides.find(number);
    if (found != asides.end()) {
        if (found->second->fingerprint == MapFilesFingerprint(number)) {
            back = found->second;
            asides.erase(found);
        } else {
            ilog_printf("Map %d's files changed since it was open: it is loaded again\n", number);
            forget_aside(number);
        }
    }
    if (back) {
        World_TakeBack(&back->world);
        MapSetLoadedFrom(back->loaded_from);
    } else if (!load(number)) {
        // Not opened: the map that was open is again, as it was.
        World_Free();
        World_TakeBack(&old->world);
        MapSetLoadedFrom(old->loaded_from);
        UN_TakeBack(old->history);
        delete old;
        if (!had) MapUnlock(number);
        if (open_error.empty()) open_error = "it could not be loaded";
        return 0;
    }

    // The map left: its journal set aside when its changes are not saved, its lock let go.
    JN_Leave(unsaved);
    old->journal = JN_Detach();
    old->fingerprint = MapFilesFingerprint(old->number);
    MapUnlock(old->number);
    forget_aside(old->number);
    asides[old->number] = old;

    // The map opened, with its history and journal.
    int restored = 0;
    if (back) {
        UN_TakeBack(back->history);
        back->history = nullptr;
        std::string own = JN_AsideOf(back->journal);
        bool resumed = false;
        if (!own.empty() && JN_Restorable(number, own.c_str())) {
            struct stat st;
            char when[64] = "?";
            if (stat(own.c_str(), &st) == 0) strftime(when, sizeof when, "%Y-%m-%d at %H:%M:%S", localtime(&st.st_mtime));
            char line1[96], line2[96];
            snprintf(line1, sizeof line1, "Unsaved changes to map %d were found. Restore them?", number);
            snprintf(line2, sizeof line2, "(The last change was made on %s.)", when);
            if (talk.ask(line1, line2) && JN_Resume(back->journal)) {
                back->journal = nullptr;
                resumed = true;
                restored = 1;
            }
        }
        if (!resumed) {
            JN_Free(back->journal);
            back->journal = nullptr;
            if (DOC_Unsaved() && !UN_GoToSaved()) {
                // The history does not reach the files: the map is loaded from them again.
                UN_Stop();
                World_Free();
                if (!load(number)) vash_panic("The map could not be loaded again", makemapname(number, 0, ".map"));
                UN_Start();
            }
            restored = JN_Open(number, talk, own.empty() ? 1 : 0);
            if (restored) {
                // What the journal brought back is not in the history.
                UN_Start();
                UN_MarkUnsaved();
            }
        }
        delete back;
    } else {
        UN_Start();
        restored = JN_Open(number, talk, 1);
        if (restored) UN_MarkUnsaved();
    }
    doc_map = number;
    mapnumber = number;
    DOC_ChangedAll(MC_ALL);
    DOC_Notify();
    return 1;
}

const char* DOC_OpenError() { return open_error.c_str(); }
void DOC_SetOpenError(const char* why) { open_error = why ? why : ""; }

int DOC_LinkBack(int map, int side, int32_t value) {
    MapInfo info;
    if (!MapReadInfo(map, &info)) {
        other_error = std::string("map ") + std::to_string(map) + " has no map file";
        return 0;
    }
    int32_t links[4] = {info.north, info.south, info.east, info.west};
    if (side < 0 || side > 3 || links[side] == value) return 1;
    if (!write_other_link(map, side, value)) return 0;
    UN_OtherMapLink(map, side, links[side], value);
    return 1;
}

const char* DOC_OtherError() { return other_error.c_str(); }
void DOC_ClearOtherError() { other_error.clear(); }

int DOC_Aside(int number) { return asides.count(number) ? 1 : 0; }

void doc_reset_for_tests(MapListener keep) {
    listeners().clear();
    DOC_Listen(keep);
    clear_pending();
}
