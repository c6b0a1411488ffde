// The map view: tiles with their animation, the object layer, light and roof layers, the darkness
// preview and the darkening routines of each colour depth.
#include "editor/mapview.h"
#include "editor/selview.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edit/edit.h"
#include "editor/editor.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

// ---------------------------------------------------------------- state

unsigned char* editor_tip = nullptr;

int s_proj = 1;
int l_proj = 0;
int sx_proj = 1;
int ow_proj = 0;
int preview_light = 0;
int lightdepth = 128;
int mv_draw_tiles = 1;

OBJECT* objsel = nullptr;
OBJECT* schsel = nullptr;

BITMAP* gamewin = nullptr;
BITMAP* lightsmap = nullptr;
BITMAP* darkmap = nullptr;
BITMAP* eyesore = nullptr;
BITMAP* warning = nullptr;

int MapXpos_Id = -1, MapYpos_Id = -1;
char mapxstr[32] = "X: 0    ";
char mapystr[32] = "Y: 0    ";

void (*darken)(BITMAP* dest, BITMAP* mask, int w, int h) = nullptr;
COLOR_MAP light_cmap;

namespace {

constexpr int CELL = 32;
constexpr int CANVAS = 256;
constexpr int SCAN_BACK = 10;      // squares left of / above the view searched for objects
constexpr int MAX_POSTOVERLAY = 255;
constexpr int VIEW_X = 32, VIEW_Y = 72;  // the canvas's place on the back buffer

int tip_count = -1;                // entries of editor_tip
bool stale = false;                // the map changed since the view was drawn
unsigned long drawn_at = 0;        // the document's change count when the view was drawn
void (*view_redraw)() = nullptr;   // the redraw of the panel whose view controls were made last

unsigned char* dark8 = nullptr;    // [mask value][colour index]
uint16_t* dark16 = nullptr;        // [mask value / 8][colour]
int dark_depth = 0;                // the depth the tables were built for

// ------------------------------------------------------------ 8-bit blending

// At 8 bits a pixel the library blends through the colour map in force instead of the truecolour
// blenders, so each blend the view uses has a table of its own, made from the blender for the
// palette in force and kept until the tables are forgotten. No opaque pixel of the result is
// index 0, the mask colour: the view is laid onto the back buffer as a masked sprite, and a pixel
// of index 0 would show the previous frame through. Source index 0 (nothing) leaves the
// destination as it is.
COLOR_MAP* trans8[256];            // by translucency
COLOR_MAP* burn8 = nullptr;        // shadows
COLOR_MAP* invert8 = nullptr;      // the owner highlight

// The blender just set, as a colour map of the current palette.
COLOR_MAP* blender_table(COLOR_MAP*& slot) {
    if (slot) return slot;
    slot = static_cast<COLOR_MAP*>(M_get(1, sizeof(COLOR_MAP)));
    create_blender_table(slot, _current_palette, nullptr);
    for (int d = 0; d < 256; d++) slot->data[0][d] = (unsigned char)d;
    for (int s = 1; s < 256; s++)
        for (int d = 0; d < 256; d++)
            if (slot->data[s][d] == 0) slot->data[s][d] = 1;
    return slot;
}

void forget_tables() {
    for (COLOR_MAP*& t : trans8)
        if (t) M_free(t), t = nullptr;
    if (burn8) M_free(burn8), burn8 = nullptr;
    if (invert8) M_free(invert8), invert8 = nullptr;
}

// Draws img translucently with the blender just set; at 8 bits through that blender's table.
void blend_rle(BITMAP* dest, RLE_SPRITE* img, int px, int py, COLOR_MAP*& slot) {
    if (bitmap_color_depth(dest) != 8) return draw_trans_rle_sprite(dest, img, px, py);
    COLOR_MAP* old = color_map;
    color_map = blender_table(slot);
    draw_trans_rle_sprite(dest, img, px, py);
    color_map = old;
}
void blend_bitmap(BITMAP* dest, BITMAP* img, int px, int py, COLOR_MAP*& slot) {
    if (bitmap_color_depth(dest) != 8) return draw_trans_sprite(dest, img, px, py);
    COLOR_MAP* old = color_map;
    color_map = blender_table(slot);
    draw_trans_sprite(dest, img, px, py);
    color_map = old;
}

// ------------------------------------------------------------ light glows

// Each light map as the grey glow of its levels at screen depth (level 0 transparent), made when
// first drawn; the strip, the wells and the view show the same picture.
struct Glow {
    BITMAP* from = nullptr;   // the light map's image it was made of
    BITMAP* glow = nullptr;
};
Glow* glows = nullptr;
int glow_count = 0;

void forget_glows() {
    for (int i = 0; i < glow_count; i++)
        if (glows[i].glow) destroy_bitmap(glows[i].glow);
    if (glows) M_free(glows);
    glows = nullptr;
    glow_count = 0;
}

// ------------------------------------------------------------ map cells

// The grid index of map square (cx, cy), or -1 outside the map.
long cell_index(int cx, int cy) {
    if (!curmap || cx < 0 || cy < 0 || cx >= curmap->width || cy >= curmap->height ||
        cy >= YTAB_ROWS)
        return -1;
    return cx + (long)ytab[cy];
}

int view_cols() { return VSW < 0 ? 0 : VSW; }
int view_rows() { return VSH < 0 ? 0 : VSH; }

// ------------------------------------------------------------ tiles

void ensure_tip_table() {
    if (editor_tip && tip_count == TItot) return;
    if (editor_tip) M_free(editor_tip);
    editor_tip = static_cast<unsigned char*>(M_get(TItot > 0 ? TItot : 0, 1));
    tip_count = TItot;
}

int animate_tiles() {
    if (!UpdateAnim()) return 0;
    int changed = 0;
    for (int i = 0; i < TItot; i++) {
        TILE& t = TIlist[i];
        if (!t.form || t.form->frames <= 0) continue;
        if (++t.tick < t.form->speed) continue;
        int n = editor_tip[i] + t.sdir;
        if (n >= t.form->frames) n = 0;
        if (n < 0) n = t.form->frames - 1;
        changed |= editor_tip[i] != n;
        editor_tip[i] = (unsigned char)n;
        t.tick = 0;
    }
    return changed;
}

RLE_SPRITE* frame_image(SEQUENCE* s, int frame) {
    if (!s || !s->frame || s->frames <= 0) return nullptr;
    if (frame < 0 || frame >= s->frames) frame = 0;
    SPRITE* sp = s->frame[frame];
    return sp ? sp->image : nullptr;
}

void draw_tiles(int x, int y) {
    if (!mv_draw_tiles) {
        clear_to_color(gamewin, bitmap_mask_color(gamewin));
        return;
    }
    clear_to_color(gamewin, kob_black);
    if (!curmap || !curmap->tiles) return;
    for (int r = 0; r < view_rows(); r++)
        for (int c = 0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0) continue;
            unsigned t = curmap->tiles[i];
            int px = CELL * c, py = CELL * r;
            if (t == NO_TILE) {
                if (eyesore) draw_sprite(gamewin, eyesore, px, py);
            } else if ((int)t >= TItot) {
                if (warning) draw_sprite(gamewin, warning, px, py);
            } else if (RLE_SPRITE* img = frame_image(TIlist[t].form, editor_tip[t])) {
                draw_rle_sprite(gamewin, img, px, py);
            }
        }
}

