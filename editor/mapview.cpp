// The map view: tiles with their animation, the object layer, light and roof layers, the darkness
// preview and the darkening routines of each colour depth.
#include "editor/mapview.h"
#include "editor/selview.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "edit/edit.h"
#include "editor/editor.h"
#include "editor/modes.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "platform/bgui/bgui.h"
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

// Null until darken_init picks the routine for the screen's depth; draw_darkness tests it before
// the call.
void (*darken)(BITMAP* dest, BITMAP* mask, int w, int h) = nullptr;
// Element [a][b] is b - a, stopped at 0. It serves both to take light away from the darkness mask
// and to take darkness away from 32-bit colour bytes.
COLOR_MAP light_cmap;

namespace {

constexpr int CELL = 32;
constexpr int SCAN_BACK = 10;      // squares left of / above the view searched for objects
constexpr int MAX_POSTOVERLAY = 255;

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
    // A filled slot is returned without looking at the blender, so a slot must be used with one
    // fixed blender setting. A change of palette needs forget_tables first, or the old colours
    // would stay in use.
    if (slot) return slot;
    slot = static_cast<COLOR_MAP*>(M_get(1, sizeof(COLOR_MAP)));
    create_blender_table(slot, _current_palette, nullptr);
    // Row 0 maps every destination colour to itself, which makes source index 0 transparent.
    for (int d = 0; d < 256; d++) slot->data[0][d] = (unsigned char)d;
    for (int s = 1; s < 256; s++)
        for (int d = 0; d < 256; d++)
            if (slot->data[s][d] == 0) slot->data[s][d] = 1;
    return slot;
}

// Clearing the pointers makes the next blend build its table again. The darkening tables are not
// touched here; darken_init refills those in place.
void forget_tables() {
    for (COLOR_MAP*& t : trans8)
        if (t) M_free(t), t = nullptr;
    if (burn8) M_free(burn8), burn8 = nullptr;
    if (invert8) M_free(invert8), invert8 = nullptr;
}

// Draws img translucently with the blender just set; at 8 bits through that blender's table.
void blend_rle(BITMAP* dest, RLE_SPRITE* img, int px, int py, COLOR_MAP*& slot) {
    if (bitmap_color_depth(dest) != 8) return draw_trans_rle_sprite(dest, img, px, py);
    // color_map is the library's global setting, so it is put back after the draw to keep other
    // 8-bit blending unaffected.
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
    // Compared with the current image in LightGlow: a different pointer means the glow is out of
    // date.
    BITMAP* from = nullptr;   // the light map's image it was made of
    BITMAP* glow = nullptr;
};
Glow* glows = nullptr;
int glow_count = 0;

void forget_zoomed();

void forget_glows() {
    forget_zoomed();  // the glows' zoomed pictures are known by the glows
    for (int i = 0; i < glow_count; i++)
        if (glows[i].glow) destroy_bitmap(glows[i].glow);
    if (glows) M_free(glows);
    glows = nullptr;
    glow_count = 0;
}

// ------------------------------------------------------------ map cells

// The grid index of map square (cx, cy), or -1 outside the map.
long cell_index(int cx, int cy) {
    // Rows at or past YTAB_ROWS count as outside even on a taller map, because ytab has no offset
    // for them. The callers skip a square on -1, so they index the map's layers with valid
    // positions.
    if (!curmap || cx < 0 || cy < 0 || cx >= curmap->width || cy >= curmap->height ||
        cy >= YTAB_ROWS)
        return -1;
    return cx + (long)ytab[cy];
}

int view_cols() { return VSW < 0 ? 0 : VSW; }
int view_rows() { return VSH < 0 ? 0 : VSH; }

// ------------------------------------------------------------ zoomed pictures

// The pictures of the view at another zoom than 1: each made once from the picture at zoom 1 by
// keeping every second or fourth pixel of every second or fourth row (zoom 1/2, 1/4) or by
// doubling every pixel (zoom 2), so that the view at any zoom shows what the view at zoom 1 shows,
// taken at the same points (the squares' corners are multiples of 4 pixels at zoom 1/4).
struct ZoomedRle {
    RLE_SPRITE* at[ZOOM_LEVELS] = {};
};
struct ZoomedBitmap {
    BITMAP* at[ZOOM_LEVELS] = {};
};
// Kept for the whole run (never destroyed at exit, so the pictures stay known until the end).
std::unordered_map<const RLE_SPRITE*, ZoomedRle>& zoomed_rles = *new std::unordered_map<const RLE_SPRITE*, ZoomedRle>;
std::unordered_map<const BITMAP*, ZoomedBitmap>& zoomed_bitmaps = *new std::unordered_map<const BITMAP*, ZoomedBitmap>;

int zoom_now = ZOOM_ONE;

// The size of a side of w pixels at a zoom.
int zoomed_size(int w, int level) {
    switch (level) {
    case ZOOM_QUARTER: return (w + 3) / 4;
    case ZOOM_HALF: return (w + 1) / 2;
    case ZOOM_TWO: return 2 * w;
    default: return w;
    }
}
// The pixel of the picture at zoom 1 that pixel i of the zoomed one shows.
int zoomed_source(int i, int level) {
    switch (level) {
    case ZOOM_QUARTER: return 4 * i;
    case ZOOM_HALF: return 2 * i;
    case ZOOM_TWO: return i / 2;
    default: return i;
    }
}

BITMAP* zoom_bitmap(BITMAP* src, int level) {
    int w = zoomed_size(src->w, level), h = zoomed_size(src->h, level);
    BITMAP* dst = create_bitmap_ex(bitmap_color_depth(src), w, h);
    if (!dst) return nullptr;
    for (int j = 0; j < h; j++) {
        int sj = zoomed_source(j, level);
        for (int i = 0; i < w; i++) putpixel(dst, i, j, getpixel(src, zoomed_source(i, level), sj));
    }
    return dst;
}

void forget_zoomed() {
    for (auto& e : zoomed_rles)
        for (RLE_SPRITE* r : e.second.at)
            if (r) destroy_rle_sprite(r);
    for (auto& e : zoomed_bitmaps)
        for (BITMAP* b : e.second.at)
            if (b) destroy_bitmap(b);
    zoomed_rles.clear();
    zoomed_bitmaps.clear();
}

}  // namespace

