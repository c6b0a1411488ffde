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

LayerPanel* cur = nullptr;

constexpr int STRIP_SHOWN = 17;
constexpr int STRIP_X = 33, STRIP_Y = 401, STRIP_STEP = 34;
constexpr int WELL_L_X = 400, WELL_R_X = 448, WELL_Y = 192;

int shown() { return std::min(STRIP_SHOWN, std::max(cur->total(), 0)); }

// Entry n into the 32 x 32 box at (px, py): black for 0, else the mode's picture on black.
void draw_entry(int n, int px, int py) {
    if (!swapscreen) return;
    rectfill(swapscreen, px, py, px + 31, py + 31, 0);
    if (n <= 0 || n >= cur->total()) return;
    int cl, ct, cr, cb;
    get_clip_rect(swapscreen, &cl, &ct, &cr, &cb);
    set_clip_rect(swapscreen, px, py, px + 31, py + 31);
    cur->picture(n, px, py);
    set_clip_rect(swapscreen, cl, ct, cr, cb);
}

void draw_well(int side) { draw_entry(side ? cur->right : cur->left, side ? WELL_R_X : WELL_L_X, WELL_Y); }

void draw_strip() {
    if (!swapscreen) return;
    rectfill(swapscreen, 32, 400, 607, 431, 0);
    for (int i = 0; i < shown(); i++) {
        int n = cur->start + i;
        if (n == 0)
            rectfill(swapscreen, STRIP_X, STRIP_Y, STRIP_X + 32, STRIP_Y + 32, 0);
        else
            draw_entry(n, STRIP_X + STRIP_STEP * i, STRIP_Y);
    }
}

void hold_start() {
    cur->start = std::max(0, std::min(cur->start, cur->total() - STRIP_SHOWN));
}

// The strip entry under the pointer, or -1.
int strip_entry() {
    for (int i = 0; i < shown(); i++)
        if (x > STRIP_X + STRIP_STEP * i && x < STRIP_X + 32 + STRIP_STEP * i) return cur->start + i;
    return -1;
}

void choose(int side) {
    int n = strip_entry();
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
    cur->start = cur->total() - STRIP_SHOWN;
    hold_start();
    draw_strip();
}

int LP_Value(int button) { return cur ? (button == 2 ? cur->right : cur->left) : 0; }

int LP_CellUnderPointer(int* mx, int* my) {
    if (!curmap || !MV_CellUnderPointer(mx, my)) return 0;
    return DOC_OnMap(*mx, *my);
}

void LP_Build(LayerPanel* panel) {
    cur = panel;
    hold_start();
    IG_BlackPanel(31, 71, 258, 258);
    IG_Region(32, 72, 256, 256, paint_left, nullptr, paint_right);

    int t = IG_ToggleButton(486, 72, "Sprites OFF", cur->redraw, nullptr, nullptr, &s_proj);
    IG_SetInText(t, "Sprites ON ");

    IG_TextButton(8, 410, "<", strip_back, nullptr, nullptr);
    IG_TextButton(616, 410, ">", strip_on, nullptr, nullptr);
    IG_TextButton(8, 440, "<<", strip_back10, nullptr, cur->right_pages ? LP_StripFirst : nullptr);
    IG_TextButton(608, 440, ">>", strip_on10, nullptr, cur->right_pages ? LP_StripLast : nullptr);

    IG_Text(400, 182, " L", VHG_WHITE);
    IG_Text(448, 182, " R", VHG_WHITE);
    IG_BlackPanel(WELL_L_X - 1, WELL_Y - 1, 33, 33);
    IG_BlackPanel(WELL_R_X - 1, WELL_Y - 1, 33, 33);
    draw_well(0);
    draw_well(1);

    IG_BlackPanel(31, 399, 578, 34);
    IG_Region(32, 400, 576, 32, choose_left, nullptr, choose_right);
    draw_strip();

    MV_ReadOuts(cur->redraw);

    IG_TextButton(300, 300, "Cut screen", cut_screen, nullptr, nullptr);
    IG_TextButton(400, 300, "Paste screen", paste_screen, nullptr, nullptr);
    IG_TextButton(300, 348, "Fill L tile", fill_left, nullptr, nullptr);
    IG_TextButton(400, 348, "Fill R tile", fill_right, nullptr, nullptr);
    IG_AddKey(KEY_C, cut_screen);
    IG_AddKey(KEY_V, paste_screen);

    MV_Controls(cur->redraw);
}
