// Drawing layer: current colour, boxes, kit 3-D panels, text, the progress meter and clipped
// outlines, all on the back buffer; the copy bitmap the dialogs save the screen in.
#include <allegro.h>

#include <cstdarg>
#include <cstdio>

#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "platform/bgui/bgui.h"
#include "support/support.h"

// Keeps one current colour and one text position, and draws with them on swapscreen. InitGfx has
// to run first: it takes the real screen size, which ClipBox clamps to, and allocates the bitmap
// that TermGfx frees. The VHG_ colours used here are 0 until IG_Init fills them in, just after it
// calls InitGfx. Only the meter calls Show itself; after the other calls the caller must do so.
int CURCOL = 0;
int ScrMaxX = 640, ScrMaxY = 480;
int ScrCenterX = 320, ScrCenterY = 240;

namespace {

BITMAP* copybitmap = nullptr;
int text_last_x = 0, text_next_y = 0;
int meter_last = -1;  // filled width at the previous meter call

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void SetColor(int colour) { CURCOL = colour; }
void setcolor(int colour) { CURCOL = colour; }
int getcolor() { return CURCOL; }

void InitGfx() {
    kobcon_mouse(1);
    ScrMaxX = kob_screen_w;
    ScrMaxY = kob_screen_h;
    ScrCenterX = ScrMaxX / 2;
    ScrCenterY = ScrMaxY / 2;
    // A repeated call keeps the existing bitmap, and its contents, unless the screen size has
    // changed.
    if (copybitmap && (copybitmap->w != ScrMaxX || copybitmap->h != ScrMaxY)) {
        destroy_bitmap(copybitmap);
        copybitmap = nullptr;
    }
    if (!copybitmap) copybitmap = create_bitmap(ScrMaxX, ScrMaxY);
    if (!copybitmap) {
        KillGFX();
        printf("SYSTEM FATAL ERROR:\n");
        printf("Out of memory getting copybitmap\n");
        fflush(stdout);
        vash_exit(1, "Out of memory getting copybitmap", nullptr);
    }
    bgui_init_colours();
    bgui_set_face(makecol(160, 160, 160));
}

void TermGfx() {
    if (copybitmap) destroy_bitmap(copybitmap);
    copybitmap = nullptr;
    kobcon_mouse(0);
}

BITMAP* gfx_copybitmap() { return copybitmap; }

void DrawScreenBox(int x1, int y1, int x2, int y2) { rectfill(swapscreen, x1, y1, x2, y2, CURCOL); }

void DrawScreenBox3D(int x1, int y1, int x2, int y2) { bgui_raised_box(swapscreen, x1, y1, x2, y2); }

void DrawSunkBox3D(int x1, int y1, int x2, int y2) { bgui_sunk_box(swapscreen, x1, y1, x2, y2); }

void DrawScreenBoxHollow(int x1, int y1, int x2, int y2) {
    BITMAP* b = swapscreen;
    rectfill(b, x1 + 1, y1 + 1, x2 - 1, y2 - 1, VHG_BLACK);
    line(b, x1, y2, x2, y2, VHG_WHITE);
    line(b, x2, y1, x2, y2, VHG_WHITE);
    // Only boxes more than 20 pixels across both ways get the second, inner bevel.
    if (x2 - x1 > 20 && y2 - y1 > 20) {
        line(b, x1 + 1, y2 - 1, x2 - 1, y2 - 1, VHG_WHITE);
        line(b, x2 - 1, y1 + 1, x2 - 1, y2 - 1, VHG_WHITE);
        line(b, x1 + 1, y1 + 1, x1 + 1, y2 - 1, VHG_DARKGRAY);
        line(b, x1 + 1, y1 + 1, x2 - 1, y1 + 1, VHG_DARKGRAY);
    }
    // Drawn after the white edges, so the top right and bottom left corner pixels end up dark
    // grey.
    line(b, x1, y1, x2, y1, VHG_DARKGRAY);
    line(b, x1, y1, x1, y2, VHG_DARKGRAY);
    CURCOL = VHG_WHITE;
}

int DrawScreenText(int tx, int ty, const char* format, ...) {
    char text[2049];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Negative values are markers, so text can't be made to start left of or above the screen.
    if (tx < 0) tx = text_last_x;
    if (ty < 0) ty = text_next_y;
    textout_ex(swapscreen, font, text, tx, ty, CURCOL, -1);
    text_last_x = tx;
    text_next_y = ty + 10;
    return text_next_y;
}

void DrawScreenMeter(int x1, int y1, int x2, int y2, double fraction) {
    if (!(fraction >= 0)) fraction = 0;  // NaN counts as empty
    if (fraction > 1) fraction = 1;
    // With x1 = 0, x2 = 102 and fraction 0.5 this is 50: green covers columns 1 to 51, black the
    // rest up to 101. At 0 one green column still shows.
    int filled = (int)(fraction * (x2 - x1 - 2));
    rectfill(swapscreen, x1 + 1 + filled, y1 + 1, x2 - 1, y2 - 1, VHG_BLACK);
    rectfill(swapscreen, x1 + 1, y1 + 1, x1 + 1 + filled, y2 - 1, VHG_LIGHTGREEN);
    if (filled != meter_last) Show();
    meter_last = filled;
}

void ClipBox(int bx, int by, int bw, int bh, int colour, BITMAP* bmp) {
    if (!bmp) return;
    // The upper limit is the size itself: on a 640-wide bitmap a right edge at 700 becomes 640,
    // just past the last column, and isn't seen, while a left edge at -10 becomes 0 and is.
    int x1 = clampi(bx, 0, ScrMaxX), y1 = clampi(by, 0, ScrMaxY);
    int x2 = clampi(bx + bw, 0, ScrMaxX), y2 = clampi(by + bh, 0, ScrMaxY);
    rect(bmp, x1, y1, x2, y2, colour);
}
