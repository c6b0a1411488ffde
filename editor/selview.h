// The selection, the clipboard and the stamps on the screens of the Background, Sprites, Roof and
// Lights modes: the keys and the clicks that make and use them, the dashed outline over the map
// view, the selection's size in the toolbar, and the paste preview that follows the pointer. The
// World view shows the selection (its outline over the overview, its size) and binds nothing.
//
// The selection itself, the pieces of map and the operations are the editing core's
// (edit/select.h, edit/clip.h); this is only how the screens reach them. Every square under the
// pointer and every square drawn on the view is found by the two functions SV_PointerSquare and
// SV_SquareOnScreen (editor/selview.cpp), and only there.
#pragma once

#include <string>
#include <vector>

// What a mode lends the selection: its layer and the values of its mouse buttons.
struct SelMode {
    int focus;                  // the mode's focus value (editor/modes.h)
    unsigned layer;             // MC_TILES, MC_ROOF, MC_LIGHTS or MC_OBJECTS (edit/edit.h)
    int (*value)(int button);   // the value the button (1 left, 2 right) fills with; null: none
    void (*redraw)();           // draws the map view
};

// Called by the World view's focus function: the selection is shown (SV_Outline) and its size in
// the toolbar while the mode is on screen; nothing is bound.
void SV_Show(const SelMode* mode);

// Called by a mode's focus function after its own keys: binds Ctrl+C, Ctrl+X, Ctrl+V,
// Ctrl+Shift+V, Ctrl+A, Ctrl+D, Delete (in the Sprites mode with a selection only), Alt with the
// four arrows, Ctrl+Shift+C and Ctrl+Shift+B for the mode, and shows the selection's size in the
// toolbar.
void SV_Bind(const SelMode* mode);

// First thing in a mode's view callback (button 1 left, 2 right). Takes the press and answers 1
// (the mode does nothing more, for the whole of that press) for Shift with the left button (a
// drag selects; in the Sprites mode a click on an object adds it to the selection or takes it
// out) and for Ctrl (the flood fill with the button's value). A plain left press outside the
// selection clears it and answers 0, as does every other press: the mode does its usual work.
int SV_ViewPress(int button);

// The rectangle that the mode's fills and clear work on: the selection when there is one, else
// the view's VSW x VSH squares from (mapx, mapy).
void SV_WorkRect(int* x, int* y, int* w, int* h);

// The paste preview of a piece (the clipboard, a stamp) for the layers given: the piece follows
// the pointer over the view with its top-left square on the square under it, until a left click
// on the view places it there (one undo step, and the pasted rectangle becomes the selection);
// a right click or Esc cancels (Esc does not ask to quit here). 1 while one is shown.
int SV_Previewing();

// The Sprites mode's Delete: with a selection holding objects, they are deleted (with their
// contents) and 1; else 0 (the mode deletes the object it shows).
int SV_DeleteSelected();

// "Stamps": the list of the project's stamps; the one chosen is previewed for pasting (every
// layer).
void SV_ChooseStamp();

// Draws the selection's outline (and, in the Sprites mode, marks its objects) and the paste
// preview over the map view on the back buffer. DrawMap calls it after every drawing of the view.
void SV_Overlay();
// The World view's outline of the selection over an overview whose top-left cell (offx, offy) is
// drawn at (ox, oy) with `cell` pixels a cell, cut to the w x h pixels of the overview's cells.
void SV_Outline(int ox, int oy, int w, int h, int offx, int offy, int cell);
// The selection's size ("6 x 4") in the toolbar, or nothing; drawn again when the save notice
// goes.
void SV_ShowSize();
// 1 while the selection's size is shown over some of the toolbar's columns x0 .. x1.
int SV_SizeOver(int x0, int x1);

// The square under the toolkit's pointer (x, y), or 0 off the view's squares.
int SV_PointerSquare(int* sx, int* sy);

// Squares of the open map (x + y * width) outlined in red over the view of the mode bound now
// (the terrain brush's broken links, Check links' findings), until they are set again; an empty
// list: none. They are not drawn once another map is open.
void SV_Marks(const std::vector<int>& squares);
const std::vector<int>& SV_MarkedSquares();
// A note of the mode bound now in the toolbar's status box ("Seed 1234"), under the selection's
// size when both are shown, while that mode is on screen; empty: none.
void SV_Note(const std::string& text);
