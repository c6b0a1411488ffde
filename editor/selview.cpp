// The selection, the clipboard and the stamps on the screens (editor/selview.h).
#include "editor/selview.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edit/clip.h"
#include "edit/edit.h"
#include "edit/select.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"
#include "world/world.h"

namespace {

// ---------------------------------------------------------------- squares and the screen
//
// The only two places where a square meets the screen: the square under the pointer, and the
// rectangle of the back buffer that shows a square. Both are the map view's transform
// (MV_ScreenToSquare, MV_SquareToScreen: VSW x VSH squares of MV_SquarePixels() from mapx, mapy,
// cut at the view's frame).

int view_px_w() { return std::min(MV_FrameW(), VSW * MV_SquarePixels()); }
int view_px_h() { return std::min(MV_FrameH(), VSH * MV_SquarePixels()); }

}  // namespace

int SV_PointerSquare(int* sx, int* sy) { return MV_CellUnderPointer(sx, sy); }

namespace {

// The back buffer's rectangle (x, y, w, h) of a block of squares, cut to the view; false when
// none of it shows.
bool SV_SquareOnScreen(int sx, int sy, int sw, int sh, int* px, int* py, int* pw, int* ph) {
    const int sp = MV_SquarePixels();
    int x0, y0;
    MV_SquareToScreen(sx, sy, &x0, &y0);
    int x1 = x0 + sp * sw - 1, y1 = y0 + sp * sh - 1;
    *px = x0;
    *py = y0;
    *pw = x1 - x0 + 1;
    *ph = y1 - y0 + 1;
    return x1 >= VIEW_X && y1 >= VIEW_Y && x0 < VIEW_X + view_px_w() && y0 < VIEW_Y + view_px_h();
}

// The view's square nearest the pointer (the pointer may have left the view during a drag).
void nearest_square(int* sx, int* sy) {
    MV_ScreenToSquare(::x, ::y, sx, sy);
    *sx = std::max(mapx, std::min(*sx, mapx + std::max(VSW, 1) - 1));
    *sy = std::max(mapy, std::min(*sy, mapy + std::max(VSH, 1) - 1));
}

// ---------------------------------------------------------------- state

const SelMode* bound = nullptr;

// The mode bound is on screen. (`focus` is not asked: after RedrawWindow the Lights screen stays up
// with FOCUS_NONE.)
bool mode_shown() {
    const EditMode* m = ShownMode();
    return bound && m && m->focus == bound->focus;
}

void redraw() {
    if (mode_shown() && bound->redraw) bound->redraw();
}

// The press the selection took (and so the rest of it): the dispatch step of its last call.
unsigned long last_call = 0;
bool took = false;

// A drag that selects.
int anchor_x = 0, anchor_y = 0, drag_x = 0, drag_y = 0;
bool dragged = false;

// The paste preview.
Clip preview;
unsigned layers = 0;
bool previewing = false;
int preview_x = -100000, preview_y = -100000;

void show_size_now();

// ---------------------------------------------------------------- drawing

void dashed_box(int x0, int y0, int x1, int y1) {
    if (!swapscreen) return;
    int light = makecol(255, 255, 255), dark = makecol(0, 0, 0);
    auto dot = [&](int px, int py, int i) { putpixel(swapscreen, px, py, (i / 4) % 2 ? dark : light); };
    int i = 0;
    if (x1 <= x0 || y1 <= y0) {
        // A line (a row or a column of cells of one pixel).
        for (int py = y0; py <= y1; py++)
            for (int px = x0; px <= x1; px++) dot(px, py, i++);
        return;
    }
    // Round the box from its top-left corner, each pixel once.
    for (int px = x0; px < x1; px++) dot(px, y0, i++);
    for (int py = y0; py < y1; py++) dot(x1, py, i++);
    for (int px = x1; px > x0; px--) dot(px, y1, i++);
    for (int py = y1; py > y0; py--) dot(x0, py, i++);
}

void outline(int sx, int sy, int sw, int sh) {
    int px, py, pw, ph;
    if (!SV_SquareOnScreen(sx, sy, sw, sh, &px, &py, &pw, &ph)) return;
    dashed_box(px, py, px + pw - 1, py + ph - 1);
    dashed_box(px + 1, py + 1, px + pw - 2, py + ph - 2);
}

// The pictures at the view's zoom.
void draw_tile(int t, int px, int py) {
    if (t == RANDOM_TILE) {
        if (BITMAP* b = MV_ZoomedBitmap(eyesore)) draw_sprite(swapscreen, b, px, py);
        return;
    }
    if (t < 0 || t >= TItot || !TIlist[t].form) {
        if (BITMAP* b = MV_ZoomedBitmap(warning)) draw_sprite(swapscreen, b, px, py);
        return;
    }
    SEQUENCE* s = TIlist[t].form;
    if (s->frame && s->frames > 0 && s->frame[0] && s->frame[0]->image)
        if (RLE_SPRITE* r = MV_Zoomed(s->frame[0]->image)) draw_rle_sprite(swapscreen, r, px, py);
}

void draw_preview() {
    if (!previewing || preview.empty()) return;
    int gx = preview_x, gy = preview_y;
    for (int r = 0; r < preview.h; r++)
        for (int c = 0; c < preview.w; c++) {
            int px, py, pw, ph;
            if (!SV_SquareOnScreen(gx + c, gy + r, 1, 1, &px, &py, &pw, &ph)) continue;
            size_t i = (size_t)r * preview.w + c;
            if (layers & MC_TILES) draw_tile(preview.tiles[i], px, py);
            if ((layers & MC_LIGHTS) && preview.light[i])
                if (BITMAP* g = MV_ZoomedBitmap(LightGlow(preview.light[i]))) draw_sprite(swapscreen, g, px, py);
            if ((layers & MC_ROOF) && preview.roof[i] && preview.roof[i] < RTtot && RTlist[preview.roof[i]].image)
                if (RLE_SPRITE* r = MV_Zoomed(RTlist[preview.roof[i]].image)) draw_rle_sprite(swapscreen, r, px, py);
        }
    if (layers & MC_OBJECTS) {
        // A crossed box over the middle half of each object's square.
        int mark = makecol(255, 255, 0);
        const int q = MV_SquarePixels() / 4;
        for (const ClipObject& o : preview.objects) {
            int px, py, pw, ph;
            if (o.parent >= 0 || !SV_SquareOnScreen(gx + o.x, gy + o.y, 1, 1, &px, &py, &pw, &ph)) continue;
            rect(swapscreen, px + q, py + q, px + pw - 1 - q, py + ph - 1 - q, mark);
            line(swapscreen, px + q, py + q, px + pw - 1 - q, py + ph - 1 - q, mark);
            line(swapscreen, px + pw - 1 - q, py + q, px + q, py + ph - 1 - q, mark);
        }
    }
    outline(gx, gy, preview.w, preview.h);
}

}  // namespace

