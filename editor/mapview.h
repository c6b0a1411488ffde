// The map view shared by the editing modes: a VSW x VSH block of squares of the current map drawn
// into the canvas `gamewin` with optional object, light and roof layers, then laid onto the back
// buffer at (32, 72). Also the darkness preview of the light layer and the per-colour-depth
// darkening routine behind it, the one transform between the screen and the map, the zoom, the
// view's movements, and the layout of the screens around the view.
//
// Cells outside the map are drawn black and contribute nothing to any layer.
//
// The screen and the view. On the 640 x 480 screen the view is 8 x 8 squares of 32 x 32 pixels,
// 256 x 256 pixels from (32, 72). A larger screen (W x H, -screen) gives a larger frame, 8 +
// (W - 640) / 32 squares wide and 8 + (H - 480) / 32 high at zoom 1, and every control of the
// screens around it moves by the layout rule (LX, LY). The view's squares are 8, 16, 32 or 64
// pixels wide (the zoom, kept for each mode); VSW and VSH are the squares that fit the view's area
// at that zoom, and everything that works on "the view" (fills, prefabs, cut and paste, the window
// grids) works on those squares, exactly the ones drawn.
//
// One transform turns a pixel of the back buffer into a map square and back: MV_ScreenToSquare and
// MV_SquareToScreen. Drawing, hit tests, the pointer's read-out, the wheel and the middle-button
// drag all use it; code that draws over the view (a selection's outline, a paste's preview) should
// use it too, so that what is drawn and what a click picks can never disagree by a pixel:
//
//   with S = MV_SquarePixels(), the view's square (sx, sy) (mapx <= sx < mapx + VSW, mapy <= sy <
//   mapy + VSH) covers the S x S pixels from (VIEW_X + (sx - mapx) * S, VIEW_Y + (sy - mapy) * S),
//   and the pixel (px, py) lies on the square (mapx + floor((px - VIEW_X) / S),
//   mapy + floor((py - VIEW_Y) / S)).
//
// Something drawn over the view at the square (sx, sy) goes to MV_SquareToScreen(sx, sy) on the
// back buffer (or that minus (VIEW_X, VIEW_Y) on the canvas), S pixels a square.
//
// A click is read at the pixel under the tip of the drawn pointer (the toolkit's x, y).
#pragma once

#include <allegro.h>

#include "media/gui/igui.h"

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

// ---------------------------------------------------------------- the screen and the transform

// The view's top-left pixel on the back buffer.
constexpr int VIEW_X = 32, VIEW_Y = 72;

// The frame of the view on the screen, in pixels: 32 x (8 + (W - 640) / 32) by 32 x (8 + (H - 480)
// / 32) for a screen of W x H (kob_screen_w, kob_screen_h): 256 x 256 on the 640 x 480 screen,
// 896 x 576 on 1280 x 800. The well around the view, the canvases and the region that takes the
// view's clicks are this size.
int MV_FrameW();
int MV_FrameH();

// The layout rule of the screens around the map view, for a control placed at (x, y) on the
// 640 x 480 screen: one whose left edge lies right of the 640 x 480 view's well (x >= 290) moves
// right by W - 640, one whose top lies below it (y >= 330) moves down by H - 480. The same x and
// y on the 640 x 480 screen.
int LX(int x);
int LY(int y);
// W - 640 and H - 480.
int MV_ExtraW();
int MV_ExtraH();

// Lays the view out for the screen once it is open (start-up): its area at zoom 1 is VSW x VSH
// squares when -view_w / -view_h ask for fewer than the frame holds, else the frame; a size that
// does not fit is limited to the frame with a boot-log line ("  View: 12 x 12 squares do not fit
// the screen; the view is 8 x 8 squares"). From then on the zoom sets VSW and VSH. Without it (in
// memory, for tests) VSW and VSH stay as they are set and the zoom is 1.
void MV_Layout();
// Undoes MV_Layout (tests).
void MV_Unlayout();
// The canvases gamewin, lightsmap (the screen's depth) and darkmap (8 bits) made the frame's
// size, as start-up needs them.
void MV_MakeCanvases();