// img at the view's zoom (img itself at zoom 1); null for none.
RLE_SPRITE* MV_Zoomed(RLE_SPRITE* img) {
    if (!img || zoom_now == ZOOM_ONE) return img;
    RLE_SPRITE*& slot = zoomed_rles[img].at[zoom_now];
    if (slot) return slot;
    BITMAP* whole = create_bitmap_ex(img->color_depth, img->w, img->h);
    if (!whole) return nullptr;
    clear_to_color(whole, bitmap_mask_color(whole));
    draw_rle_sprite(whole, img, 0, 0);
    if (BITMAP* z = zoom_bitmap(whole, zoom_now)) {
        slot = get_rle_sprite(z);
        destroy_bitmap(z);
    }
    destroy_bitmap(whole);
    return slot;
}
BITMAP* MV_ZoomedBitmap(BITMAP* img) {
    if (!img || zoom_now == ZOOM_ONE) return img;
    BITMAP*& slot = zoomed_bitmaps[img].at[zoom_now];
    if (!slot) slot = zoom_bitmap(img, zoom_now);
    return slot;
}

namespace {
RLE_SPRITE* zoomed(RLE_SPRITE* img) { return MV_Zoomed(img); }
BITMAP* zoomed(BITMAP* img) { return MV_ZoomedBitmap(img); }

// ------------------------------------------------------------ tiles

void ensure_tip_table() {
    // One frame number per tile, tied to the size of the tile table: when TItot changes, the table
    // is replaced before anything indexes it.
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
    // A frame number outside the sequence falls back to the first picture, so an object or tile
    // with a stale number still shows.
    if (frame < 0 || frame >= s->frames) frame = 0;
    SPRITE* sp = s->frame[frame];
    return sp ? sp->image : nullptr;
}

// Each tile's picture at the view's zoom for one drawing (looked up at its first square).
std::vector<RLE_SPRITE*> tile_images;
std::vector<unsigned char> tile_looked;

// The canvas's clipping rectangle (all of it, or the part a drawing of what the clock moved
// redraws) cleared to a colour.
void clear_canvas(int colour) {
    int cl, ct, cr, cb;
    get_clip_rect(gamewin, &cl, &ct, &cr, &cb);
    rectfill(gamewin, cl, ct, cr, cb, colour);
}

void draw_tiles(int x, int y) {
    if (!mv_draw_tiles) {
        clear_canvas(bitmap_mask_color(gamewin));
        return;
    }
    clear_canvas(kob_black);
    if (!curmap || !curmap->tiles) return;
    const int sp = 8 << zoom_now;
    tile_images.assign(TItot > 0 ? TItot : 0, nullptr);
    tile_looked.assign(TItot > 0 ? TItot : 0, 0);
    BITMAP* eye = zoomed(eyesore);
    BITMAP* warn = zoomed(warning);
    for (int r = 0; r < view_rows(); r++) {
        long row = cell_index(x, y + r);
        for (int c = 0; c < view_cols(); c++) {
            long i = row >= 0 && x + c < curmap->width ? row + c : cell_index(x + c, y + r);
            if (i < 0) continue;
            unsigned t = curmap->tiles[i];
            int px = sp * c, py = sp * r;
            if (t == NO_TILE) {
                if (eye) draw_sprite(gamewin, eye, px, py);
            } else if ((int)t >= TItot) {
                if (warn) draw_sprite(gamewin, warn, px, py);
            } else {
                if (!tile_looked[t]) {
                    tile_looked[t] = 1;
                    tile_images[t] = zoomed(frame_image(TIlist[t].form, editor_tip[t]));
                }
                if (RLE_SPRITE* img = tile_images[t]) draw_rle_sprite(gamewin, img, px, py);
            }
        }
    }
}

// ------------------------------------------------------------ objects

bool same_name(const OBJECT* a, const OBJECT* b) {
    // Two unnamed objects count as the same, an unnamed and a named one do not.
    if (!a->name || !b->name) return a->name == b->name;
    return istricmp(a->name, b->name) == 0;
}

// An outline of the object's size at its place; edges beyond the left or top of the canvas are
// pulled in to its first column or row.
void mark(const OBJECT* o, int px, int py, int colour) {
    const int sp = 8 << zoom_now;
    ClipBox(px, py, o->w * sp / CELL - 1, o->h * sp / CELL - 1, colour, gamewin);
}

struct Deferred {
    RLE_SPRITE* image;
    int px, py;
};

// What one drawing of the object layer needs to know besides the squares.
struct ObjectPass {
    Deferred later[MAX_POSTOVERLAY];
    int nlater = 0;
    int white = 0, red = 0, blue = 0;
    OBJECT* owner_of_sel = nullptr;
};

// Whether the object layer draws o at all (the exclusion switch, a picture to draw).
bool drawn_at_all(const OBJECT* o) {
    if (!sx_proj && !(objsel && same_name(o, objsel))) return false;
    return frame_image(o->form, o->sptr) != nullptr;
}

// Draws one object at (px, py) of the canvas, as the object layer draws each in turn.
void draw_object(ObjectPass& pass, OBJECT* o, int px, int py) {
    if (!drawn_at_all(o)) return;
    SEQUENCE* s = o->form;
    RLE_SPRITE* img = zoomed(frame_image(s, o->sptr));
    if (!img) return;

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
        if (!(s->flags & SEQ_POSTOVERLAY)) {
            if (RLE_SPRITE* ov = zoomed(s->overlay->image)) draw_rle_sprite(gamewin, ov, px, py);
        } else if (pass.nlater < MAX_POSTOVERLAY) {
            pass.later[pass.nlater++] = Deferred{zoomed(s->overlay->image), px, py};
        }
    }

    if (o == objsel) mark(o, px, py, pass.white);
    if (pass.owner_of_sel && o == pass.owner_of_sel) mark(o, px, py, pass.red);
    if (schsel && o == schsel) mark(o, px, py, pass.blue);

    if (ow_proj && o->stats && o->stats->owner) {
        set_invert_blender(128, 128, 255, 255);
        blend_rle(gamewin, img, px, py, invert8);
    }
}

