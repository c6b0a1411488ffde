// The World view mode: the whole map at one pixel a cell (with a thumbnail of it beside), coarse
// painting with the Background mode's left tile, jumping the detailed view of the other modes to a
// place, and the numbers of the neighbouring maps.
//
// On a larger screen the overview fills the larger area (384 + W - 640 by 384 + H - 480 pixels from
// (64, 64)) and the controls right of the 640 x 480 overview move right by W - 640; the map is drawn
// with as many pixels a cell as fit (1 to 8; 1 on the 640 x 480 screen), and "-" / "=" change them.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "edit/edit.h"
#include "edit/ops.h"
#include "editor/editor.h"
#include "editor/maps.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "editor/stroke.h"
#include "edit/undo.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "platform/bgui/bgui.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

namespace {

constexpr int OV_X = 64, OV_Y = 64, OV_SIZE = 384;   // the overview on the 640 x 480 screen
constexpr int TH_X = 512, TH_Y = 288, TH_SIZE = 64;  // the thumbnail
constexpr int SCROLL_STEP = 16;
constexpr int MAX_PIXELS = 8;                        // pixels a cell at most

// Mode state, kept while the editor runs.
int offx = 0, offy = 0;   // the cell at the overview's top-left corner
int readonly = 1;
int solidview = 0;
int eggsview = 0;
int cellpx = 0;           // pixels a cell (1 to 8); 0 until the mode first opens

// The overview's area in pixels, and the layout of the controls around it: one right of the
// 640 x 480 overview's well moves right by W - 640, one below it down by H - 480.
int ov_w() { return OV_SIZE + MV_ExtraW(); }
int ov_h() { return OV_SIZE + MV_ExtraH(); }
int WX(int px) { return px >= OV_X + OV_SIZE + 1 ? px + MV_ExtraW() : px; }
int WY(int py) { return py >= OV_Y + OV_SIZE + 1 ? py + MV_ExtraH() : py; }
// The cells the overview shows across and down at the cell size.
int ov_cols() { return ov_w() / cellpx; }
int ov_rows() { return ov_h() / cellpx; }

// The colour standing for a tile on the overview.
int tile_colour(int t) {
    if (t == RANDOM_TILE) return VHG_BLUE;
    if (t < 0 || t >= TItot) return VHG_RED;   // not a tile of this project
    SEQUENCE* s = TIlist[t].form;
    if (!s || !s->frame || !s->frame[0]) return VHG_BLACK;
    return s->frame[0]->corner;
}

int cell_colour(int cx, int cy) { return tile_colour(ReadMap(cx, cy)); }

int thumb_step_x() { return std::max(1, curmap->width / TH_SIZE); }
int thumb_step_y() { return std::max(1, curmap->height / TH_SIZE); }

// A map that fills the overview (or more) scrolls in it.
bool large_map() { return curmap->width >= ov_cols() || curmap->height >= ov_rows(); }

void hold_offset() {
    offx = std::max(0, std::min(offx, curmap->width - ov_cols()));
    offy = std::max(0, std::min(offy, curmap->height - ov_rows()));
}

// The cell size at the mode's first opening: 1 on the 640 x 480 screen, else as many pixels as
// let the whole map fit the overview (1 to 8).
void first_cell_size() {
    if (cellpx) return;
    cellpx = 1;
    if (MV_ExtraW() == 0 && MV_ExtraH() == 0) return;
    if (!curmap || curmap->width <= 0 || curmap->height <= 0) return;
    int fit = std::min(ov_w() / curmap->width, ov_h() / curmap->height);
    cellpx = std::max(1, std::min(MAX_PIXELS, fit));
}

// The overlays are gathered as marks, one byte a pixel of the overview, written in the order the
// drawing goes (cells row by row, each cell's objects in chain order, an object's solid mark before
// its egg mark), so that the last mark of a pixel is the colour it ends up with; then the marked
// pixels are put in one pass.
enum : unsigned char { MARK_NONE = 0, MARK_SOLID, MARK_EGG };
std::vector<unsigned char> marks;   // one a cell of the overview, row by row (mark_cols a row)
int mark_cols = 0, mark_rows = 0;

// Marks the w x h cells from overview cell (x0, y0), cut to the overview.
void mark_rect(int x0, int y0, int w, int h, unsigned char m) {
    int x1 = std::min(x0 + w, mark_cols), y1 = std::min(y0 + h, mark_rows);
    for (int yy = std::max(y0, 0); yy < y1; yy++)
        for (int xx = std::max(x0, 0); xx < x1; xx++) marks[yy * mark_cols + xx] = m;
}

// What the objects of the whole map mark, in drawing order (each row's marks by column, each
// cell's in chain order): gathered by one walk of every chain, then kept up to date with the
// squares that changed since (World_ChangedSquares); the overview is drawn from it whatever the
// offset and the switches.
struct OverlayMark {
    int32_t x;          // the cell's column
    unsigned char kind; // MARK_SOLID (one cell, or the rectangle when rect.w is set) or MARK_EGG
    OBJAREA rect;       // a large object's solid rectangle for its facing, from its cell
};
struct OverlayCache {
    bool valid = false;
    uint32_t edits = 0;
    OBJECT** objects = nullptr;
    int width = 0, height = 0;
    std::vector<std::vector<OverlayMark>> rows;
};
OverlayCache overlay;
std::vector<int> changed_squares;

// The marks of cell (x, y), appended to out.
void gather_cell(int x, int y, std::vector<OverlayMark>& out) {
    for (const OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next) {
        uint32_t f = o->flags;
        if (f & IS_SOLID) {
            OBJAREA a{0, 0, 0, 0};
            if (f & IS_LARGE) {
                a = (o->curdir == WEST || o->curdir == EAST) ? o->solid_h : o->solid_v;
                if (a.w && a.h) out.push_back({x, MARK_SOLID, a});
            } else {
                out.push_back({x, MARK_SOLID, a});
            }
        }
        if (o->name && !istricmp_fuzzy(o->name, "egg*")) out.push_back({x, MARK_EGG, {0, 0, 0, 0}});
    }
}

void gather_overlays() {
    bool same_map = overlay.valid && overlay.objects == curmap->objects && overlay.width == curmap->width &&
                    overlay.height == curmap->height;
    if (same_map && overlay.edits == world_edits) return;
    if (same_map && World_ChangedSquares(overlay.edits, &changed_squares)) {
        std::sort(changed_squares.begin(), changed_squares.end());
        changed_squares.erase(std::unique(changed_squares.begin(), changed_squares.end()), changed_squares.end());
        std::vector<OverlayMark> fresh;
        for (int square : changed_squares) {
            int y = square / curmap->width, x = square % curmap->width;
            std::vector<OverlayMark>& row = overlay.rows[y];
            auto first = std::lower_bound(row.begin(), row.end(), x,
                                          [](const OverlayMark& m, int cx) { return m.x < cx; });
            auto last = first;
            while (last != row.end() && last->x == x) ++last;
            fresh.clear();
            gather_cell(x, y, fresh);
            first = row.erase(first, last);
            row.insert(first, fresh.begin(), fresh.end());
        }
        overlay.edits = world_edits;
        return;
    }
    overlay.valid = true;
    overlay.edits = world_edits;
    overlay.objects = curmap->objects;
    overlay.width = curmap->width;
    overlay.height = curmap->height;
    overlay.rows.assign((size_t)curmap->height, {});
    const int ahead = 8;  // cells whose first object is fetched while this one is walked
    for (int y = 0; y < curmap->height; y++) {
        OBJECT* const* row = curmap->objects + ytab[y];
        for (int x = 0; x < curmap->width; x++) {
            if (x + ahead < curmap->width) __builtin_prefetch(row[x + ahead]);
            gather_cell(x, y, overlay.rows[y]);
        }
    }
}

template <typename Put>
void put_marks(Put put) {
    for (int i = 0; i < mark_rows; i++) {
        const unsigned char* row = marks.data() + i * mark_cols;
        for (int j = 0; j < mark_cols; j++)
            if (row[j]) put(swapscreen, OV_X + j, OV_Y + i, row[j] == MARK_SOLID ? VHG_BLUE : VHG_YELLOW);
    }
}

void draw_overlays(int cols, int rows) {
    gather_overlays();
    mark_cols = cols, mark_rows = rows;
    marks.assign((size_t)cols * rows, MARK_NONE);
    for (int i = 0; i < rows; i++) {
        for (const OverlayMark& m : overlay.rows[offy + i]) {
            int j = m.x - offx;
            if (j < 0 || j >= cols) continue;
            if (m.kind == MARK_EGG) {
                if (eggsview) marks[i * cols + j] = MARK_EGG;
            } else if (solidview) {
                if (m.rect.w)
                    mark_rect(j + m.rect.x, i + m.rect.y, m.rect.w, m.rect.h, MARK_SOLID);
                else
                    marks[i * cols + j] = MARK_SOLID;
            }
        }
    }
    if (cellpx > 1) {
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++)
                if (unsigned char m = marks[i * cols + j])
                    rectfill(swapscreen, OV_X + j * cellpx, OV_Y + i * cellpx, OV_X + (j + 1) * cellpx - 1,
                             OV_Y + (i + 1) * cellpx - 1, m == MARK_SOLID ? VHG_BLUE : VHG_YELLOW);
        return;
    }
    // The marks lie inside the overview, which lies inside the back buffer: the unclipped forms.
    switch (bitmap_color_depth(swapscreen)) {
        case 8: put_marks(_putpixel); break;
        case 15: put_marks(_putpixel15); break;
        case 16: put_marks(_putpixel16); break;
        case 24: put_marks(_putpixel24); break;
        case 32: put_marks(_putpixel32); break;
        default: put_marks(putpixel); break;
    }
}

