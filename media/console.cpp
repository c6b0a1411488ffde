// The start-up text console.
#include "media/console.h"

#include <allegro.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/media.h"
#include "support/support.h"

// Keeps the most recent text lines in an array, newest last, and draws them over a saved copy of
// the back buffer. Text arrives through kobcon_printer (the log's target while open) or
// kobcon_printf, and both end in kobcon_print, which changes only the last line; kobcon_newline
// scrolls the array to make room. Storing text and drawing it are separate steps, so a partial
// line shows up only after kobcon_redraw. All the con_ variables are shared state guarded by
// con_active: kobcon_init sets them up and console_detach closes them down.
int kobcon_pointer = 0;

namespace {

constexpr int kMaxLines = 128;
constexpr int kLineChars = 255;
// Slots are used from 1 to 16, so slot 0 stays empty.
constexpr int kFontSlots = 17;

// Colour and font belong to the whole line, so a line cannot mix two colours.
struct ConLine {
    int colour;
    FONT* face;
    char text[kLineChars + 1];
};

int con_active = 0;
int con_x = 0, con_y = 0, con_cols = 80, con_lines = 0;
BITMAP* con_back = nullptr;
ConLine con_line[kMaxLines];
int con_cursor = 0;
int con_colour = 0;
char* font_names[kFontSlots];

// Before the first kobcon_init con_lines is 0; the test keeps the index from becoming -1.
ConLine& current_line() { return con_line[con_lines > 0 ? con_lines - 1 : 0]; }

// Closing as KillGFX does it: no drawing, logging back to text output.
void console_detach() {
    if (!con_active) return;
    con_active = 0;
    // Put back only if the log still points here, so a target set by someone else in the meantime
    // survives.
    if (ilog_printf == kobcon_printer) ilog_printf = ilog_text;
    if (con_back) destroy_bitmap(con_back);
    con_back = nullptr;
}

void console_bug(const char* text) {
    if (!con_active) return;
    // Red is used for this message only. The line keeps its own colour, so restoring con_colour
    // does not repaint it.
    int old = con_colour;
    kobcon_colour(200, 0, 0);
    kobcon_print("BUG: ");
    kobcon_print(text);
    con_colour = old;
    kobcon_redraw();
}

// Writes one piece of kobcon_printf's text, breaking it at spaces to fit the console's width.
void wrap_piece(const char* piece) {
    // Each pass prints something, skips a space or returns, so the loop ends. With 10 columns and
    // the cursor at 0, "hello world foo" (15) is too long; the last space within 10 characters is
    // at 5, so "hello" is printed and "world foo" (9) fits on the next line.
    const char* p = piece;
    while (*p) {
        int len = (int)strlen(p);
        if (con_cursor + len <= con_cols) {
            kobcon_print(p);
            return;
        }
        int room = con_cols - con_cursor;
        if (room < 0) room = 0;
        int space = -1;
        for (int i = room - 1; i >= 0; i--)
            if (p[i] == ' ') {
                space = i;
                break;
            }
        char part[kLineChars + 1];
        if (space >= 0) {
            int n = space < kLineChars ? space : kLineChars;
            memcpy(part, p, n);
            part[n] = 0;
            // An empty text would make kobcon_print start a line of its own, on top of the one
            // started below.
            if (n > 0) kobcon_print(part);
            kobcon_newline();
            kobcon_redraw();
            // The space at the break is dropped, as the line end replaces it.
            p += space + 1;
        } else if (con_cursor > 0) {
            // The word may fit on a line of its own. The new line puts the cursor at 0, so the
            // nested call cannot come back to this branch.
            kobcon_newline();
            wrap_piece(p);
            kobcon_redraw();
            return;
        } else {
            // A word wider than the whole console is cut at the width; kobcon_init keeps con_cols
            // at 1 or more, so p moves on.
            int n = con_cols < kLineChars ? con_cols : kLineChars;
            memcpy(part, p, n);
            part[n] = 0;
            kobcon_print(part);
            kobcon_newline();
            kobcon_redraw();
            p += n;
        }
    }
}

int esc_held() {
    if (!keyboard_driver) return 0;
    // Drivers without interrupts refresh key[] only when polled.
    if (keyboard_needs_poll()) poll_keyboard();
    return key[KEY_ESC] != 0;
}

}  // namespace