// ------------------------------------------------------------ objects

bool same_name(const OBJECT* a, const OBJECT* b) {
    if (!a->name || !b->name) return a->name == b->name;
    return istricmp(a->name, b->name) == 0;
}


// An outline of the object's size at its place; edges beyond the left or top of the canvas are
// pulled in to its first column or row.
void mark(const OBJECT* o, int px, int py, int colour) { ClipBox(px, py, o->w - 1, o->h - 1, colour, gamewin); }

struct Deferred {
    RLE_SPRITE* image;
    int px, py;
};

void draw_objects(int x, int y) {
    if (!curmap || !curmap->objects) return;
    int dx0 = x >= SCAN_BACK ? -SCAN_BACK : 0;
    int dy0 = y >= SCAN_BACK ? -SCAN_BACK : 0;
    Deferred later[MAX_POSTOVERLAY];
    int nlater = 0;
    const int white = makecol(255, 255, 255), red = makecol(255, 0, 0), blue = makecol(0, 0, 255);
    OBJECT* owner_of_sel = objsel && objsel->stats ? objsel->stats->owner : nullptr;

    for (int r = dy0; r < view_rows(); r++)
        for (int c = dx0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0) continue;
            for (OBJECT* o = curmap->objects[i]; o; o = o->next) {
                if (!sx_proj && !(objsel && same_name(o, objsel))) continue;
                SEQUENCE* s = o->form;
                RLE_SPRITE* img = frame_image(s, o->sptr);
                if (!img) continue;
                int px = CELL * c, py = CELL * r;

                if (o->flags & IS_TRANSLUCENT) {
                    int a = s->translucency & 0xFF;
                    set_trans_blender(0, 0, 0, a);
                    blend_rle(gamewin, img, px, py, trans8[a]);
                } else if ((o->flags & IS_SHADOW) && !(o->flags & IS_INVISIBLE)) {
                    set_burn_blender(32, 32, 32, 48);
                    blend_rle(gamewin, img, px, py, burn8);
                } else {
                    draw_rle_sprite(gamewin, img, px, py);
                }

                if (s->overlay && s->overlay->image) {
                    if (!(s->flags & SEQ_POSTOVERLAY))
                        draw_rle_sprite(gamewin, s->overlay->image, px, py);
                    else if (nlater < MAX_POSTOVERLAY)
                        later[nlater++] = Deferred{s->overlay->image, px, py};
                }

                if (o == objsel) mark(o, px, py, white);
                if (owner_of_sel && o == owner_of_sel) mark(o, px, py, red);
                if (schsel && o == schsel) mark(o, px, py, blue);

                if (ow_proj && o->stats && o->stats->owner) {
                    set_invert_blender(128, 128, 255, 255);
                    blend_rle(gamewin, img, px, py, invert8);
                }
            }
        }
    for (int i = 0; i < nlater; i++) draw_rle_sprite(gamewin, later[i].image, later[i].px, later[i].py);
}

