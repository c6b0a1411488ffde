// Interim stand-ins for the map view's lighting tables, the area editor, the toolbar and the
// editing modes, which are not in this build yet. Every definition is weak, so the real function
// replaces it as soon as it is linked; delete each one when its owner lands.
//
// Until then the editor starts up completely (resources, scripts, the map and its layers), then
// shows a notice screen with the loaded map's figures on the GUI toolkit and waits for Esc (a key
// binding), which quits without saving: nothing can have been changed, so nothing is written.
#include <allegro.h>

#include <cstdio>

#include "editor/editor.h"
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
}  // namespace

PENDING void AB_GoFocal() {  // editor modes: About mode; here the notice screen
    IG_KillAll();
    IG_AddKey(KEY_ESC, stop_running);
    if (!swapscreen) return;
    clear_to_color(swapscreen, makecol(0, 0, 48));
    int white = makecol(255, 255, 255), grey = makecol(180, 180, 180);
    char line[160];
    textout_centre_ex(swapscreen, font, "Kob World Editor", 320, 180, white, -1);
    snprintf(line, sizeof line, "Project %s, map %d: %d x %d squares", projectname, mapnumber,
             curmap ? (int)curmap->width : 0, curmap ? (int)curmap->height : 0);
    textout_centre_ex(swapscreen, font, line, 320, 210, grey, -1);
    textout_centre_ex(swapscreen, font, "The editing modes are not part of this build yet.", 320,
                      240, grey, -1);
    textout_centre_ex(swapscreen, font, "Press Esc to quit (nothing is saved).", 320, 260, grey, -1);
}

PENDING void SaveMap() {}  // editor modes: saving; nothing can have been edited yet
