// Temporary start-up steps for subsystems not yet in the tree. Every definition is weak, so the
// owner's real function replaces it as soon as it is linked; delete each one when its owner lands.
#include "editor/startup.h"
#include "support/support.h"

#define PENDING __attribute__((weak))

PENDING unsigned char running = 0;  // GUI toolkit (media/gui)

PENDING void darken_init(int) { ilog_quiet("pending: darken_init\n"); }  // map view lighting tables
PENDING void EditArea(const char*) {                                       // area editor
    vash_panic("The area editor is not part of this build", nullptr);
}
PENDING void IG_Init(int) {                                                // GUI toolkit
    vash_panic("The GUI toolkit is not part of this build", nullptr);
}
PENDING void IG_Dispatch() {}      // GUI toolkit
PENDING void IG_Term() {}          // GUI toolkit
PENDING void Toolbar() {}          // editor modes: toolbar
PENDING void AB_GoFocal() {}       // editor modes: About mode
PENDING void SaveMap() {}          // editor modes: saving