// ---------------------------------------------------------------- the neighbours' squares

// Each neighbouring map is a square beside the map as the overview shows it, on the neighbour's
// side and centred on it, showing the neighbour's number: north above the map, south below it,
// west left of it and east right of it (a map as large as the overview has them beside the
// overview's well). A double click on one opens that map.
constexpr int NB_W = 44, NB_H = 22;
struct NeighbourSquare {
    int x, y;
};
NeighbourSquare neighbour_square(int side) {
    // The map's size as drawn: its cells that fit the overview, at the cell size.
    int k = cellpx > 0 ? cellpx : 1;
    int w = std::min<int>(curmap->width, ov_w() / k) * k, h = std::min<int>(curmap->height, ov_h() / k) * k;
    switch (side) {
        case 0: return {OV_X + w / 2 - NB_W / 2, OV_Y - NB_H - 5};
        case 1: return {OV_X + w / 2 - NB_W / 2, OV_Y + h + 5};
        case 2: return {OV_X + w + 4, OV_Y + h / 2 - NB_H / 2};
        default: return {OV_X - NB_W - 8, OV_Y + h / 2 - NB_H / 2};
    }
}
int32_t neighbour(int side) {
    const int32_t n[4] = {curmap->north, curmap->south, curmap->east, curmap->west};
    return n[side & 3];
}