namespace {

// The outlined squares, with the mode and the map they belong to.
std::vector<int> marks;
int marks_focus = -1, marks_map = -1, marks_w = 0, marks_h = 0;

bool marks_shown() {
    return !marks.empty() && bound && bound->focus == marks_focus && curmap && mapnumber == marks_map &&
           curmap->width == marks_w && curmap->height == marks_h;
}

void draw_marks() {
    if (!marks_shown()) return;
    const int red = makecol(255, 0, 0), w = curmap->width;
    for (int sq : marks) {
        int px, py, pw, ph;
        if (!SV_SquareOnScreen(sq % w, sq / w, 1, 1, &px, &py, &pw, &ph)) continue;
        // Inside the selection's outline, which takes the square's two outer rows of pixels.
        rect(swapscreen, px + 2, py + 2, px + pw - 3, py + ph - 3, red);
        rect(swapscreen, px + 3, py + 3, px + pw - 4, py + ph - 4, red);
    }
}

}  // namespace

void SV_Marks(const std::vector<int>& squares) {
    marks = squares;
    marks_focus = bound ? bound->focus : -1;
    marks_map = mapnumber;
    marks_w = curmap ? curmap->width : 0;
    marks_h = curmap ? curmap->height : 0;
}

const std::vector<int>& SV_MarkedSquares() {
    static const std::vector<int> none;
    return marks_shown() ? marks : none;
}

