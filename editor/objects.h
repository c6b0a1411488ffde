// The Objects mode (the toolbar tab "Sprites"): placing, picking, dragging, turning, tagging,
// finding, cutting, copying and pasting the objects of the map, and the entry to the property
// screens (editor/properties.h). It works on one selected object, `objsel` (editor/mapview.h), and
// on a current object type and direction that new objects receive.
//
// The operations behind the panel's buttons are split in two: the work itself, a function of the
// editing core (edit/ops.h) that asks no questions, and the button callback here that asks first,
// runs it on the view or the selection, and reports and redraws afterwards.
#pragma once

#include "edit/edit.h"
#include "edit/ops.h"
#include "editor/mapview.h"

struct OBJECT;

// ---------------------------------------------------------------- mode state

extern char ob_curtype[128];   // the current object type (a template name), empty at start
extern int ob_curdir;          // the current direction, 0 to 3
extern int ob_dx, ob_dy;       // drag offsets: clicked square to a large object's own square

// The panel's text fields, padded with spaces to their widths (the tag to at least 9 characters
// and the type to at least 16, each shown whole up to its well's width: 11 and 23).
extern char obj_tag_str[12], obj_x_str[7], obj_y_str[7], obj_name_str[24];
extern char obj_pname_str[33], obj_oname_str[33], obj_loc_str[33];

// ---------------------------------------------------------------- the screen

// Shows the selected object's fields on the panel (only while the mode owns the screen).
void OB_Update();
// Redraws the map view as the mode shows it (objects on, roofs as switched).
void OB_Redraw();

// The map square under the toolkit's pointer (x, y): mapx + (x - 32) / 32, mapy + (y - 72) / 32.
void OB_PointerSquare(int* sx, int* sy);

// Left and right clicks on the map view.
void OB_Pick();
void OB_MoveThere();
// Selects the top object of square (sx, sy) (null when there is none); for a large object the drag
// offsets become its square minus the clicked one.
void SelectObj(int sx, int sy);

// Scroll the view by one square, held inside the map, then redraw (the shared view controls of
// editor/mapview.h).
inline void OB_up() { MV_Up(); }
inline void OB_down() { MV_Down(); }
inline void OB_left() { MV_Left(); }
inline void OB_right() { MV_Right(); }
// Once after the map is loaded: the objects its object file could not place (MZ1_Moved), how
// many and where they were put, in a list; "Go to" selects the chosen one in the Objects mode
// with the view on it.
void OB_ShowMoved(int map);

// ---------------------------------------------------------------- placing and editing

void OB_QuickInsert();                  // KEY_INSERT: the current type under the pointer
void OB_SlowInsert();                   // "New Item": at the view's centre, then OB_Edit
// As the quick insert on square (sx, sy) without the view test; the new object becomes the
// selection. An unknown current type does the slow insert.
void OB_PlaceAt(int sx, int sy);
// Turns obj to the current direction (forced).
void OB_Dir(OBJECT* obj);
void OB_Edit();                         // the item editor (type chooser)
// The type chooser ("Choose a character:", every template name upper-cased and sorted) starting at
// `start`; 1 with the chosen template's name in name[0 .. size - 1], 0 when cancelled.
int OB_ChooseType(const char* start, char* name, int size);
void OB_Delete();                       // "Delete Item", KEY_DEL
void OB_Turn(int direction);            // the direction tabs and the keypad
void OB_Reset();                        // "RESET"

// The preview of the type chooser and the chooser itself (5 lines, a 257 x 257 preview).
void OB_Thumb(int px, int py, const char* name);
void GetOBFromList(int px, int py, const char* prompt, int last, char** names, char* name);
// A new table of upper-case copies of every template name, sorted; one block, free it with M_free
// (the templates' own names are left as they are).
char** OB_TypeList();

// ---------------------------------------------------------------- view and map operations

void OB_CutView();      // the view's objects into cutbag (tag 0)
void OB_CopyView();     // copies of the view's objects into cutbag (tag 1)
void OB_PasteView();    // the bag's objects onto the view
void OB_ClearView();    // destroy every object of the view
void OB_UprootMap();    // remove every object above a random tile (with its contents)
void OB_RandomFillMap(int density);  // the current object over the free random tiles

// Find by type (F3): the type chooser, then the first object of that type is selected and the
// view centred on it; "Nothing found." when there is none.
void OB_Find();

// The smallest tag, from 0 up, that no object of MasterList has (dead ones included); -1 when
// every tag up to 2099999999 is taken.
int OB_FreeTag();
// The first object, rows outer, columns inner, from GetObjectBase onwards, whose type equals
// name ignoring case; null when none.
OBJECT* OB_FindType(const char* name);
// Walks every square's chain: 1 when every object's x, y name its square. Counts the objects of
// the chains and the large ones among them.
int OB_CheckMap(int* objects, int* large);

// ---------------------------------------------------------------- tests

// Called with every fraction the "Processing.." meter of the long operations is set to; null
// except in tests.
extern void (*OB_MeterHook)(double fraction);

// The mode's state back to its start (tests).
void objects_reset_for_tests();
