// The editing modes: the table of the modes, the toolbar across the top of the screen with a tab
// for each mode, the global keys, the protocol by which a mode takes the screen (its focus
// function), the About page, quitting, screenshots, saving the map, undo and the window title.
//
// A mode's focus function follows the focus protocol:
//   if (!TakeFocus(FOCUS_xxx)) return;   // already on screen: nothing; else focus, Toolbar, tab
//   ... build the panel: controls, key bindings, read-outs; draw the map view once ...
//   EdUpdateFunc = <the mode's per-frame update, or nullptr>;
// The map position `mapx`, `mapy` (editor/mapview.h) is shared by all modes, so switching mode keeps
// the place.
//
// The mode on screen is kept apart from `focus`: RedrawWindow sets `focus` to FOCUS_NONE while the
// Lights or About screen stays up, and a property screen or the connections panel has the screen
// with a `focus` of its own. What is redrawn when the map changes is decided by the mode on screen
// (ShownMode), never by `focus`.
#pragma once

#include <cstdint>

#include "edit/edit.h"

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

// The current mode's per-frame update (the main loop calls it after each dispatch step), or null.
extern void (*EdUpdateFunc)();

// Control indices of the six tabs, set by every Toolbar call.
extern int AB_Id, BM_Id, BG_Id, OB_Id, TL_Id, LT_Id;

// ---------------------------------------------------------------- the table of the modes

struct EditMode {
    int focus;               // the value of `focus` while the mode owns the screen
    const char* tab;         // its tab's text and place in the toolbar
    int tab_x;
    int key;                 // the key that enters it (a scan code)
    void (*enter)();         // its focus function
    void (*redraw)();        // draws what the mode shows of the map (null: nothing)
    int redrawn;             // RedrawWindow rebuilds it
    int animates;            // its picture moves on with the clock (the idle wait wakes for ticks)
    int* tab_id;             // where Toolbar keeps its tab's control index
    // When only the clock moved the tiles on: draws and shows what that changed (null: the
    // update function draws and the whole screen is shown).
    void (*animate)();
};

// The six modes in the order of their tabs: World view, Background, Sprites, Roof, Lights, About.
extern const EditMode kEditModes[];
extern const int kEditModeCount;

// The entry of a `focus` value, or null.
const EditMode* FindMode(int focus_value);
// The mode whose screen is shown, or null while another screen (a property screen, the
// connections panel) has it.
const EditMode* ShownMode();
// Another screen takes the whole GUI (a property screen, the connections panel): no mode is
// shown until a mode takes the screen again. `refresh` (null: nothing) shows that screen again
// when the map changed under it (an undo or a redo, from RefreshView): its fields and lists, its
// view of the map; it may give the screen back to a mode (its object went with the change).
void LeaveModes(void (*refresh)() = nullptr);
// The undo keys of every screen (Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z): Toolbar binds them, and so does a
// screen that clears the key bindings itself.
void UN_AddKeys();

// Steps 1 to 4 of the focus protocol: 0 when `focus` already holds `mode` (the caller returns at
// once); otherwise `focus` = mode, the mode is the one shown, Toolbar(), the mode's tab drawn
// selected, and 1.
int TakeFocus(int mode);

// Current colour black; every control and key cleared (IG_KillAll); Esc = Quit, F10 = Snap; the
// raised panels (0, 0, 640, 32) and (0, 32, 640, 448); the six tabs and the "Quit" button; keys
// 1 World view, 2 Background, 3 Objects, 4 Roof, 5 Lights, 0 About, F2 SaveThings; Ctrl+Z undo,
// Ctrl+Y and Ctrl+Shift+Z redo.
void Toolbar();

// Focus functions of the modes (each tab's left click and each mode key calls one).
void AB_GoFocal();   // About (10)
void BG_GoFocal();   // Background (1)
void OB_GoFocal();   // Objects (2)
void TL_GoFocal();   // Roof (3)
void BM_GoFocal();   // World view (4)
void LT_GoFocal();   // Lights (5)

// The views the modes draw of the map (the table's redraw functions).
void BG_Redraw();
// The Background mode's picture after a tick of the clock: the strip's and the view's tiles that
// show another frame, drawn and shown.
void BG_Animate();
void OB_Redraw();
void TL_Redraw();
void LT_Redraw();
void BM_Redraw();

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

// Esc, the "Quit" tab and the window's close button. With unsaved changes: "Save the changes to map
// N before quitting?" with Save (S; the number asked as F2 asks it, and the editor ends once the
// map is saved), Don't save (D; it ends at once) and Cancel (C, Esc, Enter off the buttons; and a
// cancelled number: editing goes on). Without: "Are you sure you want to quit?", and yes ends the
// editor with the save offered on the way out (SaveAtExit). Ending clears `running`.
void Quit();
// On the way out: the save question (SaveMap), unless the quit question already saved the map or
// was told not to.
void SaveAtExit();
// A screenshot of the back buffer (BMPshot).
void Snap();

// Asks "Save as map number " (1-9999, starting at `mapnumber`); cancelled, nothing is saved.
// Otherwise `mapnumber` becomes the answer and the map's four files are saved as one unit (the old
// object file kept as the map's ".bak", DOC_Save). A failed save changes nothing on disk: the
// user is told which file failed and why (on screen and in the boot log) and asked again. Returns
// 1 exactly when a save completed (all four new files in place), 0 when the user cancelled.
int SaveMap();
// SaveMap, then RedrawWindow (F2); a save that was made is confirmed by the save notice.
void SaveThings();
// "Map N saved." in the toolbar; SaveNotice_Tick (once a main-loop pass) takes it away again after
// a few seconds, and a new toolbar covers it.
void SaveNotice(int number);
void SaveNotice_Tick();
// 1 while the save notice is in the toolbar.
int SaveNotice_Shown();
// 1 while the save notice is shown over some of the toolbar's columns x0 .. x1.
int SaveNotice_Over(int x0, int x1);

// The bindings of Ctrl+Z (undo) and of Ctrl+Y and Ctrl+Shift+Z (redo); the screen shows the
// result.
void UN_KeyZ();
void UN_KeyY();

// The window title names the map being edited, "Kob World Editor - map 1", with " *" after it while
// there are unsaved changes; it follows `mapnumber` (a save under another number changes it).
void ShowTitle();

// The screens listen to the map: a change marks what shows the map out of date (until the mode
// draws it, MV_Drawn), and a selection that went with an undone creation or a redone deletion is
// dropped. Called by every TakeFocus (and so at start-up); listening twice is listening once.
void ListenToMap();
// When the map changed since the mode on screen last drew it (by an undo, or by anything that did
// not draw what it changed), the mode's view is drawn again, or, while another screen has the GUI,
// that screen's refresh (LeaveModes) is called; 1 when it was.
int RefreshView();

// ---------------------------------------------------------------- Background mode state

// The Background mode's left tile (the World view paints with it); RANDOM_TILE for RANDOM.
extern uint16_t L_bgtile;
