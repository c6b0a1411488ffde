// Media layer: display, palette and colour tables, back buffer, clock, key ring and the small input
// routines used outside the GUI toolkit. All drawing goes to `swapscreen`; only `Show` and
// `ShowRect` (the console's `ShowPartial`) touch `screen`, enlarging the picture to the window's
// scale on the way.
#pragma once

#include <allegro.h>
#include <cstdint>

#include "media/console.h"

// ---------------------------------------------------------------- display globals

// `screen` is Allegro's own global. After init_media it is a video bitmap of the window's size
// (the screen's size times kob_scale) made by create_video_bitmap (which replaces the library's
// handle).
extern BITMAP* swapscreen;   // back buffer, the screen's size at the screen's depth (MakeScreen)
extern BITMAP* kob_saveback; // screen save area, made the same way as the back buffer

// The editor's screen: kob_screen_w x kob_screen_h pixels, the size of the back buffer and of
// everything drawn in it. 640 x 480 unless `-screen` asks for more (support/options.h: screen_w,
// screen_h): W x H, or with -screen auto the largest that fits the desktop at the scale in force
// (with room for the window's frame, as kob_fit_scale leaves). A mode that cannot be set that
// large falls back to 640 x 480. Set when the mode is set.
extern int kob_screen_w, kob_screen_h;

// The window's scale, 1 to 4: the window is kob_scale times the screen and shows the back buffer
// enlarged, each pixel a square of kob_scale x kob_scale. Everything else works in the back
// buffer's pixels: the mouse is read divided by the scale (kob_mouse_x, the toolkit, the dialog
// engine) and screenshots are the back buffer. 1 until the display is open. Chosen from
// `window_scale` (support/options.h) when the mode is set.
extern int kob_scale;

extern int kob_bpp;          // 8, 15, 16, 24 or 32 once the mode is set
extern int kob_transparent;  // sprite mask colour: magenta from 15 bits up, index 0 at 8 bits
extern int kob_black;        // black: makecol(0,0,0) from 15 bits up, index 1 at 8 bits

extern PALETTE kob_palette;      // the palette selected at start-up (6-bit components)
extern RGB_MAP kob_rgb_table;    // Allegro's `rgb_map` points here after start-up
extern COLOR_MAP light_table;    // Allegro's `color_map` points here (shading towards black)

// ---------------------------------------------------------------- clock

// Written only by the 35 Hz timer tick: the counter is incremented and the flag set on every tick.
// Both stay 0 when the clock is not installed (-notimer).
extern volatile int32_t kob_clock;
extern volatile int kob_animflag;

// ---------------------------------------------------------------- start-up and shutdown

// Full start-up (keyboard, optional sound, timer and mouse, video mode, palette and tables, screen,
// back buffer, save area, loading picture, start-up console, clock). Runs once; later calls return
// at once. Every failure ends the process with status 1. Must not be called when `allegro_up` is 0:
// it then panics with a message naming the missing display instead of calling Allegro.
// Reads the option globals VideoMode, kob_notimer, allow_breakout, debug_nosound, use_hw_video,
// loadingpic, logx, logy, loglen (support/options.h).
void init_media(int sound);

// Full shutdown: clock removed, text mode (KillGFX), keyboard removed, sound off. Log lines only.
// Writes "Media not active, can't shut down" when init_media has not run.
void term_media();

// Gives SIGTERM, SIGINT, SIGQUIT and the crash signals their default action again when the
// library runs under X (its own handlers tear the library down inside the signal handler, which
// can corrupt the heap or hang). init_media calls it first; start-up may call it right after
// allegro_init to cover the time before the display opens.
void media_take_signals();

// 1 while the media layer is up (between init_media and term_media).
int media_active();

// ---------------------------------------------------------------- drawing to the screen

// Copies the whole back buffer to the screen (with the mouse pointer in console pointer mode),
// enlarged to the window's scale, after calling kob_show_hook when one is set (the editor
// journals its changes there, so that changes made before a dialog opens are written while the
// dialog waits for the designer). Only what changed goes to the screen: the back buffer is
// compared with a copy of what the screen shows, and only the rectangle around the pixels that
// differ is copied (nothing at all when none does).
void Show();
extern void (*kob_show_hook)();
// The same for one rectangle of the back buffer (clipped to it).
void ShowRect(int x, int y, int w, int h);
// How many times Show and ShowRect found something to copy to the screen so far.
unsigned long kob_screen_copies();

// ---------------------------------------------------------------- idling

// Sleeps until something happens: a key, a mouse movement or button, kob_wake, and when `ticks`
// is set a tick of the clock (35 Hz). Returns at once when one of these came since the previous
// call. It sleeps at most 1/35 s.
void kob_wait(int ticks);
// Wakes kob_wait (from any thread, also from a signal handler).
void kob_wake();

// The rectangle (x, y, w, h) of src copied n times larger into dst at (x n, y n): each pixel
// becomes a square of n x n pixels (nearest neighbour, no smoothing). The bitmaps must have the
// same depth; the rectangle is clipped to both. Memory bitmaps take a fast path of its own.
void kob_enlarge(BITMAP* src, BITMAP* dst, int x, int y, int w, int h, int n);

// The largest scale (1 to 4) whose window, with room for its frame and the desktop's panels
// (40 pixels across, 100 down), fits a desktop of w x h; 1 when none does. The first form for a
// 640 x 480 screen, the second for one of sw x sh.
int kob_fit_scale(int w, int h);
int kob_fit_scale_for(int w, int h, int sw, int sh);
// The largest screen (640 x 480 up to 3840 x 2160) whose window at scale n, with the same room for
// its frame, fits a desktop of w x h (-screen auto).
void kob_fit_screen(int w, int h, int n, int* sw, int* sh);

