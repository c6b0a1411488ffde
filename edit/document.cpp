// The open map as a document (edit/edit.h): the grid writers, the notice, opening, saving and
// closing the map, and the cut-and-paste container.
#include "edit/edit.h"

#include <algorithm>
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
    if (other) MapUnlock(was);
    // The files are in place and the journal is cleared: the log says the save is done.
    ilog_printf("Map %d saved\n", number);
    return 1;
}

const char* DOC_SaveError() { return save_refused.empty() ? MapSaveError() : save_refused.c_str(); }
const char* DOC_SaveNotice() { return save_notice.c_str(); }
int DOC_Map() { return doc_map; }
int DOC_SavePending() { return save_refused.empty() ? MapSavePending() : 0; }

void doc_reset_for_tests(MapListener keep) {
    listeners().clear();
    DOC_Listen(keep);
    clear_pending();
}
