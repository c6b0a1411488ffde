// The panel shared by the Roof and Lights modes: both paint a byte layer of the current map (roof
// tiles, light maps) with one entry on each mouse button, chosen from a scrolling strip of 17, and
// offer filling the view and a one-view clipboard. Entry 0 means nothing and erases.
//
// Only one mode owns the screen at a time, so the panel's callbacks act on the layer of the mode
// that built the panel last.
#pragma once

#include <cstdint>

struct LayerPanel {
    // What the mode supplies.
    int (*total)();                     // entries of the layer's table, counting entry 0
    int layer;                          // LAYER_ROOF or LAYER_LIGHTS (edit/ops.h)
    void (*redraw)();                   // the map view with the mode's layers
    // Draws entry n (n > 0, below total()) into the 32 x 32 box at (px, py) of the back buffer;
    // the caller has clipped the back buffer to that box.
    void (*picture)(int n, int px, int py);
    int right_pages;                    // "<<" / ">>" also take a right click (first / last page)

    // Mode state, kept while the editor runs.
    int left, right;                    // the entries on the two mouse buttons
    int start;                          // the first entry the strip shows
    uint16_t clip[64];                  // an 8 x 8 block, element [row + 8 x column]
};

// Builds the panel's controls and key bindings for `panel` (after the toolbar), shows both wells
// and the strip, and makes `panel` the one the callbacks act on. The caller draws the view.
void LP_Build(LayerPanel* panel);

// Strip scrolling: by delta entries, to the first or to the last page; the strip is redrawn.
void LP_StripBy(int delta);
void LP_StripFirst();
void LP_StripLast();

// The entry on a mouse button (1 left, 2 right) of the panel built last.
int LP_Value(int button);

// The view cell under the toolkit's pointer position (x, y): 1 and the map cell, or 0 when the
// pointer is over no cell of the view or the cell lies outside the map.
int LP_CellUnderPointer(int* mx, int* my);
