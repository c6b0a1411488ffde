// The start-up text console: a rectangle of the back buffer holding the last few lines written
// through ilog_printf, each in its own colour, redrawn over a saved copy of what lay beneath it.
// While it is closed every call does nothing (ShowPartial and kobcon_registerfont excepted).
#pragma once

// Opens the console at (x, y), columns x 8 by lines x 8 pixels (lines cut to 128), white text,
// saving the back buffer's rectangle as background, and points ilog_printf at kobcon_printer.
// A second call while open does nothing.
void kobcon_init(int x, int y, int columns, int lines);

// Closes it: ilog_printf back to ilog_text, the background freed. Nothing when closed.
void kobcon_term();

int kobcon_active();                  // 1 while open

void kobcon_cls();                    // empties every line, then starts a new line
void kobcon_newline();                // scrolls up by one, the new last line empty
void kobcon_clearline();              // last line empty, current colour, cursor column 0

// Appends text to the current line (at most 255 characters a line); line feeds and carriage
// returns become spaces. A text holding a line feed ends the line (new line + redraw); otherwise
// nothing is drawn yet. An empty text starts a new line and redraws.
void kobcon_print(const char* text);

// Formatted (at most 4095 characters); "~" becomes a double quote and every "|" ends a line; the
// pieces are word-wrapped at the console's width (long words are split, nothing is lost).
void kobcon_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The target of ilog_printf while the console is open: holding Esc while it prints (with ilog_break
// set) runs the user-exit function and ends the process with status 1; otherwise the text goes to
// the boot log (ilog_quiet) and onto the console.
void kobcon_printer(const char* format, ...);

// One-line text entry on the console, starting from buffer's text (at most min(size, 127)
// characters). Enter copies the text into buffer and returns 1; Esc leaves buffer unchanged and
// returns 0.
int kobcon_getinput(char* buffer, int size);

// The current colour becomes makecol(r, g, b).
void kobcon_colour(int r, int g, int b);
int kobcon_getcolour();

// Redraws the console into the back buffer and copies its rectangle to the screen.
void kobcon_redraw();

// Font registry (-loadfont): n 1..16 remembers a copy of file; n above 16 prints
// "Error loading font %d - max font no is \n" to standard output; n below 1 does nothing. The names
// are recorded only; text is always drawn with the library's 8 x 8 font.
void kobcon_registerfont(const char* file, int n);
const char* kobcon_fontname(int n);   // null when slot n is empty or out of range
void kobcon_forget_fonts();           // every slot empty again (tests and fuzz targets)

// Pointer mode: when on, Show and ShowPartial draw the mouse pointer into the back buffer so it is
// carried to the screen without flicker (in an enlarged window it stays on the screen and is
// taken off for each copy).
void kobcon_mouse(int on);
extern int kobcon_pointer;            // the pointer mode flag

// Copies one rectangle of the back buffer to the screen, as Show does for all of it.
void ShowPartial(int x, int y, int w, int h);

// ---------------------------------------------------------------- inspection (tests, Bug)

int kobcon_lines();                    // number of lines held
const char* kobcon_line_text(int i);   // line i, oldest first; null out of range or closed
int kobcon_line_colour(int i);
int kobcon_cursor();                   // cursor column (length of the current line)
