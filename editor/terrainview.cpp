// The terrain tools of the Background mode (editor/terrainview.h).
#include "editor/terrainview.h"

#include <allegro.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/terrain.h"
#include "edit/undo.h"
#include "editor/background.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "editor/stroke.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

namespace {

// The seeds run from 0 to 999999: short enough to note down and to type.
constexpr uint32_t kSeeds = 1000000;
// The undo history's kind of the brush's strokes (the plain painting's are the buttons, 1 and 2).
constexpr int kStrokeKind = 3;

int brush = 0;                  // the tile link the brush paints with, 0: off
TerrainStroke painting;         // the stroke under way
Stroke stroke;                  // the squares of the pointer's path
uint32_t last_seed = 0, next_seed = 0;
bool seeded = false, generated = false;

// ---------------------------------------------------------------- where things are drawn
//
// The panel's terrain line beside the wells, and the button; the outlines and the seed are drawn
// by the selection's overlay and status box (editor/selview.h), over the view's squares.

// On the 640 x 480 screen; a larger one moves them by the layout rule (LX, LY).
constexpr int kLineW = 252;
int line_x() { return LX(384); }
int line_y() { return LY(260); }

BITMAP* under_line = nullptr;   // the panel under the terrain line

// The panel as it was built, before the line is drawn on it.
void keep_panel() {
    if (!swapscreen) return;
    if (!under_line) under_line = create_bitmap(kLineW, 9);
    if (under_line) blit(swapscreen, under_line, line_x(), line_y(), 0, 0, kLineW, 9);
}

// "Terrain: water" on a grey strip like the tile's name above it, or the bare panel.
void draw_line() {
    if (!swapscreen) return;
    if (under_line) blit(under_line, swapscreen, 0, 0, line_x(), line_y(), kLineW, 9);
    if (!brush) return;
    std::string text = std::string("Terrain: ") + (TLlist[brush].name ? TLlist[brush].name : "");
    text = text.substr(0, kLineW / 8);
    rectfill(swapscreen, line_x(), line_y(), line_x() + 8 * (int)text.size() - 1, line_y() + 8, VHG_LIGHTGRAY);
    IG_Text(line_x(), line_y(), text.c_str(), VHG_WHITE);
}

void redraw_view() { BG_Redraw(); }

std::string square_name(int sq) {
    int w = curmap->width;
    return std::to_string(sq % w) + "," + std::to_string(sq / w);
}

std::string tile_name(int t) { return t >= 0 && t < TItot && TIlist[t].name ? TIlist[t].name : "?"; }

// The first few squares of a list, for a line of the boot log.
std::string some_squares(const std::vector<int>& squares) {
    std::string out;
    for (size_t i = 0; i < squares.size() && i < 8; i++) out += (i ? " " : "") + square_name(squares[i]);
    if (squares.size() > 8) out += " ...";
    return out;
}

bool have_links() {
    if (TLtot > 1) return true;
    Notify(-1, -1, "The project has no tile links.", "They are declared in the resource script's tilelink section.");
    return false;
}

// The list of squares with Go to: the view is centred on the one chosen.
void list_squares(const char* line1, const char* line2, const std::vector<std::string>& entries,
                  const std::vector<int>& squares) {
    std::vector<const char*> list;
    for (const std::string& e : entries) list.push_back(e.c_str());
    int chosen = NotifyList(line1, line2, (int)list.size(), list.data());
    if (chosen < 0 || chosen >= (int)squares.size()) return;
    MV_CentreOn(squares[(size_t)chosen] % curmap->width, squares[(size_t)chosen] / curmap->width);
    redraw_view();
}

// ---------------------------------------------------------------- the brush

// The chooser's preview: the tile of the link named, twice its size.
void preview_link(int px, int py, const char* name, int) {
    if (!swapscreen) return;
    rectfill(swapscreen, px, py, px + 63, py + 63, VHG_BLUE);
    int l = name && *name ? getnum4tilelink(name) : -1;
    int t = l > 0 ? TLlist[l].tile : -1;
    if (t < 0 || t >= TItot || !TIlist[t].form) return;
    SEQUENCE* seq = TIlist[t].form;
    if (!seq->frame || seq->frames <= 0 || !seq->frame[0] || !seq->frame[0]->image) return;
    RLE_SPRITE* image = seq->frame[0]->image;
    BITMAP* b = create_bitmap(image->w, image->h);
    if (!b) return;
    clear_to_color(b, bitmap_mask_color(b));
    draw_rle_sprite(b, image, 0, 0);
    stretch_sprite(swapscreen, b, px, py, 64, 64);
    destroy_bitmap(b);
}

// T: the chooser of the project's tile links, by name (typed ahead, in capitals as the other
// choosers list names), starting at the brush's link. Esc turns the brush off.
void choose_terrain() {
    if (!have_links()) return;
    std::vector<std::string> names;
    size_t longest = 1;
    for (std::string n : TR_LinkNames()) {
        for (char& c : n) c = (char)toupper((unsigned char)c);
        longest = std::max(longest, n.size());
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    std::vector<const char*> list;
    for (const std::string& n : names) list.push_back(n.c_str());
    std::vector<char> chosen(longest + 1, 0);
    std::string start = brush && TLlist[brush].name ? TLlist[brush].name : names.front();
    for (char& c : start) c = (char)toupper((unsigned char)c);
    snprintf(chosen.data(), chosen.size(), "%s", start.c_str());
    InputNameFromListWithFunc(-1, -1, "Choose a terrain:", (int)list.size() - 1, list.data(), 5, chosen.data(), 64,
                              64, preview_link);
    int l = chosen[0] ? getnum4tilelink(chosen.data()) : -1;
    if (l <= 0) {
        brush = 0;
        draw_line();
        return;
    }
    if (TLlist[l].tile < 0 || TLlist[l].tile >= TItot) {
        brush = 0;
        draw_line();
        Notify(-1, -1, "That tile link names no tile.", chosen.data());
        return;
    }
    brush = l;
    draw_line();
}

void paint_square(int cx, int cy) {
    if (DOC_OnMap(cx, cy)) TR_Paint(&painting, cx, cy, TLlist[brush].tile);
}

// The stroke is over: its broken squares outlined until the next, and said in the boot log.
void end_stroke() {
    std::vector<int> broken(painting.broken.begin(), painting.broken.end());
    SV_Marks(broken);
    if (!broken.empty())
        ilog_quiet("Terrain: %d square%s break%s the tile links after the stroke: %s\n", (int)broken.size(),
                   broken.size() == 1 ? "" : "s", broken.size() == 1 ? "s" : "", some_squares(broken).c_str());
    redraw_view();
}

// Every dispatch step of a stroke, until the left button is let go.
void stroke_grab(int, int) {
    if (!(z & 1)) {
        IG_Grab(nullptr);
        Stroke_Break(stroke);
        end_stroke();
        return;
    }
    UN_Stroke(kStrokeKind);
    int cx, cy;
    if (!MV_CellUnderPointer(&cx, &cy)) {
        Stroke_Break(stroke);
        return;
    }
    bool painted = false;
    Stroke_To(stroke, 1, cx, cy, [&](int px, int py) {
        paint_square(px, py);
        painted = true;
    });
    if (painted) redraw_view();
}

// ---------------------------------------------------------------- generating

void generate_with(uint32_t seed) {
    if (!have_links() || !curmap) return;
    int x, y, w, h;
    SV_WorkRect(&x, &y, &w, &h);
    bool any = false;
    for (int yy = std::max(y, 0); yy < std::min(y + h, (int)curmap->height) && !any; yy++)
        for (int xx = std::max(x, 0); xx < std::min(x + w, (int)curmap->width) && !any; xx++)
            any = TR_HasLinks(curmap->tiles[xx + yy * curmap->width]) != 0;
    if (!any) {
        Notify(-1, -1, "None of these squares has a tile with a tile link:", "generating changes only such squares.");
        return;
    }
    std::vector<int> unsatisfied;
    last_seed = seed;
    generated = true;
    if (TR_Generate(x, y, w, h, seed, &unsatisfied)) {
        ilog_quiet("Terrain generated with seed %u\n", (unsigned)seed);
        SV_Marks({});
        SV_Note("Seed " + std::to_string(seed));
        redraw_view();
        return;
    }
    ilog_quiet("Terrain: no arrangement with seed %u fits %d x %d squares at %d,%d; %d could not be satisfied: %s\n",
               (unsigned)seed, w, h, x, y, (int)unsatisfied.size(), some_squares(unsatisfied).c_str());
    SV_Marks(unsatisfied);
    SV_Note("Seed " + std::to_string(seed));
    std::vector<std::string> entries;
    for (int sq : unsatisfied) entries.push_back(square_name(sq) + " (tile '" + tile_name(curmap->tiles[sq]) + "')");
    list_squares("No arrangement of the tile links fits here: the map is unchanged.",
                 "These squares could not be satisfied (outlined):", entries, unsatisfied);
}

void generate() {
    uint32_t seed = TV_NextSeed();
    next_seed = TR_Mix(seed + 1) % kSeeds;
    generate_with(seed);
}

void generate_asked() {
    int seed = InputIntegerValueP(-1, -1, 0, (int)kSeeds - 1, generated ? (int)last_seed : 0, "Terrain seed");
    if (seed < 0) return;
    generate_with((uint32_t)seed);
}

// ---------------------------------------------------------------- checking

void check_links() {
    if (!curmap || !curmap->tiles) return;
    std::vector<TerrainFault> faults;
    TR_Check(0, 0, curmap->width, curmap->height, &faults);
    std::vector<int> squares;
    std::vector<std::string> entries;
    for (const TerrainFault& f : faults) {
        squares.push_back(f.x + f.y * curmap->width);
        entries.push_back(square_name(squares.back()) + " (tile '" + tile_name(f.tile) + "') and its " +
                          TR_DirName(f.dir) + " neighbour (tile '" + tile_name(f.other) + "')");
    }
    SV_Marks(squares);
    ilog_quiet("Check links: %d square%s not allowed with a neighbour\n", (int)squares.size(),
               squares.size() == 1 ? " is" : "s are");
    redraw_view();
    if (squares.empty()) {
        Notify(-1, -1, "Every square is allowed with its neighbours.", nullptr);
        return;
    }
    char line[96];
    snprintf(line, sizeof line, "%d square%s not allowed with a neighbour (outlined):", (int)squares.size(),
             squares.size() == 1 ? " is" : "s are");
    list_squares(line, "Go to shows the square chosen.", entries, squares);
}

}  // namespace

void TV_Bind() {
    IG_AddKey(KEY_T, choose_terrain);
    IG_AddKeyWith(IG_CTRL, KEY_G, generate);
    IG_AddKeyWith(IG_CTRL | IG_SHIFT, KEY_G, generate_asked);
    IG_TextButton(LX(500), LY(364), "Check links", check_links, nullptr, nullptr);
    if (brush && (brush >= TLtot || TLlist[brush].tile < 0 || TLlist[brush].tile >= TItot)) brush = 0;
    keep_panel();
    draw_line();
}

int TV_LeftPress() {
    if (!brush || !curmap || !curmap->tiles) return 0;
    painting = TerrainStroke();
    SV_Marks({});
    UN_Stroke(kStrokeKind);
    Stroke_Break(stroke);
    int cx, cy;
    if (MV_CellUnderPointer(&cx, &cy)) Stroke_To(stroke, 1, cx, cy, paint_square);
    IG_Grab(stroke_grab);
    redraw_view();
    return 1;
}

void TV_BrushOff() {
    if (!brush) return;
    brush = 0;
    draw_line();
}

int TV_Link() { return brush; }

uint32_t TV_LastSeed() { return last_seed; }

uint32_t TV_NextSeed() {
    if (!seeded) {
        next_seed = TR_Mix((uint32_t)time(nullptr) ^ (uint32_t)getpid() * 2654435761u) % kSeeds;
        seeded = true;
    }
    return next_seed;
}

void TV_SeedFrom(uint32_t seed) {
    next_seed = seed % kSeeds;
    seeded = true;
}

void tv_reset_for_tests() {
    brush = 0;
    painting = TerrainStroke();
    stroke = Stroke();
    last_seed = next_seed = 0;
    seeded = generated = false;
    TR_Forget();
}
