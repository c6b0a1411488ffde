// The painting panel shared by the Roof and Lights modes (editor/layerpanel.h).
#include "editor/layerpanel.h"

#include <allegro.h>

#include <algorithm>

#include "edit/edit.h"
#include "edit/ops.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "editor/stroke.h"
#include "edit/undo.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "world/world.h"

namespace {

// The panel the handlers below work on. They take no panel argument, so they reach it through this
// pointer. It is null until the first LP_Build, and only LP_Value checks for that.
LayerPanel* cur = nullptr;

constexpr int STRIP_SHOWN = 17;   // on the 640 x 480 screen; a wider screen's strip shows more
constexpr int STRIP_X = 33, STRIP_STEP = 34;
constexpr int WELL_Y = 192;

// Each full 34 extra pixels of screen width adds one entry: 160 more give 4, so 21 are shown.
int strip_shown() { return STRIP_SHOWN + MV_ExtraW() / STRIP_STEP; }
int strip_y() { return LY(401); }
int well_l_x() { return LX(400); }
int well_r_x() { return LX(448); }

int shown() { return std::min(strip_shown(), std::max(cur->total(), 0)); }

// Entry n into the 32 x 32 box at (px, py): black for 0, else the mode's picture on black.
void draw_entry(int n, int px, int py) {
    if (!swapscreen) return;
    // The box is blacked first, so entry 0 or a number past the table leaves an empty box, not the
    // previous picture.
    rectfill(swapscreen, px, py, px + 31, py + 31, 0);
    if (n <= 0 || n >= cur->total()) return;
    int cl, ct, cr, cb;
    // The old clip is put back afterwards, or all later drawing would stay confined to this box.
    get_clip_rect(swapscreen, &cl, &ct, &cr, &cb);
    set_clip_rect(swapscreen, px, py, px + 31, py + 31);
    cur->picture(n, px, py);
    set_clip_rect(swapscreen, cl, ct, cr, cb);
}

void draw_well(int side) { draw_entry(side ? cur->right : cur->left, side ? well_r_x() : well_l_x(), WELL_Y); }

void draw_strip() {
    if (!swapscreen) return;
    rectfill(swapscreen, 32, LY(400), 607 + MV_ExtraW(), LY(400) + 31, 0);
    for (int i = 0; i < shown(); i++) {
        int n = cur->start + i;
        // hold_start keeps start from going negative, so entry 0 can only come up at i = 0; that
        // is why the x position needs no step here.
        if (n == 0)
            rectfill(swapscreen, STRIP_X, strip_y(), STRIP_X + 32, strip_y() + 32, 0);
        else
            draw_entry(n, STRIP_X + STRIP_STEP * i, strip_y());
    }
}

void hold_start() {
    // The last page stays full: with 40 entries and 17 shown, start stops at 23. With 10 entries
    // the limit is -7, and the outer max turns it into 0.
    cur->start = std::max(0, std::min(cur->start, cur->total() - strip_shown()));
}

// The strip entry under the pointer, or -1.
int strip_entry() {
    // Only x is tested, as the region set up in LP_Build bounds y. The gaps between boxes match
    // nothing.
    for (int i = 0; i < shown(); i++)
        if (x > STRIP_X + STRIP_STEP * i && x < STRIP_X + 32 + STRIP_STEP * i) return cur->start + i;
    return -1;
}

void choose(int side) {
    int n = strip_entry();
    // A click in a gap gives -1 and leaves the well as it was.
    if (n < 0 || n >= cur->total()) return;
    (side ? cur->right : cur->left) = n;
    draw_well(side);
}
void choose_left() { choose(0); }
void choose_right() { choose(1); }

Stroke stroke;  // the squares a held button painted

void paint(int side) {
    if (SV_ViewPress(side ? 2 : 1)) return;
    UN_Stroke(side ? 4 : 3);   // a drag paints one undo step
    int mx, my;
    if (!curmap || !MV_CellUnderPointer(&mx, &my)) {
        // With no map, or off the view's cells, nothing is painted and the stroke is broken off.
        Stroke_Break(stroke);
    } else {
        int v = side ? cur->right : cur->left;
        Stroke_To(stroke, side ? 2 : 1, mx, my, [v](int px, int py) { LY_Paint(cur->layer, px, py, v); });
    }
    cur->redraw();
}
void paint_left() { paint(0); }
void paint_right() { paint(1); }

// The block of the view that the clipboard covers: the view's top-left 8 x 8 at most.
int block_cols() { return std::min(VSW, 8); }
int block_rows() { return std::min(VSH, 8); }

// The last argument is the clipboard's column stride. With at most 8 columns and rows, the highest
// index is 7 + 8 x 7 = 63, the end of clip.
void cut_screen() { LY_Copy(cur->layer, mapx, mapy, block_cols(), block_rows(), cur->clip, 8); }

void paste_screen() {
    LY_Paste(cur->layer, mapx, mapy, block_cols(), block_rows(), cur->clip, 8);
    cur->redraw();
}

// The selection, or the view.
void fill(int v) {
    int fx, fy, fw, fh;
    SV_WorkRect(&fx, &fy, &fw, &fh);
    LY_Fill(cur->layer, fx, fy, fw, fh, v);
    cur->redraw();
}
void fill_left() { fill(cur->left); }
void fill_right() { fill(cur->right); }

void strip_back() { LP_StripBy(-1); }
void strip_on() { LP_StripBy(1); }
void strip_back10() { LP_StripBy(-10); }
void strip_on10() { LP_StripBy(10); }

}  // namespace

