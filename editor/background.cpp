// The Background mode: paints the map's tile grid with the two tiles held by the mouse buttons,
// fills the view, copies the view as a prefab to "prefab.dat" and back, and turns ranges of tiles
// into the RANDOM marker and back into randomly chosen tiles; the terrain tools
// (editor/terrainview.h) paint and generate from the tile links.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "editor/background.h"
#include "edit/edit.h"
#include "edit/ops.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "editor/stroke.h"
#include "editor/terrainview.h"
#include "edit/undo.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

// Runs on callbacks: BG_GoFocal loads the saved prefab, draws the panels, registers a handler for
// each button, region and key, and hands over update for later redraws. The handlers share the
// left and right tile, the strip position, the cycling state and the prefab buffer. A click in the
// view is turned into a map cell from the view origin mapx, mapy, then painted or picked. Edits go
// through WriteMap and end in a redraw of the view. Code that walks cells tests them with on_map
// or stays inside map_w and map_h, which are 0 without a map.
uint16_t L_bgtile = 0;

namespace {

constexpr int STRIP_TILES = 17;   // on the 640 x 480 screen; a wider screen's strip shows more
// Modifiers (key_shifts bits) that turn a click in the view into picking, unless the selection
// takes the click (Shift with the left button selects, Ctrl fills).
constexpr int MODIFIERS = 0x67;

int lefttile = 0, righttile = 0;
int stripstart = 0;
int cycling = 0, cyclepos = 0;
// The cell painted last. -666 can match no cell, because on_map refuses negative coordinates, so
// after a reset the first cycled square is not taken for a repeat.
int lastx = -666, lasty = -666;
// Stored column by column with a fixed stride of 8: column 1, row 2 is element 2 + 8 * 1 = 10.
uint16_t prefab[64];

// Sole way the left tile changes after start-up, so that the exported L_bgtile stays equal to it.
// Assigning lefttile directly would leave the two out of step.
void set_left(int t) {
    lefttile = t;
    L_bgtile = (uint16_t)t;
}

bool on_map(int cx, int cy) { return DOC_OnMap(cx, cy) != 0; }

void draw_view() {
    if (curmap && curmap->tiles && gamewin) DrawMap(mapx, mapy, s_proj, l_proj, 0);
}

// The picture of tile t (the eyesore for RANDOM, frame `frame` of the tile's sequence otherwise)
// with its top-left corner at (px, py).
void draw_tile(int t, int frame, int px, int py) {
    if (t == RANDOM_TILE) {
        if (eyesore) draw_sprite(swapscreen, eyesore, px, py);
        return;
    }
    // RANDOM_TILE has been dealt with above, so what is left must be a valid index before TIlist
    // is read.
    if (t < 0 || t >= TItot) return;
    SEQUENCE* s = TIlist[t].form;
    if (!s || !s->frame || s->frames <= 0) return;
    // A frame number that does not fit this sequence falls back to the first frame instead of
    // reading past the array.
    if (frame < 0 || frame >= s->frames) frame = 0;
    if (SPRITE* sp = s->frame[frame])
        if (sp->image) draw_rle_sprite(swapscreen, sp->image, px, py);
}

// The well of one button, its number and (for the left button, or a name asked for) the name.
void draw_well(bool left, bool name) {
    int t = left ? lefttile : righttile;
    int wx = LX(left ? 400 : 448);
    IG_BlackPanel(wx - 1, 191, 34, 34);
    draw_tile(t, 0, wx, 192);
    IG_Text(wx, 182, left ? " L" : " R", VHG_BLACK);
    int nx = LX(left ? 400 : 450);
    rectfill(swapscreen, nx, 232, nx + 47, 239, VHG_LIGHTGRAY);
    char num[16];
    snprintf(num, sizeof num, "%d", t);
    IG_Text(nx, 232, num, VHG_WHITE);
    if (name) {
        rectfill(swapscreen, LX(384), 240, LX(512), 248, VHG_LIGHTGRAY);
        if (t >= 0 && t < TItot && TIlist[t].name) IG_Text(LX(384), 240, TIlist[t].name, VHG_WHITE);
    }
}

// The strip's tiles: 17, and as many more as the wider screen's strip holds.
int strip_tiles() { return STRIP_TILES + MV_ExtraW() / 34; }
int strip_count() { return TItot < strip_tiles() ? TItot : strip_tiles(); }
int strip_last() { return TItot - strip_tiles() > 0 ? TItot - strip_tiles() : 0; }

void note_strip_frames();

void draw_strip() {
    note_strip_frames();
    IG_BlackPanel(31, LY(399), 578 + MV_ExtraW(), 34);
    for (int i = 0; i < strip_count(); i++) {
        int t = stripstart + i;
        if (t >= TItot) break;
        draw_tile(t, editor_tip && t < TItot ? editor_tip[t] : 0, 33 + 34 * i, LY(401));
    }
}

void update() {
    draw_strip();
    draw_view();
}

// The frame each tile of the strip was drawn with.
std::vector<unsigned char> strip_frames;
void note_strip_frames() {
    strip_frames.clear();
    for (int i = 0; i < strip_count() && stripstart + i < TItot; i++)
        strip_frames.push_back(editor_tip ? editor_tip[stripstart + i] : 0);
}

// The view cell under the pointer, or false.
bool cell_under_pointer(int* cx, int* cy) { return MV_CellUnderPointer(cx, cy) != 0; }

Stroke stroke;  // the squares a held button painted

// Paints one square with the button's tile (the cycle's next tile when cycling); false when
// nothing was painted.
bool paint_square(bool left, int cx, int cy) {
    if (!on_map(cx, cy)) return false;
    int t = left ? lefttile : righttile;
    if (cycling) {
        // Holding the button on one square would otherwise run through the whole cycle there.
        // Without cycling a repeat is harmless, as the same tile is written again.
        if (cx == lastx && cy == lasty) return false;
        // A cycle needs two real tiles in ascending order; equal tiles are allowed and give a
        // cycle of one.
        if (lefttile == RANDOM_TILE || righttile == RANDOM_TILE || righttile < lefttile) return false;
        // Picking from the map changes the range without touching cyclepos, so a stale position is
        // brought back to the left tile here.
        if (cyclepos < lefttile || cyclepos > righttile) cyclepos = lefttile;
        t = cyclepos;
        // With L = 3 and R = 5 successive squares get 3, 4, 5, 3. Either button takes the next
        // tile from this same cycle.
        if (++cyclepos > righttile) cyclepos = lefttile;
    }
    WriteMap(cx, cy, t);
    lastx = cx;
    lasty = cy;
    return true;
}

void paint(bool left) {
    int cx, cy;
    if (SV_ViewPress(left ? 1 : 2)) return;
    if (IG_Shifts() & MODIFIERS) {  // picking
        Stroke_Break(stroke);
        if (!cell_under_pointer(&cx, &cy) || !on_map(cx, cy)) return;
        int t = ReadMap(cx, cy);
        if (t >= TItot) t = TItot - 1;
        if (left) {
            set_left(t);
            TV_BrushOff();
        } else {
            righttile = t;
        }
        draw_well(left, true);
        return;
    }
    if (left && TV_LeftPress()) return;   // the terrain brush
    UN_Stroke(left ? 1 : 2);   // a drag paints one undo step
    if (!cell_under_pointer(&cx, &cy)) {
        Stroke_Break(stroke);
        draw_view();
        return;
    }
    bool painted = false;
    Stroke_To(stroke, left ? 1 : 2, cx, cy, [&](int px, int py) { painted |= paint_square(left, px, py); });
    if (painted || !cycling) draw_view();
}
void paint_left() { paint(true); }
void paint_right() { paint(false); }

void choose_from_strip(bool left) {
    for (int i = 0; i < strip_count(); i++) {
        if (!(x > 33 + 34 * i && x < 65 + 34 * i)) continue;
        int t = stripstart + i;
        if (t >= TItot) return;
        if (left) {
            set_left(t);
            TV_BrushOff();
            cyclepos = t;
            lastx = lasty = -666;
        } else {
            righttile = t;
            if (cycling && cyclepos > t) cyclepos = t;
        }
        draw_well(left, true);
        return;
    }
}
void strip_left() { choose_from_strip(true); }
void strip_right() { choose_from_strip(false); }

// Takes any start and limits it: with 40 tiles, a step of 10 from 20 asks for 30 and ends at 23.
void strip_to(int start) {
    if (start > strip_last()) start = strip_last();
    if (start < 0) start = 0;
    stripstart = start;
    draw_strip();
}
void BGBl() { strip_to(stripstart - 1); }
void BGBr() { strip_to(stripstart + 1); }
void BGBll() { strip_to(stripstart - 10); }
void BGBrr() { strip_to(stripstart + 10); }
void BGBstart() { strip_to(0); }
void BGBend() { strip_to(strip_last()); }

void random_left() {
    set_left(RANDOM_TILE);
    TV_BrushOff();
    draw_well(true, true);
}
void random_right() {
    righttile = RANDOM_TILE;
    draw_well(false, true);
}

// Cells of the view that the prefab covers: at most 8 x 8.
int prefab_cols() { return VSW < 8 ? VSW : 8; }
int prefab_rows() { return VSH < 8 ? VSH : 8; }

// A prefab that "prefab.dat" could not take stays in memory for the run: the file is not read
// over it again until a write succeeds.
bool prefab_unwritten = false;

void get_prefab() {
    BG_GetPrefab(mapx, mapy, prefab_cols(), prefab_rows(), prefab);
    if (bg_write_prefab("prefab.dat")) {
        prefab_unwritten = false;
        return;
    }
    prefab_unwritten = true;
    char why[160];
    snprintf(why, sizeof why, "prefab.dat: %s", strerror(errno));
    ilog_printf("The prefab could not be written: %s\n", why);
    Notify(-1, -1, "The prefab could not be written; it is kept until the editor ends.", why);
}

void put_prefab() {
    BG_PutPrefab(mapx, mapy, prefab_cols(), prefab_rows(), prefab);
    draw_view();
}

// The selection, or the view.
void fill(int t) {
    int fx, fy, fw, fh;
    SV_WorkRect(&fx, &fy, &fw, &fh);
    BG_Fill(fx, fy, fw, fh, t);
    draw_view();
}
void fill_left() { fill(lefttile); }
void fill_right() { fill(righttile); }

// Equal tiles pass as a range of one. The randomisers rely on this check: it keeps their span at 1
// or more, so the remainder by span never divides by zero.
bool range_in_order() {
    if (righttile < lefttile) {
        Notify(-1, -1, "The tile assigned to the LEFT button must come before",
               "the tile assigned to the RIGHT button.");
        return false;
    }
    return true;
}

void make_random() {
    if (!Confirm(-1, -1, "This will replace all tiles between the L and R mouse buttons",
                 "with the RANDOM tile."))
        return;
    if (!range_in_order()) return;
    if (lefttile == RANDOM_TILE || righttile == RANDOM_TILE) {
        Notify(-1, -1, "You cannot search for the RANDOM tile.", nullptr);
        return;
    }
    long count = BG_MakeRandom(lefttile, righttile);
    char line[64];
    snprintf(line, sizeof line, "%ld tiles were replaced.", count);
    Notify(-1, -1, line, nullptr);
    draw_view();
}

// The checks and the notice of both randomisers; false when they refuse.
bool randomise_ready() {
    if (!Confirm(-1, -1, "This will replace all RANDOM tiles",
                 "with the tiles between the L and R mouse buttons."))
        return false;
    if (!range_in_order()) return false;
    if (lefttile == RANDOM_TILE || righttile == RANDOM_TILE) {
        Notify(-1, -1, "You can not choose the RANDOM tile as a replacement.", nullptr);
        return false;
    }
    return true;
}

// Called before the long loops, which draw nothing until they have finished.
void show_randomising() {
    DrawScreenBox3D(96, 136, 224, 200);
    IG_Text(104, 144, "Randomising...", VHG_WHITE);
    Show();
}

void randomise() {
    if (!randomise_ready()) return;
    show_randomising();
    BG_Randomise(lefttile, righttile);
    draw_view();
}

void randomise2() {
    if (!randomise_ready()) return;
    int density = InputIntegerValueP(-1, -1, 0, 100, 5, "Enter Density");
    if (density == -1) return;
    show_randomising();
    BG_Randomise2(lefttile, righttile, density);
    draw_view();
}

void redraw_view() { draw_view(); }

int button_tile(int button) { return button == 2 ? righttile : lefttile; }
const SelMode select_tiles = {FOCUS_BACKGROUND, MC_TILES, button_tile, draw_view};

}  // namespace