// Zoom levels: squares of 8, 16, 32 and 64 pixels.
enum { ZOOM_QUARTER = 0, ZOOM_HALF = 1, ZOOM_ONE = 2, ZOOM_TWO = 3, ZOOM_LEVELS = 4 };
int MV_Zoom();
// A view without a screen (a picture of the map, never laid out): DrawMap draws VSW x VSH squares
// at this zoom into canvases the caller made large enough.
void MV_PictureZoom(int level);
// The pixels of a square's side at the view's zoom: 8 << MV_Zoom().
int MV_SquarePixels();
// The zoom as the toolbar shows it: "1/4", "1/2", "1", "2".
const char* MV_ZoomText(int level);

// The view takes the zoom kept for `mode` (a focus value; ZOOM_ONE until the mode changes it):
// VSW and VSH become the squares that fit the view's area at that zoom (beyond 8, no more than
// the map has), and the view is held inside the map. Every screen with the map view calls it as
// it is built.
void MV_EnterZoom(int mode);
// One zoom level in (steps > 0: larger squares) or out, or several, for the mode whose zoom the
// view has: the square under pixel (px, py) of the back buffer stays under it (the view is then
// held inside the map), and the view is drawn again (MV_Controls' redraw). Nothing beyond 1/4 and
// 2, nor before MV_Layout.
void MV_ZoomAt(int steps, int px, int py);
// The keys' zoom: one level in or out keeping the square at the view's centre where it was.
void MV_ZoomIn();
void MV_ZoomOut();

// A picture at the view's zoom, as the view draws it (the picture itself at zoom 1; each zoomed
// picture is made once and kept): what is drawn over the view at a square (a paste's preview)
// takes these. Null for null.
RLE_SPRITE* MV_Zoomed(RLE_SPRITE* img);
BITMAP* MV_ZoomedBitmap(BITMAP* img);

// Pixel (px, py) of the back buffer to the map square drawn there, at the view's zoom and origin
// (mapx, mapy): 1 and the square when the pixel lies on one of the view's VSW x VSH squares; 0
// otherwise, with the square the pixel would lie on all the same.
int MV_ScreenToSquare(int px, int py, int* sx, int* sy);
// The top-left pixel of map square (sx, sy) on the back buffer (outside the view for a square
// outside it).
void MV_SquareToScreen(int sx, int sy, int* px, int* py);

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
// The view at (mapx, mapy) with the same layers after only the clock moved its tiles: when nothing
// else that the view shows changed since DrawMap drew it last, only the squares whose tiles show
// another frame are drawn again (with everything over them), exactly as DrawMap would draw them;
// otherwise DrawMap draws it whole. 1 and the rectangle of the back buffer drawn, or 0 when
// nothing needed drawing.
int MV_DrawAnimated(int objects, int roofs, int lights, int* rx, int* ry, int* rw, int* rh);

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
// "v" (416, 150) and the arrow keys move the view; "-" and keypad minus zoom out, "=" ("+") and
// keypad plus zoom in; the mouse wheel scrolls three squares a notch (Shift: across), Ctrl and the
// wheel zoom at the pointer, and a drag with the middle button held pans the view square by
// square (all three only with the pointer on the view's frame). `redraw` draws the view after each
// move.
void MV_Controls(void (*redraw)());
// The read-outs of the view's position: input buttons at (24, 40) and (112, 40) showing mapxstr
// and mapystr, which ask a new position (MapXpos_Id, MapYpos_Id).
void MV_ReadOuts(void (*redraw)());
// The map view's well and the region over its frame taking the clicks (left, both buttons, right;
// repeating): (31, 71) and (32, 72), the frame's size. Returns the region's index.
int MV_ViewPanel(IG_Callback left, IG_Callback both, IG_Callback right);
// The view cell under the toolkit's pointer (x, y): 1 and its map square (MV_ScreenToSquare), or 0
// when the pointer is over no cell of the view.
int MV_CellUnderPointer(int* mx, int* my);

// The toolbar's read-outs while a map mode is on screen: the zoom ("1/2") and the square under the
// pointer ("12, 40") while the pointer is over the view; on the 640 x 480 screen only at a zoom
// other than 1 (the toolbar is then as it always was). MV_ShowReadOuts draws them (the toolbar was
// drawn anew); MV_PointerReadOut, once a main-loop pass, draws them again and shows them when they
// changed.
void MV_ShowReadOuts();
void MV_PointerReadOut();
// The toolbar was drawn anew: it shows no read-outs.
void MV_ToolbarAnew();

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
// Tests: the object layer draws every object of a crowded square too (on), instead of only those
// that no later object covers (off, as at start).
void mapview_every_object_for_tests(int on);
