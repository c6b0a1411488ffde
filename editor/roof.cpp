// The Roof mode: paints the map's roof layer (one roof tile number a cell, 0 for none) over
// everything else in the view, with a roof tile on each mouse button, fill and a one-view clipboard.
#include <allegro.h>

#include "edit/ops.h"
#include "editor/editor.h"
#include "editor/layerpanel.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/selview.h"
#include "edit/edit.h"
#include "media/media.h"
#include "resources/sections.h"

namespace {

int roof_total() { return RTtot; }

void roof_redraw() { DrawMap(mapx, mapy, s_proj, 1, 0); }

void roof_picture(int n, int px, int py) {
    if (RTlist && RTlist[n].image) draw_rle_sprite(swapscreen, RTlist[n].image, px, py);
}

LayerPanel roof = {roof_total, LAYER_ROOF, roof_redraw, roof_picture, 1, 0, 0, 0, {}};
const SelMode select_roofs = {FOCUS_ROOF, MC_ROOF, LP_Value, roof_redraw};

}  // namespace

void TL_Redraw() { roof_redraw(); }

void TL_GoFocal() {
    if (!TakeFocus(FOCUS_ROOF)) return;
    MV_EnterZoom(FOCUS_ROOF);
    LP_Build(&roof);
    SV_Bind(&select_roofs);
    roof_redraw();
    EdUpdateFunc = nullptr;
}