void kobcon_init(int x, int y, int columns, int lines) {
    if (con_active) return;
    // Set before the rest because kobcon_cls below returns at once while the flag is 0.
    con_active = 1;
    ilog_quiet("Create console %lld,%lld at %d,%d\n", columns * 8LL, lines * 8LL, x, y);
    // The clamps come before the sizes are used: lines must stay within con_line, and a full-width
    // row within the text field.
    if (lines > kMaxLines) lines = kMaxLines;
    if (lines < 1) lines = 1;
    if (columns < 1) columns = 1;
    if (columns > kLineChars) columns = kLineChars;
    con_x = x;
    con_y = y;
    con_cols = columns;
    con_lines = lines;
    con_back = create_bitmap(columns * 8, lines * 8);
    if (con_back) {
        if (swapscreen)
            blit(swapscreen, con_back, x, y, 0, 0, columns * 8, lines * 8);
        else
            clear_bitmap(con_back);
    }
    // Must precede kobcon_cls, which stamps the current colour on each line.
    con_colour = makecol(255, 255, 255);
    kobcon_cls();
    ilog_printf = kobcon_printer;
    con_cursor = 0;
    vash_console_detach_hook = console_detach;
    vash_bug_console_hook = console_bug;
}

void kobcon_term() {
    console_detach();
}

int kobcon_active() { return con_active; }

void kobcon_clearline() {
    if (!con_active) return;
    ConLine& l = current_line();
    l.text[0] = 0;
    l.colour = con_colour;
    l.face = font;
    con_cursor = 0;
}

void kobcon_newline() {
    if (!con_active) return;
    if (con_lines > 1) memmove(&con_line[0], &con_line[1], sizeof(ConLine) * (con_lines - 1));
    kobcon_clearline();
}

void kobcon_cls() {
    if (!con_active) return;
    for (int i = 0; i < con_lines; i++) {
        con_line[i].text[0] = 0;
        con_line[i].colour = con_colour;
        con_line[i].face = font;
    }
    kobcon_newline();
}

void kobcon_redraw() {
    if (!con_active || !swapscreen) return;
    // Text is drawn with a transparent background (-1), so the saved picture has to go down first
    // to wipe the previous text.
    if (con_back) blit(con_back, swapscreen, 0, 0, con_x, con_y, con_back->w, con_back->h);
    for (int i = 0; i < con_lines; i++) {
        const ConLine& l = con_line[i];
        if (l.text[0])
            textout_ex(swapscreen, l.face ? l.face : font, l.text, con_x, con_y + 8 * i, l.colour,
                       -1);
    }
    ShowPartial(con_x, con_y, con_cols * 8, con_lines * 8);
}

void kobcon_print(const char* text) {
    if (!con_active) return;
    if (!text || !*text) {
        kobcon_newline();
        kobcon_redraw();
        return;
    }
    ConLine& l = current_line();
    size_t have = strlen(l.text);
    size_t add = strlen(text);
    // What does not fit is dropped: with 250 characters present and 10 to add, 5 are kept.
    if (have + add > (size_t)kLineChars) add = kLineChars - have;
    memcpy(l.text + have, text, add);
    l.text[have + add] = 0;
    strdeck(l.text, '\n');
    strdeck(l.text, '\r');
    con_cursor = (int)strlen(l.text);
    l.colour = con_colour;
    // Tests the argument, because the stored copy has already lost its line feeds. The break comes
    // after the whole text: "a\nb" is stored as "a b" and then the line ends.
    if (strchr(text, '\n')) {
        kobcon_newline();
        kobcon_redraw();
        con_cursor = 0;
    }
}

void kobcon_printf(const char* format, ...) {
    if (!con_active) return;
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Done after formatting, so a "~" coming from an argument is changed too.
    for (char* c = text; *c; c++)
        if (*c == '~') *c = '"';
    // Each bar is overwritten with a terminator to split the text in place. "a||b" gives "a", a
    // blank line and "b"; the last piece leaves its line open and undrawn.
    char* piece = text;
    for (;;) {
        char* bar = strchr(piece, '|');
        if (!bar) break;
        *bar = 0;
        wrap_piece(piece);
        kobcon_newline();
        kobcon_redraw();
        piece = bar + 1;
    }
    wrap_piece(piece);
}

