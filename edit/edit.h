// The editing core: the open map as a document below the screens.
//
// Every change to the map goes through this library: the grid writers below for the tiles, roofs
// and lights, the neighbour links, and the operations of edit/ops.h, which change objects through
// the world model (whose watch this library holds while a map is open). Each change is recorded
// in the undo history (edit/undo.h), written to the recovery journal (edit/journal.h), marks the
// map unsaved, and is announced by one notice to whoever listens (the screens, a picture of the
// map): which layers changed, which squares of the grids, which objects.
//
// Nothing here reads the toolkit or draws: the screens call the operations with their arguments
// (a rectangle, a tile, a type, an object) and redraw when the notice comes; tests call the same
// operations directly.
#pragma once

#include <cstdint>
#include <vector>

struct OBJECT;

// ---------------------------------------------------------------- the grids

// The tile number of the RANDOM marker (drawn with the `eyesore` picture).
constexpr int RANDOM_TILE = 0xFFFF;

// Cell (x, y) of curmap, indexed x + y * width, without bounds test: callers keep x and y inside
// the map. The writers record the old value for undo and announce the change.
int ReadMap(int x, int y);                 // the 16-bit tile number
void WriteMap(int x, int y, int tile);
int ReadRoof(int x, int y);                // roof grid byte
void WriteRoof(int x, int y, int roof);
int ReadLight(int x, int y);               // light grid byte
void WriteLight(int x, int y, int light);

// 1 when square (x, y) lies on the current map.
int DOC_OnMap(int x, int y);

// ---------------------------------------------------------------- the notice

// Layers of a change.
enum {
    MC_TILES = 1,
    MC_ROOF = 2,
    MC_LIGHTS = 4,
    MC_LINKS = 8,      // the neighbour map numbers
    MC_OBJECTS = 16,
    MC_ALL = 31,
};

// What changed since the last notice. For the grids, the smallest rectangle of squares holding
// every changed square (x0 <= x1 and y0 <= y1 when there is one), or the whole map; for objects,
// each object that changed (created, destroyed, moved or edited), once.
struct MapChange {
    unsigned layers;             // MC_ bits
    bool whole;                  // every square of the grid layers may have changed
    int x0, y0, x1, y1;          // the squares changed (inclusive), when not whole
    std::vector<OBJECT*> objects;
};

typedef void (*MapListener)(const MapChange& change);

// Listeners are told in the order they were added; adding one twice adds it once.
void DOC_Listen(MapListener listener);
void DOC_Unlisten(MapListener listener);

// A change of square (x, y) in the grid layers given; of the whole map; of an object.
void DOC_Changed(unsigned layers, int x, int y);
void DOC_ChangedAll(unsigned layers);
void DOC_ObjectChanged(OBJECT* obj);
// How many changes were announced since the start (a screen that drew the map at one count is
// out of date at another).
unsigned long DOC_Changes();
// Tells the listeners what changed since the last notice (nothing when nothing changed). The
// operations call it when they are done; DOC_Step calls it after every action.
void DOC_Notify();

// ---------------------------------------------------------------- the document

// The map just loaded (LoadMap) becomes the open document: the question about changes a killed
// run left in the recovery journal (ask: on the start-up console; 0 sets them aside unasked),
// then the history watches every change and the journal records it. Returns 1 when changes were
// restored (the map is then unsaved).
int DOC_Open(int mapnumber);
// The editor ends: unsaved changes are set aside from the journal (never deleted), the history
// stops watching.
void DOC_Close();

// After every designer action (one dispatch step of the editor): the action's undo step settles
// (a stroke whose button is still held stays open), the journal is brought up to date and the
// notice goes out.
void DOC_Step();

// Undo and redo of the last action (UN_Undo, UN_Redo); 1 when something was undone (redone).
int DOC_Undo();
int DOC_Redo();

// 1 while the map differs from the files last saved or loaded.
int DOC_Unsaved();

// Saves the map's four files as one unit as map `number` (the old object file kept as the map's
// ".bak"): 1 when all four new files are in place (the history and the journal then start from
// them, and `mapnumber` is `number`). 0 when the save failed: the files on disk are as they were
// (or, when DOC_SavePending, the next start completes the save); DOC_SaveError says which file
// and why.
//
// Saved as another map than the one open, that map's lock is taken first (DOC_SaveError then says
// "Map N is open in another editor (process P)." when another editor holds it, and nothing is
// written), and a journal of unsaved changes that map has from another run is set aside first:
// DOC_SaveNotice says so ("" when there was none).
int DOC_Save(int number);
const char* DOC_SaveError();
const char* DOC_SaveNotice();
int DOC_SavePending();
// The number of the map the document holds: the one opened, or last saved as (0 before DOC_Open).
int DOC_Map();

// ---------------------------------------------------------------- other maps

struct JN_Talk;

// Opens map `number` in place of the open one (the caller has saved the open map, or chose not
// to): the open map is left - its journal written out and set aside when its changes are not
// saved, its lock let go - and kept aside for the run with its undo history and view position.
// The other map becomes the open one: taken back as this run left it when its files are as they
// were then (with its history; changes of its that were set aside when it was left are offered
// through `talk` as the start-up question offers a journal, and when they are not restored the
// history goes back to the state its files hold), else loaded by `load` into the empty world (1
// when it was; a refusal may say why with DOC_SetOpenError) and its journal, or the newest of its
// set-aside journals that fits its files, offered. `mapnumber` becomes `number`. Returns 1 when
// the map is open; 0 when not (another editor holds its lock, or `load` refused): the open map is
// then as it was, and DOC_OpenError says why.
int DOC_OpenMap(int number, const JN_Talk& talk, int (*load)(int number));
const char* DOC_OpenError();
void DOC_SetOpenError(const char* why);
// 1 when map `number` is kept aside by this run.
int DOC_Aside(int number);

// The link back: map `map`'s neighbour on `side` (0 north, 1 south, 2 east, 3 west) set to `value`
// in its map file (taking its lock meanwhile, written beside it and renamed over it), as one undo
// step of its own; undoing it writes the number it had back. 1 when written (or already so); 0
// when not: DOC_OtherError says why (also after an undo or redo that could not write it).
int DOC_LinkBack(int map, int side, int32_t value);
const char* DOC_OtherError();
void DOC_ClearOtherError();

// The container that cut objects go into (the world model's `limbo`, named "Cut and Paste
// buffer"); set up by DOC_Prepare.
extern OBJECT* cutbag;
// Prepares the cut-and-paste container (before the map is opened).
void DOC_Prepare();

// Every listener but `keep` (may be null) forgotten, and the notice being gathered (tests).
void doc_reset_for_tests(MapListener keep);