void draw_neighbours() {
    if (!swapscreen || !curmap) return;
    for (int side = 0; side < 4; side++) {
        NeighbourSquare q = neighbour_square(side);
        rectfill(swapscreen, q.x, q.y, q.x + NB_W - 1, q.y + NB_H - 1, bgui_face);
        int32_t n = neighbour(side);
        if (!n) continue;
        DrawSunkBox3D(q.x, q.y, q.x + NB_W - 1, q.y + NB_H - 1);
        char text[16];
        snprintf(text, sizeof text, "%d", (int)n);
        IG_Text(q.x + (NB_W - 8 * (int)strlen(text)) / 2, q.y + (NB_H - 8) / 2, text, VHG_BLACK);
    }
}

// A press on a neighbour's square (the region repeats while the button is held: only the step of
// the press counts); a second press on the same square within half a second opens the map.
double press_time = 0;
int press_side = -1;

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void neighbour_pressed(int side) {
    if (!IG_NewPress() || !neighbour(side)) return;
    double now = seconds();
    if (side == press_side && now - press_time < 0.5) {
        press_side = -1;
        IG_WaitForRelease();
        MP_GoToMap(neighbour(side));
        return;
    }
    press_side = side;
    press_time = now;
}
void north_pressed() { neighbour_pressed(0); }
void south_pressed() { neighbour_pressed(1); }
void east_pressed() { neighbour_pressed(2); }
void west_pressed() { neighbour_pressed(3); }