// ------------------------------------------------------------ crowded squares

// A square holding many objects draws only those that some object drawn after it on the same
// square does not cover entirely, which leaves the picture exactly as drawing all of them would.
// An object's look is its picture and its overlay (when that is drawn with it); a later object
// drawn plainly (not translucent, not as a shadow) covers it when every pixel the look sets is a
// pixel its own look sets. An object whose overlay is drawn after all objects, and one with a
// mark, are always drawn. The objects to draw of each crowded square are kept until the square,
// or an object on it, changes (World_ChangedSquares), or what is drawn of objects at all changes
// (the exclusion switch and the name it keeps).
constexpr int kCrowded = 48;  // a square with more objects than this is crowded

struct Look {
    const RLE_SPRITE* image;
    const RLE_SPRITE* overlay;
    bool operator==(const Look& o) const { return image == o.image && overlay == o.overlay; }
};
struct LookHash {
    size_t operator()(const Look& l) const {
        return std::hash<const void*>()(l.image) * 31 + std::hash<const void*>()(l.overlay);
    }
};

// The pixels a look sets, at zoom 1: a bit a pixel, row by row, from its top-left corner.
struct LookMask {
    int w = 0, h = 0;
    std::vector<uint64_t> bits;
    bool at(int i, int j) const {
        if (i >= w || j >= h) return false;
        long k = (long)j * w + i;
        return (bits[k >> 6] >> (k & 63)) & 1;
    }
};
std::unordered_map<Look, LookMask, LookHash> look_masks;

struct LookPair {
    Look a, b;
    bool operator==(const LookPair& o) const { return a == o.a && b == o.b; }
};
struct LookPairHash {
    size_t operator()(const LookPair& p) const { return LookHash()(p.a) * 131 + LookHash()(p.b); }
};
std::unordered_map<LookPair, bool, LookPairHash> covers_memo;

void mask_add(LookMask& m, const RLE_SPRITE* img) {
    if (!img) return;
    BITMAP* b = create_bitmap_ex(img->color_depth, img->w, img->h);
    if (!b) return;
    int mask = bitmap_mask_color(b);
    clear_to_color(b, mask);
    draw_rle_sprite(b, const_cast<RLE_SPRITE*>(img), 0, 0);
    for (int j = 0; j < img->h; j++)
        for (int i = 0; i < img->w; i++)
            if (getpixel(b, i, j) != mask) {
                long k = (long)j * m.w + i;
                m.bits[k >> 6] |= 1ull << (k & 63);
            }
    destroy_bitmap(b);
}

const LookMask& mask_of(const Look& l) {
    auto it = look_masks.find(l);
    if (it != look_masks.end()) return it->second;
    LookMask m;
    m.w = std::max(l.image ? l.image->w : 0, l.overlay ? l.overlay->w : 0);
    m.h = std::max(l.image ? l.image->h : 0, l.overlay ? l.overlay->h : 0);
    m.bits.assign(((size_t)m.w * m.h + 63) / 64, 0);
    mask_add(m, l.image);
    mask_add(m, l.overlay);
    return look_masks.emplace(l, std::move(m)).first->second;
}

// Whether look b, drawn at the same place after look a, covers every pixel of a.
bool covers(const Look& b, const Look& a) {
    if (a == b) return true;
    auto it = covers_memo.find({a, b});
    if (it != covers_memo.end()) return it->second;
    const LookMask& ma = mask_of(a);
    const LookMask& mb = mask_of(b);
    bool all = true;
    for (int j = 0; all && j < ma.h; j++)
        for (int i = 0; all && i < ma.w; i++)
            if (ma.at(i, j) && !mb.at(i, j)) all = false;
    covers_memo[{a, b}] = all;
    return all;
}

Look look_of(const OBJECT* o) {
    SEQUENCE* s = o->form;
    const RLE_SPRITE* ov = nullptr;
    if (s->overlay && s->overlay->image && !(s->flags & SEQ_POSTOVERLAY)) ov = s->overlay->image;
    return Look{frame_image(s, o->sptr), ov};
}
bool drawn_plainly(const OBJECT* o) {
    return !(o->flags & IS_TRANSLUCENT) && !((o->flags & IS_SHADOW) && !(o->flags & IS_INVISIBLE));
}
bool overlay_after_all(const OBJECT* o) {
    const SEQUENCE* s = o->form;
    return s->overlay && s->overlay->image && (s->flags & SEQ_POSTOVERLAY);
}

struct CrowdCache {
    bool valid = false;
    uint32_t edits = 0;
    OBJECT** objects = nullptr;
    int width = 0, height = 0;
    int sx = 1;                 // sx_proj when the lists were made
    std::string name;           // the selected object's name then (with sx_proj 0)
    std::unordered_map<long, std::vector<OBJECT*>> squares;
};
CrowdCache crowd;
std::vector<int> crowd_changed;
std::vector<OBJECT*> crowd_all;

// The crowded squares' lists kept, or forgotten where they may no longer be true.
void crowd_check() {
    std::string name = !sx_proj && objsel && objsel->name ? objsel->name : "";
    bool same = crowd.valid && curmap && crowd.objects == curmap->objects && crowd.width == curmap->width &&
                crowd.height == curmap->height && crowd.sx == sx_proj && (sx_proj || crowd.name == name);
    if (same && crowd.edits == world_edits) return;
    if (same && World_ChangedSquares(crowd.edits, &crowd_changed)) {
        for (int sq : crowd_changed) crowd.squares.erase(sq);
    } else {
        crowd.squares.clear();
        crowd.valid = curmap != nullptr;
        crowd.objects = curmap ? curmap->objects : nullptr;
        crowd.width = curmap ? curmap->width : 0;
        crowd.height = curmap ? curmap->height : 0;
        crowd.sx = sx_proj;
        crowd.name = name;
    }
    crowd.edits = world_edits;
}