void SV_Overlay() {
    if (!swapscreen || !mode_shown()) return;
    int cl, ct, cr, cb;
    get_clip_rect(swapscreen, &cl, &ct, &cr, &cb);
    set_clip_rect(swapscreen, VIEW_X, VIEW_Y, VIEW_X + view_px_w() - 1, VIEW_Y + view_px_h() - 1);
    draw_marks();
    if (SEL_Active()) {
        int sx, sy, sw, sh;
        SEL_Rect(&sx, &sy, &sw, &sh);
        outline(sx, sy, sw, sh);
        if (bound->layer == MC_OBJECTS) {
            int mark = makecol(255, 255, 0);
            for (OBJECT* o : SEL_Objects()) {
                int px, py, pw, ph;
                if (SV_SquareOnScreen(o->x, o->y, 1, 1, &px, &py, &pw, &ph))
                    rect(swapscreen, px + 2, py + 2, px + pw - 3, py + ph - 3, mark);
            }
        }
    }
    draw_preview();
    set_clip_rect(swapscreen, cl, ct, cr, cb);
}

void SV_Outline(int ox, int oy, int w, int h, int offx, int offy, int cell) {
    if (!swapscreen || !mode_shown() || !SEL_Active() || w <= 0 || h <= 0 || cell < 1) return;
    int sx, sy, sw, sh;
    SEL_Rect(&sx, &sy, &sw, &sh);
    int x0 = ox + (sx - offx) * cell, y0 = oy + (sy - offy) * cell;
    int x1 = x0 + sw * cell - 1, y1 = y0 + sh * cell - 1;
    if (x1 < ox || y1 < oy || x0 >= ox + w || y0 >= oy + h) return;
    int cl, ct, cr, cb;
    get_clip_rect(swapscreen, &cl, &ct, &cr, &cb);
    set_clip_rect(swapscreen, ox, oy, ox + w - 1, oy + h - 1);
    dashed_box(x0, y0, x1, y1);
    // Cells of 4 pixels and more: two rows of pixels, as on the view.
    if (cell >= 4) dashed_box(x0 + 1, y0 + 1, x1 - 1, y1 - 1);
    set_clip_rect(swapscreen, cl, ct, cr, cb);
}

// ---------------------------------------------------------------- the size in the toolbar

namespace {

// Beside the right-hand tabs, where the save notice is (which it gives way to).
constexpr int kSizeY = 6, kSizeW = 140, kSizeH = 21;
int size_x() { return 392 + MV_ExtraW(); }
BITMAP* under_size = nullptr;     // the toolbar under the read-out
bool size_shown = false;
std::string note;                 // the mode's note, and the mode it belongs to
int note_focus = -1;

void show_size_now() {
    if (!swapscreen || !mode_shown() || SaveNotice_Shown()) return;
    if (!under_size) under_size = create_bitmap(kSizeW, kSizeH);
    if (!under_size) return;
    if (size_shown) blit(under_size, swapscreen, 0, 0, size_x(), kSizeY, kSizeW, kSizeH);
    size_shown = false;
    std::vector<std::string> lines;
    if (SEL_Active()) {
        int sx, sy, sw, sh;
        SEL_Rect(&sx, &sy, &sw, &sh);
        char text[32];
        snprintf(text, sizeof text, "%d x %d", sw, sh);
        lines.push_back(text);
    }
    if (!note.empty() && note_focus == bound->focus) lines.push_back(note.substr(0, (kSizeW - 4) / 8));
    if (lines.empty()) return;
    blit(swapscreen, under_size, size_x(), kSizeY, 0, 0, kSizeW, kSizeH);
    DrawSunkBox3D(size_x(), kSizeY, size_x() + kSizeW - 1, kSizeY + kSizeH - 1);
    // One line in the middle; two one above the other.
    int ty = lines.size() == 1 ? kSizeY + 7 : kSizeY + 2;
    for (const std::string& line : lines) {
        IG_Text(size_x() + (kSizeW - 8 * (int)line.size()) / 2, ty, line.c_str(), VHG_BLACK);
        ty += 9;
    }
    size_shown = true;
}

}  // namespace

