// The map being edited, its grids and tile queries, and the operations that place, move, find and
// remove objects (the objects' own operations are world/object.h, their record is
// resources/object_record.h).
//
// Square (x, y) is element x + ytab[y] of every grid of curmap. Where an object is, at any time, is
// exactly one of: on a square (in that square's chain, x/y name it, parent null); in a container
// (in its pocket, parent set); nowhere (on the anchor chain of the map, parent null).
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "world/object.h"

struct TILE;  // resources/resources.h

// ---------------------------------------------------------------- the map

constexpr int YTAB_ROWS = 8192;
constexpr uint16_t NO_TILE = 0xFFFF;

struct WORLD {
    uint32_t version;          // 0xF15E0005
    int32_t width, height;     // in squares
    uint16_t* tiles;           // width * height tile numbers (TIlist), NO_TILE for none
    OBJECT* anchor;            // its `next` chain holds the objects without square or container
    unsigned char* roof;       // width * height roof tiles, 0 none
    OBJECT** objects;          // width * height chain heads
    unsigned char* light;      // width * height light maps, 0 none
    unsigned char* lightst;    // light state of the run-time engine (allocated, unused here)
    int32_t north, south, east, west;  // neighbouring map numbers, 0 none
    unsigned char reserved[100];       // kept and written back unchanged
};

extern WORLD worldcache;
extern WORLD* curmap;          // &worldcache from start-up on
extern int ytab[YTAB_ROWS];    // ytab[y] = y * width (filled by the map loader)

// Name of the anchor object of a loaded map (the loader sets it, with IS_ON).
#define ANCHOR_NAME "Linkedlist entrypoint object"

// Window grids, [column][row]: column 0 is map column mapx - 10, row 0 is map row mapy - 10. They
// cover the view (VSW x VSH squares) with 10 squares to its left and above it and 4 to its right
// and below it, and are at least 32 x 32: a view of up to 18 x 18 squares has grids of 32 x 32, a
// larger one grids that grow with it (gen_largemap sizes them for the view).
constexpr int WINDOW_SIZE = 32;     // the smallest size of the grids
constexpr int WINDOW_BORDER = 10;   // squares left of and above the view
constexpr int WINDOW_AFTER = 4;     // squares right of and below the view

