// Interim stand-ins for the area editor, the toolbar and the
// editing modes, which are not in this build yet. Every definition is weak, so the real function
// replaces it as soon as it is linked; delete each one when its owner lands.
//
// Until then the editor starts up completely (resources, scripts, the map and its layers), then
// shows the map view beside a notice with the loaded map's figures; the arrow keys move the view and
// Esc (key bindings of the GUI toolkit) quits without saving: nothing can have been changed, so
// nothing is written.
#include <allegro.h>

#include <cstdio>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/startup.h"
#include "media/media.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

#define PENDING __attribute__((weak))

PENDING void EditArea(const char*) {                                       // area editor
    vash_panic("The area editor is not part of this build", nullptr);
}

PENDING void Toolbar() {}  // editor modes: toolbar

namespace {

void stop_running() { running = 0; }

// The notice screen: the map view at its usual place, the map's figures and the keys beside it.
void draw_notice() {
    if (!swapscreen) return;
    clear_to_color(swapscreen, makecol(0, 0, 48));
    int white = makecol(255, 255, 255), grey = makecol(180, 180, 180);
    char line[160];
    textout_ex(swapscreen, font, "Kob World Editor", 320, 80, white, -1);
    snprintf(line, sizeof line, "Project %s, map %d", projectname, mapnumber);
    textout_ex(swapscreen, font, line, 320, 100, grey, -1);
    snprintf(line, sizeof line, "%d x %d squares", curmap ? (int)curmap->width : 0,
             curmap ? (int)curmap->height : 0);
    textout_ex(swapscreen, font, line, 320, 112, grey, -1);
    snprintf(line, sizeof line, "View at %d, %d", mapx, mapy);
    textout_ex(swapscreen, font, line, 320, 124, grey, -1);
    textout_ex(swapscreen, font, "The editing modes are not part", 320, 150, grey, -1);
    textout_ex(swapscreen, font, "of this build yet.", 320, 162, grey, -1);
    textout_ex(swapscreen, font, "Arrow keys move the view.", 320, 186, grey, -1);
    textout_ex(swapscreen, font, "Esc quits (nothing is saved).", 320, 198, grey, -1);
    if (curmap && curmap->width > 0 && curmap->tiles) DrawMap(mapx, mapy, 1, 1, 1);
}

// Moves the view by (dx, dy) squares, keeping its corner on the map.
void scroll(int dx, int dy) {
    if (!curmap) return;
    int nx = mapx + dx, ny = mapy + dy;
    if (nx < 0 || ny < 0 || nx >= curmap->width || ny >= curmap->height) return;
    mapx = nx;
    mapy = ny;
    scare_mouse();
    draw_notice();
    unscare_mouse();
}
void left() { scroll(-1, 0); }
void right() { scroll(1, 0); }
void up() { scroll(0, -1); }
void down() { scroll(0, 1); }

}  // namespace

PENDING void AB_GoFocal() {  // editor modes: About mode; here the notice screen
    IG_KillAll();
    IG_AddKey(KEY_ESC, stop_running);
    IG_AddKey(KEY_LEFT, left);
    IG_AddKey(KEY_RIGHT, right);
    IG_AddKey(KEY_UP, up);
    IG_AddKey(KEY_DOWN, down);
    draw_notice();
}

PENDING int SaveMap() { return 0; }  // editor modes: saving; nothing can have been edited yet

// Editing modes whose panels are not in this build yet: the mode keeps the screen it has.
PENDING void BG_GoFocal() {}
PENDING void OB_GoFocal() {}
PENDING void TL_GoFocal() {}
PENDING void BM_GoFocal() {}
PENDING void LT_GoFocal() {}
