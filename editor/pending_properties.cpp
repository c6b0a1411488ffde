// Interim stand-ins for the property screens of the Objects mode, which are not in this build yet.
// Every definition is weak, so the real one replaces it as soon as it is linked; delete this file
// when the property screens land.
#include "editor/properties.h"

#include "media/dialogs.h"

#define PENDING __attribute__((weak))

PENDING int editpocket = 0;
PENDING OBJECT* pocket_hilite = nullptr;

namespace {
void not_yet() { Notify(-1, -1, "This screen is not part of this build yet.", nullptr); }
}  // namespace

PENDING void OB_Pockets() { not_yet(); }
PENDING void OB_Schedule() { not_yet(); }
PENDING void OB_Stats() { not_yet(); }
PENDING void OB_Behaviour1() { not_yet(); }
PENDING void OB_SetOwner() { not_yet(); }
PENDING void OB_OwnerFromList() { not_yet(); }
