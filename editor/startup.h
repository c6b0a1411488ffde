// Start-up steps supplied by subsystems whose interfaces are still being written. Each moves to its
// owner's header when the owner's implementation lands (see pending_startup.cpp).
#pragma once

void darken_init(int depth);        // map view: lighting tables for the colour depth
void EditArea(const char* name);    // area editor: runs to its end and ends the process
void IG_Init(int controls);         // GUI toolkit: room for the controls; sets `running`
void IG_Dispatch();                 // GUI toolkit: one event step
void IG_Term();                     // GUI toolkit shutdown
extern unsigned char running;       // GUI toolkit: the main loop runs while it is non-zero
void Toolbar();                     // editor modes: the toolbar
void AB_GoFocal();                  // editor modes: the About mode
void SaveMap();                     // editor modes: offer to save the map under a number
