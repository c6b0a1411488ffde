// Immediate-mode GUI toolkit: a fixed table of controls (rectangles with up to three callbacks,
// hit-tested in table order) and a table of key bindings. A mode builds its screen by clearing the
// tables and adding controls; the main loop calls IG_Dispatch once per frame, which runs at most
// one key binding or one control callback and copies the back buffer to the screen.
#pragma once

#include "media/dialogs.h"

typedef void (*IG_Callback)();

// Control kinds and states.
enum { IG_TEXT = 0, IG_TAB = 1, IG_REGION = 3, IG_TOGGLE = 5, IG_INPUT = 6 };
enum { IG_NONE = 0, IG_NORMAL = 1, IG_SELECTED = 2, IG_TABUP = 3 };
enum { IG_INUSE = 1, IG_REPEAT = 2 };

struct IG_BUTTON {
    int x, y;             // top-left corner
    int w, h;             // text-bearing controls: 8 x label length + 8 by 24
    int x2, y2;           // x + w, y + h; the hit rectangle includes both corners
    unsigned char flags;  // IG_INUSE, IG_REPEAT (no wait for the button to be released)
    signed char kind;     // IG_TEXT, IG_TAB, IG_REGION, IG_TOGGLE, IG_INPUT
    unsigned char state;  // IG_NONE, IG_NORMAL (raised), IG_SELECTED (sunk), IG_TABUP (raised)
    int* toggle;          // the value a toggle button shows and flips
    IG_Callback left;     // mouse_b == 1
    IG_Callback right;    // mouse_b == 2
    IG_Callback both;     // mouse_b == 3
    char label[256];      // shown normally
    char alt[256];        // shown selected, or when the toggle is non-zero
    unsigned char len;    // the label length at creation: width and capacity of later texts
};

// ---------------------------------------------------------------- shared globals

// The mouse position for hit tests: the pixel of the back buffer under the tip of the drawn
// pointer (kob_mouse_x(), kob_mouse_y(): the library draws its arrow with the tip's inner corner,
// its focus, on the mouse position, at every scale).
extern int x, y;
extern int z;                    // mouse buttons at the start of the dispatch step
extern int didkill;              // set when the table was cleared during the current step
extern unsigned char running;    // the main loop runs while it is non-zero
extern int dragflag;             // countdown, decremented once per dispatch step while non-zero

extern int VHG_LIGHTGRAY, VHG_DARKGRAY, VHG_YELLOW, VHG_RED, VHG_LIGHTGREEN, VHG_BLUE, VHG_BLACK,
    VHG_WHITE, VHG_DARKRED;

// Hooks of the screen built last, cleared by IG_KillAll (null: none). The mouse wheel: turned by
// `notches` (positive: away from the user) with the modifier keys `shifts` (key_shifts bits) held,
// the pointer at x, y. The middle button: called in every dispatch step while it is held, the
// first time (`pressed` 1) in the step that takes its press, the pointer at x, y; a press of the
// middle button goes to no control.
extern void (*IG_WheelHook)(int notches, int shifts);
extern void (*IG_MiddleHook)(int pressed);

// ---------------------------------------------------------------- operations

// Once (until IG_Term): InitGfx, the colours, current colour black, n free controls, running = 1,
// x = 100, y = 300.
void IG_Init(int n);
// InitGfx undone, the table freed, running = 0. Nothing when not initialised.
void IG_Term();
// Every control and key binding cleared; didkill set.
void IG_KillAll();

// Constructors: the first free slot, drawn; the index, or -1 when the table is full. Note the
// callback order: left, both buttons, right.
int IG_TextButton(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
                  IG_Callback right);
int IG_Tab(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
           IG_Callback right);
int IG_InputButton(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
                   IG_Callback right);
int IG_ToggleButton(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
                    IG_Callback right, int* toggle);
int IG_Region(int bx, int by, int bw, int bh, IG_Callback left, IG_Callback both,
              IG_Callback right);

// Operations on an index ignore a negative one (and one that names no control).
void IG_UpdateText(int i, const char* text);  // label, at most `len` characters; redrawn
void IG_SetInText(int i, const char* text);   // alternate text, the same way
void IG_SetFocus(int i);                      // selected (sunk)
void IG_ResetFocus(int i);                    // normal (raised)

// Modifiers of a key binding and of the input of a dispatch step (the library's key_shifts bits).
enum { IG_SHIFT = 0x1, IG_CTRL = 0x2, IG_ALT = 0x4 };

// Binds a library scan code in the first free entry (ignored when all 128 are taken). A key
// binding made here is a plain one: it runs when the key is typed with neither Ctrl nor Alt held
// (Shift may be).
void IG_AddKey(int scancode, IG_Callback fn);
// A binding of a combination: `mods` names Ctrl and/or Alt, with or without Shift (IG_CTRL |
// IG_SHIFT is Ctrl+Shift); it runs when the key is typed with exactly those three held as given.
// The modifiers are those held when the key was typed, however late it is handled. The first
// binding of the table that fits the key and its modifiers runs.
void IG_AddKeyWith(int mods, int scancode, IG_Callback fn);

// The modifiers (key_shifts bits) of this dispatch step's input: held when its key was typed or
// its press of a button came; in a step with no new input (a button held down) those of the
// press that began the hold. Without the input queue, those held now.
int IG_Shifts();
// 1 when this dispatch step's buttons are a press that came in it (not a button held on from an
// earlier step).
int IG_NewPress();

// A grab takes every dispatch step for itself while it is set: the step's key (0 for none) goes
// to it with its modifiers, and the buttons (z, with x and y) instead of the key bindings and the
// controls; it is also called in steps with no input, so that it can follow the pointer. Set by
// the callback that begins it, cleared (null) by the grab itself when it is done. One at a time.
typedef void (*IG_GrabFn)(int key, int shifts);
void IG_Grab(IG_GrabFn fn);
IG_GrabFn IG_Grabbed();

void IG_Panel(int px, int py, int pw, int ph);       // raised box (px, py)-(px + pw, py + ph)
void IG_BlackPanel(int px, int py, int pw, int ph);  // sunken black box, the same corners
void IG_Text(int tx, int ty, const char* text, int colour);  // CURCOL kept

// One step: a key binding or a click, then Show. Returns 1 when the step had input to handle (a
// key, or a mouse button held), 0 when there was none: a loop that also drew nothing new may then
// wait for the next input (kob_wait).
int IG_Dispatch();
void IG_WaitForRelease();  // up to 254 polls 50 ms apart, then a time-out message
void waitabit();           // 50 ms
int CMP(const void* a, const void* b);  // qsort comparison of two string pointers (byte order)

// The control at index i, or null (inspection).
IG_BUTTON* IG_Control(int i);
int IG_Size();  // number of slots (0 when not initialised)

// The number of the current dispatch step (counting from 1): a callback of a repeating control
// called in two consecutive steps was called for one press held down all the while.
unsigned long IG_Step();

// The buttons held down as the dispatch steps have seen them so far (with the input queue, a
// press or release still waiting in it is not counted yet).
int IG_Held();
// 1 when a dispatch step has something to handle: a key, press or release waiting, or a button
// held down.
int IG_Pending();