// The objects of a crowded square that are not covered by one drawn after them, in chain order.
void crowd_list(OBJECT* head, std::vector<OBJECT*>& out) {
    crowd_all.clear();
    for (OBJECT* o = head; o; o = o->next)
        if (drawn_at_all(o)) crowd_all.push_back(o);
    out.clear();
    constexpr int kHiders = 8;   // the last distinct looks drawn plainly, which may cover
    Look hiders[kHiders];
    int nhiders = 0;
    for (size_t k = crowd_all.size(); k-- > 0;) {
        OBJECT* o = crowd_all[k];
        Look l = look_of(o);
        bool keep = overlay_after_all(o);
        if (!keep) {
            keep = true;
            for (int h = 0; h < nhiders && keep; h++) keep = !covers(hiders[h], l);
        }
        if (!keep) continue;
        out.push_back(o);
        if (drawn_plainly(o)) {
            if (nhiders == kHiders) {
                for (int h = 1; h < kHiders; h++) hiders[h - 1] = hiders[h];
                nhiders--;
            }
            hiders[nhiders++] = l;
        }
    }
    std::reverse(out.begin(), out.end());
}

// Whether one of the marked objects stands on square (sx, sy) without being in `list`.
bool marked_outside(const std::vector<OBJECT*>& list, int sx, int sy, OBJECT* owner_of_sel) {
    for (OBJECT* m : {objsel, owner_of_sel, schsel}) {
        if (!m || m->parent || m->x != sx || m->y != sy) continue;
        if (std::find(list.begin(), list.end(), m) == list.end()) return true;
    }
    return false;
}

bool every_object = false;   // tests: every object drawn, crowded squares as others

// The objects to draw of square i when it is crowded (kept or made now), else null.
const std::vector<OBJECT*>* crowded_square(long i, OBJECT* head) {
    if (every_object) return nullptr;
    auto it = crowd.squares.find(i);
    if (it != crowd.squares.end()) return &it->second;
    int n = 0;
    for (OBJECT* o = head; o && n <= kCrowded; o = o->next) n++;
    if (n <= kCrowded) return nullptr;
    std::vector<OBJECT*>& list = crowd.squares[i];
    crowd_list(head, list);
    return &list;
}

void draw_objects(int x, int y) {
    if (!curmap || !curmap->objects) return;
    const int sp = 8 << zoom_now;
    int dx0 = x >= SCAN_BACK ? -SCAN_BACK : 0;
    int dy0 = y >= SCAN_BACK ? -SCAN_BACK : 0;
    static ObjectPass pass;
    pass.nlater = 0;
    pass.white = makecol(255, 255, 255), pass.red = makecol(255, 0, 0), pass.blue = makecol(0, 0, 255);
    pass.owner_of_sel = objsel && objsel->stats ? objsel->stats->owner : nullptr;
    crowd_check();

    for (int r = dy0; r < view_rows(); r++)
        for (int c = dx0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0) continue;
            OBJECT* head = curmap->objects[i];
            if (!head) continue;
            int px = sp * c, py = sp * r;
            const std::vector<OBJECT*>* list = crowded_square(i, head);
            if (list && !marked_outside(*list, x + c, y + r, pass.owner_of_sel)) {
                for (OBJECT* o : *list) draw_object(pass, o, px, py);
            } else {
                for (OBJECT* o = head; o; o = o->next) draw_object(pass, o, px, py);
            }
        }
    for (int i = 0; i < pass.nlater; i++)
        if (pass.later[i].image) draw_rle_sprite(gamewin, pass.later[i].image, pass.later[i].px, pass.later[i].py);
}

// ------------------------------------------------------------ lights and roofs

BITMAP* light_image(long i) {
    // Relies on its callers for a current map and a valid index: draw_lights has tested curmap,
    // and both loops skip negative indexes.
    if (!curmap->light) return nullptr;
    int l = curmap->light[i];
    if (l == 0 || l >= LTtot || !LTlist) return nullptr;
    return LTlist[l].image;
}

void draw_darkness(int x, int y) {
    if (!darkmap) return;
    const int sp = 8 << zoom_now;
    COLOR_MAP* old = color_map;
    color_map = &light_cmap;
    clear_to_color(darkmap, UNLIT_DARKNESS);
    for (int r = 0; r < view_rows(); r++)
        for (int c = 0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0) continue;
            if (BITMAP* img = zoomed(light_image(i))) draw_trans_sprite(darkmap, img, sp * c, sp * r);
        }
    if (darken) darken(gamewin, darkmap, gamewin->w, gamewin->h);
    color_map = old;
}

// The part of lightsmap that the last drawing of the light layer drew into (the rest is the mask
// colour), so that only that part is cleared and laid over the view.
struct LitArea {
    BITMAP* canvas = nullptr;
    int w = 0, h = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;   // inclusive; x1 < x0 when nothing
};
LitArea lit;

// Everything kept of the pictures' looks and of the crowded squares.
void forget_looks() {
    look_masks.clear();
    covers_memo.clear();
    crowd = CrowdCache();
    lit = LitArea();
    forget_zoomed();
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
    const int sp = 8 << zoom_now;
    int mask = bitmap_mask_color(lightsmap);
    if (lit.canvas != lightsmap || lit.w != lightsmap->w || lit.h != lightsmap->h) {
        clear_to_color(lightsmap, mask);
        lit = LitArea{lightsmap, lightsmap->w, lightsmap->h, 0, 0, -1, -1};
    } else if (lit.x1 >= lit.x0) {
        rectfill(lightsmap, lit.x0, lit.y0, lit.x1, lit.y1, mask);
    }
    int x0 = lightsmap->w, y0 = lightsmap->h, x1 = -1, y1 = -1;
    for (int r = 0; r < view_rows(); r++)
        for (int c = 0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0 || !light_image(i)) continue;
            BITMAP* g = zoomed(LightGlow(curmap->light[i]));
            if (!g) continue;
            int px = sp * c, py = sp * r;
            draw_sprite(lightsmap, g, px, py);
            x0 = std::min(x0, px), y0 = std::min(y0, py);
            x1 = std::max(x1, px + g->w - 1), y1 = std::max(y1, py + g->h - 1);
        }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, lightsmap->w - 1), y1 = std::min(y1, lightsmap->h - 1);
    lit.x0 = x0, lit.y0 = y0, lit.x1 = x1, lit.y1 = y1;
    if (x1 < x0 || y1 < y0) return;
    set_trans_blender(0, 0, 0, a);
    // Pixels of the mask colour leave the view as it is: only the part drawn into is laid over it.
    BITMAP* part = create_sub_bitmap(lightsmap, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    if (!part) {
        blend_bitmap(gamewin, lightsmap, 0, 0, trans8[a]);
        return;
    }
    blend_bitmap(gamewin, part, x0, y0, trans8[a]);
    destroy_bitmap(part);
}

