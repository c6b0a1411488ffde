// The operations a designer triggers, as functions of the editing core: each takes what it works
// on (a rectangle of squares, a tile, a type, an object) and changes the map only through the
// core's writers and the world model, so that undo, the recovery journal, the unsaved marker and
// the notice see every change. None reads the toolkit or draws; each ends with the notice
// (DOC_Notify), so whatever shows the map is up to date when it returns.
//
// A rectangle is its top-left square (x, y) and its size w x h in squares; squares of it that lie
// off the map are left out. "Progress" callbacks may be null.
#pragma once

#include <cstdint>

struct OBJECT;

// ---------------------------------------------------------------- tiles

// Every square of the rectangle gets the tile.
void BG_Fill(int x, int y, int w, int h, int tile);
// Every square of the map whose tile lies between left and right (inclusive) becomes the RANDOM
// marker; returns how many did. The caller has checked left <= right and that neither is RANDOM.
long BG_MakeRandom(int left, int right);
// Every RANDOM square, rows from the top and each row from the left, gets a tile of left .. right
// drawn with the standard random generator, changed to the left tile where it would repeat the
// square above, left, right or below (away from the map's edges).
void BG_Randomise(int left, int right);
// As BG_Randomise, but each RANDOM square then draws a second number: above the density (0 to
// 100) the square gets the left tile instead, without the repeat test.
void BG_Randomise2(int left, int right, int density);
// The tiles of the cols x rows block at (x, y) into prefab[r + 8 c] (cols, rows at most 8);
// squares off the map read as tile 0. Changes nothing.
void BG_GetPrefab(int x, int y, int cols, int rows, uint16_t prefab[64]);
// Writes prefab[r + 8 c] into the block (squares off the map, and tile numbers the tile table
// does not have, other than RANDOM, are left out).
void BG_PutPrefab(int x, int y, int cols, int rows, const uint16_t prefab[64]);

// The world view's brush: a size x size block of the tile with its corner at square (x, y),
// moved left and up where needed to end inside the map. The corner used is stored in *cx, *cy.
void BM_PaintBlock(int x, int y, int size, int tile, int* cx, int* cy);
// Sets the map to the north (side 0), south (1), east (2) or west (3); 0 removes the link.
void BM_SetNeighbour(int side, int number);

// ---------------------------------------------------------------- roof and light layers

enum { LAYER_ROOF = 1, LAYER_LIGHTS = 2 };

int LY_Read(int layer, int x, int y);
// One square of the layer (nothing when it lies off the map).
void LY_Paint(int layer, int x, int y, int value);
void LY_Fill(int layer, int x, int y, int w, int h, int value);
// The block's values into clip[r + stride c] (squares off the map read as 0); changes nothing.
void LY_Copy(int layer, int x, int y, int cols, int rows, uint16_t* clip, int stride);
// clip[r + stride c] into the block, leaving out squares off the map.
void LY_Paste(int layer, int x, int y, int cols, int rows, const uint16_t* clip, int stride);

// ---------------------------------------------------------------- objects

