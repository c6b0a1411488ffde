// Working across the maps of a project: Ctrl+O's list of the maps, opening one (or a new one)
// in place of the open map, and the link back offered when a neighbour is set.
//
// Opening another map first asks "Save the changes to map N?" (Save / Don't save / Cancel) when
// the open map has unsaved changes: Save asks the number as F2 does (cancelling it goes back to
// editing), Don't save sets the changes aside in the recovery folder as quitting does. The map
// left is kept for the run with its undo history and view position (edit/edit.h: DOC_OpenMap);
// the map opened is loaded with the map loader's own questions asked in dialogs (the size of a new
// map, a missing layer file, unknown tiles), and its recovery journal, or changes of it set aside
// earlier, offered as at start-up. A map that cannot be opened (its files cannot be loaded, the
// designer declined a question, another editor has it) is not: the open map stays as it was.
#pragma once

#include <string>

// Ctrl+O: the list of the project's maps (number, size, neighbours, and "(changes set aside on
// <date> <time>)" for a map with set-aside changes that fit its files), then the map chosen, or a
// number typed for a new one ("New map"), opened.
void MP_KeyO();
void MP_ChooseMap();
// Opens map `number` (asking about the open map's unsaved changes first); true when it is open.
bool MP_GoToMap(int number);

// The texts of the list's entries for the project's maps as they are now (tests).
std::string MP_Entry(int number);

// The connections panel set the open map's neighbour on `side` (0 north .. 3 west) to `number`:
// when that map exists and has no link back on the opposite side, "Map 3 has no link back to map 1
// on its east side. Add it?"; yes writes it into that map's map file, as an undo step of its own.
void MP_OfferLinkBack(int side, int number);
