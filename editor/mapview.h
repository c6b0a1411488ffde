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

// The view's canvases, made at start-up: the map view (256 x 256 at screen depth), the light
// accumulation canvas (the same) and the darkness mask (256 x 256, 8 bits a pixel); the two marker
// pictures of the map view and the Background mode.
extern BITMAP* gamewin;
extern BITMAP* lightsmap;
extern BITMAP* darkmap;
extern BITMAP* eyesore;
extern BITMAP* warning;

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
extern int mv_draw_tiles;  // 1; 0: no tiles, the canvas left the mask colour under the objects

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
// Every animated tile shown at frame `frame` of its sequence (counted round): a picture that is
// the same on every run.
void MV_ShowFrame(int frame);

// What shows the map is out of date when the map changed since it was last drawn (MV_Stale, told
// by the map's notice) until the next drawing of it: DrawMap and the World view's overview say so
// with MV_Drawn.
void MV_Stale();
void MV_Drawn();
int MV_IsStale();

// ---------------------------------------------------------------- moving the view

// The view's position held inside the map: mapx within 0 .. width - VSW and mapy within
// 0 .. height - VSH (0 when the map is smaller than the view).
void MV_ClampView();
// The view centred on square (sx, sy), held inside the map.
void MV_CentreOn(int sx, int sy);
// The view moved by one square, held inside the map, then drawn with the redraw function of the
// panel built last (MV_Controls).
void MV_Up();
void MV_Down();
void MV_Left();
void MV_Right();
// Asks a new mapx (mapy): InputIntegerValue over 0 .. width - VSW (height - VSH); then as above.
void MV_AskX();
void MV_AskY();
// The view controls of a panel: the buttons "^" (416, 104), "<" (400, 128), ">" (432, 128) and
// "v" (416, 150) and the arrow keys move the view; `redraw` draws it after each move.
void MV_Controls(void (*redraw)());
// The read-outs of the view's position: input buttons at (24, 40) and (112, 40) showing mapxstr
// and mapystr, which ask a new position (MapXpos_Id, MapYpos_Id).
void MV_ReadOuts(void (*redraw)());
// The view cell under the toolkit's pointer (x, y): column c where 32c + 31 <= x < 32c + 63, row r
// where 32r + 71 <= y < 32r + 103; 1 and the map square (mapx + c, mapy + r), or 0 when the pointer
// is over no cell of the view.
int MV_CellUnderPointer(int* mx, int* my);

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
