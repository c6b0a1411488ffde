// The terrain tools of the Background mode, on the editing core's terrain (edit/terrain.h): the
// brush that paints with a tile link's terrain (T chooses it), generating the selection or the
// view (Ctrl+G, Ctrl+Shift+G for a seed typed) and "Check links".
//
// The squares whose links are broken after a stroke, those that a generation could not satisfy
// and those Check links finds are outlined over the view (SV_Marks) until the next of these; the
// seed of the last generation is the mode's note in the toolbar's status box (SV_Note).
#pragma once

#include <cstdint>

// Called by the Background mode's focus function: the keys T, Ctrl+G and Ctrl+Shift+G, the
// button "Check links" and the panel's terrain line.
void TV_Bind();

// The view's left button, after the selection and picking had their say: with the brush on, the
// press is the brush's (a stroke, one undo step, that follows the pointer until the button is let
// go) and 1; else 0.
int TV_LeftPress();

// The brush off (a tile chosen for the left button).
void TV_BrushOff();

// The tile link the brush paints with (1 .. TLtot - 1), 0 while it is off.
int TV_Link();
// The seed of the last generation; the one the next Ctrl+G uses.
uint32_t TV_LastSeed();
uint32_t TV_NextSeed();
// The seeds of Ctrl+G from now on start at `seed` (tests).
void TV_SeedFrom(uint32_t seed);

// The brush off, no seed, nothing outlined, the rules gathered again (tests, a fresh run).
void tv_reset_for_tests();