// The selection's outline over the overview's cells (the size is in the toolbar: SV_Show).
void outline_selection() {
    int cols = std::min<int>(curmap->width, ov_cols()), rows = std::min<int>(curmap->height, ov_rows());
    SV_Outline(OV_X, OV_Y, cols * cellpx, rows * cellpx, offx, offy, cellpx);
}

void draw_overview() {
    if (!swapscreen || !curmap || !curmap->tiles) return;
    first_cell_size();
    hold_offset();
    int cols = std::min<int>(curmap->width, ov_cols()), rows = std::min<int>(curmap->height, ov_rows());
    if (cellpx == 1) {
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++) putpixel(swapscreen, OV_X + j, OV_Y + i, cell_colour(offx + j, offy + i));
    } else {
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++)
                rectfill(swapscreen, OV_X + j * cellpx, OV_Y + i * cellpx, OV_X + (j + 1) * cellpx - 1,
                         OV_Y + (i + 1) * cellpx - 1, cell_colour(offx + j, offy + i));
    }

    if ((solidview || eggsview) && curmap->objects) draw_overlays(cols, rows);
    outline_selection();

    int sx = thumb_step_x(), sy = thumb_step_y();
    for (int i = 0; i < TH_SIZE; i++)
        for (int j = 0; j < TH_SIZE; j++) {
            int cx = j * sx, cy = i * sy;
            int c = cx < curmap->width && cy < curmap->height ? cell_colour(cx, cy) : VHG_BLACK;
            putpixel(swapscreen, WX(TH_X) + j, WY(TH_Y) + i, c);
        }
    draw_neighbours();
    MV_Drawn();
}

void scroll(int dx, int dy) {
    offx += dx;
    offy += dy;
    draw_overview();
}
void scroll_up() { scroll(0, -SCROLL_STEP); }
void scroll_down() { scroll(0, SCROLL_STEP); }
void scroll_left() { scroll(-SCROLL_STEP, 0); }
void scroll_right() { scroll(SCROLL_STEP, 0); }

// The map cell under the pointer; 0 when the pointer is beside the map (a map smaller than the
// overview leaves part of it empty).
int pointer_cell(int* cx, int* cy) {
    int k = cellpx > 0 ? cellpx : 1;
    *cx = offx + (x - OV_X) / k;
    *cy = offy + (y - OV_Y) / k;
    return x >= OV_X && y >= OV_Y && *cx >= 0 && *cy >= 0 && *cx < curmap->width && *cy < curmap->height;
}

Stroke stroke;  // the squares a held brush passed over

