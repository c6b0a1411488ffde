// The Lights mode: paints the map's light layer (one light map number a cell, 0 for none) with a
// light map on each mouse button, fill and a one-view clipboard, and chooses how the view shows the
// light layer: light images at no, half or full strength, or the darkness they leave.
#include <allegro.h>

#include <initializer_list>

#include "edit/ops.h"
#include "editor/editor.h"
#include "editor/layerpanel.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "edit/edit.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/sections.h"

namespace {

int light_total() { return LTtot; }

void light_redraw() { DrawMap(mapx, mapy, s_proj, 0, 1); }

// A light map as its glow (level 0 left out), whatever the palette: its top-left 32 x 32.
void light_picture(int n, int px, int py) {
    if (BITMAP* g = LightGlow(n)) draw_sprite(swapscreen, g, px, py);
}

LayerPanel lights = {light_total, LAYER_LIGHTS, light_redraw, light_picture, 0, 0, 0, 0, {}};
const SelMode select_lights = {FOCUS_LIGHTS, MC_LIGHTS, LP_Value, light_redraw};

int tab_off = -1, tab_half = -1, tab_on = -1, tab_preview = -1;

// Shows the display setting on the four tabs (an odd strength becomes the half one).
void show_display() {
    for (int t : {tab_off, tab_half, tab_on, tab_preview}) IG_ResetFocus(t);
    if (preview_light)
        IG_SetFocus(tab_preview);
    else if (lightdepth == 0)
        IG_SetFocus(tab_off);
    else if (lightdepth == 255)
        IG_SetFocus(tab_on);
    else {
        lightdepth = 128;
        IG_SetFocus(tab_half);
    }
}

void set_display(int depth, int preview) {
    lightdepth = depth;
    preview_light = preview;
    show_display();
    light_redraw();
}
void display_off() { set_display(0, 0); }
void display_half() { set_display(128, 0); }
void display_on() { set_display(255, 0); }
void display_preview() { set_display(0, 1); }

}  // namespace

void LT_Redraw() { light_redraw(); }

void LT_GoFocal() {
    if (!TakeFocus(FOCUS_LIGHTS)) return;
    MV_EnterZoom(FOCUS_LIGHTS);
    LP_Build(&lights);
    tab_off = IG_Tab(LX(486), LY(104), "Off", display_off, nullptr, nullptr);
    tab_half = IG_Tab(LX(526), LY(104), "1/2", display_half, nullptr, nullptr);
    tab_on = IG_Tab(LX(566), LY(104), "On ", display_on, nullptr, nullptr);
    tab_preview = IG_Tab(LX(486), LY(136), "Preview Light", display_preview, nullptr, nullptr);
    show_display();
    SV_Bind(&select_lights);
    light_redraw();
    EdUpdateFunc = nullptr;
}