// ------------------------------------------------------------ lights and roofs

BITMAP* light_image(long i) {
    if (!curmap->light) return nullptr;
    int l = curmap->light[i];
    if (l == 0 || l >= LTtot || !LTlist) return nullptr;
    return LTlist[l].image;
}

void draw_darkness(int x, int y) {
    if (!darkmap) return;
    COLOR_MAP* old = color_map;
    color_map = &light_cmap;
    clear_to_color(darkmap, UNLIT_DARKNESS);
    for (int r = 0; r < view_rows(); r++)
        for (int c = 0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0) continue;
            if (BITMAP* img = light_image(i)) draw_trans_sprite(darkmap, img, CELL * c, CELL * r);
        }
    if (darken) darken(gamewin, darkmap, CANVAS, CANVAS);
    color_map = old;
}

void draw_lights(int x, int y) {
    if (!curmap) return;
    if (preview_light) {
        draw_darkness(x, y);
        return;
    }
    // At strength 0 the scene stays exactly as it is.
    int a = lightdepth < 0 ? 0 : lightdepth > 255 ? 255 : lightdepth;
    if (!lightsmap || a == 0) return;
    clear_to_color(lightsmap, bitmap_mask_color(lightsmap));
    for (int r = 0; r < view_rows(); r++)
        for (int c = 0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0 || !light_image(i)) continue;
            if (BITMAP* g = LightGlow(curmap->light[i])) draw_sprite(lightsmap, g, CELL * c, CELL * r);
        }
    set_trans_blender(0, 0, 0, a);
    blend_bitmap(gamewin, lightsmap, 0, 0, trans8[a]);
}

