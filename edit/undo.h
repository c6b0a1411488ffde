// Undo and redo of every change to the map, and the unsaved-changes marker.
//
// Every change to the map goes through a small set of functions: WriteMap, WriteRoof and
// WriteLight (edit/edit.h) for the three grids, UN_SetNeighbour for the neighbouring maps, and
// for objects the world model's watch (world/world.h: every function that changes an object tells
// the watch first; code that writes an object's fields itself calls OB_Changing before).
// Those record, in the open step, only what they replace: a grid cell's old value, an object's
// whole state (record, sub-records, chain and place in it) the first time it changes in the step,
// a neighbour's old number. Undoing a step swaps the recorded values with the current ones, so
// the same step then redoes it.
//
// A designer action is one step: the open step settles after every dispatch step (UN_Settle, from
// DOC_Step). A stroke (painting or dragging with a button held) stays one step: the callback
// says so with UN_Stroke, and the step stays open while the button is held and the same stroke
// goes on. Steps are kept up to a memory budget (the oldest dropped first); the last one is always
// kept.
#pragma once

#include <cstdint>

struct OBJECT;

// The memory budget of the history is the option undo_budget_mb (support/options.h, -undo_mb;
// 64 megabytes). 0 keeps only the last step.

// Grid layers of a cell change.
enum { UN_TILES = 0, UN_ROOF = 1, UN_LIGHT = 2 };

// One recorded cell: the layer, the cell's index in the grid, and the value the other side of the
// step has (before the step while it is done, after it once undone).
struct UN_Cell {
    uint32_t index;
    uint16_t value;
    uint8_t layer;
};

// ---------------------------------------------------------------- the change functions

// Records the cell's current value when `value` differs from it (the caller then writes).
void UN_Cell_(int layer, uint32_t index, int value);
// Sets a neighbouring map number (one of curmap's north, south, east, west), recorded.
void UN_SetNeighbour(int32_t* which, int32_t number);

// ---------------------------------------------------------------- steps

// The current dispatch step continues a stroke of this kind (a number of the mode's choosing,
// not 0): it joins the open step when that is the same stroke, still held.
void UN_Stroke(int kind);
// After every dispatch step: the open step is committed unless a stroke goes on (its button still
// held); the journal is brought up to date.
void UN_Settle();
// Commits the open step now (before a save, an undo, a redo).
void UN_Commit();

// Undoes the last step (and any steps that changed only the cut-and-paste buffer above it);
// 1 when something was undone. Redo likewise. What changed is announced (DOC_Notify).
int UN_Undo();
int UN_Redo();
int UN_CanUndo();
int UN_CanRedo();

// 1 while the map differs from the files last saved or loaded.
int UN_Unsaved();
// A save of the whole map completed: the current state is what the files hold.
void UN_Saved();
// The map differs from its files although the history cannot tell (changes restored from the
// recovery journal).
void UN_MarkUnsaved();

// Starts watching the world (after the map was loaded); UN_Stop forgets the history and stops.
void UN_Start();
void UN_Stop();
// Bytes held by the history; the number of steps that can be undone and redone.
long UN_Bytes();
int UN_UndoCount();
int UN_RedoCount();


// ---------------------------------------------------------------- other maps

// The link back written into another map's map file (side 0 north .. 3 west, `before` the number
// it had there, `after` the one written): an undo step of its own, which leaves the open map's
// unsaved state as it is. Undoing and redoing it write the file through un_write_other_link.
void UN_OtherMapLink(int map, int side, int32_t before, int32_t after);
extern int (*un_write_other_link)(int map, int side, int32_t number);

// A history per map while another one is open (the editor switching maps). UN_PutAside takes the
// open map's history out (the open step committed, the journal told everything) and stops
// watching; UN_TakeBack makes a history put aside the open one again and watches (the world must
// then be that map's, as it was put aside); UN_Free forgets one (and the objects it kept).
struct UN_History;
UN_History* UN_PutAside();
void UN_TakeBack(UN_History* history);
void UN_Free(UN_History* history);
// Undoes or redoes steps until the map is as its files hold it; the steps stay, to be redone or
// undone. 0 (nothing done) when the history does not reach that state (its steps were dropped, or
// the state it started from was never the files').
int UN_GoToSaved();

// ---------------------------------------------------------------- the journal's feed

// Whoever journals the changes (edit/journal.h) is told, at every flush, of what changed since
// the last one: the cells (their values are read from the grids), neighbour numbers, objects (their
// state is read from the objects), the cut-and-paste buffer's tag; `flushed` marks a point where
// the map is in a state the designer could see.
struct UN_Feed {
    void (*cells)(const UN_Cell* cells, long count);
    void (*neighbours)();
    void (*object)(OBJECT* obj);
    void (*bagtag)(int tag);
    void (*flushed)();
    void (*forget)(OBJECT* obj);   // obj is freed: its address may come back as another object
    // A whole grid layer changed (an undone or redone step that keeps the layer's grid rather than
    // its cells): its values are read from the grid.
    void (*layer)(int layer);
};
extern UN_Feed un_feed;
// Tells the feed everything not yet told (also called when a frame is shown, so that changes
// made before a dialog opens are journaled while it waits).
void UN_Flush();