void kobcon_printer(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (ilog_break && esc_held()) {
        // Cleared first, so that anything printed during the exit function does not enter this
        // branch again.
        ilog_break = 0;
        vash_userexitfunction();
        vash_exit(1, "User Exit", nullptr);
    }
    ilog_quiet("%s", text);
    kobcon_print(text);
    // kobcon_print redraws only at a line end; this shows partial lines as well.
    if (con_active) kobcon_redraw();
}

int kobcon_getinput(char* buffer, int size) {
    KobModal modal;
    char text[128];
    int max = size - 1;  // room for the terminator when the text is copied back
    if (max > 127) max = 127;
    // A size of 0 or less gives max 0: the text starts empty and no character is accepted.
    if (max < 0) max = 0;
    snprintf(text, (size_t)max + 1, "%s", buffer ? buffer : "");
    int result = 0;
    bool changed = true;
    for (;;) {
        if (changed) {
            kobcon_clearline();
            // Printing an empty text would scroll the console instead of leaving the line alone.
            if (text[0]) kobcon_print(text);
            kobcon_print("_");
            if (con_active) kobcon_redraw();
            Show();
            changed = false;
        }
        if (!keypressed()) {
            rest(5);
            continue;
        }
        int k = readkey();
        // readkey returns the character in the low byte and the scan code in the next one.
        int c = k & 0xff, scan = (k >> 8) & 0xff;
        int len = (int)strlen(text);
        if (c == 27 || scan == KEY_ESC) {
            result = 0;
            break;
        }
        if (c == 13 || scan == KEY_ENTER || scan == KEY_ENTER_PAD) {
            result = 1;
            break;
        }
        // There is no movable cursor, so Delete acts as Backspace and removes the last character.
        if (scan == KEY_DEL || scan == KEY_BACKSPACE || c == 8) {
            if (len > 0) text[len - 1] = 0;
            changed = true;
        } else if (c && isprint(c) && len < max) {
            text[len] = (char)c;
            text[len + 1] = 0;
            changed = true;
        }
    }
    // Writes the line once more without the "_" marker, then ends it, after Enter and Esc alike.
    kobcon_clearline();
    if (text[0]) kobcon_print(text);
    kobcon_print("\n");
    if (result && buffer && size > 0) strcpy(buffer, text);  // text holds at most size - 1
    return result;
}

void kobcon_colour(int r, int g, int b) { con_colour = makecol(r, g, b); }
int kobcon_getcolour() { return con_colour; }

void kobcon_registerfont(const char* file, int n) {
    if (n > 16) {
        printf("Error loading font %d - max font no is \n", n);
        return;
    }
    if (n < 1 || !file) return;
    // The slot owns its copy, so registering again frees the old name; a pointer obtained from
    // kobcon_fontname for that slot is then no longer valid.
    free(font_names[n]);
    font_names[n] = strdup(file);
}

void kobcon_forget_fonts() {
    for (char*& name : font_names) {
        free(name);
        name = nullptr;
    }
}

const char* kobcon_fontname(int n) {
    if (n < 1 || n > 16) return nullptr;
    return font_names[n];
}

void kobcon_mouse(int on) {
    // Acts only on a change of mode, so repeated calls with the same value do nothing.
    if (on && !kobcon_pointer) {
        kobcon_pointer = 1;
        if (swapscreen) kob_show_pointer();
    } else if (!on && kobcon_pointer) {
        kobcon_pointer = 0;
        show_mouse(nullptr);
    }
}

void ShowPartial(int x, int y, int w, int h) { ShowRect(x, y, w, h); }

int kobcon_lines() { return con_active ? con_lines : 0; }

const char* kobcon_line_text(int i) {
    if (!con_active || i < 0 || i >= con_lines) return nullptr;
    return con_line[i].text;
}

int kobcon_line_colour(int i) {
    // -1 marks a closed console or an index out of range.
    if (!con_active || i < 0 || i >= con_lines) return -1;
    return con_line[i].colour;
}

int kobcon_cursor() { return con_cursor; }
