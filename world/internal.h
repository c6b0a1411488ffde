// Shared between the world model's own source files.
#pragma once

#include "world/object.h"

struct OBJLIST;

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

// The window grids after a change: rebuilt unless nothing they are made of changed since the last
// rebuild (no square of the rebuild's scan and no object standing there changed, the view did not
// move). Held rebuilds are put off (window_hold_begin).
void window_update();
// A chain changed: when it is a square the grids scan, the grids are out of date.
void window_chain_changed(OBJECT** head);
// An object's record changed (flags, facing, areas): when it stands on a square the grids scan,
// they are out of date.
void window_object_changed(const OBJECT* obj);
// Square (x, y)'s chain or an object on it changed other than through the LL_ functions.
void window_square_changed(int x, int y);

// The timetable of free entries that every object shares until its own is written.
SCHEDULE* ob_free_schedule();
void window_reset_for_tests();