// The mouse position in the back buffer's coordinates (the library's mouse_x and mouse_y divided
// by the scale).
int kob_mouse_x();
int kob_mouse_y();

// Puts the mouse pointer back after drawing with it hidden (show_mouse(nullptr)): on the back
// buffer at scale 1 (Show carries it to the screen), on the screen when the window is enlarged
// (the library draws it there at the window's scale).
void kob_show_pointer();

// A video bitmap when `use_hw_video` is set and the driver has hardware masked video-to-video
// blits (gfx_capabilities bit 0x20000), otherwise a memory bitmap. Null on failure.
BITMAP* MakeScreen(int w, int h);

// Saves the back buffer as "kob%05d.bmp" in the current directory, with the first number whose file
// does not exist yet (existing screenshots are never overwritten). Returns 1 when it was written;
// 0 when it could not be (errno tells why; no partial file is left). The name tried goes into
// name (size bytes) when given.
int BMPshot(char* name = nullptr, int size = 0);

// 1 if the clock ticked since the last call (the animation flag is cleared), else 0.
int UpdateAnim();

// ---------------------------------------------------------------- input queue

// Once the display is open, every key and every press and release of a mouse button is kept, in
// the order they came, until it is handled: the toolkit takes one a dispatch step, and a key
// read with the library's readkey (and seen by keypressed) comes from the same queue, so that a
// dialog gets the keys typed before it was drawn. While a dialog reads the mouse itself (between
// kob_modal_begin and kob_modal_end) presses and releases are not kept, and those still waiting
// when it opens are dropped: they were aimed at the screen it covers.
//
// Each event keeps the modifier keys held when it came (key_shifts then): a key typed with Ctrl
// held is a Ctrl key however late it is handled, after Ctrl was let go. A turn of the mouse wheel
// is kept the same way (not while a dialog reads the mouse).
enum { KOB_KEY = 1, KOB_PRESS = 2, KOB_RELEASE = 3, KOB_WHEEL = 4 };
struct KobEvent {
    int kind;     // KOB_KEY, KOB_PRESS, KOB_RELEASE or KOB_WHEEL
    int key;      // a key: readkey()'s value (scan code in bits 8..15, character in 0..7); a turn
                  // of the wheel: its notches (positive: away from the user)
    int buttons;  // a press or release: the buttons held after it (mouse_b's bits)
    int x, y;     // a press, release or turn: the pointer then, in the back buffer's coordinates
    int shifts;   // the key_shifts bits (KB_SHIFT_FLAG, KB_CTRL_FLAG, KB_ALT_FLAG ...) held then
};
// 1 while the queue is in use (the display is open with its keyboard and mouse).
int kob_queue_active();
// The oldest event (removed), or 0 when none waits. kob_next_mouse takes the oldest press or
// release, leaving keys and turns of the wheel where they are.
int kob_next_event(KobEvent* e);
int kob_next_mouse(KobEvent* e);
// The oldest event without removing it, or 0.
int kob_peek_event(KobEvent* e);
// The number of events waiting.
int kob_events_waiting();
// The modifiers (key_shifts bits) held when the key read last (by readkey, or taken with
// kob_next_event) was typed. Without the queue, the modifiers held now.
int kob_key_shifts();
// A dialog that reads the mouse itself runs between these (they nest).
void kob_modal_begin();
void kob_modal_end();
// Counts the dialogs that ended so far: whoever follows the buttons through the queue forgets
// what it knew when this changed.
unsigned long kob_modal_count();
struct KobModal {
    KobModal() { kob_modal_begin(); }
    ~KobModal() { kob_modal_end(); }
    KobModal(const KobModal&) = delete;
    KobModal& operator=(const KobModal&) = delete;
};

// ---------------------------------------------------------------- keys

// One step of the four-entry key ring. A key code is readkey()'s value (scan code in bits 8..15,
// character in 0..7) with bit 15 set when a modifier in key_shifts & 0x67 was held when the key
// was typed (kob_key_shifts). Returns the
// oldest stored key (removing it) or 0 when the ring is empty. When the ring is full, every key the
// library still holds is discarded.
int32_t kob_keyring_step();

// Empties the ring and resets both indexes (start of a test; the editor never needs it).
void kob_keyring_reset();

// Repeats the key-ring step until it yields a key; returns its character (bits 0..7).
int WaitForAscii();

// Progress dots: Plot(n) with n != 0 starts a run of n items (about 40 dots in all); Plot(0) counts
// one item and writes "." through ilog_printf every n / 40 items.
void Plot(int n);

// ---------------------------------------------------------------- loading picture

// Decoder of the -loadingpic picture (the image loader's iload_bitmap, set by start-up). While it
// is null, Allegro's own load_bitmap (PCX, BMP, TGA) reads the picture.
extern BITMAP* (*kob_picture_loader)(const char* path);

// ---------------------------------------------------------------- mode choice

// The interactive mode dialog: driver list ("Autodetect" = id 0, then the system's drivers, sorted)
// and depth list (8, 15, 16, 32). card and depth are in/out. Returns 0 only for Cancel (or Esc).
int gfx_mode_select_kob(int* card, int* depth);

// Alert "Cannot set graphics mode" / "Please try a different mode", one button "OK".
void kob_alert_mode();

// The window title set when the display opens.
#define KOB_WINDOW_TITLE "Kob World Editor"
