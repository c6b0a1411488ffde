// Start-up globals of the editor.
#include "editor/editor.h"

// Defines shared globals that begin at zero or null, except mapnumber, which starts at map 1.
unsigned char in_editor = 0;
int mapnumber = 1;
OBJECT** party = nullptr;
char** partyname = nullptr;
BITMAP* gamewin = nullptr;
BITMAP* lightsmap = nullptr;
BITMAP* darkmap = nullptr;
BITMAP* eyesore = nullptr;
BITMAP* warning = nullptr;
void (*EdUpdateFunc)() = nullptr;
OBJECT* cutbag = nullptr;