void SV_Note(const std::string& text) {
    note = text;
    note_focus = bound ? bound->focus : -1;
    show_size_now();
}

void SV_ShowSize() { show_size_now(); }

int SV_SizeOver(int x0, int x1) { return size_shown && size_x() <= x1 && x0 < size_x() + kSizeW; }

// ---------------------------------------------------------------- the rectangle to work on

void SV_WorkRect(int* x, int* y, int* w, int* h) {
    if (SEL_Active()) {
        SEL_Rect(x, y, w, h);
        return;
    }
    *x = mapx;
    *y = mapy;
    *w = VSW;
    *h = VSH;
}

// ---------------------------------------------------------------- the drag and the clicks

namespace {

void selection_changed() {
    redraw();
    show_size_now();
}

// Follows a drag with Shift and the left button until the button is let go.
void drag_grab(int, int) {
    if (z & 1) {
        int sx, sy;
        if (!SV_PointerSquare(&sx, &sy)) nearest_square(&sx, &sy);
        if (sx != drag_x || sy != drag_y) {
            drag_x = sx;
            drag_y = sy;
            dragged = true;
            SEL_Set(anchor_x, anchor_y, drag_x, drag_y);
            selection_changed();
        }
        return;
    }
    IG_Grab(nullptr);
    if (!dragged) {
        // A click: in the Sprites mode on an object, that object in or out of the selection;
        // anywhere else the square.
        OBJECT* o = bound->layer == MC_OBJECTS && curmap && curmap->objects ? GetObject(anchor_x, anchor_y) : nullptr;
        if (o)
            SEL_Toggle(o);
        else
            SEL_Set(anchor_x, anchor_y, anchor_x, anchor_y);
    }
    selection_changed();
}

int fill_value(int button) { return bound->value ? bound->value(button) : 0; }

}  // namespace

int SV_ViewPress(int button) {
    unsigned long step = IG_Step();
    bool fresh = IG_NewPress() || step != last_call + 1;
    last_call = step;
    if (!fresh) return took ? 1 : 0;
    took = false;
    if (!bound || !curmap) return 0;
    int shifts = IG_Shifts();
    int sx, sy;
    bool on_square = SV_PointerSquare(&sx, &sy) && DOC_OnMap(sx, sy);
    bool ctrl = shifts & IG_CTRL, alt = shifts & IG_ALT, shift = shifts & IG_SHIFT;
    if (shift && !ctrl && !alt && button == 1) {
        took = true;
        if (!on_square) return 1;
        anchor_x = drag_x = sx;
        anchor_y = drag_y = sy;
        dragged = false;
        IG_Grab(drag_grab);
        return 1;
    }
    if (ctrl && !alt && bound->value && bound->layer != MC_OBJECTS) {
        took = true;
        if (!on_square) return 1;
        int bx = 0, by = 0, bw = curmap->width, bh = curmap->height;
        if (SEL_Active()) SEL_Rect(&bx, &by, &bw, &bh);
        FL_Flood(bound->layer, sx, sy, fill_value(button), bx, by, bw, bh);
        redraw();
        return 1;
    }
    if (!shifts && button == 1 && SEL_Active() && !SEL_Contains(sx, sy)) {
        SEL_None();
        selection_changed();
    }
    return 0;
}

// ---------------------------------------------------------------- the paste preview