void BG_Redraw() { draw_view(); }

void BG_Animate() {
    if (focus != FOCUS_BACKGROUND) return;
    bool moved = false;
    for (size_t i = 0; i < strip_frames.size() && !moved; i++)
        moved = editor_tip && strip_frames[i] != editor_tip[stripstart + i];
    if (moved) {
        draw_strip();
        ShowRect(31, LY(399), 579 + MV_ExtraW(), 35);
    }
    int rx, ry, rw, rh;
    if (curmap && curmap->tiles && gamewin && MV_DrawAnimated(s_proj, l_proj, 0, &rx, &ry, &rw, &rh))
        ShowRect(rx, ry, rw, rh);
}

int bg_read_prefab(const char* path) {
    // (Opened without waiting: a FIFO or a device in its place is no prefab.)
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st;
    unsigned char b[128];
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, b, sizeof b, 0) == (ssize_t)sizeof b;
    close(fd);
    if (!ok) return 0;
    for (int i = 0; i < 64; i++) prefab[i] = (uint16_t)(b[2 * i] | b[2 * i + 1] << 8);
    return 1;
}

int bg_write_prefab(const char* path) {
    unsigned char b[128];
    for (int i = 0; i < 64; i++) {
        b[2 * i] = (unsigned char)(prefab[i] & 0xff);
        b[2 * i + 1] = (unsigned char)(prefab[i] >> 8);
    }
    // Written under a name of its own and renamed over the old file, so a symbolic link in its
    // place is replaced, never followed.
    char temp[1100];
    snprintf(temp, sizeof temp, "%s.tmp", path);
    unlink(temp);
    IWFILE w;
    int e = iw_create_new(&w, temp);
    if (!e) e = iw_write(&w, b, sizeof b);
    if (!e) e = iw_close(&w);
    else iw_discard(&w);
    if (!e) e = isafe_rename(temp, path);
    if (e) {
        unlink(temp);
        errno = e;
        return 0;
    }
    return 1;
}

