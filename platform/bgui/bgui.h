// Dialog kit on top of Allegro 4's own GUI engine (DIALOG, do_dialog): 3-D boxes in the face
// colour, an alert with a title, two lines and up to two buttons, a question with up to three, a centred modal dialog runner,
// window, text, button and list widgets, and a file selector. Dialogs draw on Allegro's `screen`
// (gui_get_screen), or on the caller's surface once one is set; callers save and restore what
// is behind them themselves.
#pragma once

#include <allegro.h>

// From now on every dialog draws on `surface` (centred on it and dragged within it) instead of
// the screen, and calls `show` whenever its drawing should reach the screen: while it waits for
// input (at most every 10 ms) and after each move of a dragged window. The pointer is left where
// the caller put it. A null surface goes back to drawing on the screen.
void bgui_set_surface(BITMAP* surface, void (*show)());

// Colours of the kit, in the screen's colour format (set them after the mode is set; the defaults
// are computed by bgui_init_colours).
extern int bgui_face;      // face colour of raised panels (grey)
extern int bgui_light;     // highlight edge
extern int bgui_shadow;    // shadow edge
extern int bgui_dark;      // outer dark edge
extern int bgui_fg;        // text colour (black)
extern int bgui_bg;        // background of text areas and lists (white)
extern int bgui_select;    // selected list entry background

// Sets the kit's colours for the current colour depth: face (160,160,160), text black, lists white.
void bgui_init_colours();
void bgui_set_face(int colour);

// A 3-D box over (x1, y1)-(x2, y2), two pixels of rim, inside (x1 + 2, y1 + 2)-(x2 - 2, y2 - 2)
// filled with the face colour. Raised: light top-left, dark bottom-right; sunk: the reverse.
void bgui_raised_box(BITMAP* bmp, int x1, int y1, int x2, int y2);
void bgui_sunk_box(BITMAP* bmp, int x1, int y1, int x2, int y2);

// Alert box: a title, two lines (either may be null) and one or two buttons (b2 null for one).
// c1 and c2 are shortcut characters (0 for none; compared without case). Enter chooses the
// button with the input focus (the focus follows the pointer), else the first; Esc the last.
// Keys waiting when it opens are read by it (the caller drops them first if they must not).
// Returns 1 or 2, the button chosen.
int bgui_alert(const char* title, const char* line1, const char* line2, const char* b1,
               const char* b2, int c1, int c2);

// A question: a title, two lines (either may be null) and one to four buttons, labels[0 ..
// count - 1], each with a shortcut character keys[i] (0 for none; compared without case; keys may
// be null). Enter chooses the button with the input focus (the focus follows the pointer), else
// button `enter` (1 .. count); Esc the last. Keys waiting when it opens are read by it. Returns
// the button chosen, 1 .. count.
int bgui_question(const char* title, const char* line1, const char* line2, int count,
                  const char* const* labels, const int* keys, int enter);

// Runs a dialog modally, centred on the screen (centre_dialog), the window movable by dragging its
// title bar. Returns the index of the object that closed it (D_CLOSE), or -1 for Esc.
int bgui_do_dialog(DIALOG* dialog, int focus);

// Widget procedures (DIALOG.proc):
//  bgui_window_proc: raised window filling the object; dp = title (centred; null or "" for none).
//  bgui_text_proc:   text; dp = text, d1 = 0 left aligned, 1 centred on the object.
//  bgui_button_proc: push button; dp = label, key = shortcut; closes the dialog when pressed
//                    (D_EXIT semantics: flags |= D_EXIT is set by the procedure itself).
//  bgui_list_proc:   list box; dp = a `bgui_list_getter` (index >= 0: that entry's text;
//                    index < 0: store the count in *count and return null), d1 = selected index,
//                    d2 = first shown. A double click or Enter closes the dialog.
typedef const char* (*bgui_list_getter)(int index, int* count);
int bgui_window_proc(int msg, DIALOG* d, int c);
int bgui_text_proc(int msg, DIALOG* d, int c);
int bgui_button_proc(int msg, DIALOG* d, int c);
int bgui_list_proc(int msg, DIALOG* d, int c);

// File selector: message = prompt, path (in/out, buffer of size bytes) the starting and chosen
// path, ext an extension filter such as "map;mz1" (null for all). A window of 400 x 300 with the
// path in an edit field, the folder's entries ("../", its folders with a "/" after the name,
// then its files, each group sorted) and OK and Cancel. Choosing an entry writes its path into
// the field; Up, Down, Page Up, Page Down, Home and End move through the list wherever the focus
// is. Enter in the field, OK, or Enter or a double click on an entry opens a folder, or ends with
// a file's path made absolute (canonicalize_filename); while the field shows only the folder
// itself, Enter and OK take the highlighted entry ("../" opens the folder above). Esc and Cancel
// return 0 and leave path as it was; a chosen file returns 1.
int bgui_file_select(const char* message, char* path, const char* ext, int size);