namespace {

void end_preview() {
    previewing = false;
    preview = Clip();
    IG_Grab(nullptr);
    redraw();
}

// The rest of the press that placed or cancelled the preview goes to nobody: the view would
// paint with it (SV_ViewPress takes it as a press of its own).
void swallow_press() {
    took = true;
    last_call = IG_Step();
}

void preview_grab(int key, int) {
    int scan = (key >> 8) & 0xff;
    if (key && scan == KEY_ESC) {
        end_preview();
        return;
    }
    int sx, sy;
    bool over = SV_PointerSquare(&sx, &sy);
    if (IG_NewPress()) {
        if (z == 2) {
            swallow_press();
            end_preview();
            return;
        }
        if (z == 1 && over) {
            swallow_press();
            Clip piece = preview;
            unsigned what = layers;
            end_preview();
            CL_Paste(piece, sx, sy, what);
            SEL_Set(sx, sy, sx + piece.w - 1, sy + piece.h - 1);
            selection_changed();
            return;
        }
    }
    if (over && (sx != preview_x || sy != preview_y)) {
        preview_x = sx;
        preview_y = sy;
        redraw();
    }
}

void begin_preview(const Clip& piece, unsigned what) {
    preview = piece;
    layers = what;
    previewing = true;
    int sx, sy;
    if (!SV_PointerSquare(&sx, &sy)) {
        sx = mapx;
        sy = mapy;
    }
    preview_x = sx;
    preview_y = sy;
    IG_Grab(preview_grab);
    redraw();
}

constexpr unsigned kEveryLayer = MC_TILES | MC_ROOF | MC_LIGHTS | MC_OBJECTS;

void paste(unsigned what) {
    const Clip* c = CB_Get();
    if (!c) {
        Notify(-1, -1, "The clipboard is empty.", "Select with Shift and the left button, then Ctrl+C.");
        return;
    }
    begin_preview(*c, what);
}

// ---------------------------------------------------------------- the keys

bool need_selection() {
    if (SEL_Active()) return true;
    Notify(-1, -1, "Nothing is selected.", "Select with Shift and a drag of the left button first.");
    return false;
}

// The piece of the selection: its objects in the Sprites mode, the objects on it in the others.
bool take(Clip* c) {
    int x, y, w, h;
    SEL_Rect(&x, &y, &w, &h);
    if (bound->layer == MC_OBJECTS) {
        std::vector<OBJECT*> objs = SEL_Objects();
        return CL_Take(c, x, y, w, h, &objs);
    }
    return CL_Take(c, x, y, w, h, nullptr);
}

bool copy_selection() {
    if (!need_selection()) return false;
    Clip c;
    if (!take(&c)) return false;
    std::string why;
    if (!CB_Set(c, &why)) Notify(-1, -1, "The clipboard could not be written (this run keeps it).", why.substr(0, 76).c_str());
    return true;
}

void clear_selection_layer() {
    int x, y, w, h;
    SEL_Rect(&x, &y, &w, &h);
    std::vector<OBJECT*> objs;
    if (bound->layer == MC_OBJECTS) objs = SEL_Objects();
    SL_Clear(bound->layer, x, y, w, h, objs);
    redraw();
}

void key_copy() { copy_selection(); }
void key_cut() {
    if (copy_selection()) clear_selection_layer();
}
void key_paste() { paste(bound->layer); }
void key_paste_all() { paste(kEveryLayer); }
void key_all() {
    SEL_All();
    selection_changed();
}
void key_none() {
    SEL_None();
    selection_changed();
}
void key_delete() {
    if (SEL_Active()) clear_selection_layer();
}

void move_by(int dx, int dy) {
    if (!SEL_Active()) return;
    int x, y, w, h;
    SEL_Rect(&x, &y, &w, &h);
    std::vector<OBJECT*> objs;
    if (bound->layer == MC_OBJECTS) objs = SEL_Objects();
    if (SL_Move(bound->layer, x, y, w, h, objs, dx, dy)) SEL_Shift(dx, dy);
    selection_changed();
}
void key_up() { move_by(0, -1); }
void key_down() { move_by(0, 1); }
void key_left() { move_by(-1, 0); }
void key_right() { move_by(1, 0); }

void key_save_stamp() {
    if (!need_selection()) return;
    char name[48] = "";
    InputIString(-1, -1, "Save the selection as the stamp named:", 41, name);
    std::string n = name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n.empty()) return;
    if (!ST_NameOk(n)) {
        Notify(-1, -1, "A stamp's name has 1 to 40 letters, digits, \"-\" and \"_\".", n.substr(0, 60).c_str());
        return;
    }
    if (ST_Exists(n)) {
        std::string line = "The stamp " + n + " exists. Replace it?";
        if (!Confirm(-1, -1, line.c_str(), nullptr)) return;
    }
    Clip c;
    if (!take(&c)) return;
    std::string why;
    if (!ST_Save(n, c, &why)) {
        Notify(-1, -1, "The stamp was not saved.", why.substr(0, 76).c_str());
        return;
    }
    std::string line = "Stamp " + n + " saved.";
    Notify(-1, -1, line.c_str(), ST_Path(n).substr(0, 76).c_str());
}

}  // namespace

