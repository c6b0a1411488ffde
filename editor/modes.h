// The editing modes: the toolbar across the top of the screen with a tab for each mode, the global
// keys, the protocol by which a mode takes the screen (its focus function), the shared map position
// and grid accessors, the About page, quitting, screenshots and saving the map.
//
// A mode's focus function follows the focus protocol:
//   if (!TakeFocus(FOCUS_xxx)) return;   // already on screen: nothing; else focus, Toolbar, tab
//   ... build the panel: controls, key bindings, read-outs; draw the map view once ...
//   EdUpdateFunc = <the mode's per-frame update, or nullptr>;
// The map position `mapx`, `mapy` (editor/mapview.h) is shared by all modes, so switching mode keeps
// the place.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- focus

// Values of `focus`: the mode that owns the screen.
enum {
    FOCUS_BACKGROUND = 1,
    FOCUS_OBJECTS = 2,    // the tab "Sprites"
    FOCUS_ROOF = 3,
    FOCUS_WORLDVIEW = 4,
    FOCUS_LIGHTS = 5,
    FOCUS_ABOUT = 10,
    FOCUS_NONE = 666,     // at start and after RedrawWindow
};
extern int focus;

// Control indices of the six tabs, set by every Toolbar call.
extern int AB_Id, BM_Id, BG_Id, OB_Id, TL_Id, LT_Id;

// Steps 1 to 4 of the focus protocol: 0 when `focus` already holds `mode` (the caller returns at
// once); otherwise `focus` = mode, Toolbar(), the mode's tab drawn selected, and 1.
int TakeFocus(int mode);

// Current colour black; every control and key cleared (IG_KillAll); Esc = Quit, F10 = Snap; the
// raised panels (0, 0, 640, 32) and (0, 32, 640, 448); the six tabs and the "Quit" button; keys
// 1 World view, 2 Background, 3 Objects, 4 Roof, 5 Lights, 0 About, F2 SaveThings.
void Toolbar();

// Focus functions of the modes (each tab's left click and each mode key calls one).
void AB_GoFocal();   // About (10)
void BG_GoFocal();   // Background (1)
void OB_GoFocal();   // Objects (2)
void TL_GoFocal();   // Roof (3)
void BM_GoFocal();   // World view (4)
void LT_GoFocal();   // Lights (5)

// Gathers what the World view's overlays show of the whole map (one walk of every chain), as its
// first drawing with an overlay would: called once the map is loaded, so that this walk is part of
// the load and every drawing after it follows only the squares changed since.
void BM_GatherOverlays();

// The World view's overlay switches (solid objects, eggs) set as the toggles would set them, and
// the overview drawn again.
void BM_SetOverlays(int solid, int eggs);

// Rebuilds the current mode's screen: focus becomes FOCUS_NONE and the Background, Objects, Roof
// or World view mode takes it again. In the Lights and About modes nothing is rebuilt.
void RedrawWindow();

// "Are you sure you want to quit?": yes clears `running` (the map is saved on the way out).
void Quit();
// A screenshot of the back buffer (BMPshot).
void Snap();

// Asks "Save as map number " (1-9999, starting at `mapnumber`); cancelled, nothing is saved.
// Otherwise `mapnumber` becomes the answer and the map's four files are saved as one unit (the old
// object file kept as the map's ".bak", SaveMapFiles). A failed save changes nothing on disk: the
// user is told which file failed and why (on screen and in the boot log) and asked again. Returns
// 1 exactly when a save completed (all four new files in place), 0 when the user cancelled.
int SaveMap();
// SaveMap, then RedrawWindow (F2); a save that was made is confirmed by the save notice.
void SaveThings();
// "Map N saved." in the toolbar; SaveNotice_Tick (once a main-loop pass) takes it away again after
// a few seconds, and a new toolbar covers it.
void SaveNotice(int number);
void SaveNotice_Tick();

// ---------------------------------------------------------------- grid accessors

// Cell (x, y) of curmap, indexed x + y * width, without bounds test: callers keep x and y inside
// the map.
int ReadMap(int x, int y);                 // the 16-bit tile number
void WriteMap(int x, int y, int tile);
int ReadRoof(int x, int y);                // roof grid byte
void WriteRoof(int x, int y, int roof);
int ReadLight(int x, int y);               // light grid byte
void WriteLight(int x, int y, int light);

// ---------------------------------------------------------------- Background mode state

// The tile number of the RANDOM marker (drawn with the `eyesore` picture).
constexpr int RANDOM_TILE = 0xFFFF;

// The Background mode's left tile (the World view paints with it); RANDOM_TILE for RANDOM.
extern uint16_t L_bgtile;
