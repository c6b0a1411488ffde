// The map view shared by the editing modes: a VSW x VSH block of 32 x 32 tiles of the current map
// drawn into the 256 x 256 canvas `gamewin` (cells beyond 256 pixels are cut off) with optional
// object, light and roof layers, then laid onto the back buffer at (32, 72). Also the darkness
// preview of the light layer and the per-colour-depth darkening routine behind it.
//
// Cells outside the map are drawn black and contribute nothing to any layer.
#pragma once

#include <allegro.h>

struct OBJECT;

// ---------------------------------------------------------------- view state

extern int mapx, mapy;           // the map square in the view's top-left corner (world/world.h)

// The animation frame the view shows for each tile type (one byte per entry of TIlist). Sized to
// TItot by the first DrawMap after the tile table appeared or changed size.
extern unsigned char* editor_tip;

// Display switches, changed by the modes.
extern int s_proj;         // 1: show objects where the mode allows it
extern int l_proj;         // 0: show roofs in the Background and Objects modes
extern int sx_proj;        // 1: every object; 0: only objects named like the selected one
extern int ow_proj;        // 0: highlight objects that have an owner
extern int preview_light;  // 0: show the darkness preview instead of the light images
extern int lightdepth;     // 128: strength of the light images, 0 to 255

extern OBJECT* objsel;     // the selected object (marked white), or null
extern OBJECT* schsel;     // the schedule editor's target (marked blue), or null

// The coordinate read-outs of the current mode panel (control indices, -1 for none) and their
// texts, which DrawMap rewrites as "X: %5d" / "Y: %5d". The starting texts ("X: 0    ", 8
// characters) fix the controls' capacity when a panel creates them.
extern int MapXpos_Id, MapYpos_Id;
extern char mapxstr[32], mapystr[32];

// ---------------------------------------------------------------- drawing

// Draws the view with map square (x, y) in its top-left corner: tiles (advancing their animation
// when the clock ticked), then objects, lights and roofs as the flags ask; copies the canvas onto
// the back buffer (when there is one) and updates the read-outs.
void DrawMap(int x, int y, int objects, int roofs, int lights);
// Moves the animated tiles on when the clock ticked since they last moved (DrawMap does the
// same first). 1 when some tile changed its frame.
int MV_AnimateTiles();

// ---------------------------------------------------------------- lighting

// Light map n (1 .. LTtot - 1) as the grey glow of its levels at the view's depth, level 0
// transparent: the picture of the light in the strip, the wells and the view. Null for no light.
BITMAP* LightGlow(int n);

// The darkness of an unlit square in the preview's mask.
constexpr int UNLIT_DARKNESS = 125;

// Darkens dest by the 8-bit mask (each pixel by the mask value under it) over the top-left
// w x h pixels (cut to both bitmaps). Chosen by darken_init; null before.
extern void (*darken)(BITMAP* dest, BITMAP* mask, int w, int h);

// entry [a][b] = max(b - a, 0): drawing a light image translucently into the mask with this
// colour map lowers the darkness under each pixel by the pixel's value.
extern COLOR_MAP light_cmap;

// Chooses `darken` for the colour depth (8, 15, 16, 24, 32; any other gets the general routine
// with a warning) and builds its tables and light_cmap. At 8 bits the palette must be selected.
void darken_init(int depth);

// Switches, selection, read-outs and the frame table back to their starting state (tests).
void mapview_reset_for_tests();
