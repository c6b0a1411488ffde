// Drawing layer with a current colour (boxes, 3-D panels, text, a progress meter, clipped outlines)
// and the modal input dialogs: a string, a number within a range, a name from a list (with or
// without a live preview), a file name, a yes/no confirmation and a notice. Everything is drawn on
// the back buffer `swapscreen` and shown with Show; every dialog saves the whole back buffer first
// and puts it back when it ends, so the editor's screen is untouched afterwards. The list, file and
// alert dialogs come from the dialog kit (platform/bgui), which draws on the screen itself.
#pragma once

struct BITMAP;

// ---------------------------------------------------------------- drawing state

extern int CURCOL;                       // current drawing colour (screen format)
void SetColor(int colour);
void setcolor(int colour);
int getcolor();

extern int ScrMaxX, ScrMaxY;             // the screen's size (640, 480) once InitGfx has run
extern int ScrCenterX, ScrCenterY;       // the middle (320, 240)

// Pointer mode on, screen size and centre, the screen-sized copy bitmap the dialogs save the screen
// in, and the kit's face colour (grey 160). Without memory for the copy bitmap the program ends
// (status 1, "Out of memory getting copybitmap").
void InitGfx();
// Frees the copy bitmap; pointer mode off.
void TermGfx();
BITMAP* gfx_copybitmap();                // the copy bitmap (null outside InitGfx..TermGfx)

// ---------------------------------------------------------------- drawing (all on swapscreen)

void DrawScreenBox(int x1, int y1, int x2, int y2);        // filled in CURCOL
void DrawScreenBox3D(int x1, int y1, int x2, int y2);      // raised kit box, face-filled inside
void DrawSunkBox3D(int x1, int y1, int x2, int y2);        // sunk kit box, face-filled inside
void DrawScreenBoxHollow(int x1, int y1, int x2, int y2);  // sunken black well; CURCOL white after
// Formats (at most 2048 characters) and draws in CURCOL, 8 x 8 font, transparent background. A
// negative x means the last x used, a negative y the line below the last one. Returns the next
// line's y (10 pixels lower).
int DrawScreenText(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Progress bar: fraction (clamped to 0..1) of the inside green, the rest black. Shows the screen
// when the filled width changed since the previous call.
void DrawScreenMeter(int x1, int y1, int x2, int y2, double fraction);
// Outline from (x, y) to (x + w, y + h) on bmp, each coordinate clamped to the screen.
void ClipBox(int x, int y, int w, int h, int colour, BITMAP* bmp);

// ---------------------------------------------------------------- dialogs

// x and y place a dialog; a negative value centres it on that axis.

// Edits text (a buffer of size bytes) in place, upper case, spaces typed as "_". The first
// printable key replaces the starting text; Esc puts the starting text back.
void InputString(int x, int y, const char* prompt, int size, char* text);
// The same in any case, spaces kept, up to 70 characters visible.
void InputIString(int x, int y, const char* prompt, int size, char* text);

// The value InputInteger leaves in *value when the field was ended with Esc.
constexpr int INPUT_CANCELLED = (int)0x80000001;
// The number field at (x, y): any number an int holds, from -2147483647 to 2147483647, can be
// typed. Enter ends it only when min <= value <= max; Esc stores INPUT_CANCELLED (tell it from a
// typed -2147483647 by the key returned); the arrow keys and Tab end it keeping the value as it
// is. Returns the key (readkey's value) that ended it.
int InputInteger(int x, int y, int* value, int min, int max);
// "Enter a number (min-max):"; the number entered, or deflt when cancelled.
int InputIntegerValue(int x, int y, int min, int max, int deflt);
// "<prompt> (min-max):"; the number entered, or -1 when cancelled.
int InputIntegerValueP(int x, int y, int min, int max, int deflt, const char* prompt);

// Kit list dialogs over count names; the entry equal to name (without regard to case) is selected
// first. Unless cancelled, the chosen name is copied into name (which must have room for the
// longest). Position and prompt are not used by the list itself. The list is at least as wide as
// the dialog's form gives it and grows to show the longest name whole, as far as the screen
// allows; a name longer still is shown cut in its middle ("~").
void InputNameFromList(int x, int y, const char* prompt, int count, const char* const* names,
                       char* name);
void InputNameFromList32(int x, int y, const char* prompt, int count, const char* const* names,
                         char* name);
// The wide form, starting at entry `start`: the index of the entry chosen, or -1 when cancelled
// (entries that look alike are still told apart).
int PickFromList32(int count, const char* const* names, int start);
// With a further button "Add New", which (as does a null names table) asks for a new name of up
// to 30 characters with InputIString instead.
void InputNameFromListWithAdd(int x, int y, const char* prompt, int count,
                              const char* const* names, char* name);

// preview(px, py, name, exact) draws into the preview area after every redraw of the picker.
typedef void (*InputPreviewFn)(int px, int py, const char* name, int exact);
// The drawn list picker over names[0..last] (sorted in ascending byte order), shown lines at a
// time, with a pw x ph preview area. name must have room for the longest name. Without a preview
// it is InputNameFromList; with last < 0 it notifies "No items in list!" and empties name. Ends on
// Enter over an exact name, or on Esc with name empty.
void InputNameFromListWithFunc(int x, int y, const char* prompt, int last,
                               const char* const* names, int shown, char* name, int pw, int ph,
                               InputPreviewFn preview);

// The kit's file selector starting at "<project>/<name>"; the chosen path made relative to the
// project is copied into name (a buffer of size bytes); cancelled, name becomes empty.
void InputFileName(int x, int y, const char* prompt, int size, char* name);

// Alert "Confirm:" with the two lines and "Yes" / "No": 1 unless "No" was chosen.
int Confirm(int x, int y, const char* line1, const char* line2);
// Alert "Confirm:" with the two lines and three buttons, each also chosen by the first letter of
// its label ("Save", "Don't save", "Cancel": S, D, C). Esc, and Enter with the pointer off the
// buttons, choose the third, which should be the answer that changes nothing. Returns 1, 2 or 3.
int Ask3(int x, int y, const char* line1, const char* line2, const char* b1, const char* b2,
         const char* b3);
// Alert "Alert:" with the two lines and "OK".
void Notify(int x, int y, const char* line1, const char* line2);
// Alert "Alert:" with the two lines above a list of count entries, and "Go to" and "OK" (Enter,
// Esc). The index of the entry chosen with "Go to" (or a double click on it), or -1.
int NotifyList(const char* line1, const char* line2, int count, const char* const* entries);

// A question with up to four buttons under the title "Confirm:" (labels `buttons`, shortcut
// characters `keys`, which may be null): Enter chooses the button under the pointer, else button
// `enter` (from 0); Esc the last. Returns 1 .. count, the button chosen.
int Ask(const char* line1, const char* line2, int count, const char* const* buttons, const int* keys, int enter);

// A list of entries (as wide as the screen) under a line of text, with one to three buttons below
// (`labels`, with shortcut characters `keys`, which may be null): Enter or a double click on an
// entry is the first button; Esc the last. *index is the entry selected first and, afterwards,
// the one selected. Returns the button, 1 .. buttons.
int ChooseInList(const char* line1, int count, const char* const* entries, int* index, int buttons,
                 const char* const* labels, const int* keys);