void draw_roofs(int x, int y) {
    if (!curmap || !curmap->roof || !RTlist) return;
    for (int r = 0; r < view_rows(); r++)
        for (int c = 0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0) continue;
            int t = curmap->roof[i];
            if (t == 0 || t >= RTtot || !RTlist[t].image) continue;
            draw_rle_sprite(gamewin, RTlist[t].image, CELL * c, CELL * r);
        }
}

// ------------------------------------------------------------ darkening

inline int sub0(int v, int by) { return v > by ? v - by : 0; }

// Any depth, through the library's pixel access.
void darken_general(BITMAP* dest, BITMAP* mask, int w, int h) {
    int depth = bitmap_color_depth(dest);
    for (int yy = 0; yy < h; yy++)
        for (int xx = 0; xx < w; xx++) {
            int m = getpixel(mask, xx, yy);
            if (m <= 0) continue;
            int p = getpixel(dest, xx, yy);
            int r = sub0(getr_depth(depth, p), m), g = sub0(getg_depth(depth, p), m),
                b = sub0(getb_depth(depth, p), m);
            putpixel(dest, xx, yy, makecol_depth(depth, r, g, b));
        }
}

// The row routines need memory bitmaps of the depth their tables were built for.
bool rows_usable(BITMAP* dest, BITMAP* mask, int depth) {
    return bitmap_color_depth(dest) == depth && bitmap_color_depth(mask) == 8 &&
           is_memory_bitmap(dest) && is_memory_bitmap(mask);
}

void cut_size(BITMAP* dest, BITMAP* mask, int& w, int& h) {
    if (w > dest->w) w = dest->w;
    if (w > mask->w) w = mask->w;
    if (h > dest->h) h = dest->h;
    if (h > mask->h) h = mask->h;
}

void darken8(BITMAP* dest, BITMAP* mask, int w, int h) {
    cut_size(dest, mask, w, h);
    if (!rows_usable(dest, mask, 8) || !dark8) return darken_general(dest, mask, w, h);
    for (int yy = 0; yy < h; yy++) {
        unsigned char* d = dest->line[yy];
        const unsigned char* m = mask->line[yy];
        for (int xx = 0; xx < w; xx++) d[xx] = dark8[(m[xx] << 8) | d[xx]];
    }
}

void darken16(BITMAP* dest, BITMAP* mask, int w, int h) {
    cut_size(dest, mask, w, h);
    if (!rows_usable(dest, mask, dark_depth) || !dark16) return darken_general(dest, mask, w, h);
    for (int yy = 0; yy < h; yy++) {
        uint16_t* d = reinterpret_cast<uint16_t*>(dest->line[yy]);
        const unsigned char* m = mask->line[yy];
        for (int xx = 0; xx < w; xx++) d[xx] = dark16[((uint32_t)(m[xx] >> 3) << 16) | d[xx]];
    }
}

void darken24(BITMAP* dest, BITMAP* mask, int w, int h) {
    cut_size(dest, mask, w, h);
    darken_general(dest, mask, w, h);
}

void darken32(BITMAP* dest, BITMAP* mask, int w, int h) {
    cut_size(dest, mask, w, h);
    if (!rows_usable(dest, mask, 32)) return darken_general(dest, mask, w, h);
    for (int yy = 0; yy < h; yy++) {
        unsigned char* d = dest->line[yy];
        const unsigned char* m = mask->line[yy];
        int xx = 0;
#if defined(__SSE2__)
        // Four pixels at a time: each mask byte spread over its pixel's four bytes, then a
        // saturating byte subtraction.
        for (; xx + 4 <= w; xx += 4) {
            uint32_t four;
            memcpy(&four, m + xx, 4);
            __m128i mv = _mm_cvtsi32_si128((int)four);
            mv = _mm_unpacklo_epi8(mv, mv);
            mv = _mm_unpacklo_epi16(mv, mv);
            __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * xx));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * xx), _mm_subs_epu8(px, mv));
        }
#endif
        for (; xx < w; xx++) {
            const unsigned char* row = light_cmap.data[m[xx]];
            unsigned char* p = d + 4 * xx;
            p[0] = row[p[0]], p[1] = row[p[1]], p[2] = row[p[2]], p[3] = row[p[3]];
        }
    }
}

