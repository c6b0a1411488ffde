// Allegro in tests: started once per process without a display and without the timer, for memory
// bitmaps only.
#pragma once

#include <allegro.h>

#include "media/media.h"

namespace edtest {

// Starts Allegro the first time (later calls do nothing); false when it cannot start.
bool allegro_start();

// Pictures are made at bpp bits a pixel from now on: Allegro's colour depth, kob_bpp and the
// transparent colour kob_transparent (magenta; 0 at 8 bits).
inline void use_depth(int bpp) {
    set_color_depth(bpp);
    kob_bpp = bpp;
    kob_transparent = bpp == 8 ? 0 : makecol_depth(bpp, 255, 0, 255);
}

}  // namespace edtest