void SV_ChooseStamp() {
    std::vector<std::string> names = ST_List();
    if (names.empty()) {
        Notify(-1, -1, "There are no stamps yet.", "Ctrl+Shift+C saves the selection as a stamp.");
        return;
    }
    std::vector<const char*> list;
    for (const std::string& s : names) list.push_back(s.c_str());
    char chosen[64] = "";
    InputNameFromList(-1, -1, "Choose a stamp", (int)list.size(), list.data(), chosen);
    if (!chosen[0]) return;
    Clip c;
    std::string why;
    if (!ST_Load(chosen, &c, &why)) {
        ilog_printf("The stamp %s cannot be read: %s\n", chosen, why.c_str());
        Notify(-1, -1, "The stamp cannot be read.", why.substr(0, 76).c_str());
        return;
    }
    begin_preview(c, kEveryLayer);
}

int SV_Previewing() { return previewing ? 1 : 0; }

void SV_Show(const SelMode* mode) {
    bound = mode;
    previewing = false;
    preview = Clip();
    size_shown = false;  // a new toolbar
    show_size_now();
}

void SV_Bind(const SelMode* mode) {
    SV_Show(mode);
    IG_AddKeyWith(IG_CTRL, KEY_C, key_copy);
    IG_AddKeyWith(IG_CTRL, KEY_X, key_cut);
    IG_AddKeyWith(IG_CTRL, KEY_V, key_paste);
    IG_AddKeyWith(IG_CTRL | IG_SHIFT, KEY_V, key_paste_all);
    IG_AddKeyWith(IG_CTRL, KEY_A, key_all);
    IG_AddKeyWith(IG_CTRL, KEY_D, key_none);
    IG_AddKeyWith(IG_CTRL | IG_SHIFT, KEY_C, key_save_stamp);
    IG_AddKeyWith(IG_CTRL | IG_SHIFT, KEY_B, SV_ChooseStamp);
    IG_AddKeyWith(IG_ALT, KEY_UP, key_up);
    IG_AddKeyWith(IG_ALT, KEY_DOWN, key_down);
    IG_AddKeyWith(IG_ALT, KEY_LEFT, key_left);
    IG_AddKeyWith(IG_ALT, KEY_RIGHT, key_right);
    // The Sprites mode's Delete deletes the selected object without a selection: its own key.
    if (mode->layer != MC_OBJECTS) IG_AddKey(KEY_DEL, key_delete);
}

// The Sprites mode's Delete: the selection's objects when there is a selection.
int SV_DeleteSelected() {
    if (!bound || !SEL_Active() || SEL_Objects().empty()) return 0;
    clear_selection_layer();
    return 1;
}