void darken_unknown(BITMAP* dest, BITMAP* mask, int w, int h) {
    cut_size(dest, mask, w, h);
    darken_general(dest, mask, w, h);
}

void build_dark8() {
    if (!dark8) dark8 = static_cast<unsigned char*>(M_get(256 * 256, 1));
    for (int level = 0; level < 256; level++) {
        int by = 8 * (level >> 3);
        for (int c = 0; c < 256; c++) {
            int v = makecol8(sub0(getr8(c), by), sub0(getg8(c), by), sub0(getb8(c), by));
            if (v == 0 && c != 0) v = 1;  // index 0 is the mask colour
            dark8[(level << 8) | c] = (unsigned char)v;
        }
    }
}

void build_dark16(int depth) {
    if (!dark16) dark16 = static_cast<uint16_t*>(M_get(32L * 65536, sizeof(uint16_t)));
    for (int level = 0; level < 32; level++) {
        int by = 8 * level;
        uint16_t* row = dark16 + ((long)level << 16);
        for (int c = 0; c < 65536; c++) {
            int r = sub0(getr_depth(depth, c), by), g = sub0(getg_depth(depth, c), by),
                b = sub0(getb_depth(depth, c), by);
            int v = makecol_depth(depth, r, g, b);
            if (v == 0 && c != 0) v = 1;
            row[c] = (uint16_t)v;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- interface

void MV_ShowFrame(int frame) {
    ensure_tip_table();
    for (int i = 0; i < TItot; i++) {
        const SEQUENCE* s = TIlist[i].form;
        editor_tip[i] = (unsigned char)(s && s->frames > 0 ? frame % s->frames : 0);
    }
}

int MV_AnimateTiles() {
    ensure_tip_table();
    return animate_tiles();
}

void DrawMap(int x, int y, int objects, int roofs, int lights) {
    if (!gamewin) return;
    ensure_tip_table();
    animate_tiles();
    draw_tiles(x, y);
    if (objects) draw_objects(x, y);
    if (lights) draw_lights(x, y);
    if (roofs) draw_roofs(x, y);
    if (swapscreen) draw_sprite(swapscreen, gamewin, VIEW_X, VIEW_Y);
    SV_Overlay();  // the selection and a paste preview over the view

    snprintf(mapxstr, sizeof mapxstr, "X: %5d", x);
    snprintf(mapystr, sizeof mapystr, "Y: %5d", y);
    IG_UpdateText(MapXpos_Id, mapxstr);
    IG_UpdateText(MapYpos_Id, mapystr);
    MV_Drawn();
}

void MV_Stale() {
    if (DOC_Changes() != drawn_at) stale = true;
}
void MV_Drawn() {
    stale = false;
    drawn_at = DOC_Changes();
}
int MV_IsStale() { return stale ? 1 : 0; }

// ---------------------------------------------------------------- moving the view

void MV_ClampView() {
    if (!curmap) return;
    if (mapx > curmap->width - VSW) mapx = curmap->width - VSW;
    if (mapy > curmap->height - VSH) mapy = curmap->height - VSH;
    if (mapx < 0) mapx = 0;
    if (mapy < 0) mapy = 0;
}

void MV_CentreOn(int sx, int sy) {
    mapx = sx - VSW / 2;
    mapy = sy - VSH / 2;
    MV_ClampView();
}

namespace {
void scroll(int dx, int dy) {
    mapx += dx;
    mapy += dy;
    MV_ClampView();
    if (view_redraw) view_redraw();
}
int last_start(int size, int view) { return size - view > 0 ? size - view : 0; }
}  // namespace

void MV_Up() { scroll(0, -1); }
void MV_Down() { scroll(0, 1); }
void MV_Left() { scroll(-1, 0); }
void MV_Right() { scroll(1, 0); }

void MV_AskX() {
    if (!curmap) return;
    mapx = InputIntegerValue(-1, -1, 0, last_start(curmap->width, VSW), mapx);
    scroll(0, 0);
}
void MV_AskY() {
    if (!curmap) return;
    mapy = InputIntegerValue(-1, -1, 0, last_start(curmap->height, VSH), mapy);
    scroll(0, 0);
}

void MV_Controls(void (*redraw)()) {
    view_redraw = redraw;
    IG_TextButton(416, 104, "^", MV_Up, nullptr, nullptr);
    IG_TextButton(400, 128, "<", MV_Left, nullptr, nullptr);
    IG_TextButton(432, 128, ">", MV_Right, nullptr, nullptr);
    IG_TextButton(416, 150, "v", MV_Down, nullptr, nullptr);
    IG_AddKey(KEY_UP, MV_Up);
    IG_AddKey(KEY_DOWN, MV_Down);
    IG_AddKey(KEY_LEFT, MV_Left);
    IG_AddKey(KEY_RIGHT, MV_Right);
}

void MV_ReadOuts(void (*redraw)()) {
    view_redraw = redraw;
    MapXpos_Id = IG_InputButton(24, 40, mapxstr, MV_AskX, nullptr, nullptr);
    MapYpos_Id = IG_InputButton(112, 40, mapystr, MV_AskY, nullptr, nullptr);
}

int MV_CellUnderPointer(int* mx, int* my) {
    int c = -1, r = -1;
    for (int i = 0; i < VSW; i++)
        if (32 * i + 31 <= x && x < 32 * i + 63) c = i;
    for (int i = 0; i < VSH; i++)
        if (32 * i + 71 <= y && y < 32 * i + 103) r = i;
    if (c < 0 || r < 0) return 0;
    *mx = mapx + c;
    *my = mapy + r;
    return 1;
}

BITMAP* LightGlow(int n) {
    if (n <= 0 || n >= LTtot || !LTlist || !LTlist[n].image || !gamewin) return nullptr;
    int depth = bitmap_color_depth(gamewin);
    if (glow_count != LTtot) {
        forget_glows();
        glows = static_cast<Glow*>(M_get(LTtot, sizeof(Glow)));
        glow_count = LTtot;
    }
    Glow& g = glows[n];
    BITMAP* img = LTlist[n].image;
    if (g.glow && g.from == img && bitmap_color_depth(g.glow) == depth) return g.glow;
    if (g.glow) destroy_bitmap(g.glow);
    g.from = img;
    g.glow = create_bitmap_ex(depth, img->w, img->h);
    if (!g.glow) return nullptr;
    clear_to_color(g.glow, bitmap_mask_color(g.glow));
    for (int j = 0; j < img->h; j++)
        for (int i = 0; i < img->w; i++) {
            int v = img->line[j][i];
            if (!v) continue;
            int c = makecol_depth(depth, v, v, v);
            if (depth == 8 && c == 0) c = 1;
            putpixel(g.glow, i, j, c);
        }
    return g.glow;
}

void darken_init(int depth) {
    forget_tables();
    forget_glows();
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) light_cmap.data[a][b] = (unsigned char)(b > a ? b - a : 0);
    dark_depth = depth;
    switch (depth) {
    case 8:
        build_dark8();
        darken = darken8;
        break;
    case 15:
    case 16:
        build_dark16(depth);
        darken = darken16;
        break;
    case 24:
        ilog_printf("WARNING: 24bpp not fully supported\n");
        darken = darken24;
        break;
    case 32:
        darken = darken32;
        break;
    default:
        ilog_printf("WARNING: unrecognised colour depth (%d bpp)\n", depth);
        darken = darken_unknown;
        break;
    }
}

void mapview_reset_for_tests() {
    s_proj = 1, l_proj = 0, sx_proj = 1, ow_proj = 0, preview_light = 0, lightdepth = 128, mv_draw_tiles = 1;
    objsel = schsel = nullptr;
    MapXpos_Id = MapYpos_Id = -1;
    stale = false;
    view_redraw = nullptr;
    strcpy(mapxstr, "X: 0    ");
    strcpy(mapystr, "Y: 0    ");
    if (editor_tip) M_free(editor_tip);
    editor_tip = nullptr;
    tip_count = -1;
    forget_tables();
    forget_glows();
}
