// Start-up steps supplied by subsystems whose interfaces are still being written. Each moves to its
// owner's header when the owner's implementation lands (see pending_startup.cpp).
#pragma once

#include "media/gui/igui.h"         // IG_Init, IG_Dispatch, IG_Term, running

#include "editor/mapview.h"         // darken_init
void EditArea(const char* name);    // area editor: runs to its end and ends the process
#include "editor/modes.h"         // Toolbar, AB_GoFocal, SaveMap
