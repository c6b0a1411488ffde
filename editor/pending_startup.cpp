// Interim stand-ins for the area editor and the editing modes that are not in this build yet.
// Every definition is weak, so the real function replaces it as soon as it is linked; delete each
// one when its owner lands.
//
// A mode that is not there yet still takes the screen like the others (its tab selected, the
// toolbar working) and shows a notice in place of its panel.
#include "editor/editor.h"
#include "editor/modes.h"
#include "editor/startup.h"
#include "media/gui/igui.h"
#include "support/support.h"

#define PENDING __attribute__((weak))

PENDING void EditArea(const char*) {                                       // area editor
    vash_panic("The area editor is not part of this build", nullptr);
}

namespace {
void pending_mode(int mode, const char* name) {
    if (!TakeFocus(mode)) return;
    IG_Text(64, 64, name, VHG_RED);
    IG_Text(64, 80, "This mode is not part of this build yet.", VHG_BLACK);
    EdUpdateFunc = nullptr;
}
}  // namespace

PENDING void OB_GoFocal() { pending_mode(FOCUS_OBJECTS, "Objects"); }
PENDING void TL_GoFocal() { pending_mode(FOCUS_ROOF, "Roof"); }
PENDING void BM_GoFocal() { pending_mode(FOCUS_WORLDVIEW, "World view"); }
PENDING void LT_GoFocal() { pending_mode(FOCUS_LIGHTS, "Lights"); }