void draw_roofs(int x, int y) {
    if (!curmap || !curmap->roof || !RTlist) return;
    const int sp = 8 << zoom_now;
    for (int r = 0; r < view_rows(); r++)
        for (int c = 0; c < view_cols(); c++) {
            long i = cell_index(x + c, y + r);
            if (i < 0) continue;
            int t = curmap->roof[i];
            if (t == 0 || t >= RTtot || !RTlist[t].image) continue;
            if (RLE_SPRITE* img = zoomed(RTlist[t].image)) draw_rle_sprite(gamewin, img, sp * c, sp * r);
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
            // Covers mask 0, which changes nothing, and the -1 that getpixel returns outside the
            // bitmap.
            if (m <= 0) continue;
            int p = getpixel(dest, xx, yy);
            int r = sub0(getr_depth(depth, p), m), g = sub0(getg_depth(depth, p), m),
                b = sub0(getb_depth(depth, p), m);
            putpixel(dest, xx, yy, makecol_depth(depth, r, g, b));
        }
}

// The row routines need memory bitmaps of the depth their tables were built for.
bool rows_usable(BITMAP* dest, BITMAP* mask, int depth) {
    // The row routines use each mask byte as a table index and step through the line pointers
    // directly, which is valid for memory bitmaps of exactly these depths.
    return bitmap_color_depth(dest) == depth && bitmap_color_depth(mask) == 8 &&
           is_memory_bitmap(dest) && is_memory_bitmap(mask);
}

// Reduces the area to what both bitmaps hold. The row routines have no bounds test of their own,
// so this has to come before them.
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
        // The mask value picks a row of 256 colours: mask 16 and colour 5 read element 16 * 256 +
        // 5 = 4101.
        for (int xx = 0; xx < w; xx++) d[xx] = dark8[(m[xx] << 8) | d[xx]];
    }
}

void darken16(BITMAP* dest, BITMAP* mask, int w, int h) {
    cut_size(dest, mask, w, h);
    if (!rows_usable(dest, mask, dark_depth) || !dark16) return darken_general(dest, mask, w, h);
    for (int yy = 0; yy < h; yy++) {
        uint16_t* d = reinterpret_cast<uint16_t*>(dest->line[yy]);
        const unsigned char* m = mask->line[yy];
        // The table has 32 levels, so the low three bits of the mask are dropped: mask 100 uses
        // level 12 and darkens by 96. The cast keeps the shift by 16 in unsigned 32-bit
        // arithmetic.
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
            // Copied with memcpy because the mask position need not be aligned for a 32-bit read;
            // the loads and stores of pixels are the unaligned kind for the same reason.
            uint32_t four;
            memcpy(&four, m + xx, 4);
            __m128i mv = _mm_cvtsi32_si128((int)four);
            mv = _mm_unpacklo_epi8(mv, mv);
            mv = _mm_unpacklo_epi16(mv, mv);
            __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * xx));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * xx), _mm_subs_epu8(px, mv));
        }
#endif
        // Finishes the pixels left over from the groups of four, or does the whole row without
        // SSE2. With w = 10, two pixels remain. light_cmap gives the same stopped subtraction on
        // the same four bytes, so both ways must be changed together.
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
        // Rounded down to steps of 8, the same steps as the 16-bit table: level 100 darkens by 96,
        // and levels 0 to 7 not at all.
        int by = 8 * (level >> 3);
        for (int c = 0; c < 256; c++) {
            // Colours are split and matched through the palette in force, so the table is valid
            // for that palette until it is built again.
            int v = makecol8(sub0(getr8(c), by), sub0(getg8(c), by), sub0(getb8(c), by));
            if (v == 0 && c != 0) v = 1;  // index 0 is the mask colour
            dark8[(level << 8) | c] = (unsigned char)v;
        }
    }
}