void LP_StripBy(int delta) {
    cur->start += delta;
    hold_start();
    draw_strip();
}
void LP_StripFirst() {
    cur->start = 0;
    hold_start();
    draw_strip();
}
void LP_StripLast() {
    // Negative when the table is shorter than the strip; hold_start then makes it 0.
    cur->start = cur->total() - strip_shown();
    hold_start();
    draw_strip();
}

int LP_Value(int button) { return cur ? (button == 2 ? cur->right : cur->left) : 0; }

int LP_CellUnderPointer(int* mx, int* my) {
    if (!curmap || !MV_CellUnderPointer(mx, my)) return 0;
    // The cell is already stored in mx and my when this test fails, so callers must go by the
    // result.
    return DOC_OnMap(*mx, *my);
}

void LP_Build(LayerPanel* panel) {
    // Must come first: everything below reads cur. The kept start is then clamped again, in case
    // the table has shrunk since the panel was last built.
    cur = panel;
    hold_start();
    MV_ViewPanel(paint_left, nullptr, paint_right);

    int t = IG_ToggleButton(LX(486), LY(72), "Sprites OFF", cur->redraw, nullptr, nullptr, &s_proj);
    IG_SetInText(t, "Sprites ON ");

    IG_TextButton(LX(8), LY(410), "<", strip_back, nullptr, nullptr);
    IG_TextButton(LX(616), LY(410), ">", strip_on, nullptr, nullptr);
    IG_TextButton(LX(8), LY(440), "<<", strip_back10, nullptr, cur->right_pages ? LP_StripFirst : nullptr);
    IG_TextButton(LX(608), LY(440), ">>", strip_on10, nullptr, cur->right_pages ? LP_StripLast : nullptr);

    IG_Text(LX(400), 182, " L", VHG_WHITE);
    IG_Text(LX(448), 182, " R", VHG_WHITE);
    // The frames start one pixel outside the wells and are made before the entries are drawn over
    // them.
    IG_BlackPanel(well_l_x() - 1, WELL_Y - 1, 33, 33);
    IG_BlackPanel(well_r_x() - 1, WELL_Y - 1, 33, 33);
    draw_well(0);
    draw_well(1);

    IG_BlackPanel(31, LY(399), 578 + MV_ExtraW(), 34);
    IG_Region(32, LY(400), 576 + MV_ExtraW(), 32, choose_left, nullptr, choose_right);
    draw_strip();

    MV_ReadOuts(cur->redraw);

    IG_TextButton(LX(300), LY(300), "Cut screen", cut_screen, nullptr, nullptr);
    IG_TextButton(LX(400), LY(300), "Paste screen", paste_screen, nullptr, nullptr);
    IG_TextButton(LX(300), LY(348), "Fill L tile", fill_left, nullptr, nullptr);
    IG_TextButton(LX(400), LY(348), "Fill R tile", fill_right, nullptr, nullptr);
    IG_AddKey(KEY_C, cut_screen);
    IG_AddKey(KEY_V, paste_screen);

    MV_Controls(cur->redraw);
}