// A new object of template `type` on square (x, y) (kept inside the map), with its template's
// initial contents, a quantity of 1: what "New Item" makes once its type is chosen. Null for an
// unknown template.
OBJECT* OB_New(const char* type, int x, int y);
// The quick insert: a new object of template `type` at the end of square (x, y)'s chain, facing
// `dir`; when `like` is a live object of the same template, the new one takes its individual name,
// behaviours and statistics (its owner stays the template's). Null off the map or for an unknown
// template.
OBJECT* OB_Insert(const char* type, int x, int y, int dir, OBJECT* like);
// The initial contents named by the template (funcs->contents), each facing south, in order.
// Nothing for a decoration or a system object; existing contents are freed instead.
void OB_AddContents(OBJECT* obj);
// An object the designer is about to change. A decoration is saved as one "decorative" line that
// holds nothing but its type and square (and, while compact, shares its template's records): it
// becomes an ordinary object filled from its template, keeping its square, direction, tag,
// references and contents, so that the change is saved with it. Nothing for any other object.
void OB_Own(OBJECT* obj);
// Takes obj out of the world with its contents and every reference to it.
void OB_Remove(OBJECT* obj);
// Turns obj to the direction (NORTH, SOUTH, WEST, EAST).
void OB_TurnTo(OBJECT* obj, int direction);
// Takes obj's picture for the direction afresh (picking an object starts its animation anew).
void OB_Reform(OBJECT* obj, int direction);
void OB_SetTag(OBJECT* obj, int tag);
// Moves obj (on the map) to square (x, y).
void OB_MoveTo(OBJECT* obj, int x, int y);
// The individual name (at most 31 characters).
void OB_SetName(OBJECT* obj, const char* name);
// The location name ("-" or empty: none).
void OB_SetPlace(OBJECT* obj, const char* location);
// Makes obj anew from template `type` (its contents replaced by the template's); 0 for an
// unknown template.
int OB_Retype(OBJECT* obj, const char* type);
// Every individual setting of obj back to its template's; it stays an ordinary object.
void OB_ResetToTemplate(OBJECT* obj);
// The owner (null: everyone).
void OB_GiveOwner(OBJECT* obj, OBJECT* owner);

// Cut, copy and paste through the cut-and-paste container `cutbag`: the objects of the rectangle
// (a shared decoration stays where it is) go into it, or copies of them, with their square
// relative to the rectangle's corner; paste puts them (or copies of copies) on the map with that
// corner at (x, y), each square's order kept, clamped to the map.
void OB_CutRect(int x, int y, int w, int h, void (*progress)(double fraction));
void OB_CopyRect(int x, int y, int w, int h);
void OB_PasteAt(int x, int y);
// Destroys every object of the rectangle (a shared decoration, the last of its square, stays).
void OB_ClearRect(int x, int y, int w, int h, void (*progress)(int done, int total));
// Destroys every object above a RANDOM tile, with its contents.
void OB_Uproot(void (*progress)(int done, int total));
// On every RANDOM square that is not solid, with the density's chance (0 to 100, the standard
// random generator), a quick insert of `type` facing `dir` (like the object before it, starting
// with `like`), and the square's tile becomes 0. Returns the last object placed (or `like`).
OBJECT* OB_RandomFill(const char* type, int dir, int density, OBJECT* like, void (*progress)(double fraction));

// ---------------------------------------------------------------- the property screens

// A new object of template `type` in the container's pocket (fixed, a quantity of 1, with its own
// initial contents); null for an unknown template.
OBJECT* OB_PocketCreate(OBJECT* container, const char* type);
// Takes obj out of its container onto the container's square.
void OB_PocketOut(OBJECT* obj, OBJECT* container);
// Puts obj (an object of the container's square) into the container's pocket.
void OB_PocketIn(OBJECT* obj, OBJECT* container);

// Schedule entry n (0 .. 23) of obj, changed; the object gets a timetable of its own first.
void OB_ScheduleFree(OBJECT* obj, int n);                  // the entry is free (no time)
void OB_ScheduleBlank(OBJECT* obj, int n);                 // a free entry that calls and targets nothing
void OB_ScheduleTime(OBJECT* obj, int n, int hour, int minute);
void OB_ScheduleCall(OBJECT* obj, int n, int function);    // a PElist index, -1 none
void OB_ScheduleTarget(OBJECT* obj, int n, OBJECT* target);

// A statistic: `max` selects the maximum values, `field` the byte offset of the int32 in STATS.
void OB_SetStat(OBJECT* obj, int max, int field, int32_t value);
// The initial behaviour (a PElist index, -1 none).
void OB_SetActivity(OBJECT* obj, int function);
// An event function of FUNCS: the name slot (32 bytes) at byte offset name_at and its cached
// number at cache_at; the name stored as given ("" for none).
void OB_SetEvent(OBJECT* obj, int name_at, int cache_at, int function, const char* name);
// A 32-byte text slot of FUNCS (the user strings) at byte offset at.
void OB_SetFuncsText(OBJECT* obj, int at, const char* text);
// The conversation file ("-" for none).
void OB_SetTalk(OBJECT* obj, const char* file);
