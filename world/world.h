// The map being edited, its grids and tile queries, and the operations that place, move, find and
// remove objects (the objects' own operations are world/object.h, their record is
// resources/object_record.h).
//
// Square (x, y) is element x + ytab[y] of every grid of curmap. Where an object is, at any time, is
// exactly one of: on a square (in that square's chain, x/y name it, parent null); in a container
// (in its pocket, parent set); nowhere (on the anchor chain of the map, parent null).
#pragma once

#include <cstdint>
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

// Window grids, [column][row]: column 0 is map column mapx - 10, row 0 is map row mapy - 10.
constexpr int WINDOW_SIZE = 32;
constexpr int WINDOW_BORDER = 10;   // squares left of and above the view
extern OBJECT* solidmap[WINDOW_SIZE][WINDOW_SIZE];   // the object making the square solid
extern OBJECT* largemap[WINDOW_SIZE][WINDOW_SIZE];   // the large object whose active area covers it
extern OBJECT* decorxmap[WINDOW_SIZE][WINDOW_SIZE];  // cleared with the others; empty here
extern OBJECT* decorymap[WINDOW_SIZE][WINDOW_SIZE];

TILE* GetTile(int x, int y);   // NO_TILE gives TIlist[0]; no bounds check
int isSolid(int x, int y);     // non-zero when the square is blocked
int isDecor(int x, int y);     // 1 when the square's last object has IS_DECOR
void gen_largemap();           // rebuild the window grids (the scan never leaves the window)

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
// A new table (the caller frees it with M_free): NoLocation, then every location name in order.
void GetLocationList(char*** list, int* count);

// ---------------------------------------------------------------- the editor's view and cut buffer

// The view position (the map square at the view's top-left corner) and the cut-and-paste container
// of start-up. The editor sets them; the window grids and placement read them.
extern int mapx, mapy;
extern OBJECT limbo;
