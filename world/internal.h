// Shared between the world model's own source files.
#pragma once

#include "world/object.h"

struct OBJLIST;

// A walk along MasterList or ActiveList that asks, a few nodes ahead of its reader, for the nodes
// and the records it comes to, so that a pass over many objects does not wait for memory one
// object at a time. For walks that free no node meanwhile: step() once per node read.
struct ListAhead {
    OBJLIST* at;
    explicit ListAhead(OBJLIST* from);
    void step();
};

// A MasterList/ActiveList node is about to be freed (keeps the deletion walk's resume point valid).
void ml_node_removed(OBJLIST* node);
// Counts objects that the reference check marked dead (their container died).
extern long world_deaths_marked;

void lists_reset_for_tests();
void places_reset_for_tests();

// The template an object was made from (by name), or null.
OBJECT* ob_template(const OBJECT* obj);
// The fixed personal name that every compact decoration shares.
const char* ob_decor_text();
// Fresh private sub-records, as OB_Alloc gives them.
void alloc_subrecords(OBJECT* obj);

// Frees the object record and the records it owns, touching no list, chain or grid (the whole
// world is being freed).
void ob_free_record(OBJECT* obj);

// Drop every window grid entry that names obj (it is about to be freed).
void window_forget(OBJECT* obj);

// The last object of a chain (through the tail cache when it can), or null for an empty chain.
OBJECT* chain_last(OBJECT** head);
// Whether obj is in the chain at head, and the object before it there (null when first); found
// through the object's own note of its place while that holds, else by a walk from the head.
bool chain_find(OBJECT** head, OBJECT* obj, OBJECT** prev);
// Whether the object's note of its place says, and still holds, that it is in the chain at head.
bool chain_hint_holds(OBJECT** head, const OBJECT* obj);
// Links obj into the chain at head behind prev (first when prev is null), prev being in it.
void chain_link_after(OBJECT** head, OBJECT* prev, OBJECT* obj);
// Takes obj out of the chain at head; false when it is not in it.
bool chain_unlink(OBJECT** head, OBJECT* obj);
// The object `steps` on along a chain from `from` (null past its end), asking for the records
// passed: a walk that keeps a pointer a few objects ahead does not wait for memory at each step.
OBJECT* chain_ahead(OBJECT* from, int steps);

// The window grids after a change: rebuilt unless nothing they are made of changed since the last
// rebuild (no square of the rebuild's scan and no object standing there changed, the view did not
// move). Held rebuilds are put off (window_hold_begin).
void window_update();
// A chain is about to change (a square's chain is noted as changed).
void window_chain_changed(OBJECT** head);
// obj was linked into, or taken out of (prev was before it), the chain at head: when it is a
// square the grids scan and the object is one they show, the grids are out of date.
void window_linked(OBJECT** head, OBJECT* obj);
void window_unlinked(OBJECT** head, OBJECT* obj, OBJECT* prev);
// Every square's summary is to be made again from its chain (the chains changed by hand).
void window_forget_summaries();
// Notes square (x + ytab[y]) in the journal of changed squares.
void world_note_square(long square);
// An object's record changed (flags, facing, areas): when it stands on a square the grids scan,
// they are out of date.
void window_object_changed(const OBJECT* obj);
// Square (x, y)'s chain or an object on it changed other than through the LL_ functions.
void window_square_changed(int x, int y);

// The timetable of free entries that every object shares until its own is written.
SCHEDULE* ob_free_schedule();
void window_reset_for_tests();