// One window grid: cols() x rows() entries, grid[column][row]; the entries of a column follow each
// other, and the columns each other (so &grid[0][0] starts all cols() x rows() of them).
class WindowGrid {
public:
    WindowGrid();
    OBJECT** operator[](int column) { return cells_.data() + (size_t)column * rows_; }
    OBJECT* const* operator[](int column) const { return cells_.data() + (size_t)column * rows_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    // cols x rows entries, all null.
    void resize(int cols, int rows);
    void clear();

    // The columns in order (for (auto& column : grid) for (OBJECT* o : column) ...).
    struct Column {
        OBJECT** first;
        OBJECT** last;
        OBJECT** begin() const { return first; }
        OBJECT** end() const { return last; }
    };
    struct Iterator {
        Column column;
        int rows;
        Column& operator*() { return column; }
        Iterator& operator++() {
            column.first += rows;
            column.last += rows;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return column.first != o.column.first; }
    };
    Iterator begin() { return Iterator{{cells_.data(), cells_.data() + rows_}, rows_}; }
    Iterator end() {
        OBJECT** e = cells_.data() + cells_.size();
        return Iterator{{e, e + rows_}, rows_};
    }

private:
    std::vector<OBJECT*> cells_;
    int cols_ = 0, rows_ = 0;
};
extern WindowGrid solidmap;   // the object making the square solid
extern WindowGrid largemap;   // the large object whose active area covers it
extern WindowGrid decorxmap;  // cleared with the others; empty here
extern WindowGrid decorymap;

TILE* GetTile(int x, int y);   // NO_TILE gives TIlist[0]; no bounds check
int isSolid(int x, int y);     // non-zero when the square is blocked
int isDecor(int x, int y);     // 1 when the square's last object has IS_DECOR
void gen_largemap();           // rebuild the window grids (the scan never leaves the window)
// The window grids as gen_largemap builds them for the view now: rebuilt only when something they
// are made of changed since they were last built, or the view moved (a held rebuild waits).
void World_WindowCurrent();

// Placing, moving and taking objects keep the window grids current without rebuilding them when
// nothing they are made of changed: they follow the chains and the object functions (OB_Init,
// OB_SetDir ...). Code that changes an object's flags, facing, areas or name directly calls
// World_Changed() afterwards. world_changes grows with every change the grids depend on;
// world_edits with every change of any square's chain and of any object through the object
// functions (what is kept of the whole map, as the world view's overlays, compares it); both grow
// with every World_Changed().
extern uint32_t world_changes;
extern uint32_t world_edits;
void World_Changed();
// The squares (x + ytab[y]) whose chain or standing objects changed since world_edits was `since`,
// oldest first, a square once per change; false when they are no longer known (too many, or a
// World_Changed() since): the whole map is to be looked at again.
bool World_ChangedSquares(uint32_t since, std::vector<int>* squares);

// Between begin and end the window grids are not rebuilt; the end rebuilds once if a change asked
// for it meanwhile (holds nest). For loops that place many objects and read no grid meanwhile.
void window_hold_begin();
void window_hold_end();

// ---------------------------------------------------------------- square queries (null off the map)

OBJECT* GetRawObjectBase(int x, int y);
OBJECT* GetObjectBase(int x, int y);
OBJECT* GetObject(int x, int y);
OBJECT* GetRawSolidObject(int x, int y, OBJECT* except);
int OB_CheckPos(OBJECT* obj);   // 1 if obj (or its outermost container) is in its square's chain

// ---------------------------------------------------------------- placement and movement

void ForceDropObject(int x, int y, OBJECT* obj);
int MoveToMap(int x, int y, OBJECT* obj);     // from the anchor chain: 1, else 0
void TransferObject(OBJECT* obj, int x, int y);
void TakeObject(int x, int y, OBJECT* container);
void MoveToPocket(OBJECT* obj, OBJECT* container);
void TransferToPocket(OBJECT* obj, OBJECT* container);
int ForceFromPocket(OBJECT* obj, OBJECT* container, int x, int y);
void UpdatePocketCoords(OBJECT* obj, int x, int y);

// Writes the object's whereabouts to the boot log (used when a move finds it out of place).
void OB_Locate(OBJECT* obj);

// ---------------------------------------------------------------- removal and references

extern int pending_delete;     // set when dead objects await removal

void DestroyObject(OBJECT* obj);
// Destroys each object of the list (each with its contents) as DestroyObject does one by one, with
// one reference check for all of them; progress(done, total) after each (progress may be null).
void DestroyObjects(OBJECT* const* objs, int count, void (*progress)(int done, int total));
// Destroys every dead object of MasterList, calling progress(done, total) after each (progress may
// be null). Acts only when pending_delete is set; clears it.
void DeletePendingProgress(void (*progress)(int done, int total));

void CheckDepend(OBJECT* obj);
void MassCheckDepend();
void CheckRefs(OBJECT* obj);
void CheckRefsPtr(OBJECT** pointer);

// ---------------------------------------------------------------- behaviour, tags, locations

void ActivityNum(OBJECT* obj, int function, OBJECT* target);
void SubAction_Wipe(OBJECT* obj);
OBJECT* FindTag(int tag, const char* name);   // name null: any template

struct LOCATION {
    char name[32];
    LOCATION* next;
};
extern LOCATION* LocList;      // the location names shared by all objects
extern char NoLocation[];      // "-"

void SetLocation(OBJECT* obj, const char* name);
// The entry of LocList for a location name (made when new); null for "-" or an empty name.
char* OB_LocationEntry(const char* name);
// A new table (the caller frees it with M_free): NoLocation, then every location name in order.
void GetLocationList(char*** list, int* count);

// ---------------------------------------------------------------- watching and restoring objects

// Whoever keeps a history of the map (the editor's undo) watches every object: `change` is
// called before anything of an object changes (its fields, sub-records, place or lists; it may be
// called many times for one change), `born` right after OB_Alloc made an object (it did not exist
// before), and `keep` when an object dies: 1 when the watcher keeps the record to bring it back
// later, in which case the object is taken out of every chain and list but not freed (OB_Free
// frees it when the watcher lets it go). Null members: nobody watches.
struct WorldWatch {
    void (*change)(OBJECT* obj);
    void (*born)(OBJECT* obj);
    int (*keep)(OBJECT* obj);
};
extern WorldWatch world_watch;

// Called before a change of the object record itself (its place, links, flags, facing, tag ...)
// that leaves its sub-records as they are.
inline void OB_ChangingRecord(OBJECT* obj) {
    if (world_watch.change && obj) world_watch.change(obj);
}

// Called by every function that changes an object, before it writes (editor code that writes an
// object's fields directly calls it too). The object gets its own copy of every sub-record it
// shares (world/object.h): a sub-record pointer taken before the call is not the one to write
// through.
inline void OB_Changing(OBJECT* obj) {
    OB_ChangingRecord(obj);
    if (obj && OB_SharesRecords(obj)) OB_Unshare(obj);
}

// Where an object is, as the history records it.
enum { PLACE_NONE = 0, PLACE_SQUARE = 1, PLACE_POCKET = 2, PLACE_ANCHOR = 3 };

// One sub-record of an object's state: none, the template's own (shared, by pointer) or the
// object's own (its bytes copied).
enum { SUB_NONE = 0, SUB_SHARED = 1, SUB_PRIVATE = 2 };
constexpr int OB_SUBRECORDS = 8;   // personalname, stats, maxstats, funcs, wield, schedule, user, labels

// The whole state of one object: whether it exists (is in MasterList), its record, its
// sub-records and its place: the chain it is in and the object before it there, the object before
// it in MasterList, and whether it is in ActiveList. Enough to put the object back exactly,
// including the order of its square's chain, of its container's pocket and of MasterList (save
// order is file order).
struct OBJSTATE {
    unsigned char exists;
    unsigned char place;       // PLACE_...
    unsigned char active;      // in ActiveList
    unsigned char sub[OB_SUBRECORDS];   // SUB_...
    int32_t px, py;            // PLACE_SQUARE: the square
    OBJECT* container;         // PLACE_POCKET
    OBJECT* prev;              // the object before it in its chain, null when first
    OBJECT* mlprev;            // the object before it in MasterList, null when first
    OBJECT rec;                // the record (chain and list links not used)
    void* shared[OB_SUBRECORDS];        // SUB_SHARED: the template's record
    unsigned char* data;       // SUB_PRIVATE records one after the other (M_get), or null
    long size;                 // bytes of data
};

// The state of obj now (st is overwritten; OB_StateFree releases what it holds).
void OB_Capture(OBJECT* obj, OBJSTATE* st);
// The state of an object that does not exist (before OB_Alloc made it).
void OB_StateNone(OBJSTATE* st);
void OB_StateFree(OBJSTATE* st);
void OB_StateCopy(OBJSTATE* to, const OBJSTATE* from);
// 1 when the two states are the same for the map (animation frame, pixel size and list links
// aside).
int OB_SameState(const OBJSTATE* a, const OBJSTATE* b);
// Bytes held by a state besides the record itself.
long OB_StateBytes(const OBJSTATE* st);
// Puts the n objects objs[i], now in the states now[i], into the states to[i], all at once: each
// is taken out of its chain and lists, gets its record and sub-records back, and is put into its
// chain after its predecessor and into MasterList after its predecessor (whatever order they come
// in); an object whose state does not exist is left out of everything, with IS_ON clear. The
// states must describe one consistent world. The window grids are rebuilt. The watcher is not
// told (the caller is the watcher).
void OB_Apply(OBJECT** objs, const OBJSTATE* now, const OBJSTATE* to, int n);
// Frees an object that the watcher kept after its death (see WorldWatch::keep).
void OB_Free(OBJECT* obj);

// A state as bytes that another run of the editor can read back, for a journal: objects become
// the journal's numbers (0 for none), templates, sequences and shared texts their indexes,
// locations their names. obj_of may make an object for a number it does not know yet.
struct OBJIDS {
    uint32_t (*id_of)(OBJECT* obj);
    OBJECT* (*obj_of)(uint32_t id);
    // A reading that only checks the bytes: no location name is added to LocList and the state's
    // location is left null (obj_of still gives whatever the caller stands in for objects).
    int check_only;
};
void OB_StateWrite(const OBJSTATE* st, std::string* out, const OBJIDS& ids);
// Reads one state at *pos (advanced past it). The bytes may come from a damaged or hostile file:
// 1 when they are a state this world can take, 0 when they end too early (nothing else is wrong
// up to there), -1 when they hold what no state holds (an unknown template, sequence, text, place
// or facing, a square off the map, an over-long location name or contents list); st then holds
// nothing to free. Texts of the record are cut to their fields.
int OB_StateRead(const unsigned char** pos, const unsigned char* end, OBJSTATE* st, const OBJIDS& ids);

// ---------------------------------------------------------------- maps put aside

// A map held aside while another one is edited: everything of the world that belongs to one map -
// its record and grids, its objects and their lists, what the cut-and-paste buffer holds (and its
// tag), the view position.
struct WorldAside {
    WORLD map{};
    OBJLIST* master = nullptr;
    OBJLIST* active = nullptr;
    OBJECT* cut = nullptr;
    int32_t cut_tag = 0;
    int view_x = 0, view_y = 0;
};
// The current map goes into `aside`; the world is left without a map (no grids, objects or lists;
// the locations and templates stay), ready for another map to be loaded.
void World_PutAside(WorldAside* aside);
// The map of `aside` becomes the current one (whatever is current must have been put aside or
// freed first); `aside` is emptied.
void World_TakeBack(WorldAside* aside);
// Frees the current map: its objects (those in the lists), the lists, the grids; the world is left
// without a map.
void World_Free();

// ---------------------------------------------------------------- the editor's view and cut buffer

// The view position (the map square at the view's top-left corner) and the cut-and-paste container
// of start-up. The editor sets them; the window grids and placement read them.
extern int mapx, mapy;
extern OBJECT limbo;