void BG_GoFocal() {
    if (!TakeFocus(FOCUS_BACKGROUND)) return;
    if (!prefab_unwritten) bg_read_prefab("prefab.dat");
    MV_EnterZoom(FOCUS_BACKGROUND);

    MV_ViewPanel(paint_left, nullptr, paint_right);
    int id = IG_ToggleButton(LX(486), LY(72), "Sprites OFF", redraw_view, nullptr, nullptr, &s_proj);
    IG_SetInText(id, "Sprites ON ");
    id = IG_ToggleButton(LX(486), LY(100), "Rooftops OFF", redraw_view, nullptr, nullptr, &l_proj);
    IG_SetInText(id, "Rooftops ON ");
    IG_TextButton(LX(8), LY(410), "<", BGBl, nullptr, nullptr);
    IG_TextButton(LX(616), LY(410), ">", BGBr, nullptr, nullptr);
    IG_TextButton(LX(8), LY(440), "<<", BGBll, nullptr, BGBstart);
    IG_TextButton(LX(608), LY(440), ">>", BGBrr, nullptr, BGBend);
    draw_well(true, true);
    draw_well(false, false);
    IG_Region(32, LY(400), 576 + MV_ExtraW(), 32, strip_left, nullptr, strip_right);
    MV_ReadOuts(draw_view);
    IG_TextButton(LX(300), LY(300), "Get prefab", get_prefab, nullptr, nullptr);
    IG_TextButton(LX(400), LY(300), "Put prefab", put_prefab, nullptr, nullptr);
    IG_TextButton(LX(500), LY(300), "Make Random", make_random, nullptr, nullptr);
    IG_TextButton(LX(300), LY(332), "Fill L tile", fill_left, nullptr, nullptr);
    IG_TextButton(LX(400), LY(332), "Fill R tile", fill_right, nullptr, nullptr);
    IG_TextButton(LX(500), LY(332), "Randomise tile", randomise, nullptr, nullptr);
    IG_TextButton(LX(300), LY(364), "Randomise II", randomise2, nullptr, nullptr);
    IG_BlackPanel(31, LY(340), 34, 34);
    if (eyesore) draw_sprite(swapscreen, eyesore, 32, LY(341));
    IG_Region(32, LY(341), 32, 32, random_left, nullptr, random_right);
    id = IG_ToggleButton(LX(96), LY(348), "Cycling off", redraw_view, nullptr, nullptr, &cycling);
    IG_SetInText(id, "Cycling ON ");
    MV_Controls(draw_view);
    IG_AddKey(KEY_C, get_prefab);
    IG_AddKey(KEY_V, put_prefab);
    IG_TextButton(LX(420), LY(364), "Stamps", SV_ChooseStamp, nullptr, nullptr);
    SV_Bind(&select_tiles);
    TV_Bind();

    draw_strip();
    draw_view();
    EdUpdateFunc = update;
}

void bg_reset_for_tests() {
    set_left(0);
    righttile = 0;
    stripstart = 0;
    cycling = 0;
    cyclepos = 0;
    lastx = lasty = -666;
    for (uint16_t& p : prefab) p = 0;
    prefab_unwritten = false;
    tv_reset_for_tests();
}

int bg_left_tile() { return lefttile; }
int bg_right_tile() { return righttile; }
int bg_strip_start() { return stripstart; }
// Gives out the address of the live flag, the same one the Cycling button is bound to, so writing
// through it switches cycling.
int* bg_cycling() { return &cycling; }
// Points at the live 64-element buffer, so its contents change with the next get or read of a
// prefab.
const uint16_t* bg_prefab() { return prefab; }