// The brush's block of size x size squares at square (cx, cy), moved back inside the map.
void paint_block(int size, int cx, int cy) {
    int bw = std::min<int>(size, curmap->width), bh = std::min<int>(size, curmap->height);
    BM_PaintBlock(cx, cy, size, L_bgtile, &cx, &cy);

    if (!swapscreen) return;
    int colour = tile_colour(L_bgtile);
    const int k = cellpx;
    int px = OV_X + (cx - offx) * k, py = OV_Y + (cy - offy) * k;
    for (int i = 0; i < bh; i++)
        for (int j = 0; j < bw; j++) {
            int qx = px + j * k, qy = py + i * k;
            if (qx >= OV_X && qy >= OV_Y && qx + k <= OV_X + ov_cols() * k && qy + k <= OV_Y + ov_rows() * k)
                rectfill(swapscreen, qx, qy, qx + k - 1, qy + k - 1, colour);
        }
    int tx = cx / thumb_step_x(), ty = cy / thumb_step_y();
    if (tx < TH_SIZE && ty < TH_SIZE) putpixel(swapscreen, WX(TH_X) + tx, WY(TH_Y) + ty, colour);
    outline_selection();   // over the cells painted
    MV_Drawn();   // the overview shows what was painted
}

void paint(int size) {
    int cx, cy;
    if (readonly || !pointer_cell(&cx, &cy)) {
        Stroke_Break(stroke);
        return;
    }
    UN_Stroke(size == 8 ? 5 : 6);   // a drag paints one undo step
    Stroke_To(stroke, size, cx, cy, [size](int px, int py) { paint_block(size, px, py); });
}
void paint_small() { paint(8); }
void paint_large() { paint(32); }

// "-" and "=": one pixel a cell less or more (1 to 8), the cell at the overview's centre kept
// there; the mode's screen is built again (a map may come to fill the overview, or no longer).
void zoom_by(int d) {
    if (!curmap) return;
    int k = std::max(1, std::min(MAX_PIXELS, cellpx + d));
    if (k == cellpx) return;
    int cx = offx + ov_cols() / 2, cy = offy + ov_rows() / 2;
    cellpx = k;
    offx = cx - ov_cols() / 2;
    offy = cy - ov_rows() / 2;
    hold_offset();
    focus = FOCUS_NONE;
    BM_GoFocal();
}
void zoom_in() { zoom_by(1); }
void zoom_out() { zoom_by(-1); }

void move_view() {
    int cx, cy;
    if (!pointer_cell(&cx, &cy)) return;
    mapx = cx;
    mapy = cy;
    MV_ClampView();
}

// ---------------------------------------------------------------- connections panel

struct Link {
    int32_t* number;
    int side;       // 0 north, 1 south, 2 east, 3 west
    char text[12];  // "%6d" of any map number; the control shows its first 6 characters
    int id;
};
Link links[4];

void set_link_text(Link& l) {
    if (*l.number)
        snprintf(l.text, sizeof l.text, "%6d", (int)*l.number);
    else
        snprintf(l.text, sizeof l.text, "None  ");
    IG_UpdateText(l.id, l.text);
}

void ask_link(Link& l) {
    int n = InputIntegerValueP(-1, -1, 0, 9999, *l.number, "Enter map number ");
    if (n < 0) return;
    if (n == mapnumber && !Confirm(-1, -1, "That's this map.", "Are you sure you want to link this map to itself?"))
        return;
    BM_SetNeighbour(l.side, n);
    set_link_text(l);
    MP_OfferLinkBack(l.side, n);
}
void ask_north() { ask_link(links[0]); }
void ask_south() { ask_link(links[1]); }
void ask_east() { ask_link(links[2]); }
void ask_west() { ask_link(links[3]); }

void finish_connections() {
    IG_WaitForRelease();
    BM_GoFocal();
}

// The four links again after an undo or redo.
void links_refresh() {
    for (Link& l : links) set_link_text(l);
}

void connections() {
    focus = 0;
    LeaveModes(links_refresh);
    IG_KillAll();
    UN_AddKeys();
    DrawScreenBox3D(128, 128, 384, 320);
    links[0].number = &curmap->north;
    links[1].number = &curmap->south;
    links[2].number = &curmap->east;
    links[3].number = &curmap->west;
    for (int k = 0; k < 4; k++) links[k].side = k;
    static const char* const labels[4] = {"Map to the North", "Map to the South:", "Map to the East:",
                                          "Map to the West:"};
    static void (*const ask[4])() = {ask_north, ask_south, ask_east, ask_west};
    for (int k = 0; k < 4; k++) {
        IG_Text(144, 160 + 32 * k, labels[k], VHG_WHITE);
        links[k].id = -1;
        snprintf(links[k].text, sizeof links[k].text, "None  ");
        links[k].id = IG_InputButton(280, 152 + 32 * k, links[k].text, ask[k], nullptr, nullptr);
        set_link_text(links[k]);
    }
    IG_TextButton(160, 288, "Finish", finish_connections, nullptr, nullptr);
    IG_AddKey(KEY_ESC, finish_connections);
}

}  // namespace