void build_dark16(int depth) {
    // Holds 32 levels of 65536 colours at two bytes each, 4 MiB in all. A full 256 levels would
    // take eight times that. The block is kept and refilled when the depth changes.
    if (!dark16) dark16 = static_cast<uint16_t*>(M_get(32L * 65536, sizeof(uint16_t)));
    for (int level = 0; level < 32; level++) {
        int by = 8 * level;
        uint16_t* row = dark16 + ((long)level << 16);
        // Covers all 16-bit values, at 15 bits too, so any word found in the bitmap is a valid
        // index.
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

namespace {
// What the view's last whole drawing was made of: a drawing of what the clock moved since is
// only made when nothing else that the view shows can have changed.
struct Drawn {
    bool valid = false;
    int x = 0, y = 0, objects = 0, roofs = 0, lights = 0, zoom = 0, vsw = 0, vsh = 0;
    unsigned long doc = 0;
    uint32_t edits = 0, changes = 0;
    OBJECT *sel = nullptr, *sch = nullptr, *owner = nullptr;
    int sx = 0, ow = 0, preview = 0, depth = 0, tiles = 0, with_tiles = 1;
    BITMAP *canvas = nullptr, *lit_canvas = nullptr, *dark = nullptr, *back = nullptr;
    const WORLD* map = nullptr;
    std::vector<unsigned char> tips;   // the frame each tile type was drawn with
};
Drawn last_drawn;

Drawn drawn_now(int x, int y, int objects, int roofs, int lights) {
    Drawn d;
    d.valid = true;
    d.x = x, d.y = y, d.objects = objects, d.roofs = roofs, d.lights = lights;
    d.zoom = zoom_now, d.vsw = VSW, d.vsh = VSH;
    d.doc = DOC_Changes();
    d.edits = world_edits, d.changes = world_changes;
    d.sel = objsel, d.sch = schsel, d.owner = objsel && objsel->stats ? objsel->stats->owner : nullptr;
    d.sx = sx_proj, d.ow = ow_proj, d.preview = preview_light, d.depth = lightdepth, d.tiles = TItot;
    d.with_tiles = mv_draw_tiles;
    d.canvas = gamewin, d.lit_canvas = lightsmap, d.dark = darkmap, d.back = swapscreen;
    d.map = curmap;
    return d;
}
bool same_drawing(const Drawn& a, const Drawn& b) {
    return a.valid && b.valid && a.x == b.x && a.y == b.y && a.objects == b.objects && a.roofs == b.roofs &&
           a.lights == b.lights && a.zoom == b.zoom && a.vsw == b.vsw && a.vsh == b.vsh && a.doc == b.doc &&
           a.edits == b.edits && a.changes == b.changes && a.sel == b.sel && a.sch == b.sch && a.owner == b.owner &&
           a.sx == b.sx && a.ow == b.ow && a.preview == b.preview && a.depth == b.depth && a.tiles == b.tiles &&
           a.with_tiles == b.with_tiles &&
           a.canvas == b.canvas && a.lit_canvas == b.lit_canvas && a.dark == b.dark && a.back == b.back &&
           a.map == b.map;
}

void draw_layers(int x, int y, int objects, int roofs, int lights) {
    draw_tiles(x, y);
    if (objects) draw_objects(x, y);
    if (lights) draw_lights(x, y);
    if (roofs) draw_roofs(x, y);
}
}  // namespace

int MV_DrawAnimated(int objects, int roofs, int lights, int* rx, int* ry, int* rw, int* rh) {
    if (!gamewin) return 0;
    ensure_tip_table();
    animate_tiles();
    Drawn now = drawn_now(mapx, mapy, objects, roofs, lights);
    // The darkness preview darkens the whole canvas: it is always drawn whole.
    if (!same_drawing(now, last_drawn) || (lights && preview_light) || (int)last_drawn.tips.size() != TItot) {
        DrawMap(mapx, mapy, objects, roofs, lights);
        *rx = VIEW_X, *ry = VIEW_Y, *rw = gamewin->w, *rh = gamewin->h;
        return 1;
    }
    // The squares whose tile shows another frame than when the view was drawn.
    const int sp = 8 << zoom_now;
    int x0 = gamewin->w, y0 = gamewin->h, x1 = -1, y1 = -1;
    if (curmap && curmap->tiles)
        for (int r = 0; r < view_rows(); r++)
            for (int c = 0; c < view_cols(); c++) {
                long i = cell_index(mapx + c, mapy + r);
                if (i < 0) continue;
                unsigned t = curmap->tiles[i];
                if ((int)t >= TItot || editor_tip[t] == last_drawn.tips[t]) continue;
                x0 = std::min(x0, sp * c), y0 = std::min(y0, sp * r);
                x1 = std::max(x1, sp * c + sp - 1), y1 = std::max(y1, sp * r + sp - 1);
            }
    last_drawn.tips.assign(editor_tip, editor_tip + TItot);
    x1 = std::min(x1, gamewin->w - 1), y1 = std::min(y1, gamewin->h - 1);
    if (x1 < x0 || y1 < y0) return 0;
    // Everything over those squares drawn again, and nothing beyond them.
    set_clip_rect(gamewin, x0, y0, x1, y1);
    draw_layers(mapx, mapy, objects, roofs, lights);
    set_clip_rect(gamewin, 0, 0, gamewin->w - 1, gamewin->h - 1);
    if (swapscreen) masked_blit(gamewin, swapscreen, x0, y0, VIEW_X + x0, VIEW_Y + y0, x1 - x0 + 1, y1 - y0 + 1);
    SV_Overlay();  // drawn again where the squares covered it
    *rx = VIEW_X + x0, *ry = VIEW_Y + y0, *rw = x1 - x0 + 1, *rh = y1 - y0 + 1;
    return 1;
}

void DrawMap(int x, int y, int objects, int roofs, int lights) {
    if (!gamewin) return;
    ensure_tip_table();
    animate_tiles();
    draw_layers(x, y, objects, roofs, lights);
    if (swapscreen) draw_sprite(swapscreen, gamewin, VIEW_X, VIEW_Y);
    SV_Overlay();  // the selection and a paste preview over the view
    last_drawn = drawn_now(x, y, objects, roofs, lights);
    last_drawn.tips.assign(editor_tip, editor_tip + TItot);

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

// ---------------------------------------------------------------- the screen and the transform

namespace {
bool laid_out = false;            // MV_Layout has run: the zoom sets VSW and VSH
int area_w = 0, area_h = 0;       // the view's area in pixels
int zoom_of[FOCUS_ABOUT + 1];     // each mode's zoom, by focus value
int zoom_mode = 0;                // the mode whose zoom the view has
bool zooms_set = false;

void set_zooms() {
    if (zooms_set) return;
    for (int& z : zoom_of) z = ZOOM_ONE;
    zooms_set = true;
}

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// VSW and VSH for the view's area at the view's zoom.
void fit_view() {
    if (!laid_out) return;
    const int sp = 8 << zoom_now;
    int cols = std::max(1, area_w / sp), rows = std::max(1, area_h / sp);
    // Beyond the 8 x 8 squares of the first view, no more squares than the map has.
    if (curmap && curmap->width > 0 && cols > 8) cols = std::max(8, std::min(cols, (int)curmap->width));
    if (curmap && curmap->height > 0 && rows > 8) rows = std::max(8, std::min(rows, (int)curmap->height));
    VSW = cols;
    VSH = rows;
}
}  // namespace

int MV_FrameW() { return CELL * (8 + (kob_screen_w - 640) / CELL); }
int MV_FrameH() { return CELL * (8 + (kob_screen_h - 480) / CELL); }
int MV_ExtraW() { return kob_screen_w - 640; }
int MV_ExtraH() { return kob_screen_h - 480; }
int LX(int px) { return px >= 290 ? px + MV_ExtraW() : px; }
int LY(int py) { return py >= 330 ? py + MV_ExtraH() : py; }

void MV_Layout() {
    set_zooms();
    int fit_w = MV_FrameW() / CELL, fit_h = MV_FrameH() / CELL;
    int want_w = view_w_set ? VSW : fit_w, want_h = view_h_set ? VSH : fit_h;
    int w = std::max(1, std::min(want_w, fit_w)), h = std::max(1, std::min(want_h, fit_h));
    if (w != want_w || h != want_h)
        ilog_printf("  View: %d x %d squares do not fit the screen; the view is %d x %d squares\n", want_w,
                    want_h, w, h);
    area_w = w * CELL;
    area_h = h * CELL;
    laid_out = true;
    zoom_now = ZOOM_ONE;
    VSW = w;
    VSH = h;
}

void MV_Unlayout() {
    laid_out = false;
    area_w = area_h = 0;
    zooms_set = false;
    zoom_now = ZOOM_ONE;
    zoom_mode = 0;
}

void MV_MakeCanvases() {
    int w = MV_FrameW(), h = MV_FrameH();
    gamewin = create_bitmap(w, h);
    if (!gamewin) vash_panic("Could not create game window", nullptr);
    lightsmap = create_bitmap(w, h);
    if (!lightsmap) vash_panic("Could not create light window", nullptr);
    darkmap = create_bitmap_ex(8, w, h);
    if (!darkmap) vash_panic("Create darkmap failed", nullptr);
}

void MV_PictureZoom(int level) {
    if (laid_out || level < ZOOM_QUARTER || level > ZOOM_TWO) return;
    zoom_now = level;
}

int MV_Zoom() { return zoom_now; }
int MV_SquarePixels() { return 8 << zoom_now; }
const char* MV_ZoomText(int level) {
    static const char* const texts[ZOOM_LEVELS] = {"1/4", "1/2", "1", "2"};
    return level >= 0 && level < ZOOM_LEVELS ? texts[level] : "?";
}

void MV_EnterZoom(int mode) {
    set_zooms();
    if (!laid_out) return;
    zoom_mode = mode >= 0 && mode <= FOCUS_ABOUT ? mode : 0;
    zoom_now = zoom_of[zoom_mode];
    fit_view();
    MV_ClampView();
    MV_ShowReadOuts();
}

int MV_ScreenToSquare(int px, int py, int* sx, int* sy) {
    const int sp = 8 << zoom_now;
    int c = floor_div(px - VIEW_X, sp), r = floor_div(py - VIEW_Y, sp);
    *sx = mapx + c;
    *sy = mapy + r;
    return c >= 0 && r >= 0 && c < VSW && r < VSH;
}

void MV_SquareToScreen(int sx, int sy, int* px, int* py) {
    const int sp = 8 << zoom_now;
    *px = VIEW_X + (sx - mapx) * sp;
    *py = VIEW_Y + (sy - mapy) * sp;
}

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
void redraw_view() {
    if (view_redraw) view_redraw();
    MV_ShowReadOuts();
}
void scroll(int dx, int dy) {
    mapx += dx;
    mapy += dy;
    MV_ClampView();
    redraw_view();
}
int last_start(int size, int view) { return size - view > 0 ? size - view : 0; }

// Whether pixel (px, py) lies on the view's frame.
bool on_frame(int px, int py) {
    return px >= VIEW_X && py >= VIEW_Y && px < VIEW_X + MV_FrameW() && py < VIEW_Y + MV_FrameH();
}

// The wheel: three squares a notch up or down, with Shift left or right, with Ctrl a zoom level a
// notch at the pointer.
constexpr int kWheelSquares = 3;
void wheel(int notches, int shifts) {
    if (!view_redraw || !on_frame(x, y) || notches == 0) return;
    if (shifts & KB_CTRL_FLAG)
        MV_ZoomAt(notches, x, y);
    else if (shifts & KB_SHIFT_FLAG)
        scroll(-kWheelSquares * notches, 0);
    else
        scroll(0, -kWheelSquares * notches);
}

// The middle button's drag: the square taken at the press follows the pointer, square by square.
struct Pan {
    bool on = false;
    int px, py;      // where the press was
    int mx, my;      // the view's origin then
    int sp;          // the square's size then
} pan;
void middle(int pressed) {
    if (pressed) {
        pan.on = view_redraw && on_frame(x, y);
        pan.px = x, pan.py = y, pan.mx = mapx, pan.my = mapy, pan.sp = 8 << zoom_now;
        return;
    }
    if (!pan.on || pan.sp != (8 << zoom_now)) return;
    int ox = mapx, oy = mapy;
    mapx = pan.mx - floor_div(x - pan.px, pan.sp);
    mapy = pan.my - floor_div(y - pan.py, pan.sp);
    MV_ClampView();
    if (mapx != ox || mapy != oy) redraw_view();
}
}  // namespace

void MV_ZoomAt(int steps, int px, int py) {
    if (!laid_out || steps == 0) return;
    int level = std::max((int)ZOOM_QUARTER, std::min((int)ZOOM_TWO, zoom_now + steps));
    if (level == zoom_now) return;
    int sx, sy;
    MV_ScreenToSquare(px, py, &sx, &sy);
    zoom_now = level;
    zoom_of[zoom_mode] = level;
    fit_view();
    const int sp = 8 << zoom_now;
    mapx = sx - floor_div(px - VIEW_X, sp);
    mapy = sy - floor_div(py - VIEW_Y, sp);
    MV_ClampView();
    redraw_view();
}

namespace {
void zoom_centred(int steps) {
    if (!laid_out) return;
    int level = std::max((int)ZOOM_QUARTER, std::min((int)ZOOM_TWO, zoom_now + steps));
    if (level == zoom_now) return;
    int cx = mapx + VSW / 2, cy = mapy + VSH / 2;
    zoom_now = level;
    zoom_of[zoom_mode] = level;
    fit_view();
    MV_CentreOn(cx, cy);
    redraw_view();
}
}  // namespace

void MV_ZoomIn() { zoom_centred(1); }
void MV_ZoomOut() { zoom_centred(-1); }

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
    IG_TextButton(LX(416), LY(104), "^", MV_Up, nullptr, nullptr);
    IG_TextButton(LX(400), LY(128), "<", MV_Left, nullptr, nullptr);
    IG_TextButton(LX(432), LY(128), ">", MV_Right, nullptr, nullptr);
    IG_TextButton(LX(416), LY(150), "v", MV_Down, nullptr, nullptr);
    IG_AddKey(KEY_UP, MV_Up);
    IG_AddKey(KEY_DOWN, MV_Down);
    IG_AddKey(KEY_LEFT, MV_Left);
    IG_AddKey(KEY_RIGHT, MV_Right);
    IG_AddKey(KEY_MINUS, MV_ZoomOut);
    IG_AddKey(KEY_MINUS_PAD, MV_ZoomOut);
    IG_AddKey(KEY_EQUALS, MV_ZoomIn);
    IG_AddKey(KEY_PLUS_PAD, MV_ZoomIn);
    IG_WheelHook = wheel;
    IG_MiddleHook = middle;
    pan.on = false;
}

void MV_ReadOuts(void (*redraw)()) {
    view_redraw = redraw;
    MapXpos_Id = IG_InputButton(24, 40, mapxstr, MV_AskX, nullptr, nullptr);
    MapYpos_Id = IG_InputButton(112, 40, mapystr, MV_AskY, nullptr, nullptr);
}

int MV_ViewPanel(IG_Callback left, IG_Callback both, IG_Callback right) {
    IG_BlackPanel(VIEW_X - 1, VIEW_Y - 1, MV_FrameW() + 2, MV_FrameH() + 2);
    return IG_Region(VIEW_X, VIEW_Y, MV_FrameW(), MV_FrameH(), left, both, right);
}

int MV_CellUnderPointer(int* mx, int* my) {
    int sx, sy;
    if (!MV_ScreenToSquare(x, y, &sx, &sy)) return 0;
    *mx = sx;
    *my = sy;
    return 1;
}

// ---------------------------------------------------------------- the toolbar's read-outs

namespace {
constexpr int kReadX = 388, kReadY = 8, kReadW = 148, kReadH = 16;   // between the tabs
char read_shown[48] = "";
bool read_drawn = false;

// What the read-outs say now ("" when the toolbar shows none).
void read_text(char* text, size_t size) {
    text[0] = 0;
    const EditMode* m = ShownMode();
    if (!m || !laid_out) return;
    if (m->focus != FOCUS_BACKGROUND && m->focus != FOCUS_OBJECTS && m->focus != FOCUS_ROOF &&
        m->focus != FOCUS_LIGHTS)
        return;
    if (kob_screen_w == 640 && kob_screen_h == 480 && zoom_now == ZOOM_ONE) return;
    int sx, sy;
    int px = kob_mouse_x(), py = kob_mouse_y();
    if (on_frame(px, py) && MV_ScreenToSquare(px, py, &sx, &sy))
        snprintf(text, size, "%-4s %d, %d", MV_ZoomText(zoom_now), sx, sy);
    else
        snprintf(text, size, "%s", MV_ZoomText(zoom_now));
}

void draw_read(const char* text) {
    if (!swapscreen) return;
    rectfill(swapscreen, kReadX, kReadY, kReadX + kReadW - 1, kReadY + kReadH - 1, bgui_face);
    IG_Text(kReadX + 4, kReadY + 4, text, VHG_BLACK);
}
}  // namespace

void MV_ToolbarAnew() {
    read_drawn = false;
    read_shown[0] = 0;
}

namespace {
// The save notice and the selection's size take the place of the read-outs where they meet
// (on the 640 x 480 screen): they are drawn again once those have gone.
bool read_outs_covered() {
    return SaveNotice_Over(kReadX, kReadX + kReadW - 1) || SV_SizeOver(kReadX, kReadX + kReadW - 1);
}
}  // namespace

void MV_ShowReadOuts() {
    if (read_outs_covered()) return;
    char text[48];
    read_text(text, sizeof text);
    // A toolbar drawn anew has none: they are drawn when there is something to say.
    if (text[0] || read_drawn) draw_read(text);
    read_drawn = text[0] != 0;
    snprintf(read_shown, sizeof read_shown, "%s", text);
}

void MV_PointerReadOut() {
    if (read_outs_covered()) return;
    char text[48];
    read_text(text, sizeof text);
    if (strcmp(text, read_shown) == 0) return;
    if (text[0] || read_drawn) draw_read(text);
    read_drawn = text[0] != 0;
    snprintf(read_shown, sizeof read_shown, "%s", text);
    ShowRect(kReadX, kReadY, kReadW, kReadH);
}

// The bitmap returned stays owned by the glow table, so callers draw it and must not destroy it.
// It may be replaced when the light map's image, the depth or the number of light maps changes.
BITMAP* LightGlow(int n) {
    if (n <= 0 || n >= LTtot || !LTlist || !LTlist[n].image || !gamewin) return nullptr;
    int depth = bitmap_color_depth(gamewin);
    if (glow_count != LTtot) {
        forget_glows();
        // The test of g.glow below relies on new entries starting out null.
        glows = static_cast<Glow*>(M_get(LTtot, sizeof(Glow)));
        glow_count = LTtot;
    }
    Glow& g = glows[n];
    BITMAP* img = LTlist[n].image;
    // The kept glow is reused as long as it was made from this very image at this depth; otherwise
    // it is made again in the same entry.
    if (g.glow && g.from == img && bitmap_color_depth(g.glow) == depth) return g.glow;
    if (g.glow) destroy_bitmap(g.glow);
    g.from = img;
    g.glow = create_bitmap_ex(depth, img->w, img->h);
    // The entry now holds null instead of the destroyed bitmap, so the next call simply tries
    // again.
    if (!g.glow) return nullptr;
    clear_to_color(g.glow, bitmap_mask_color(g.glow));
    for (int j = 0; j < img->h; j++)
        for (int i = 0; i < img->w; i++) {
            // Reads one byte a pixel straight from the line, so the light map's image has to be an
            // 8-bit memory bitmap.
            int v = img->line[j][i];
            if (!v) continue;
            int c = makecol_depth(depth, v, v, v);
            // A dim grey may match palette index 0, which would turn a lit pixel transparent.
            if (depth == 8 && c == 0) c = 1;
            putpixel(g.glow, i, j, c);
        }
    return g.glow;
}

void darken_init(int depth) {
    forget_looks();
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

void mapview_every_object_for_tests(int on) { every_object = on != 0; }

void mapview_reset_for_tests() {
    MV_Unlayout();
    every_object = false;
    last_drawn = Drawn();
    forget_looks();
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
