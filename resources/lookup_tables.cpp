// Lookup of the scripts' data tables by name (linear, first match, ignoring case).
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"

int getnum4table_slow(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < DTtot; i++)
        if (!istricmp(DTlist[i].name, name)) return i;
    return -1;
}
