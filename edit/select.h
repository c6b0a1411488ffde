// The selection of the open map, and the operations on a rectangle of its layers that go with it:
// clearing a layer, moving a layer's contents by a square, and the flood fill.
//
// The selection is a rectangle of squares (clipped to the map) and a set of objects: when a
// rectangle is selected, the objects whose square lies in it (on the map itself, not inside a
// container) make the set, and single objects can be added to it or taken out (the rectangle then
// grows to hold every object of the set). It belongs to the document, not to a screen, so it
// stays when the view scrolls or zooms and when the mode changes; opening a map clears it. It is
// not part of the map: selecting changes nothing that undo, the journal or a save see. An object
// of the set that dies (deleted, or its creation undone) leaves the set at once.
//
// The operations take their rectangle (and objects) as arguments, like every operation of the
// core (edit/ops.h): each is one undo step and ends with the notice.
#pragma once

#include <vector>

struct OBJECT;

// ---------------------------------------------------------------- the selection

// 1 while there is a selection.
int SEL_Active();
// Its rectangle: top-left square and size in squares (0 x 0 at 0, 0 when there is none).
void SEL_Rect(int* x, int* y, int* w, int* h);
// The rectangle between two corner squares (inclusive, in any order), clipped to the map, and
// the objects on it. A rectangle wholly off the map selects nothing.
void SEL_Set(int x0, int y0, int x1, int y1);
// The whole map.
void SEL_All();
// Nothing is selected.
void SEL_None();
// 1 when square (x, y) lies in the selection's rectangle.
int SEL_Contains(int x, int y);
// Adds the object (on a square of the map) to the set, or takes it out when it is in it; the
// rectangle grows to hold it. With no selection, the selection becomes that object's square.
void SEL_Toggle(OBJECT* obj);
// 1 when the object is in the set.
int SEL_Has(const OBJECT* obj);
// The objects of the set that are alive and stand on a square of the map, in map order (rows
// from the top, each row from the left, each square's chain in order).
std::vector<OBJECT*> SEL_Objects();
// The rectangle moved by (dx, dy) (after the contents moved with SL_Move).
void SEL_Shift(int dx, int dy);
// Grows with every change of the selection (a screen that drew it at one count redraws at
// another).
unsigned long SEL_Changes();

// ---------------------------------------------------------------- operations on a rectangle

// Layers are the notice's MC_TILES, MC_ROOF, MC_LIGHTS and MC_OBJECTS (edit/edit.h).

// Clears one layer in the rectangle: tiles to tile 0, roofs and lights to 0 (none); for
// MC_OBJECTS the objects given are destroyed with their contents (the rectangle is not used).
void SL_Clear(unsigned layer, int x, int y, int w, int h, const std::vector<OBJECT*>& objects);

// Moves one layer's contents of the rectangle by (dx, dy) squares (each -1, 0 or 1): the squares
// left behind get 0 (tile 0, no roof, no light). For MC_OBJECTS the objects given move instead,
// each to its square plus (dx, dy). Refused (0, nothing changes) when the moved rectangle, or the
// square of an object given, would leave the map; 1 when moved.
int SL_Move(unsigned layer, int x, int y, int w, int h, const std::vector<OBJECT*>& objects, int dx, int dy);

// The flood fill: the squares connected side by side to (x, y) that hold the same value of the
// layer (MC_TILES, MC_ROOF or MC_LIGHTS) as (x, y), inside the rectangle (bx, by, bw, bh) (the
// selection, or the whole map), get `value`. Nothing when (x, y) lies outside the rectangle or
// off the map, or already holds the value. Returns the number of squares filled. Works with a
// queue of row spans, so the size of the area never deepens the stack.
long FL_Flood(unsigned layer, int x, int y, int value, int bx, int by, int bw, int bh);

// The selection forgotten, the objects with it (tests, and a map being opened).
void sel_reset();