namespace {
const SelMode shown_selection = {FOCUS_WORLDVIEW, 0, nullptr, BM_Redraw};
}  // namespace

void BM_GoFocal() {
    if (!TakeFocus(FOCUS_WORLDVIEW)) return;
    MapXpos_Id = MapYpos_Id = -1;   // this panel has no read-outs
    if (curmap) first_cell_size();
    if (cellpx < 1) cellpx = 1;

    IG_TextButton(WX(516), WY(104), "^", scroll_up, nullptr, nullptr);
    IG_TextButton(WX(500), WY(128), "<", scroll_left, nullptr, nullptr);
    IG_TextButton(WX(532), WY(128), ">", scroll_right, nullptr, nullptr);
    IG_TextButton(WX(516), WY(150), "v", scroll_down, nullptr, nullptr);

    int t = IG_ToggleButton(WX(500), WY(256), "Can Edit ", draw_overview, nullptr, nullptr, &readonly);
    IG_SetInText(t, "Read-Only");
    t = IG_ToggleButton(WX(500), WY(224), "Normal View  ", draw_overview, nullptr, nullptr, &solidview);
    IG_SetInText(t, "Solid Objects");
    t = IG_ToggleButton(WX(500), WY(192), "Don't show eggs", draw_overview, nullptr, nullptr, &eggsview);
    IG_SetInText(t, "Display eggs   ");

    IG_BlackPanel(WX(510), WY(286), 67, 67);
    if (large_map()) {
        IG_BlackPanel(OV_X - 2, OV_Y - 2, ov_w() + 2, ov_h() + 2);
        IG_AddKey(KEY_UP, scroll_up);
        IG_AddKey(KEY_DOWN, scroll_down);
        IG_AddKey(KEY_LEFT, scroll_left);
        IG_AddKey(KEY_RIGHT, scroll_right);
    } else {
        offx = offy = 0;
    }
    IG_AddKey(KEY_MINUS, zoom_out);
    IG_AddKey(KEY_MINUS_PAD, zoom_out);
    IG_AddKey(KEY_EQUALS, zoom_in);
    IG_AddKey(KEY_PLUS_PAD, zoom_in);
    SV_Show(&shown_selection);
    draw_overview();
    EdUpdateFunc = nullptr;

    // (The squares first: beside a small map they lie inside the overview's region.)
    static void (*const pressed[4])() = {north_pressed, south_pressed, east_pressed, west_pressed};
    for (int side = 0; side < 4; side++) {
        NeighbourSquare q = neighbour_square(side);
        IG_Region(q.x, q.y, NB_W, NB_H, pressed[side], nullptr, nullptr);
    }
    IG_Region(OV_X, OV_Y, ov_w(), ov_h(), paint_small, paint_large, move_view);
    IG_TextButton(WX(496), WY(384), "Connections", connections, nullptr, nullptr);
}

void BM_Redraw() { draw_overview(); }

void BM_GatherOverlays() {
    if (curmap && curmap->objects && curmap->width > 0 && curmap->height > 0) gather_overlays();
}

void BM_SetOverlays(int solid, int eggs) {
    solidview = solid ? 1 : 0;
    eggsview = eggs ? 1 : 0;
    draw_overview();
}

// Mode state back to its starting values (tests).
void BM_ResetForTests() {
    offx = offy = 0;
    cellpx = 0;
    readonly = 1;
    solidview = eggsview = 0;
}
